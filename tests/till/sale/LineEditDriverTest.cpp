// The sale-line editor, the item information, the countdown editor's change, the certificate data
// and the warranty search as saledrv runs them against the real server on a copy of the till's
// fixture data (store 100, terminal 001), and what the grid shows of offered, weighed and
// typed-price lines against what is charged. Clerk 7 holds no rights, clerk 8 every right.

#include "core/IniFile.h"
#include "core/base/Currency.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "support/DbfRows.h"
#include "support/FakeServer.h"
#include "support/SaleDriverRun.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/till/TillData.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

using namespace norvik;
using namespace norvik::test;

namespace {

using Fields = std::vector<std::pair<const char *, QString>>;

// Each test works on its own temporary copy of the till data. The server is not started by SetUp,
// so a test can first add the rows and files it needs and then call start().
class LineEditDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(copyFolder(tillData(), data));
        addClerkRow(data, "7", "ANN");
        addClerkRow(data, "8", "BOB");
        {
            // These names surface in the tests: the price level list reads
            // "Retail=$4.00;Trade=$3.50;Staff=". The block ends the table object before the rest
            // of the set-up and before any server runs.
            dbf::DbfTable setup;
            setup.open(QString(data + "/O7SETUP.DBF").toStdString());
            setup.goTop();
            setup.edit();
            setup.setText("NAMEPRICE1", "Retail");
            setup.setText("NAMEPRICE2", "Trade");
            setup.setText("NAMEPRICE3", "Staff");
            setup.setText("WARRANTY1", "Serial No");
            setup.setText("WARRANTY2", "Model");
            setup.post();
        }
        QDir().mkpath(state);
        // The driver reads its own settings from the state folder, while the tables and Tillex.INI
        // lie in the data folder. Both POSPATH entries, this one and the server's below, must name
        // the same folder.
        writeFile(state + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "/\r\n");
        writeFile(state + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
        writeFile(state + "/TillexL.INI", "[Store]\r\nNumber=100\r\nTermID=001\r\n");
        // A rights key is the store number followed by the clerk number padded with blanks. Preset
        // 2 has an empty name on purpose: it shows as "Dummy=0" but keeps its place, so Twenty is
        // still number 3.
        writeFile(data + "/Tillex.INI", "[ClerkS]\r\n100    7=00000000000000000000\r\n"
                                        "100    8=11111111111111111111\r\n"
                                        "[Disc]\r\nName1=Ten\r\nRate1=10\r\nDays1=127\r\n"
                                        "Name2=\r\nRate2=5\r\n"
                                        "Name3=Twenty\r\nRate3=20\r\nDays3=127\r\n");
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
    }

    void TearDown() override
    {
        // Tests that fail before start() have no server to stop. For the others the exit code is
        // part of the test, so a server that ends badly fails it.
        if (started) {
            EXPECT_EQ(server.stop(), 0);
        }
    }

    // The server, its item database loaded from the item table.
    void start()
    {
        // A failed ASSERT in this helper returns from start() alone; the test body that called it
        // goes on.
        ASSERT_TRUE(server.start());
        // Set before the load is requested, so that TearDown stops the server even when the load
        // fails.
        started = true;
        // The literals are split after \xA6 because a hex escape takes in every hex digit that
        // follows: "100" and the A of "ALL" would otherwise become part of the character.
        const auto reply = Client::request(server.base() + 1, {"STORE\xA6" "100\xA6PLU\xA6" "ALL"});
        ASSERT_FALSE(reply.isEmpty());
        ASSERT_TRUE(reply.last().startsWith("STAT\xA6OK")) << reply.last().constData();
    }

    // A row of a table in the data folder, its indexes kept.
    void addRow(const QString &table, const QStringList &indexes, const Fields &fields)
    {
        // The indexes are attached before the append, so that posting the row enters it in them
        // too. A row added without them could not be found through an index.
        dbf::NtxTable t;
        t.open(QString(data + "/" + table).toStdString());
        std::vector<std::string> files;
        // Index files that the fixture data does not have are skipped instead of failing the open.
        for (const QString &name : indexes)
            if (QFileInfo::exists(data + "/" + name + ".NTX"))
                files.push_back(QString(data + "/" + name + ".NTX").toStdString());
        t.attach(files);
        t.table().append();
        // Tables hold one byte per character, so the text goes in as Latin-1; a character such as
        // ¦ would take two bytes in UTF-8.
        for (const auto &[field, value] : fields)
            t.table().setText(field, value.toLatin1().toStdString());
        t.table().post();
    }
    // Call it before start(): the server fills its item database from this table there, and a row
    // added later would not be part of that load.
    void item(const Fields &fields)
    {
        addRow("PLU__100.DBF", {"PLNUM100", "PLNML100", "PLNUL100", "PLCHG100", "PSTCD100", "CAPTN100", "RNDID100",
                                "UPDFL100"},
               fields);
    }

    // Runs the commands in one driver run and returns its output lines. What must outlast the run
    // has to be in the data or state folder or in the server. The clock is fixed, so weekday
    // offers and date windows do not depend on the real day.
    QStringList run(const QStringList &commands, const QString &now = "2025-03-04 10:00:00")
    {
        // A command refused with a "!" line still ends in exit code 0, so the tests look for
        // refusals in the output.
        const SaleDriverRun driven = runSaleDriver(state, server.base(), commands, {"--now", now});
        EXPECT_EQ(driven.exitCode, 0) << driven.errors.constData();
        QStringList lines = driven.lines;
        // Drops printing, status, display and beep events and the bare "=" of commands without a
        // result. Tests that pick results by position or expect two on neighbouring lines rely on
        // this.
        lines.removeIf([](const QString &l) {
            return l.startsWith("event|PrintJob|") || l.startsWith("event|OnSetStatusMsgEvent") ||
                   l.startsWith("event|OnRearDisplay") || l.contains("Beep") || l == "=";
        });
        return lines;
    }

    // The order of these members matters: the two paths are built from dir, and since destruction
    // runs backwards the server object goes before the folder it works in is removed.
    QTemporaryDir dir;
    QString data = dir.path() + "/data";
    QString state = dir.path() + "/state";
    ServerProcess server;
    bool started = false;
};

// ---- line edits

struct EditCase {
    const char *name;
    QStringList commands;
    QStringList expected; // lines that must appear, in this order
};

class LineEdits : public LineEditDriver, public testing::WithParamInterface<EditCase> { };

// Level 2 has a base price of its own, 3.50, and level 3 has none, which lets the cases test both
// a level that can be picked and one that is listed without a price.
const QString Line1 = "line|1|CODE=1001|DESCR=Soup|QTY=2|LEVEL=1|Prices[0]=4.00|Prices[1]=4.00|"
                      "BasePrices[1]=4.00|BasePrices[2]=3.50|BasePrices[3]=0";

// The expected lines must appear in this order but need not be neighbours, so a case names just
// the output that matters to it.
TEST_P(LineEdits, FollowTheEditorsRules)
{
    start();
    QStringList commands{Line1, "TSell.LineCount=1"};
    commands += GetParam().commands;
    const QStringList out = run(commands);
    qsizetype at = 0;
    for (const QString &want : GetParam().expected) {
        const qsizetype found = out.indexOf(want, at);
        ASSERT_GE(found, 0) << "missing " << want.toStdString() << " in\n" << out.join('\n').toStdString();
        // The search goes on behind the match, so two equal expectations such as "= true" need two
        // separate output lines.
        at = found + 1;
    }
}

