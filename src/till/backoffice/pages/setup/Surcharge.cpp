/*
 * Lets the user edit percentages per store and date, positive for a surcharge and negative for a
 * discount. Grid and navigator share one cursor, and a clicked cell is handed to TSurchargeEdit.
 * Closing has a fixed order: the base class closes the cursor, then the editor's Close runs and
 * its result is kept in m_packed. The page can be embedded, run modally through EditSurchargeDays,
 * or be created hidden for a start screen.
 */
#include "Surcharge.h"

#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/KavData.h"
#include "till/screen/prompts/DateEdit.h"
#include "till/screen/prompts/RunGuarded.h"
#include "till/screen/sales/StartUpForms.h"
#include "till/screen/sales/StartScreen.h"
#include "till/foundation/FoundationModules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace norvik {

TfSurcharge::TfSurcharge(TDM &DM, const TStore &Store, TillUi &Ui, QWidget *owner)
    : TSetupPage(DM, Store, Ui, owner)
{
    build();
}

TfSurcharge::TfSurcharge(TDM &DM, const TStore &Store, TillUi &Ui, EmbedIn embed)
    : TSetupPage(DM, Store, Ui, embed)
{
    build();
}

TfSurcharge::~TfSurcharge() = default;

void TfSurcharge::build()
{
    setObjectName(QStringLiteral("fSurcharge"));
    setWindowTitle(QStringLiteral("Surcharge & Discount Days"));
    m_cursor = &AddCursor();
    // The editor works on the cursor, so the cursor has to exist first. It gets the date prompt as
    // a callback tied to this page.
    m_edit = std::make_unique<TSurchargeEdit>(
        TSurchargeEdit::Parts{DM(), Ui(), [this](QDate &Date) { return EditDate(Date, this); }}, *m_cursor);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Surcharge & Discount Days"), this);
    QFont big = title->font();
    big.setPointSize(14);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    auto *legend = new QHBoxLayout;
    legend->addWidget(new QLabel(QStringLiteral("+% : Surcharge"), this));
    legend->addWidget(new QLabel(QStringLiteral("-% : Discount"), this));
    legend->addStretch();
    layout->addLayout(legend);
    DBGrid1 = AddGrid(*m_cursor, {QStringLiteral("STORE=Store"), QStringLiteral("DATE=Date"), QStringLiteral("PERC=%")},
                      this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(windowTitle());
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &Index) { DBGrid1CellClick(Index.column()); });
    layout->addWidget(DBGrid1, 1);

    HalcyonNavigator1 = AddNavigator(*m_cursor, this);
    using A = TDbNavigator::Action;
    HalcyonNavigator1->SetVisibleButtons(
        {A::First, A::Prior, A::Next, A::Last, A::Insert, A::Copy, A::Edit, A::Delete, A::Post, A::Cancel, A::Refresh});
    layout->addWidget(HalcyonNavigator1);

    CM_Close = AddCloseButton(ClosePanel, QStringLiteral("CM_Close"), QStringLiteral("&Done"), "TfSurcharge.CM_CloseClick", 12);
    layout->addWidget(ClosePanel);
    resize(420, 520);
}

void TfSurcharge::DBGrid1CellClick(int Column)
{
    // Indexed by grid column, so the order must match that of the AddGrid call in build; column 2
    // gives "%". The range check keeps other indexes away from the array.
    static const char *const columns[] = {"Store", "Date", "%"};
    if (Column < 0 || Column > 2)
        return;
    RunGuarded("TfSurcharge.DBGrid1CellClick",
               [this, Column] { m_edit->CellClick(QString::fromLatin1(columns[Column])); }, &Ui());
}

void TfSurcharge::ShowChild()
{
    ClosePanel->setVisible(!Embedded());
    // Forgets the result of an earlier showing, so the next close runs the editor's Close again.
    m_packed.reset();
    m_edit->Show();
    HalcyonNavigator1->UpdateButtons();
    TSetupPage::ShowChild();
}

void TfSurcharge::CloseChild()
{
    // The base close posts and closes the cursor (SilentAbort when a post is refused); then the pack.
    TSetupPage::CloseChild();
    if (!m_packed)
        m_packed = m_edit->Close();
}

// Runs the editor's Close if no result is stored yet, as when the form ended without CloseChild;
// later calls return the stored result.
bool TfSurcharge::Packed()
{
    if (!m_packed)
        m_packed = m_edit->Close();
    return *m_packed;
}

bool EditSurchargeDays(TDM &DM, const TStore &Store, TillUi &Ui, QWidget *Parent)
{
    TfSurcharge form(DM, Store, Ui, Parent);
    form.Editor().Show();
    form.exec();
    return form.Packed();
}

void RegisterSurchargeForm(StartUpForms &Forms, TDM &DM, const TStore &Store, TillUi &Ui)
{
    // The lambda keeps references, so DM, Store and Ui must outlive the registration. A screen
    // that already has the form as a direct child gets no second one.
    Forms.RegisterOwn(QStringLiteral("TfSurcharge"), [&DM, &Store, &Ui](TStartScreen &screen) {
        QWidget *screenWidget = screen.ScreenWidget();
        if (screenWidget->findChild<TfSurcharge *>(QString(), Qt::FindDirectChildrenOnly))
            return;
        auto *form = new TfSurcharge(DM, Store, Ui, screenWidget);
        form->hide();
    });
}

} // namespace norvik
