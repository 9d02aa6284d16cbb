#pragma once

#include "till/backoffice/data/PLUEdit.h"

#include <QDialog>
#include <QHash>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;

namespace norvik {

class TDbfTableModel;
class TillModules;

// "Orbit 7 POS PLU Editor": the full-screen editor of the store's items over TPLUEdit (which holds
// every rule). Frameless at (0, 0, screen width, screen height less TaskBarPixels). Left: the
// order buttons and the grid (number and caption) over the editor's cursor; right: number and
// caption (click to change), department, group, offer, status, and the pages "Kitchen", "Prices",
// "Item Extras" and "Notes", or the caption-search list; bottom: "Done" and the navigator. A
// control writes its field into the cursor's edit as it changes; the record is shown again on
// every whole-row change. Modal; main thread.
class TfPLUEdit : public QDialog {
    Q_OBJECT

public:
    // Opens the item table on Number (blank: the first item) and shows that item.
    TfPLUEdit(TPLUEdit::Parts Parts, const QString &Number, int TaskBarPixels, QWidget *Parent = nullptr);
    ~TfPLUEdit() override;

    TPLUEdit &Editor() { return m_edit; }
    // The control of a field (or of a named button); null when none.
    QWidget *Control(const QString &Name) const { return m_controls.value(Name); }

    QPushButton *BPLUOrder = nullptr;
    QPushButton *BDescOrder = nullptr;
    QTableView *DBGrid1 = nullptr;
    QPushButton *DBEdit2 = nullptr; // number
    QPushButton *DBEdit1 = nullptr; // caption
    QStackedWidget *Notebook = nullptr;
    QTabWidget *PageControl = nullptr;
    QListWidget *ID_SrchCaption = nullptr;
    QPushButton *CM_Done = nullptr;
    // Kitchen page: "Show Priorities" ("All" / "Named Only") and "Rename Priority".
    QButtonGroup *ShowPriorities = nullptr;
    QPushButton *CM_Priorities = nullptr;
    // Prices page: "Default Tax Rate" (the index new items take; no record change).
    QComboBox *ID_DefaultTax = nullptr;

    // The navigator's buttons, by name: First, Prior, Next, Last, Insert, Delete, Post, Find.
    void NavClick(const QString &Button);
    void CM_DoneClick();
    // Rebuilds the priority list ("All" or "Named Only") keeping the selected level.
    void CM_ShowPrioritiesClick();
    // Renames the selected priority level; the entry stays selected.
    void CM_PrioritiesClick();
    // The date editor on STARTDATE or ENDDATE; the confirmed date is stored.
    void EditDateField(const QString &Field);

private:
    void build();
    QWidget *buildKitchen();
    QWidget *buildPrices();
    QWidget *buildExtras();
    QComboBox *combo(const QString &Field, TPLUEdit::ListKind Kind);
    QCheckBox *check(const QString &Field, const QString &Caption);
    QPushButton *money(const QString &Field);
    QLineEdit *line(const QString &Field, int Width);
    QPushButton *date(const QString &Field);
    void fillPriorities();
    // Selects the item's level; a level the "Named Only" list lacks switches the list to "All".
    void showPriority(const QString &Level);
    void fillLists();
    void showRecord();
    void write(const QString &Field, const QString &Value);
    // Runs an editor action; a refusal's box was shown already, any other failure is shown here.
    // Either way the controls show the record again.
    template <class Call> void guarded(Call call);

    TillUi &m_ui;
    TPLUEdit m_edit;
    int m_taskBarPixels;
    TDbfTableModel *m_model = nullptr;
    QButtonGroup *m_status = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    // The break labels and edits, hidden unless price breaks are enabled.
    QList<QWidget *> m_breaks;
    QHash<QString, QWidget *> m_controls;
    QHash<QString, TPLUEdit::ListKind> m_lists;
    bool m_showing = false;
};

// The modal editor on the first item (EditItems) or at Number (EditItem); the item table is closed
// afterwards. Number blank: as EditItems.
void EditItems(TPLUEdit::Parts Parts, int TaskBarPixels, QWidget *Parent);
void EditItem(TPLUEdit::Parts Parts, const QString &Number, int TaskBarPixels, QWidget *Parent);

} // namespace norvik