// A quantity of 0 does not alter the line: the edit reports Delete and QTY still reads 2. Steps
// stop at zero, so 2 less 1 is 1, and 1 less 5 asks for a delete. When clerk 7 lacks the right,
// another clerk's ID lends it for that one edit, and GetClerkNumber is 7 again afterwards.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEdits,
    testing::Values(
        EditCase{"QuantityZeroDeletes",
                 {"TPosClerk.SetClerk|8", "answer|0", "TLineEdits.EditQuantity|1|0", "TLineEdits.Delete",
                  "line?|1|QTY"},
                 {"ask|Enter Quantity|2.0000", "= true", "= 2.0000"}},
        EditCase{"MinusStepsDownToZero",
                 {"TPosClerk.SetClerk|8", "TLineEdits.EditQuantity|1|-1", "TLineEdits.Changed", "line?|1|QTY",
                  "TLineEdits.EditQuantity|1|-5", "TLineEdits.Delete"},
                 {"= true", "= 1.0000", "= true"}},
        EditCase{"DiscountAbove100Is100",
                 {"TPosClerk.SetClerk|8", "answer|true", "answer|150", "TLineEdits.EditDiscount|1|false", "line?|1|DISCOUNT"},
                 {"ask|Enter Discount|0.0000", "= 100.0000"}},
        EditCase{"BlankClerkIdLeavesThePrice",
                 {"TPosClerk.SetClerk|7", "answer|", "TLineEdits.EditPrice|1|true", "TLineEdits.Changed",
                  "line?|1|Prices[0]", "TPosClerk.GetClerkNumber"},
                 {"ask|Enter Clerk ID|",
                  "box|Contact Store Manager|Changing the price needs a clerk allowed to modify sales and to change "
                  "prices or price levels.",
                  "= true", "= false", "= 4.0000", "=     7"}},
        EditCase{"UnknownClerkIdIsSaidAndEndsFalse",
                 {"TPosClerk.SetClerk|7", "answer|99", "TLineEdits.EditPrice|1|true", "TPosClerk.GetClerkNumber"},
                 {"box|Error|Clerk 99 does not exist !", "= false", "=     7"}},
        EditCase{"AnotherClerksRightsForOneEdit",
                 {"TPosClerk.SetClerk|7", "answer|8", "answer|6.5", "TLineEdits.EditPrice|1|false",
                  "line?|1|Prices[2]", "TPosClerk.GetClerkNumber"},
                 {"ask|Enter Clerk ID|", "ask|Enter Money|4.0000", "= true", "= 6.5000", "=     7"}},
        EditCase{"ResumedLineAsksTheGateFirst",
                 {"line|1|Suspended=true", "TPosClerk.SetClerk|7", "answer|false", "TLineEdits.EditQuantity|1|1",
                  "line?|1|QTY"},
                 {"ask|OnClerkPassword|false", "= 2.0000"}},
        EditCase{"PickedPresetStoresItsNumber",
                 {"TPosClerk.SetClerk|8", "answer|true", "answer|#3", "TLineEdits.EditDiscount|1|true", "line?|1|DISCRATE",
                  "line?|1|DISCOUNT"},
                 {"event|QuickList|Ten=10.0%;Dummy=0;Twenty=20.0%;Dummy=0", "ask|Enter Discount|0.0000", "= 3",
                  "= 20.0000"}},
        EditCase{"TypedDiscountStoresNoPreset",
                 {"TPosClerk.SetClerk|8", "answer|true", "answer|12", "TLineEdits.EditDiscount|1|true", "line?|1|DISCRATE"},
                 {"= 0"}},
        EditCase{"LevelWithoutPriceIsNotOffered",
                 {"TPosClerk.SetClerk|8", "answer|#2", "TLineEdits.EditPrice|1|true", "line?|1|Prices[0]"},
                 {"event|QuickList|Retail=$4.00;Trade=$3.50;Staff=;=;=;=", "= true", "= 3.5000"}},
        EditCase{"LevelButtonTakesBasePrice",
                 {"TPosClerk.SetClerk|8", "TLineEdits.SetLevel|1|2", "TLineEdits.Level", "line?|1|Prices[1]"},
                 {"= 2", "= 3.5000"}},
        EditCase{"WarrantyTextsCutTo16",
                 {"TLineEdits.SetWarranty|1|ABCDEFGHIJKLMNOPQRST|x", "line?|1|W_USER1"},
                 {"= ABCDEFGHIJKLMNOP"}},
        EditCase{"DescriptionAsksWithTheGate",
                 {"TPosClerk.SetClerk|8", "answer|true", "answer|Broth", "TLineEdits.EditDescription|1",
                  "line?|1|DESCR"},
                 {"ask|OnClerkPassword|true", "ask|Enter Description|Soup", "= Broth"}},
        EditCase{"LineOutsideTheSaleIsRefused", {"TLineEdits.EditQuantity|5|1"},
                 {"! saledrv: line 5 is not a line of the sale"}}),
    [](const testing::TestParamInfo<EditCase> &row) { return std::string(row.param.name); });

// A typed price the line's price or total, or the sale's total, cannot hold as stored is refused
// with the reason and the line keeps its price; the largest that fits is taken.
struct PriceFitCase {
    const char *name;
    QStringList sale;  // lines after line 1 (Soup, 2 at 4.00)
    const char *price;
    const char *refusal; // empty: taken
    const char *stored;  // Prices[0] afterwards
};

class PriceFits : public LineEditDriver, public testing::WithParamInterface<PriceFitCase> { };

TEST_P(PriceFits, APriceTooLargeForItsFieldsIsRefused)
{
    start();
    QStringList commands{Line1};
    commands += GetParam().sale;
    // Clerk 8 may change prices without a second clerk, so the first question of EditPrice is the
    // amount and the queued answer goes there.
    commands += QStringList{"TPosClerk.SetClerk|8", QString("answer|") + GetParam().price, "TLineEdits.EditPrice|1|false",
                            "TLineEdits.Changed", "line?|1|Prices[0]"};
    const QStringList out = run(commands);
    const QString all = out.join('\n');
    const QString refusal = GetParam().refusal;
    // Counts the boxes, so a refusal must be shown exactly once and an accepted price must show
    // none.
    EXPECT_EQ(out.filter("box|Price Too Large|").size(), refusal.isEmpty() ? 0 : 1) << all.toStdString();
    if (!refusal.isEmpty()) {
        EXPECT_TRUE(all.contains(refusal)) << all.toStdString();
    }
    // The line break ties the two results together: what Changed says must be followed directly by
    // the price stored. A refused edit therefore reads "= false" and then "= 4.0000".
    EXPECT_TRUE(all.contains(QString("= %1\n= %2").arg(refusal.isEmpty() ? "true" : "false", GetParam().stored)))
        << all.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Prices, PriceFits,
    testing::Values(
        PriceFitCase{"MoreThanAPrice", {"TSell.LineCount=1"}, "99999999", "is more than a sale line can hold.",
                     "4.0000"},
        PriceFitCase{"LineTotalTooLarge", {"line|1|QTY=20", "TSell.LineCount=1"}, "99999",
                     "makes the line's total more than a sale line can hold.", "4.0000"},
        PriceFitCase{"SaleTotalTooLarge",
                     {"line|2|CODE=1002|DESCR=Gold|QTY=1|LINETOT=900000|Prices[0]=900000", "TSell.LineCount=2"},
                     "99999", "makes the sale's total more than a sale can hold.", "4.0000"},
        PriceFitCase{"LargestThatFits", {"TSell.LineCount=1"}, "99999.99", "", "99999.9900"}),
    [](const testing::TestParamInfo<PriceFitCase> &row) { return std::string(row.param.name); });

