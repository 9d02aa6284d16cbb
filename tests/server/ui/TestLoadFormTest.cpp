// The hidden test form of the server window: its button loads PLU__100.DBF and the bar reaches 100.
#include "server/itemdb/DataSQL.h"
#include "server/ui/Unit1Form.h"
#include "support/server/ItemFixtures.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;

class TestLoadFormTest : public QObject {
    Q_OBJECT

private slots:
    void buttonLoadsTheDesignTable()
    {
        // Declared before dms and so destroyed after it, which keeps the directory in place until
        // dms is gone.
        QTemporaryDir dir;
        // Two rows under number 100, the same value the Store filter below selects on, hence the
        // expected count of 2.
        test::writeItemTable(dir.path(), "100", {test::itemRow("1", "One"), test::itemRow("2", "Two")});
        TSrvDMS dms;
        dms.SetDataPath(dir.path());
        dms.Open(nullptr);
        TForm1 form(dms);
        QCOMPARE(form.windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(form.Button1->text(), QStringLiteral("Button1"));
        // mouseClick delivers the events directly, so the checks below rely on the load finishing
        // inside the click handler.
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(form.Progress->value(), 100);
        std::lock_guard lock(dms.WriterLock());
        QCOMPARE(test::count(dms.Writer(), "select count(*) from PLU_Item where Store = '100'"), qint64(2));
    }
};

QTEST_MAIN(TestLoadFormTest)
#include "TestLoadFormTest.moc"
