// The payment, clerk, reason and club pages in the setup menu offscreen: each entry shows its page,
// an emptied receipt count keeps the menu on the payment page, a clerk without a code stays on the
// edit page, reasons and clubs act through their buttons.

#include "support/TillTestServices.h"
#include "support/till/ScreenTestSupport.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/setup/Clerk.h"
#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/pages/setup/Club.h"
#include "till/backoffice/pages/InstallBackOffice.h"
#include "till/backoffice/pages/setup/MsgEditor.h"
#include "till/backoffice/pages/setup/S_Payments.h"
#include "till/backoffice/pages/setup/Setup.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/screen/BackOfficeSeams.h"
#include "till/screen/StartUpForms.h"
#include "widgets/QKControls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace norvik;

namespace {

// The entry clicked on the menu's list (a refusing page is kept there).
void clickEntry(TfSetup &menu, const QString &text)
{
    const QList<QListWidgetItem *> found = menu.SetupList->findItems(text, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    emit menu.SetupList->itemClicked(found.first());
}

} // namespace

class SetupPagesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entriesShowTheirPages_data();
    void entriesShowTheirPages();
    void emptiedCashCountKeepsThePaymentPage();
    void clerkWithoutCodeStaysOnTheEditPage();
    void reasonsAddAndEdit();
    void addOnAnEmptyTypeAsksTheFirstReason();
    void clubPriceLevelSpinStopsAtItsEnds();
    void clerkFormJoinsTheStartUpsSecondGroup();

private:
    QString dataFolder() const { return m_root->path() + "/data"; }
    TfSetup &menu();

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<test::TestServices> m_services;
    std::unique_ptr<TillModules> m_modules;
    std::unique_ptr<TfSetup> m_menu;
    QStringList m_boxes;
};

void SetupPagesTest::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    const QString prog = m_root->path() + "/prog";
    QVERIFY(QDir().mkpath(prog));
    QVERIFY(test::copyTillData(prog, dataFolder()));
    SetProgramFolder(prog);
    FreeConfig();
    m_services = std::make_unique<test::TestServices>();
    m_services->Ui.OnAsked = [this](const QString &name, const QStringList &args) -> std::optional<QString> {
        if (name == u"MessageOk") {
            m_boxes << args.value(0) + ": " + args.value(1);
            return QStringLiteral("true");
        }
        return std::nullopt;
    };
    TillSeams seams;
    seams.Ui = &m_services->Ui;
    seams.Links = [] { return TillLinks{}; };
    m_modules = std::make_unique<TillModules>(seams, dataFolder());
    m_modules->Foundation().Data().OpenDataModules();
    m_modules->Foundation().Store().SetTouchScreen(false);
    InstallBackOffice(*m_modules);
    m_boxes.clear();
}

void SetupPagesTest::cleanup()
{
    m_menu.reset();
    m_modules.reset();
    m_services.reset();
    FreeConfig();
}

TfSetup &SetupPagesTest::menu()
{
    if (!m_menu) {
        m_menu = std::make_unique<TfSetup>(*m_modules, m_services->Ui, 40);
        m_menu->SetScreenSize(QSize(1024, 768));
        m_menu->show();
    }
    return *m_menu;
}

void SetupPagesTest::entriesShowTheirPages_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Payment") << "Payment" << "Payment Settings";
    QTest::newRow("Clerks") << "Clerks" << "Clerk Setup";
    QTest::newRow("Messages") << "Messages" << "Reason Editor";
    QTest::newRow("Clubs") << "Clubs" << "Edit Club Details";
}

void SetupPagesTest::entriesShowTheirPages()
{
    QFETCH(QString, entry);
    QFETCH(QString, caption);
    menu().SelectSetupItem(entry);
    QVERIFY(menu().CurrentPage());
    QCOMPARE(menu().CurrentPage()->windowTitle(), caption);
    QVERIFY(m_boxes.isEmpty());
}

void SetupPagesTest::emptiedCashCountKeepsThePaymentPage()
{
    menu().SelectSetupItem("Payment");
    auto *page = qobject_cast<TfS_Payments *>(menu().CurrentPage());
    QVERIFY(page);
    auto *cash = qobject_cast<QLineEdit *>(page->Control("ID_PM1"));
    QVERIFY(cash);
    QCOMPARE(cash->text(), QStringLiteral("1"));
    QCOMPARE(cash->accessibleName(), QStringLiteral("Cash"));
    cash->selectAll();
    QTest::keyClick(cash, Qt::Key_Delete);
    clickEntry(menu(), "Messages");
    QCOMPARE(m_boxes, QStringList{"Invalid Number: Cash needs a number."});
    QCOMPARE(menu().CurrentPage(), page);
    QTest::keyClicks(cash, "2");
    clickEntry(menu(), "Messages");
    QCOMPARE(menu().CurrentPage()->windowTitle(), QStringLiteral("Reason Editor"));
    QCOMPARE(m_modules->Foundation().Ini().NumRcpt(1).GetValue(), 2);
}