// ---- the grid shows what is charged

// A sale rung through the driver: what the grid shows (each line's total, the total), what the
// payment asks once tendered, and what the receipt (its lines, sub-total or total, rounded total
// and tender), POSLINE and POSHEAD hold, at two places.
struct ChargedSale {
    // One entry per sale line, in the order shown, printed and booked. The test joins each list
    // into one text, so a missing or extra line fails as clearly as a wrong amount.
    QStringList gridLines, printedLines, bookedLines;
    // All but the two tender amounts carry a leading "$"; the test adds it to those before it
    // compares them.
    QString shown, due, printed, booked, printedCharged, printedTender, bookedTender;
};

struct ChargeCase {
    std::string name;
    QStringList ring; // rings the sale (and edits it as the window does)
    // Must equal the number of sale lines rung, since sell() asks for that many grid rows and
    // counts back by it from the total.
    int lines;
    QStringList wantLines;
    QString wantTotal;
    QStringList pay;     // after Total, the tenders
    QString wantDue;     // what the payment asks for then
    QString tenderField; // the POSHEAD field of the tender
    // The default lets the cases that expect no particular question leave this member out.
    QString wantAsked = {}; // a question the payment asks
};

// GoogleTest finds this function by the type of its argument and uses it to print a parameter.
// Failures then show the case's name instead of a dump of its bytes.
void PrintTo(const ChargeCase &c, std::ostream *os)
{
    *os << c.name;
}

// Adds offers, weighed items and a clerk whose sales are booked. sell() then takes one sale from
// ringing to payment and collects the same figures from the grid, the receipt and the tables.
class ShownAsCharged : public LineEditDriver, public testing::WithParamInterface<ChargeCase> {
protected:
    void SetUp() override
    {
        // The data copy and Tillex.INI come from the base set-up, so it has to run before rows and
        // keys are added to them.
        LineEditDriver::SetUp();
        // Clerk 9 holds every right but training, so that the sales are booked.
        addClerkRow(data, "9", "CAT");
        writeProfileString(data + "/Tillex.INI", "ClerkS", "100    9", "01111111111111011111");
        // Ten percent off fruit and off breakfasts, every day.
        dbf::DbfTable offers;
        offers.open(QString(data + "/OFFERS.DBF").toStdString());
        // The group in MIX1 ties an offer to the items that carry it in MIXMATCH: FR covers apples
        // and pears, BR the breakfast. Bread and the platter have no group and keep their full
        // price.
        for (const auto &[id, name, group] : {std::tuple{"A", "Fruit Day", "FR"}, std::tuple{"B", "Brunch", "BR"}}) {
            offers.append();
            for (const auto &[field, value] : std::initializer_list<std::pair<const char *, const char *>>{
                     {"OFFERID", id}, {"OFFERNAME", name}, {"TYPE", "0"}, {"STORE", "100"}, {"MIX1", group},
                     {"DISC", "10"}, {"SUN", "T"}, {"MON", "T"}, {"TUE", "T"}, {"WED", "T"}, {"THU", "T"},
                     {"FRI", "T"}, {"SAT", "T"}})
                offers.setText(field, value);
            offers.post();
        }
        // WEIGHITEM makes EnterCode ask for a weight, so a sale of this item must queue an answer
        // before that command.
        item({{"PLU_NUM", "3001"}, {"CAPTION", "APPLES"}, {"PRICE1", "5.00"}, {"MIXMATCH", "FR"}, {"WEIGHITEM", "T"}});
        item({{"PLU_NUM", "3002"}, {"CAPTION", "PEARS"}, {"PRICE1", "4.00"}, {"MIXMATCH", "FR"}});
        item({{"PLU_NUM", "3003"}, {"CAPTION", "BREAD"}, {"PRICE1", "9.00"}});
        item({{"PLU_NUM", "4001"}, {"CAPTION", "EGGS BENEDICT"}, {"PRICE1", "16.50"}, {"MIXMATCH", "BR"}});
        item({{"PLU_NUM", "4002"}, {"CAPTION", "PLATTER"}, {"PRICE1", "24.50"}});
        // Weighed without an offer: 0.642 kg at 5.50 is 3.531, 2.939 kg at 2.40 is 7.0536, 2.530 kg
        // at 5.20 is 13.156.
        for (const auto &[code, price] : {std::pair{"5001", "5.50"}, std::pair{"5002", "2.40"}, std::pair{"5003", "5.20"}})
            item({{"PLU_NUM", code}, {"CAPTION", "CHEESE"}, {"PRICE1", price}, {"WEIGHITEM", "T"}});
    }

    // Brings amounts to two places, so that a four-place figure such as "3.6000" and a printed
    // "3.60" compare as equal text.
    static QString cents(const QString &text) { return QString::fromStdString(Currency::parse(text.toStdString()).toFixed(2)); }

