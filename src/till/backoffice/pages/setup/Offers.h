#pragma once

#include "till/backoffice/toolkit/SetupPage.h"
#include "till/backoffice/data/OfferEdit.h"

#include <QList>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

namespace norvik {

class ItemNotices;
class TDbNavigator;
class TRecordBinder;
class TWorkProgress;

// "Offers Editor": the store's offer rules and offer groups over TOfferEdit on the page's cursor.
// "Rules for Offers": name, type (the type's page of fields), the group boxes with "Select", new
// and deleted offers, the days and VIP, and a navigator. "PLU Item Groups for Offers": the group
// box, new and renamed groups, the group's items, "Select All", "Remove Selected PLU Items", the
// sorts and the "PLU Selector" (department, group, description and number conditions). The
// changed items go to the till's item notices when the page closes. Main thread.
class TfrmOffers : public TSetupPage {
    Q_OBJECT

public:
    // "Select" beside an offer's group box with no group chosen «Offers».
    static constexpr const char *NoGroupText = "Choose an item group in the box first: \"Select\" shows its items.";
    struct Hooks {
        ItemNotices &Notices;
        std::function<void()> ReloadOffers;
        std::function<void(double Factor)> AdjustOfferCounts;
    };
    TfrmOffers(TDM &DM, TStore &Store, TillUi &Ui, Hooks H, EmbedIn embed);
    TfrmOffers(TDM &DM, TStore &Store, TillUi &Ui, Hooks H, QWidget *owner = nullptr);
    ~TfrmOffers() override;

    void ShowChild() override;
    void CloseChild() override;
    TOfferEdit &Editor() { return *m_edit; }

    QTabWidget *Pages = nullptr;
    QLineEdit *OfferName = nullptr;
    QComboBox *ComboBox1 = nullptr; // the type box
    QLabel *FSLabel = nullptr;
    QStackedWidget *TypePages = nullptr;
    QComboBox *FirstPLUID = nullptr;
    QComboBox *SecondPLUID = nullptr;
    QPushButton *CM_SelSecond = nullptr;
    QList<QCheckBox *> Days; // Sunday first
    TDbNavigator *Navigator = nullptr;
    QComboBox *PLUIDs = nullptr;
    QTableWidget *ItemList = nullptr;
    QGroupBox *PLUSelector = nullptr;
    QCheckBox *SkipOthers = nullptr;
    QCheckBox *AutoHide = nullptr;
    QComboBox *Departments = nullptr;
    QComboBox *Groups = nullptr;
    QComboBox *DescCondition = nullptr;
    QLineEdit *DescText = nullptr;
    QComboBox *NumCondition = nullptr;
    QLineEdit *NumText = nullptr;
    // "Processing . . .", shown while the item table is walked.
    QLabel *Processing = nullptr;
    // The progress steps of the item walks so far (each painted the screen).
    int WorkSteps() const;

private:
    void build(Hooks H);
    QWidget *buildRules();
    QWidget *buildItems();
    void fillGroupBoxes();
    void showOffer();
    void showItems();
    void sortItems(bool ByNumber);
    void added();
    void guarded(const char *Where, const std::function<void()> &Do);

    TStore &m_storeRef;
    TTableCursor *m_cursor = nullptr;
    TRecordBinder *m_binder = nullptr;
    std::unique_ptr<TOfferEdit> m_edit;
    std::unique_ptr<TWorkProgress> m_work;
    QStringList m_deptNumbers;
    QStringList m_groupNumbers;
    bool m_loading = false;
};

} // namespace norvik