void SetupPagesTest::clerkWithoutCodeStaysOnTheEditPage()
{
    menu().SelectSetupItem("Clerks");
    auto *page = qobject_cast<TfClerk *>(menu().CurrentPage());
    QVERIFY(page);
    QTest::mouseClick(page->CM_SelNew, Qt::LeftButton);
    QCOMPARE(page->Book->currentIndex(), 1);
    QCOMPARE(page->ID_Options->item(14)->checkState(), Qt::Unchecked);
    page->ID_Code->setText("abc");
    page->ID_Clerk->setText("Ann");
    QTest::mouseClick(page->CM_ChngOK, Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList{"Please Try Again: The clerk needs a Code and a Name to be valid."});
    QCOMPARE(page->Book->currentIndex(), 1);
    QCOMPARE(page->ID_Code->text(), QString());
    page->ID_Code->setText("21");
    QTest::mouseClick(page->CM_ChngOK, Qt::LeftButton);
    QCOMPARE(page->Book->currentIndex(), 0);
    bool listed = false;
    for (int i = 0; i < page->ID_Clerks->count(); ++i)
        listed = listed || page->ID_Clerks->item(i)->text() == QStringLiteral("   21\tAnn");
    QVERIFY(listed);
}

void SetupPagesTest::reasonsAddAndEdit()
{
    menu().SelectSetupItem("Messages");
    auto *page = qobject_cast<TfMsgEditor *>(menu().CurrentPage());
    QVERIFY(page);
    const int rows = page->ID_Message->rowCount();
    const bool hadNew = page->Reasons().Rows().contains("(New)");
    QTest::mouseClick(page->CM_Add, Qt::LeftButton);
    QCOMPARE(page->ID_Message->rowCount(), hadNew ? rows : rows + 1);
    const int last = page->ID_Message->rowCount() - 1;
    m_services->Ui.Answer("KeyBoardText", "Spill");
    page->ID_MessageClick(last);
    QCOMPARE(page->ID_Message->item(last, 0)->text(), QStringLiteral("Spill"));
}

void SetupPagesTest::addOnAnEmptyTypeAsksTheFirstReason()
{
    menu().SelectSetupItem("Messages");
    auto *page = qobject_cast<TfMsgEditor *>(menu().CurrentPage());
    QVERIFY(page);
    for (int type = 0; type < page->ID_MsgType->count(); ++type) {
        page->ID_MsgType->setCurrentIndex(type);
        page->ID_MsgTypeChange();
        if (page->Reasons().Rows() == QStringList{"(New)"})
            break;
    }
    QCOMPARE(page->Reasons().Rows(), QStringList{"(New)"});
    m_services->Ui.Answer("KeyBoardText", "Spilt milk");
    QTest::mouseClick(page->CM_Add, Qt::LeftButton);
    QCOMPARE(page->Reasons().Rows(), QStringList{"Spilt milk"});
    QCOMPARE(page->ID_Message->item(0, 0)->text(), QStringLiteral("Spilt milk"));
    // Read back: the reason was stored.
    page->ID_MsgTypeChange();
    QCOMPARE(page->Reasons().Rows(), QStringList{"Spilt milk"});
}

void SetupPagesTest::clubPriceLevelSpinStopsAtItsEnds()
{
    menu().SelectSetupItem("Clubs");
    auto *page = qobject_cast<TfClub *>(menu().CurrentPage());
    QVERIFY(page);
    QCOMPARE(page->Pages->tabText(page->Pages->currentIndex()), QStringLiteral("&Browse"));
    QCOMPARE(page->ID_PriceLevel->minimum(), 1);
    QCOMPARE(page->ID_PriceLevel->maximum(), 6);
    m_services->Ui.Answer("KeyBoardText", " gold ");
    page->HalcyonNavigator1->BtnClick(TDbNavigator::Action::Insert);
    QCOMPARE(page->Pages->tabText(page->Pages->currentIndex()), QStringLiteral("&Edit"));
    QCOMPARE(page->Clubs().Cursor().Field("CLUB"), QStringLiteral("GOLD"));
}

void SetupPagesTest::clerkFormJoinsTheStartUpsSecondGroup()
{
    QVERIFY(StartUpForms::Group(2).contains(QStringLiteral("TfClerk")));
    const BackOfficeSeams *seams = m_modules->OfficeSeams();
    QVERIFY(seams && seams->RegisterStartUpForms);
    StartUpForms forms;
    seams->RegisterStartUpForms(forms);
    QVERIFY(forms.IsRegistered(QStringLiteral("TfClerk")));
    // Without a start screen nothing is made.
    QCOMPARE(forms.MakeGroup(2, nullptr), QStringList{"TfClerk"});
}

QTEST_MAIN(SetupPagesTest)
#include "SetupPagesTest.moc"