    // The order of the commands is fixed: the grid rows and the total are read before StartSale,
    // and the amount due after the tenders but before Pay. The parsing below finds the results by
    // these positions.
    ChargedSale sell(const ChargeCase &c)
    {
        // Cards 1 and 2 named, so that they are offered.
        QStringList commands{"TPosClerk.SetClerk|9",
                             "TPaymentSettings.Load",
                             "TPaymentSettings.Set|ID_Card1|VISA",
                             "TPaymentSettings.Set|ID_Card2|EFTPOS",
                             "TPaymentSettings.Save",
                             "TStore.SetPrintOutput|1|Both",
                             "TPosMain.ResetForNewSale"};
        commands += c.ring;
        for (int n = 1; n <= c.lines; ++n)
            commands << QString("TPosMain.GridRow|%1").arg(n);
        commands << "TPosMain.TotalText" << "TCheckout.StartSale";
        commands += c.pay;
        commands << "TPosMoney.GetAmountDue" << "TCheckout.Pay|1";
        const QStringList out = run(commands);
        const std::string all = out.join('\n').toStdString();
        ChargedSale s;
        // The grid rows and the total come before Total; the amount due and the outcome last.
        const QStringList said = out.filter(QRegularExpression("^[=!]"));
        // Looks backwards for the last result that starts with "$", the one of TotalText. The
        // amount due comes later but is given without the sign. With three lines and the total at
        // position 10, the grid rows are at 7, 8 and 9.
        qsizetype total = said.size() - 1;
        while (total >= 0 && !said[total].startsWith("= $"))
            --total;
        // This check does not stop the function. value() returns an empty text for a position
        // outside the list, so a short output ends in failed comparisons and not in a bad access.
        EXPECT_GE(total, c.lines) << all;
        for (int n = 0; n < c.lines; ++n)
            s.gridLines << cents(said.value(total - c.lines + n).section('|', 7));
        s.shown = said.value(total).mid(2);
        // GetAmountDue and Pay are the last two commands, so their results are the last two,
        // however many the tenders gave.
        s.due = "$" + cents(said.value(said.size() - 2).mid(2));
        EXPECT_EQ(said.value(said.size() - 1), "= Booked") << all;
        if (!c.wantAsked.isEmpty()) {
            EXPECT_TRUE(out.contains(c.wantAsked)) << all;
        }
        // The receipt as the preview shows it: the amounts ending the item lines, the total, the
        // amount tendered.
        bool items = false;
        for (const QString &l : out) {
            if (!l.startsWith("event|AddToMemo|"))
                continue;
            // Takes all from the third field on, so a "|" inside the printed text is kept.
            const QString text = l.section('|', 2).trimmed();
            // Accepts an amount with two decimals at the very end of the text and after a blank,
            // so a weight or quantity earlier in the line is passed over.
            const QRegularExpressionMatch amount = QRegularExpression("\\s(-?\\d+\\.\\d\\d)$").match(text);
            // The sale's total; with cash rounding a sub-total comes first and the total is rounded.
            if ((text.startsWith("Sub Total") || (text.startsWith("T O T A L") && s.printed.isEmpty())) &&
                amount.hasMatch())
                s.printed = "$" + amount.captured(1);
            // Read apart from the total above: with cash rounding, printed holds the sub-total and
            // this holds the rounded total. Without a sub-total both come from the same text.
            if (text.startsWith("T O T A L") && amount.hasMatch())
                s.printedCharged = "$" + amount.captured(1);
            if (text.contains("Tendered") && amount.hasMatch())
                s.printedTender = amount.captured(1);
            if (text.startsWith("----"))
                items = false;
            if (items && amount.hasMatch())
                s.printedLines << amount.captured(1);
            // Tested last in the loop, so the heading switches the lines on for the next text and
            // is not read as an item itself. A total that ends in "$" must not switch them on
            // again.
            if (text.endsWith("$") && !text.contains("T O T A L"))
                items = true;
        }
        for (const auto &row : readDbfRows(data + "/POSLINE.DBF"))
            s.bookedLines << cents(row.value("LINETOT"));
        const auto heads = readDbfRows(data + "/POSHEAD.DBF");
        EXPECT_EQ(heads.size(), 1) << all;
        // Without a header the booked figures stay empty and the test fails on the comparison,
        // instead of reading a row that does not exist.
        if (!heads.isEmpty()) {
            s.booked = "$" + cents(heads[0].value("INVTOTAL"));
            s.bookedTender = cents(heads[0].value(c.tenderField));
        }
        return s;
    }
};

// The lines and the total must agree wherever they appear. The due is checked on its own, against
// the receipt's final total and the tender as printed and as booked.
TEST_P(ShownAsCharged, TheGridShowsWhatThePaymentAndTheReceiptCharge)
{
    start();
    const ChargeCase &c = GetParam();
    const ChargedSale s = sell(c);
    const std::string want = c.wantLines.join(' ').toStdString();
    EXPECT_EQ(s.gridLines.join(' ').toStdString(), want);
    EXPECT_EQ(s.printedLines.join(' ').toStdString(), want);
    EXPECT_EQ(s.bookedLines.join(' ').toStdString(), want);
    for (const QString &figure : {s.shown, s.printed, s.booked})
        EXPECT_EQ(figure.toStdString(), c.wantTotal.toStdString());
    // The payment asks for what the tender takes; the receipt and the header show that tender.
    EXPECT_EQ(s.due.toStdString(), c.wantDue.toStdString());
    EXPECT_EQ(s.printedCharged.toStdString(), c.wantDue.toStdString());
    EXPECT_EQ(("$" + s.printedTender).toStdString(), c.wantDue.toStdString());
    EXPECT_EQ(("$" + s.bookedTender).toStdString(), c.wantDue.toStdString());
}

// Paid in cash as much as the total: each total here ends in 0 or 5 cents, which cash rounding keeps.
ChargeCase paidInCash(std::string name, QStringList ring, int lines, QStringList wantLines, QString total)
{
    // The total serves as the expected due as well. Its "$" is cut off for the amount typed, so
    // "$15.30" is tendered as 15.30.
    return {std::move(name), std::move(ring), lines, std::move(wantLines), total,
            {"TCheckout.SetAmount|CASH|" + total.mid(1)}, total, "CASH_AMT"};
}

// A weighed sale whose total falls between cents, paid by card (the amount typed as the payment
// shows it), by EFTPOS (the whole due moved to the card, its page's two-place amount stored back,
// the terminal confirming) and in cash (cash-rounded). A card is confirmed again at OK, as the
// window asks it.
std::vector<ChargeCase> weighedCases()
{
    // The name holds the digits of the unrounded product, so 70536 stands for 7.0536. The column
    // total is what a card pays and cash is the amount after cash rounding.
    struct Weighed {
        const char *name, *code, *weight, *total, *cash;
    };
    // Cash goes to the nearest five cents: 3.53 up to 3.55 and 13.16 down to 13.15, while 7.05
    // stays as it is.
    const Weighed weighed[] = {{"3531", "5001", "0.642", "3.53", "3.55"},
                               {"70536", "5002", "2.939", "7.05", "7.05"},
                               {"13156", "5003", "2.530", "13.16", "13.15"}};
    std::vector<ChargeCase> cases;
    for (const Weighed &w : weighed) {
        // The weight is queued before EnterCode, which asks for it, and AdvanceRow then finishes
        // the row.
        const QStringList ring{QString("cell|1|CODE=") + w.code, QString("answer|") + w.weight, "TPosMain.EnterCode",
                               "TPosMain.AdvanceRow"};
        const QString total = w.total;
        // Cash is set to 0 first so that the card alone carries the sale. The queued answer
        // confirms the card when Pay asks.
        cases.push_back({std::string("Weighed") + w.name + "ByCard", ring, 1, {total}, "$" + total,
                         {"TCheckout.SetAmount|CASH|0", "TCheckout.SetAmount|CARD1|" + total, "answer|true"},
                         "$" + total, "CCARD1_AMT"});
        // Two answers are needed here, one for ConfirmCard and one for the question at Pay.
        // Storing the two-place amount after MoveAllTo must not leave a fraction of a cent unpaid.
        cases.push_back({std::string("Weighed") + w.name + "ByEftPos", ring, 1, {total}, "$" + total,
                         {"TCheckout.SetAmount|CASH|0", "PaymentSession.MoveAllTo|CARD2",
                          "TCheckout.SetAmount|CARD2|" + total, "answer|true", "TPaymentChecks.ConfirmCard|false",
                          "answer|true"},
                         "$" + total, "CCARD2_AMT",
                         "ask|Credit Card Confirmation: Credit Card Payment is: $" + total +
                             "\\n\\nWas the amount received OK?|no"});
        cases.push_back({std::string("Weighed") + w.name + "InCash", ring, 1, {total}, "$" + total,
                         {QString("TCheckout.SetAmount|CASH|") + w.cash}, QString("$") + w.cash, "CASH_AMT"});
    }
    return cases;
}

