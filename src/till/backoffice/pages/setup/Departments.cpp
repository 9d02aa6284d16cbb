/*
 * Builds a grid page over one cursor and hands the data work to TDepartmentEdit, so the same page
 * serves two sets of rows chosen by m_letter. The constructors normalise the letter before build()
 * runs, since build() picks the title from it. Clicks in the grid and the navigator's insert go to
 * m_edit, and ShowChild() opens the rows for the letter if the cursor is not active yet.
 */
#include "Departments.h"

#include "till/backoffice/toolkit/DbNavigator.h"
#include "core/base/Exceptions.h"
#include "till/foundation/KavData.h"
#include "till/screen/prompts/RunGuarded.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace norvik {

// The letter is trimmed and put in upper case, so " d " counts as "D". It must be set before
// build(), which reads it.
TfDepartment::TfDepartment(TDM &DM, const TStore &Store, TillUi &Ui, const QString &Letter, QWidget *owner)
    : TSetupPage(DM, Store, Ui, owner), m_letter(Letter.trimmed().toUpper())
{
    build();
}

TfDepartment::TfDepartment(TDM &DM, const TStore &Store, TillUi &Ui, const QString &Letter, EmbedIn embed)
    : TSetupPage(DM, Store, Ui, embed), m_letter(Letter.trimmed().toUpper())
{
    build();
}

TfDepartment::~TfDepartment() = default;

void TfDepartment::build()
{
    // Only "D" gives the department title; with another letter the page is titled for groups.
    const bool departments = m_letter == QLatin1String("D");
    setObjectName(QStringLiteral("fDepartment"));
    setWindowTitle(departments ? QStringLiteral("Edit Department Names") : QStringLiteral("Edit Group Names"));
    m_cursor = &AddCursor();
    m_edit = std::make_unique<TDepartmentEdit>(TDepartmentEdit::Parts{DM(), Ui()}, *m_cursor);

    auto *layout = new QVBoxLayout(this);
    ID_Grid = AddGrid(*m_cursor, {QStringLiteral("NUMBR=Number"), QStringLiteral("DESCRIP=Description")}, this);
    ID_Grid->setObjectName(QStringLiteral("ID_Grid"));
    ID_Grid->setAccessibleName(windowTitle());
    connect(ID_Grid, &QTableView::clicked, this,
            [this](const QModelIndex &Index) { ID_GridCellClick(Index.row(), Index.column()); });
    layout->addWidget(ID_Grid, 1);

    HalcyonNavigator1 = AddNavigator(*m_cursor, this);
    using A = TDbNavigator::Action;
    HalcyonNavigator1->SetVisibleButtons(
        {A::First, A::Prior, A::Next, A::Last, A::Insert, A::Delete, A::Post, A::Cancel, A::Refresh});
    HalcyonNavigator1->BeforeAction = [this](A Action) {
        if (Action != A::Insert)
            return;
        m_edit->Insert();
        // Insert() has already dealt with the new row, so the exception ends the navigator's
        // action before a second insert.
        throw SilentAbort();
    };
    layout->addWidget(HalcyonNavigator1);

    CM_Done = AddCloseButton(ClosePanel, QStringLiteral("CM_Done"), QStringLiteral("&Done"), "TfDepartment.CM_DoneClick", 12);
    layout->addWidget(ClosePanel);
    resize(420, 520);
}

void TfDepartment::ID_GridCellClick(int Row, int Column)
{
    // Column 1 is "Description"; the row was made current by the grid first.
    if (Column != 1 || Row < 0)
        return;
    // Rename() gets no row number: it works on the cursor's current row, which is why the grid has
    // to move the cursor before this runs.
    RunGuarded("TfDepartment.ID_GridCellClick", [this] { m_edit->Rename(); }, &Ui());
}

void TfDepartment::ShowChild()
{
    ClosePanel->setVisible(!Embedded());
    // A cursor that is already active keeps its view and row when the page is shown again.
    if (!m_cursor->Active())
        m_edit->Show(m_letter);
    HalcyonNavigator1->UpdateButtons();
    TSetupPage::ShowChild();
}

} // namespace norvik
