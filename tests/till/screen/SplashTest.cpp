#include "CliConfig.h"
#include "HubSettings.h"
#include "KavGlobals.h"
#include "MiscFuncs.h"
#include "KavMiscFuncs.h"
#include "ScreenTestSupport.h"
#include "TfPrinterPort.h"
#include "TfSplash.h"
#include "TfWelcome.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;
using namespace norvik::test;

class SplashTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void looksAsMade();
    void sequence_data();
    void sequence();
    void updateLineDuringTheSequence();

private:
    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    HubSettings m_settings;
    // The till's print server the start-up starts; it outlives every welcome form.
    TPrinterPorts m_printServer;
    TfWelcome *m_welcome = nullptr;
    TfSplash *m_splash = nullptr;
    QStringList m_titles;
    QList<int> m_gauge;
};

void SplashTest::init()
{
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
    SetProgramFolder(m_dir.path());
    FreeConfig();
    QVERIFY(copyTillData(m_dir.path(), m_dir.path() + "/data"));
    setPrompter(&m_prompter);
    m_settings = HubSettings();
    HubSettings::install(&m_settings);
    m_welcome = new TfWelcome;
    m_welcome->SetPrintServer(&m_printServer);
    PosGlobals = m_welcome->PosGlobals;
    m_splash = new TfSplash;
    m_welcome->SetSplash(m_splash);
    m_splash->show();
    m_titles.clear();
    m_gauge.clear();
    // Record each title with the gauge after it.
    auto answer = PosGlobals->OnSplashMessage;
    PosGlobals->OnSplashMessage = [this, answer](const QString &text) {
        answer(text);
        m_titles << m_splash->TitleText();
        m_gauge << m_splash->Progress();
    };
}

void SplashTest::cleanup()
{
    delete m_splash;
    delete m_welcome;
    HubSettings::install(nullptr);
    setPrompter(nullptr);
    FreeConfig();
}

void SplashTest::looksAsMade()
{
    QCOMPARE(m_splash->size(), QSize(448, 111));
    QCOMPARE(m_splash->TitleText(), QStringLiteral("Loading..."));
    QCOMPARE(m_splash->Gauge->maximum(), 30);
    QCOMPARE(m_splash->Progress(), 0);
}

void SplashTest::sequence_data()
{
    QTest::addColumn<bool>("shopLocal");
    QTest::newRow("local shoppers") << true;
    QTest::newRow("shopper server") << false;
}

void SplashTest::sequence()
{
    QFETCH(bool, shopLocal);
    if (!shopLocal)
        m_settings.writeString(HubSettings::Shared, "Store", "ShopLocal", "0");
    m_settings.writeString(HubSettings::Terminal, "General", "TaskBarPixels", "40");
    PosGlobals->SaleType = "LBY";
    MiscFuncs::TokenSeparator = '\0';
    KavMiscFuncs::TokenSeparator = '\0';

    m_splash->RunStartUp();

    QStringList titles{"Open Database . . .", "Open Local Database . . .", "Open Forms . . .",
                       "Get Store Defaults . . .", "Start Printers . . ."};
    QList<int> gauge{1, 2, 3, 9, 10};
    if (!shopLocal) {
        titles << "Connect to Frequent Shopper Server . . .";
        gauge << 11;
    }
    QCOMPARE(m_titles, titles);
    QCOMPARE(m_gauge, gauge);
    QCOMPARE(m_splash->Progress(), gauge.last());
    QCOMPARE(PosGlobals->SaleType, QStringLiteral("PUR"));
    QCOMPARE(PosGlobals->TermID, QStringLiteral("000"));
    QCOMPARE(m_welcome->TaskBarPixels(), 40);
    // The print server started on the hub's folders.
    QCOMPARE(m_welcome->PrinterPort()->Ports().Settings().DataFolder, PosGlobals->DataPath);
    QCOMPARE(m_welcome->PrinterPort()->Ports().Settings().PrintFolder, PosGlobals->GetPrintPath());
    QCOMPARE(MiscFuncs::TokenSeparator.load(), '\xA6');
    QCOMPARE(KavMiscFuncs::TokenSeparator.load(), '\xA6');
    QVERIFY(!m_splash->isVisible());

    QFile log(m_dir.path() + "/debug/STATUS000.TXT");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY2(text.endsWith("  Client Started\n"), text.constData());
}

void SplashTest::updateLineDuringTheSequence()
{
    PosGlobals->SplashMessage("Open Database . . .");
    PosGlobals->SplashMessage(QStringLiteral("+\u00A6Updated 5 PLU_Item records"));
    QCOMPARE(m_splash->TitleText(), QStringLiteral("Updated 5 PLU_Item records"));
    QCOMPARE(m_splash->Progress(), 1);
    PosGlobals->SplashProgress();
    QCOMPARE(m_splash->Progress(), 2);
    // The gauge stops at its end.
    for (int i = 0; i < 40; ++i)
        PosGlobals->SplashProgress();
    QCOMPARE(m_splash->Progress(), 30);
}

QTEST_MAIN(SplashTest)
#include "SplashTest.moc"