std::vector<ChargeCase> chargeCases()
{
    // A pear at 4.00 less 10 % is 3.60, 0.6 kg at 5.00 is 3.00 and less 10 % 2.70, and bread stays
    // 9.00: 15.30 together. The offer also applies to a typed price: 20.00 becomes 18.00, which
    // with 24.50 makes 42.50.
    std::vector<ChargeCase> cases = {
        // 0.6 kg at 5.00 less 10 % beside a pear of its group and bread of none.
        paidInCash("WeighedOfferItemBesideOthers",
                   {"cell|1|CODE=3002", "TPosMain.EnterCode", "TPosMain.AdvanceRow", "cell|2|CODE=3001",
                    "answer|0.600", "TPosMain.EnterCode", "TPosMain.AdvanceRow", "cell|3|CODE=3003",
                    "TPosMain.EnterCode", "TPosMain.AdvanceRow"},
                   3, {"3.60", "2.70", "9.00"}, "$15.30"),
        paidInCash("WeighedOfferItemAlone", {"cell|1|CODE=3001", "answer|0.600", "TPosMain.EnterCode", "TPosMain.AdvanceRow"},
                   1, {"2.70"}, "$2.70"),
        // 20.00 typed on the breakfast of the offer, as the line editor does it and follows it up.
        paidInCash("TypedPriceOnAnOfferItem",
                   {"cell|1|CODE=4001", "TPosMain.EnterCode", "TPosMain.AdvanceRow", "cell|2|CODE=4002",
                    "TPosMain.EnterCode", "TPosMain.AdvanceRow", "answer|20", "TLineEdits.EditPrice|1|false",
                    "TPosMain.DrawLine|1", "TPosMain.LineChanged|1"},
                   2, {"18.00", "24.50"}, "$42.50")};
    for (ChargeCase &c : weighedCases())
        cases.push_back(std::move(c));
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sales, ShownAsCharged, testing::ValuesIn(chargeCases()),
                         [](const testing::TestParamInfo<ChargeCase> &row) { return row.param.name; });

// ---- printed figures add up

// A day of sales rounded up and down, a 5 % line discount and the 10 % offer, then the day's X. On
// each receipt the lines make the sub-total (or the total), and sub-total and rounding the total;
// on the X the rounding is net less the departments' total, and the discount and offer rows are
// gross less that total.
class FiguresAddUp : public ShownAsCharged {
protected:
    // The class inherits a parameter interface but its test is a plain TEST_F, so GetParam() must
    // not be called from anything used here.
    void SetUp() override
    {
        ShownAsCharged::SetUp();
        // The prices are picked for their rounding: 4.98 goes up to 5.00 in cash and 4.97 down to
        // 4.95. A muffin of 4.95 less 10 % is 4.455, which lies between cents and so shows whether
        // rounding each line still adds up.
        item({{"PLU_NUM", "6001"}, {"CAPTION", "JAM"}, {"PRICE1", "4.98"}, {"DEPT", "5"}});
        item({{"PLU_NUM", "6002"}, {"CAPTION", "HONEY"}, {"PRICE1", "4.97"}, {"DEPT", "5"}});
        item({{"PLU_NUM", "6003"}, {"CAPTION", "TEA"}, {"PRICE1", "4.50"}, {"DEPT", "5"}, {"DISC", "T"}});
        item({{"PLU_NUM", "6004"}, {"CAPTION", "MUFFIN"}, {"PRICE1", "4.95"}, {"DEPT", "5"}, {"MIXMATCH", "FR"}});
        dbf::DbfTable reports;
        // Emptying a table with zap needs it opened exclusively, so this must happen before the
        // server starts.
        reports.open(QString(data + "/REPORTS.DBF").toStdString(), dbf::DbfTable::OpenMode::Exclusive);
        // With the old rows gone the report added here is the only one, and RunReport|1 in dayX is
        // sure to mean it.
        reports.zap();
        reports.append();
        for (const auto &[field, value] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"RNAME", "Day"}, {"RTYPE", "D"}, {"XORZ", "X"}, {"DPTSALES", "T"}, {"SALES_SUM", "T"},
                 {"TRANS_SUM", "T"}, {"OFFERS", "T"}})
            reports.setText(field, value);
        reports.post();
    }

    // Enters the codes on grid rows 1, 2 and so on. AdvanceRow after each code moves on to the row
    // that the next one is typed into.
    static QStringList ring(const QStringList &Codes)
    {
        QStringList commands;
        for (qsizetype n = 0; n < Codes.size(); ++n)
            commands << QString("cell|%1|CODE=%2").arg(n + 1).arg(Codes[n]) << "TPosMain.EnterCode"
                     << "TPosMain.AdvanceRow";
        return commands;
    }

    // The receipt's amounts from the line heading "$" to the first rule, then its labelled money
    // lines (Sub Total, ROUNDING, T O T A L) by label.
    struct Receipt {
        QStringList lines;
        // The first amount under a label is kept and later ones with the same label are ignored.
        std::map<QString, QString> totals;
    };
    // Each call is a driver run of its own against the same server and data folder. The sales
    // therefore add up to one day, which dayX reports at the end.
    Receipt sale(const QStringList &Ring, const QStringList &Pay)
    {
        QStringList commands{"TPosClerk.SetClerk|9",          "TPaymentSettings.Load",
                             "TPaymentSettings.Set|ID_Card1|VISA", "TPaymentSettings.Save",
                             "TStore.SetPrintOutput|1|Screen", "TPosMain.ResetForNewSale"};
        commands << Ring << "TCheckout.StartSale" << Pay << "TCheckout.Pay|1";
        const QStringList out = run(commands);
        EXPECT_TRUE(out.contains("= Booked")) << out.join('\n').toStdString();
        // An optional label, an optional "$", the amount and perhaps a "<" behind it. The label
        // matches as little as it can, so "JAM 14.98" gives the whole 14.98 and not a part of it.
        static const QRegularExpression money(QStringLiteral("^(\\S.*?)?\\s*\\$?\\s*(-?\\d+\\.\\d\\d)<?$"));
        Receipt r;
        // Moves forward only. A later text ending in "$" or a second rule therefore cannot reopen
        // the lines, and amounts in the header are not read at all.
        int part = 0; // 0 header, 1 lines, 2 totals
        for (const QString &l : out) {
            if (!l.startsWith("event|AddToMemo|"))
                continue;
            const QString text = l.section('|', 2).trimmed();
            if (part == 0 && text.endsWith("$")) {
                part = 1;
                continue;
            }
            if (part == 1 && text.startsWith("----")) {
                part = 2;
                continue;
            }
            const QRegularExpressionMatch m = money.match(text);
            if (part == 1 && m.hasMatch())
                r.lines << m.captured(2);
            else if (part == 2 && m.hasMatch() && !r.totals.count(m.captured(1).trimmed()))
                r.totals[m.captured(1).trimmed()] = m.captured(2);
        }
        return r;
    }

    // The X's rows by section and label: their values.
    std::map<QString, std::map<QString, Currency>> dayX()
    {
        // Call it after the sales, as it reports what they have booked. A second call to run() is
        // enough because the figures come from the till's data and not from the earlier runs.
        const QStringList out = run({"TPosClerk.SetClerk|9", "TStore.SetPrintOutput|1|Screen", "TfPrinter.RunReport|1"});
        // Three columns are required: label, whole number and amount. Texts without the number in
        // the middle are not taken as rows.
        static const QRegularExpression row(QStringLiteral("^(\\S.*?)\\s+(-?\\d+)\\s+(-?\\d+\\.\\d\\d)$"));
        std::map<QString, std::map<QString, Currency>> x;
        QString section;
        for (const QString &l : out) {
            if (!l.startsWith("event|AddToMemo|"))
                continue;
            const QString text = l.section('|', 2).trimmed();
            // A text of capitals and blanks alone is a section heading, and the rows that follow
            // are filed under it. This keeps apart rows with the same label in different sections.
            if (text.contains(QRegularExpression("^[A-Z][A-Z ]+$")))
                section = text;
            else if (const QRegularExpressionMatch m = row.match(text); m.hasMatch())
                x[section][m.captured(1)] = Currency::parse(m.captured(3).toStdString());
        }
        EXPECT_FALSE(x.empty()) << out.join('\n').toStdString();
        return x;
    }
};

