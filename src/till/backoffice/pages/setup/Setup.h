#pragma once

#include "till/backoffice/toolkit/SetupRegistry.h"

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <QString>

class QLabel;
class QListWidget;
class QWidget;

namespace norvik {

class TfKavChild;
class TillModules;
class TillUi;

// "General Store Setup", the back-office menu: the main list of entries on the left, a sub-list
// for "Items", "Customers" and "Price Modifiers", and the host panel holding one setup page at a
// time. Pages and the two modal editors come from the modules' TSetupRegistry.
//
// SelectSetupItem dispatches by the entry's text. The entry last dispatched again only focuses its
// page. Before another page is made the current one is closed through its CloseChild (it saves);
// one that refuses (SilentAbort) stays current and nothing else happens. A page whose ShowChild
// fails is freed and no page is current. An entry without a registered page shows "Configuration
// Item NOT Found" with the bad beep. "Close Setup" closes the form after the page closed; a
// refusing page keeps it open. Clicks and the close run through RunGuarded: errors are logged and
// shown. Frameless over the screen above the task bar. Main thread.
class TfSetup : public QDialog {
    Q_OBJECT

public:
    static constexpr const char *NotFoundText = "Configuration Item NOT Found";
    static constexpr const char *GatheringText = "Gathering Information";
    static const QStringList &MainEntries();

    TfSetup(TillModules &Modules, TillUi &Ui, int TaskBarPixels, QWidget *parent = nullptr);
    ~TfSetup() override;

    // Places the form over the screen above the task bar and shows it modally.
    void ShowSetup();
    // The dispatcher.
    void SelectSetupItem(const QString &ItemText);
    // The sub-list entries of an entry that opens one (empty for the others).
    QStringList SubEntries(const QString &ItemText) const;

    // The screen the form covers (the primary screen's unless set, for tests and pictures).
    void SetScreenSize(QSize Size);
    QSize ScreenSize() const;
    // (screen height - task-bar pixels - 12) div the number of main entries.
    static int ItemHeight(int ScreenHeight, int TaskBarPixels, int Entries);

    TfKavChild *CurrentPage() const { return m_page; }
    QString LastItem() const { return m_last; }
    QString Caption() const;

    QWidget *LeftPanel = nullptr;
    QListWidget *SetupList = nullptr;
    QWidget *SetupPanel = nullptr;
    QLabel *SetupCaption = nullptr;
    QWidget *MenuPanel = nullptr;
    QListWidget *SubList = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;
    // A click or double-click on the host panel brings the current page to the front.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void layOut();
    void setCaption(const QString &Text);
    // CloseChild of the current page, then frees it; false (page kept) when it refused.
    bool closePage();
    void runEditor(const TSetupRegistry::Editor &Editor);
    void closeSetup();

    TillModules &m_modules;
    TillUi &m_ui;
    int m_taskBarPixels;
    QSize m_screen;
    QPointer<TfKavChild> m_page;
    QString m_last;
    bool m_closing = false;
};

} // namespace norvik
