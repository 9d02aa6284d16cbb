#pragma once

#include "till/backoffice/toolkit/SetupPage.h"
#include "till/backoffice/data/DepartmentEdit.h"

#include <memory>

class QPushButton;
class QTableView;
class QWidget;

namespace norvik {

class TDbNavigator;

// "Edit Department Names" (letter "D") or "Edit Group Names" ("G"): the department or group rows
// of the store's sales totals table over TDepartmentEdit on the page's cursor. A grid of "Number"
// and "Description"; a click on a description asks the new name; the navigator's insert asks the
// unique number and the name first, its delete is confirmed. ShowChild opens the view of the
// page's letter; closing posts a pending change and closes it. Embedded, ClosePanel is hidden.
// Main thread.
class TfDepartment : public TSetupPage {
    Q_OBJECT

public:
    TfDepartment(TDM &DM, const TStore &Store, TillUi &Ui, const QString &Letter, QWidget *owner = nullptr);
    TfDepartment(TDM &DM, const TStore &Store, TillUi &Ui, const QString &Letter, EmbedIn embed);
    ~TfDepartment() override;

    void ShowChild() override;
    TDepartmentEdit &Editor() { return *m_edit; }
    // A click in the grid: on the "Description" column, the name prompt.
    void ID_GridCellClick(int Row, int Column);

    QTableView *ID_Grid = nullptr;
    TDbNavigator *HalcyonNavigator1 = nullptr;
    QWidget *ClosePanel = nullptr;
    QPushButton *CM_Done = nullptr;

private:
    void build();

    QString m_letter;
    TTableCursor *m_cursor = nullptr;
    std::unique_ptr<TDepartmentEdit> m_edit;
};

} // namespace norvik
