/*
 * Builds a page with a browse grid on one tab and an edit form on the other, both working on the
 * row that m_cursor stands on. Either constructor runs build() once; it makes the cursor first,
 * then the binder and the TClubSetup that use it, then the widgets. The navigator's insert is
 * handed to TClubSetup, which also names the tab to show. ShowChild() can run again on a built
 * page: it opens the table only if the cursor is not active, then brings tab, boxes and navigator
 * buttons up to date.
 */
#include "Club.h"

#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/toolkit/RecordBinder.h"
#include "core/base/Exceptions.h"
#include "till/foundation/KavData.h"
#include "till/screen/prompts/RunGuarded.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace norvik {

TfClub::TfClub(TDM &DM, const TStore &Store, TillUi &Ui, QWidget *owner)
    : TSetupPage(DM, Store, Ui, owner)
{
    build();
}

TfClub::TfClub(TDM &DM, const TStore &Store, TillUi &Ui, EmbedIn embed)
    : TSetupPage(DM, Store, Ui, embed)
{
    build();
}

TfClub::~TfClub() = default;

void TfClub::build()
{
    setObjectName(QStringLiteral("fClub"));
    setWindowTitle(QStringLiteral("Edit Club Details"));
    m_cursor = &AddCursor();
    m_binder = &AddBinder(*m_cursor);
    m_clubs = std::make_unique<TClubSetup>(DM(), Ui(), *m_cursor);

    auto *layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->addTab(AddGrid(*m_cursor, {QStringLiteral("CLUB=Code"), QStringLiteral("CLUBDESC=Club Description"),
                                      QStringLiteral("DISC=Discount")},
                          Pages),
                  QString::fromLatin1(TClubSetup::BrowseTab));
    auto *edit = new QWidget(Pages);
    auto *form = new QFormLayout(edit);
    // Makes one form row and returns its box. box("DISC", "Discount") names the box ID_DISC and
    // binds it to field DISC; a read-only box is not bound, so it has to be filled separately, as
    // the code box is below.
    const auto box = [&](const char *field, const char *caption, bool readOnly = false) {
        auto *e = new QLineEdit(edit);
        e->setObjectName(QStringLiteral("ID_") + QLatin1String(field));
        e->setAccessibleName(QLatin1String(caption));
        e->setReadOnly(readOnly);
        if (!readOnly)
            m_binder->BindEdit(e, QLatin1String(field));
        form->addRow(QLatin1String(caption), e);
        return e;
    };
    QLineEdit *code = box("CLUB", "Code", true);
    box("CLUBDESC", "Name");
    box("DISC", "Discount");
    ID_PriceLevel = new QSpinBox(edit);
    ID_PriceLevel->setObjectName(QStringLiteral("ID_PriceLevel"));
    ID_PriceLevel->setAccessibleName(QStringLiteral("Price Level"));
    ID_PriceLevel->setRange(TClubSetup::LowestLevel, TClubSetup::HighestLevel);
    m_binder->BindSpin(ID_PriceLevel, QStringLiteral("PRICELEVEL"));
    form->addRow(QStringLiteral("Price Level"), ID_PriceLevel);
    box("CLUBPTS", "$ per Point");
    box("CLUBREWRD", "Points to Reward");
    box("CLUBDOLL", "Reward $");
    // Fields MESSAGE1 to MESSAGE5 get a row each, but only the first row has a visible caption;
    // the accessible names carry the number to tell them apart.
    for (int n = 1; n <= 5; ++n) {
        auto *e = new QLineEdit(edit);
        e->setObjectName(QStringLiteral("ID_MESSAGE") + QString::number(n));
        e->setAccessibleName(QStringLiteral("Club Message ") + QString::number(n));
        m_binder->BindEdit(e, QStringLiteral("MESSAGE") + QString::number(n));
        form->addRow(n == 1 ? QStringLiteral("Club Message") : QString(), e);
    }
    Pages->addTab(edit, QString::fromLatin1(TClubSetup::EditTab));
    layout->addWidget(Pages, 1);
    // The code is shown, never typed: it is set when the club is made.
    m_cursor->OnDataChange([code](TTableCursor &c, const QString &) {
        // Without a current row, when the table is closed or at its end, the box is emptied so
        // that it does not keep showing an earlier club's code.
        code->setText(c.Active() && !c.Eof() ? c.Field(QStringLiteral("CLUB")) : QString());
    });

    HalcyonNavigator1 = AddNavigator(*m_cursor, this);
    using A = TDbNavigator::Action;
    HalcyonNavigator1->SetVisibleButtons(
        {A::First, A::Prior, A::Next, A::Last, A::Insert, A::Delete, A::Post, A::Cancel, A::Refresh});
    HalcyonNavigator1->BeforeAction = [this](A Action) {
        if (Action != A::Insert)
            return;
        m_clubs->Insert();
        showTab();
        // Leaving by exception instead of returning keeps the navigator from going on to its own
        // insert after Insert() has done the work.
        throw SilentAbort();
    };
    layout->addWidget(HalcyonNavigator1);

    CM_Done = AddCloseButton(ClosePanel, QStringLiteral("CM_Done"), QStringLiteral("&Done"), "TfClub.CM_DoneClick");
    layout->addWidget(ClosePanel);
    resize(520, 560);
}

void TfClub::showTab()
{
    // The indexes follow the order of the addTab calls in build(): 0 is the browse page, 1 the
    // edit page.
    Pages->setCurrentIndex(m_clubs->Tab() == QLatin1String(TClubSetup::EditTab) ? 1 : 0);
}

void TfClub::ShowChild()
{
    ClosePanel->setVisible(!Embedded());
    if (!m_cursor->Active())
        m_clubs->Open();
    showTab();
    m_binder->Refresh();
    HalcyonNavigator1->UpdateButtons();
    TSetupPage::ShowChild();
}

} // namespace norvik