TEST_F(FiguresAddUp, OnEachReceiptAndOnTheX)
{
    start();
    struct Sale {
        const char *name;
        QStringList ring, pay;
        QStringList wantLines;
        // The rounding carries its sign, and sub-total plus rounding must give the total: 4.97 and
        // -0.02 make 4.95.
        const char *subTotal, *rounding, *total; // subTotal and rounding empty when none is printed
    };
    // Each muffin prints 4.46, so four make 17.84, while four times the unrounded 4.455 is 17.82.
    // The card pays 17.82, which is why even that receipt shows a rounding of -0.02; in cash it is
    // -0.04 to 17.80.
    const QStringList muffins = ring({"6004", "6004", "6004", "6004"});
    const QStringList offered{"4.46", "4.46", "4.46", "4.46"};
    // The discounted tea prints as two lines: 5 % of 4.50 is 0.225, shown as -0.22, which leaves
    // 4.28. Cash rounding adds 0.02 and makes 4.30.
    const Sale sales[] = {
        {"rounded up", ring({"6001"}), {"TCheckout.SetAmount|CASH|5.00"}, {"4.98"}, "4.98", "0.02", "5.00"},
        {"rounded down", ring({"6002"}), {"TCheckout.SetAmount|CASH|4.95"}, {"4.97"}, "4.97", "-0.02", "4.95"},
        {"5 % off 4.50", ring({"6003"}) + QStringList{"answer|true", "answer|5", "TLineEdits.EditDiscount|1|false",
                                                       "TPosMain.DrawLine|1", "TPosMain.LineChanged|1"},
         {"TCheckout.SetAmount|CASH|4.30"}, {"4.50", "-0.22"}, "4.28", "0.02", "4.30"},
        {"offer in cash", muffins, {"TCheckout.SetAmount|CASH|17.80"}, offered, "17.84", "-0.04", "17.80"},
        {"offer by card", muffins, {"TCheckout.SetAmount|CASH|0", "TCheckout.SetAmount|CARD1|17.82", "answer|true"},
         offered, "17.84", "-0.02", "17.82"},
    };
    for (const Sale &s : sales) {
        // Adds the sale's name to each failure in this round, since all the sales share the same
        // checks.
        SCOPED_TRACE(s.name);
        const Receipt r = sale(s.ring, s.pay);
        EXPECT_EQ(r.lines.join(' ').toStdString(), s.wantLines.join(' ').toStdString());
        Currency lines;
        for (const QString &l : r.lines)
            lines += Currency::parse(l.toStdString());
        // A label that was not printed reads as "(none)", which equals no amount and so shows up
        // plainly in the failure.
        const auto printed = [&](const char *label) {
            const auto t = r.totals.find(label);
            return t == r.totals.end() ? QString("(none)") : t->second;
        };
        EXPECT_EQ(printed("Sub Total").toStdString(), s.subTotal);
        EXPECT_EQ(printed("ROUNDING").toStdString(), s.rounding);
        EXPECT_EQ(printed("T O T A L").toStdString(), s.total);
        // Lines, sub-total, rounding and total add up.
        EXPECT_EQ(lines.toFixed(2), s.subTotal);
        EXPECT_EQ((Currency::parse(s.subTotal) + Currency::parse(s.rounding)).toFixed(2), s.total);
    }

    // Not const, because operator[] is used to read it. A missing section or row gives a fresh
    // zero amount, which then fails the comparisons with fixed figures.
    auto x = dayX();
    const Currency gross = x["SALES SUMMARY"]["Gross Sales"], net = x["SALES SUMMARY"]["Net Sales"];
    const Currency departments = x["DEPARTMENT SALES"]["Section Total"];
    // At full price the day is 4.98, 4.97, 4.50 and eight muffins at 4.95, which is 39.60: 54.05
    // in all.
    EXPECT_EQ(gross.toFixed(2), "54.05");
    // The sum of the sub-totals: 4.98, 4.97, 4.28 and twice 17.84.
    EXPECT_EQ(departments.toFixed(2), "49.91");
    // The sum of what was paid: 5.00, 4.95, 4.30, 17.80 and 17.82. Less the departments' 49.91
    // this leaves a rounding of -0.04, the same as the five receipts' roundings together.
    EXPECT_EQ(net.toFixed(2), "49.87");
    EXPECT_EQ(x["SALES SUMMARY"]["Rounding"].toFixed(2), (net - departments).toFixed(2));
    EXPECT_EQ(x["TRANSACTION SUMMARY"]["% Discount"].toFixed(2), "0.22");
    // Eight muffins cost 39.60 at full price and 35.68 as printed, so the offer gave 3.92. With
    // the 0.22 of the line discount that is 4.14, exactly 54.05 less 49.91.
    EXPECT_EQ(x["SALES BY OFFER"]["Fruit Day"].toFixed(2), "3.92");
    EXPECT_EQ((x["TRANSACTION SUMMARY"]["% Discount"] + x["SALES BY OFFER"]["Fruit Day"]).toFixed(2),
              (gross - departments).toFixed(2));
}

// The line already holds 2 and the stock is 2. Three more are refused and the quantity stays,
// while one more is allowed and gives 3.
TEST_F(LineEditDriver, CountdownRaiseBeyondStockIsRefused)
{
    item({{"PLU_NUM", "CD1"}, {"CAPTION", "Pie"}, {"COUNTDOWN", "T"}, {"PQTYONHAND", "2"}, {"PRICE1", "5"}});
    start();
    // RefreshCountDown stands before the edits so that the driver has the server's counts when a
    // quantity is raised.
    const QStringList out = run({"line|1|CODE=CD1|DESCR=Pie|QTY=2|Prices[0]=5|Prices[1]=5", "TSell.LineCount=1",
                                 "TPosClerk.SetClerk|8", "TPosMenu.RefreshCountDown",
                                 "TLineEdits.EditQuantity|1|3", "TLineEdits.Changed", "line?|1|QTY",
                                 "TLineEdits.EditQuantity|1|1", "line?|1|QTY", "TPosMenu.GetCountDownQty|CD1"});
    const QString all = out.join('\n');
    EXPECT_TRUE(all.contains("Countdown PLU item not available for change")) << all.toStdString();
    // Changed and the quantity are read one after the other, so this pair proves that the refused
    // raise left the line alone.
    EXPECT_TRUE(all.contains("= false\n= 2.0000")) << all.toStdString();
    EXPECT_TRUE(all.contains("= 3.0000")) << all.toStdString();
}

