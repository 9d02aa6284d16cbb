#pragma once

#include "till/backoffice/data/WarrantySearch.h"

#include <QDialog>
#include <QHash>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace norvik {

class TDM;
class TDbNavigator;
class TDbfTableModel;
class TRecordBinder;
class TStore;
class TillUi;

// "Warranty Editor": browses, searches and edits the serial records of sold goods in SERIALS.DBF on
// the setup toolkit (a table cursor, its grid model, bound edits and the navigator). The two
// store-defined fields take their labels from O7SETUP.DBF's WARRANTY1 and WARRANTY2. An invoice
// number is stored trimmed and right-justified to 9. "&Find Now" is TWarrantySearch; without a
// match "Warranty not found on current search !" «Search Failed». The serial table is open only
// while the form shows. Main thread.
class TfWarrantyEdit : public QDialog {
public:
    TfWarrantyEdit(TDM &Dm, TStore &Store, TillUi &Ui, const QString &DataPath, QWidget *parent = nullptr);
    ~TfWarrantyEdit() override;

    // Opens the table, shows the "Search" page modally, closes the table (also on failure); the
    // dialog's result.
    int ShowModal();
    // Opens the table and fills the labels (ShowModal does it first); Close closes it.
    void OpenTable();
    void CloseTable();

    // Handlers.
    void CM_FindClick();
    void CM_ClearClick();
    // A click on a grid title: the tag of its column (SERDATE, SERDESC, SERINNUM, SERPROD), else
    // nothing.
    void DBGrid2TitleClick(int Column);
    void ID_SaleDateClick();
    // The "Edit" page's sale date: the date editor on SER_DATE; a confirmed date is put in the edit.
    void DBEdit2Click();

    TTableCursor &Cursor() { return *m_cursor; }

    QTabWidget *PageControl;
    QWidget *Browse, *Edit, *Search;
    QTableView *DBGrid2;
    // The edit and search boxes by field name.
    QHash<QString, QLineEdit *> EditBoxes;
    QHash<QString, QLineEdit *> SearchBoxes;
    QHash<QString, QLabel *> EditLabels;
    QHash<QString, QLabel *> SearchLabels;
    QPushButton *CM_Find, *CM_Clear, *CM_Done;
    TDbNavigator *Navigator;

private:
    TDM &m_dm;
    TStore &m_store;
    TillUi &m_ui;
    QString m_dataPath;
    std::unique_ptr<TTableCursor> m_cursor;
    std::unique_ptr<TRecordBinder> m_binder;
    TDbfTableModel *m_model = nullptr;
};

} // namespace norvik