// ---- countdown editor

TEST_F(LineEditDriver, CountdownSetsTheServersCount)
{
    item({{"PLU_NUM", "CD2"}, {"CAPTION", "Tart"}, {"COUNTDOWN", "T"}, {"PQTYONHAND", "10"}});
    start();
    // The counts are read back after a refresh from the server, so the test sees what the server
    // stored and not just what was sent. The second 12 repeats the current count and must be
    // turned down as no change.
    const QStringList out = run({"TPosMenu.SetCountDown|CD2|8", "TPosMenu.RefreshCountDown", "TPosMenu.GetCountDownQty|CD2",
                                 "TPosMenu.SetCountDown|CD2|12", "TPosMenu.RefreshCountDown",
                                 "TPosMenu.GetCountDownQty|CD2", "TPosMenu.SetCountDown|CD2|-1",
                                 "TPosMenu.SetCountDown|CD2|12", "TPosMenu.SetCountDown|NOPE|3"});
    const QStringList r = out.filter(QRegularExpression("^[=!]"));
    // Stops the test here if a result is missing, since the checks below read fixed positions up
    // to 8.
    ASSERT_GE(r.size(), 9) << out.join('\n').toStdString();
    EXPECT_EQ(r[0], "= true");
    EXPECT_TRUE(r[2].contains("8.00")) << r[2].toStdString();
    EXPECT_EQ(r[3], "= true");
    EXPECT_TRUE(r[5].contains("12.00")) << r[5].toStdString();
    EXPECT_EQ(r[6], "= false"); // negative: nothing sent
    EXPECT_EQ(r[7], "= false"); // unchanged
    EXPECT_EQ(r[8], "= false"); // not a countdown item
    // The count must also have reached the item table on disk; the refused calls after it must not
    // have altered the 12.
    const auto rows = readDbfRows(data + "/PLU__100.DBF");
    for (const auto &row : rows)
        if (row.value("PLU_NUM").trimmed() == "CD2") {
            EXPECT_EQ(row.value("PQTYONHAND").trimmed().toDouble(), 12.0);
        }
}

// ---- item information

TEST_F(LineEditDriver, SearchMatchesEveryWordLiterallyWithFilters)
{
    item({{"PLU_NUM", "RW1"}, {"CAPTION", "Red House Wine"}, {"DEPT", "3"}});
    item({{"PLU_NUM", "RW2"}, {"CAPTION", "Red Ale"}, {"DEPT", "3"}});
    item({{"PLU_NUM", "WW1"}, {"CAPTION", "White Wine"}, {"DEPT", "4"}, {"GROUP", "2"}});
    item({{"PLU_NUM", "Q1"}, {"CAPTION", "Chef's 50% Special"}, {"DEPT", "4"}});
    start();
    // Words are matched each for itself and without regard to case: "red wine" finds "Red House
    // Wine" but not "Red Ale". The quote and the % are plain characters. With group 2 set, "wine"
    // finds just the white one, and a filter letter other than D or G is refused.
    const QStringList out = run({"TItemDetails.Search|red wine||", "TItemDetails.Search|chef's||",
                                 "TItemDetails.Search|50%||", "TItemDetails.Search||D|3",
                                 "TItemDetails.Search|wine|G|2", "TItemDetails.Search|wine|X|2"});
    const QString all = out.join('\n');
    // Each search lists its finds and then their number, so comparing the run of lines also proves
    // that nothing else was found.
    EXPECT_TRUE(all.startsWith("RW1=Red House Wine\n= 1\nQ1=Chef's 50% Special\n= 1\nQ1=Chef's 50% Special\n= 1\n"))
        << all.toStdString();
    EXPECT_TRUE(all.contains("RW1=Red House Wine\nRW2=Red Ale\n= 2\nWW1=White Wine\n= 1\n! saledrv: Filter is D, G or empty"))
        << all.toStdString();
}

TEST_F(LineEditDriver, DetailsShowStockCostAndTheSpecialWindow)
{
    // The dates enclose the fixed day of the run, 4 March 2025, so this special is shown. STOKCODE
    // links the item to the stock row added below.
    item({{"PLU_NUM", "ST1"}, {"CAPTION", "Cola"}, {"STOKCODE", "COLA"}, {"QTYPERSALE", "2"}, {"PRICE1", "3"},
          {"SPECIAL1", "2.5"}, {"STARTDATE", "20250301"}, {"ENDDATE", "20250310"}});
    item({{"PLU_NUM", "ST2"}, {"CAPTION", "Lime"}, {"SPECIAL1", "2.5"}, {"STARTDATE", "20250301"},
          {"ENDDATE", "20250303"}, {"NOTES", "Keep cold"}});
    item({{"PLU_NUM", "ST3"}, {"CAPTION", "Soda"}, {"SPECIAL1", "1"}});
    addRow("STOCK10_.DBF", {"STCOD10_"},
           {{"STOKCODE", "COLA"}, {"STKDESCR", "Cola can"}, {"UNITSRATIO", "0"}, {"TOTALSTOCK", "5"},
            {"SALESUNITS", "cans"}, {"QTYONORDER", "3"}, {"AVGCOST", "1.25"}, {"SUP_CODE", "SUP"},
            {"LOCATION", "B2"}});
    start();
    // The first call uses "st1" to show that case does not matter. The same item is then shown to
    // clerk 7, so the two outputs differ by the clerk's rights: 1.25 a unit times 2 per sale is a
    // cost of $2.50 for clerk 8 and N/A for clerk 7.
    const QStringList out = run({"TPosClerk.SetClerk|8", "TItemDetails.Show|st1", "TPosClerk.SetClerk|7",
                                 "TItemDetails.Show|ST1", "TItemDetails.Show|ST2", "TItemDetails.Show|ST3"});
    const QString all = out.join('\n');
    // Manager: the cost; ratio 0 counts as 1.
    EXPECT_TRUE(all.contains("ID_StockItem=Cola can - Cola\nPLU_NUM=ST1")) << all.toStdString();
    EXPECT_TRUE(all.contains("GRP_Special=true\nID_StockCode=COLA\nID_QtyOnHand=10 cans\nID_OnOrder=3 \n"
                             "ID_Supplier=SUP\nID_Location=B2\nID_ItemCost=$2.50\nStartTab=Details"))
        << all.toStdString();
    // Not a manager: no cost.
    EXPECT_TRUE(all.contains("ID_ItemCost=N/A\nStartTab=Details\n= 19\nID_StockItem=Lime")) << all.toStdString();
    // Ended yesterday: hidden; an empty end date reads as two days ago: hidden.
    EXPECT_EQ(all.count("GRP_Special=false"), 2) << all.toStdString();
    // Of the three items ST2 alone has notes, and these make its page open on them instead of on
    // the details.
    EXPECT_TRUE(all.contains("StartTab=Notes")) << all.toStdString();
}

TEST_F(LineEditDriver, UnknownCodeShowsTheFirstItemAndNotesPrintPlain)
{
    // The ¦ sign starts a print code, so caption and notes contain it here on purpose. It must
    // come out as "|", or text typed for an item could switch print styles.
    item({{"PLU_NUM", "N1"}, {"CAPTION", QStringLiteral("Bar¦B1")}, {"NOTES", QStringLiteral("Line ¦C one\r\nTwo")}});
    start();
    const QStringList out = run({"TItemDetails.NotesLines|N1", "TItemDetails.Show|NOSUCH"});
    const QString all = out.join('\n');
    // Only the builder's codes are markup; the blank line between is not printed by the driver.
    EXPECT_TRUE(all.startsWith(QStringLiteral("¦T1Bar|B1¦T0\nLine |C one\nTwo\n= 4"))) << all.toStdString();
    // An unknown code is not an error: some item is still shown, so the output has a PLU_NUM.
    EXPECT_TRUE(all.contains("PLU_NUM=")) << all.toStdString();
}

struct MediaCase {
    const char *name;
    QStringList files;
    // The page to open; a second part after ";" names what else the page offers.
    const char *result;
};

class ItemMedia : public LineEditDriver, public testing::WithParamInterface<MediaCase> { };

TEST_P(ItemMedia, PageFollowsTheFilesPresent)
{
    QDir().mkpath(data + "/Media");
    // The content does not matter, as the page follows from the names of the files present.
    for (const QString &file : GetParam().files)
        writeFile(data + "/Media/" + file, "x");
    start();
    const QStringList out = run({"TItemDetails.Media|M1"});
    EXPECT_EQ(out.value(out.size() - 1), QString("= ") + GetParam().result) << out.join('\n').toStdString();
}

// "m1.BMP" counts for item M1, so case is ignored in name and ending. A video beside a picture
// adds "Show Video", but without a picture it becomes the page itself and wins over a sound.
INSTANTIATE_TEST_SUITE_P(
    Files, ItemMedia,
    testing::Values(MediaCase{"None", {}, "NoMedia"}, MediaCase{"Jpg", {"M1.jpg"}, "Picture"},
                    MediaCase{"BmpAndAvi", {"m1.BMP", "M1.avi"}, "Picture;Show Video"},
                    MediaCase{"Wmv", {"M1.wmv"}, "Movie"}, MediaCase{"Wav", {"M1.wav"}, "Sound"},
                    MediaCase{"VideoBeatsSound", {"M1.avi", "M1.wav"}, "Movie"},
                    MediaCase{"OtherItem", {"M2.jpg"}, "NoMedia"}),
    [](const testing::TestParamInfo<MediaCase> &row) { return std::string(row.param.name); });

// ---- certificate and warranty search

TEST_F(LineEditDriver, CertificateWithoutReportFillsTheWorkTable)
{
    start();
    // Both messages and the false result come from the missing report. The work table is written
    // all the same, which the rows read below prove.
    const QStringList out = run({Line1, "TSell.LineCount=1", "TCertificateData.Prepare|1|Jo Smith"});
    const QString all = out.join('\n');
    EXPECT_TRUE(all.contains("Could not find Reports file CERTIFICATE.RPT in local path or on server.")) << all.toStdString();
    EXPECT_TRUE(all.contains("Sorry - Report File Missing")) << all.toStdString();
    EXPECT_TRUE(all.endsWith("= false")) << all.toStdString();
    // The work table lies in the till's own state folder and holds one row for the certificate.
    const auto rows = readDbfRows(state + "/CERTIFICATE.DBF");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("OWNER").trimmed(), "Jo Smith");
}

TEST_F(LineEditDriver, CertificateCopiesTheReportAndNeedsProgramming)
{
    // The report is put in the data folder only, so finding it in the state folder afterwards
    // proves that Prepare copied it.
    writeFile(data + "/CERTIFICATE.RPT", "report");
    start();
    const QStringList out = run({Line1, "TSell.LineCount=1", "TCertificateData.Prepare|1|"});
    const QString all = out.join('\n');
    // Having the report makes Prepare succeed, yet the message still appears: the result true does
    // not mean that a certificate was printed.
    EXPECT_TRUE(all.contains("Need programming to print a certificate.")) << all.toStdString();
    EXPECT_TRUE(all.endsWith("= true")) << all.toStdString();
    EXPECT_TRUE(QFileInfo::exists(state + "/CERTIFICATE.RPT"));
}

TEST_F(LineEditDriver, WarrantySearchFindsByTextAmountAndDate)
{
    // The same indexes are attached for each row, so that all three rows are entered in them.
    const QStringList serials{"SERDATE", "SERDESC", "SERINNUM", "SERPROD"};
    // The invoice number is padded with leading blanks to the width of its field. The three rows
    // differ in amount, month and text, so each search below can be traced to one of them.
    addRow("SERIALS.DBF", serials,
           {{"INV_NUM", "      123"}, {"SER_DATE", "20250304"}, {"PRODDESC", "ABC kettle"}, {"AMOUNT", "10.5"}});
    addRow("SERIALS.DBF", serials,
           {{"INV_NUM", "      124"}, {"SER_DATE", "20250415"}, {"PRODDESC", "xAbCx toaster"}, {"AMOUNT", "10"}});
    addRow("SERIALS.DBF", serials, {{"INV_NUM", "      125"}, {"PRODDESC", "no date"}, {"AMOUNT", "7"}});
    start();
    // Find gives the number of the row it found and 0 for none, not a count. An empty date beside
    // another condition must not stop the undated third row from being found.
    const QStringList out = run({"TWarrantySearch.Find|AMOUNT=10", "TWarrantySearch.Find|PRODDESC=abc",
                                 "TWarrantySearch.Find|PRODDESC=abc|AMOUNT=10",
                                 "TWarrantySearch.Find|SER_DATE=03/2025", "TWarrantySearch.Find|SER_DATE=04/2025",
                                 "TWarrantySearch.Find|PRODDESC=%", "TWarrantySearch.Find|SER_DATE=|PRODDESC=date",
                                 "TWarrantySearch.Find|NOPE=1"});
    const QStringList r = out.filter(QRegularExpression("^[=!]"));
    ASSERT_EQ(r.size(), 8) << out.join('\n').toStdString();
    // Row 2 and not row 1: the amount must be equal, so 10 does not find 10.5.
    EXPECT_EQ(r[0], "= 2");
    EXPECT_EQ(r[1], "= 1");
    // Row 1 also contains "abc", but both conditions must hold and its amount is 10.5. Row 2 shows
    // that the text may stand inside a word and in any case.
    EXPECT_EQ(r[2], "= 2");
    // A month and year find a date anywhere in that month: 03/2025 gives row 1, dated 4 March, and
    // 04/2025 row 2, dated 15 April.
    EXPECT_EQ(r[3], "= 1");
    EXPECT_EQ(r[4], "= 2");
    // The % is searched for as a plain character, and none of the descriptions contains one.
    EXPECT_EQ(r[5], "= 0");
    EXPECT_EQ(r[6], "= 3");
    // A field the search does not know is refused by name instead of being ignored, which would
    // widen the search unnoticed.
    EXPECT_TRUE(r[7].startsWith("! saledrv: the warranty search has no field NOPE")) << r[7].toStdString();
}

} // namespace
