// A table's covers through saledrv against the real server: a table of 3 guests is chosen from the
// plan, rung up and paid in 1, 2 or 3 parts, and the day's Z counts its covers once, whichever way
// the bill was paid.

#include "dbf/DbfTable.h"
#include "schema/Indexes.h"
#include "support/SaleDriverRun.h"
#include "support/till/TableProcessFixture.h"

#include <QRegularExpression>

using namespace norvik;
using namespace norvik::test;

namespace {

// A tap on the plan's slot n of the first row (slots 112 pixels wide); the command row's cells of 98
// lie below y 420 (Kitchen the second, Pay the fourth).
QString tapTable(int Slot)
{
    return QStringLiteral("TTablePlan.Tap|%1|30").arg(Slot * 112 + 50);
}

// How the bill is paid in parts.
enum class Way {
    // Split by seat at the payment, one seat a part, the rest paid last.
    SplitBySeat,
    // A bistro order per part: each paid and added to the table, the table chosen from the plan again
    // for the next; the last ends the bistro sale ("Is the Bistro sale complete?" answered yes).
    Bistro,
    // The same orders, the bistro sale ended from the plan's Kitchen (the table resumed to print it).
    BistroEndedFromThePlan,
    // A seat's part paid, the rest parked; the table opened again from the plan's Pay for the next.
    ParkedBetweenParts,
};

struct CoversCase {
    const char *name;
    Way way;
    int industry;
};

class TableCovers : public TableProcess, public ::testing::WithParamInterface<CoversCase> {
protected:
    void SetUp() override
    {
        TableProcess::SetUp();
        writeFile(data + "/Tillex.INI", QByteArray("[Reg]\r\nIndustry=") +
                                            QByteArray::number(GetParam().industry) +
                                            "\r\n[Options]\r\nGetCovers=1\r\n");
        {
            dbf::DbfTable reports;
            reports.open((data + "/REPORTS.DBF").toStdString(), dbf::DbfTable::OpenMode::Exclusive);
            reports.zap();
        }
        addDbfRows(data, "REPORTS.DBF", {},
                   {{{"RNAME", "Day Z"}, {"RTYPE", "D"}, {"XORZ", "Z"}, {"SALES_SUM", "T"},
                     {"TRANS_SUM", "T"}}});
        addClerkRow(data, "7", "ANN");
        addDbfRows(data, "PLU__100.DBF", IndexFileNames(PluIndexes(), "100", false),
                   {{{"PLU_NUM", "2002"}, {"CAPTION", "MUFFIN"}, {"PRICE1", "4.95"}, {"QTYPERSALE", "1"},
                     {"DEPT", "1"}, {"GROUP", "1"}}});
        ASSERT_TRUE(other("STORE|100|PLU|ALL").last().startsWith("STAT|OK"));
        ASSERT_TRUE(startTill(driver, state, "2024-12-14 19:30:00", {}, {"--wait-answers"}));
        ASSERT_EQ(say("TPosClerk.SetClerk|7").last().toStdString(), "=");
        ASSERT_EQ(say("TStore.SetPrintOutput|1|Screen").last().toStdString(), "=");
    }

    // One command, its prompts answered: the plan chooses table, the covers are 3 (each time counted),
    // the seat asked is seat, the Z printed well; any other with its default.
    QStringList say(const QString &command)
    {
        const auto answer = [this](const QString &prompt, const QString &given) {
            asked << prompt;
            if (prompt.startsWith("OnTableArrayResume"))
                return table;
            if (prompt == "OnGetCovers")
                return QStringLiteral("3");
            if (prompt == "Seat")
                return seat;
            if (prompt == "OnGetFrequentShopper" || prompt == "OnGetSeat")
                return QString();
            if (prompt.startsWith("Please Check"))
                return QStringLiteral("yes");
            return given;
        };
        const QStringList lines = driverRun(driver, command, answer);
        said << lines;
        return lines;
    }
    void sayAll(const QStringList &commands)
    {
        for (const QString &c : commands)
            EXPECT_FALSE(say(c).last().startsWith('!'))
                << c.toStdString() << "\n" << said.join('\n').toStdString();
    }

    // The end of a sale: the table chosen from the plan (table) and resumed.
    void chooseTable() { sayAll({"TPosMain.HospitalityDone|TTablePlan"}); }
    // A muffin (4.95) for each seat from From to To.
    void ringSeats(int From, int To)
    {
        for (int s = From; s <= To; ++s)
            sayAll({"TPosMain.CurrentSeat=" + QString::number(s),
                    "cell|" + QString::number(lineCount() + 1) + "|CODE=2002", "TPosMain.EnterCode",
                    "TPosMain.AdvanceRow"});
    }
    int lineCount() { return say("TSell.LineCount").last().mid(2).toInt(); }
    // The payment of the sale on screen begun: its tender is open.
    void startPayment() { EXPECT_EQ(say("TCheckout.StartSale").last().toStdString(), "= true"); }
    // OK at the open tender; "= Booked" expected.
    void payTender()
    {
        const QStringList paid = say("TCheckout.Pay|1");
        EXPECT_EQ(paid.last().toStdString(), "= Booked") << said.join('\n').toStdString();
    }
    // Pays the sale on screen.
    void pay()
    {
        startPayment();
        payTender();
    }
    // At the open tender: the bill split, the seat's lines paid now as a part of their own, the rest
    // back on screen at the tender again.
    void paySeat(int Seat)
    {
        seat = QString::number(Seat);
        sayAll({"TCheckout.Split", "TSplitLists.BySeat|Now"});
        EXPECT_EQ(say("TSplitLists.Accept").last().toStdString(), "= 1") << said.join('\n').toStdString();
        payTender();
    }

    // The rest paid: the table released, the plan shown after it chooses the counter.
    void lastPart()
    {
        table = QStringLiteral("OTC");
        payTender();
    }

    // The day's Z: the covers it counts and its average head spend ("(none)" when not printed).
    std::pair<QString, QString> dayZ()
    {
        const QStringList lines = say("TfPrinter.RunReport|1");
        QString covers = QStringLiteral("(none)"), head = QStringLiteral("(none)");
        static const QRegularExpression coversRow(QStringLiteral("^Number of Covers\\s+(-?\\d+)\\s"));
        static const QRegularExpression headRow(QStringLiteral("^Average Head Spend\\s+(-?\\d+\\.\\d\\d)$"));
        for (const QString &line : lines) {
            const QString text = line.section('|', 2).trimmed();
            if (!line.startsWith("event|AddToMemo|"))
                continue;
            if (const auto m = coversRow.match(text); m.hasMatch())
                covers = m.captured(1);
            if (const auto m = headRow.match(text); m.hasMatch())
                head = m.captured(1);
        }
        return {covers, head};
    }

    QString table;
    QString seat;
    QStringList asked;
    QStringList said;
};

TEST_P(TableCovers, CountedOnceHoweverManyParts)
{
    const Way way = GetParam().way;
    for (int parts = 1; parts <= 3; ++parts) {
        SCOPED_TRACE(QStringLiteral("%1 part(s)").arg(parts).toStdString());
        table = QStringLiteral("T%1").arg(parts);
        ASSERT_TRUE(other(QStringLiteral("TABLE|100|NEW|%1|%2| | ||0|").arg(table).arg(parts).toLatin1())
                        .last()
                        .startsWith("STAT|OK"));
        asked.clear();
        said.clear();
        chooseTable();
        switch (way) {
        case Way::SplitBySeat:
            ringSeats(1, 3);
            startPayment();
            if (parts == 3) {
                // A split refused: no OK while it is open, the whole bill back at the tender.
                sayAll({"TCheckout.Split"});
                EXPECT_TRUE(say("TCheckout.Pay|1").last().startsWith("= Refused: The split is open"));
                EXPECT_EQ(say("TCheckout.CancelPayment").last().toStdString(), "= Cancelled");
                EXPECT_EQ(lineCount(), 3);
            }
            for (int s = 1; s < parts; ++s)
                paySeat(s);
            lastPart();
            break;
        case Way::Bistro:
        case Way::BistroEndedFromThePlan:
            for (int part = 1; part <= parts; ++part) {
                if (part > 1)
                    chooseTable();
                // The last order takes the seats left.
                ringSeats(part, part == parts ? 3 : part);
                sayAll({"TPosMain.BistroTable=true"});
                pay();
                sayAll({"TPosMain.SuspendTable"});
            }
            // The bistro sale is complete: its orders to the kitchen, the table released.
            if (way == Way::Bistro)
                EXPECT_EQ(say("TPosMain.CompleteBistroSale|" + table).last().toStdString(), "= true");
            else
                sayAll({"TTablePlan.SelectTable|false", "TTablePlan.Tap|147|440", tapTable(parts)});
            break;
        case Way::ParkedBetweenParts:
            ringSeats(1, 3);
            for (int s = 1; s < parts; ++s) {
                startPayment();
                paySeat(s);
                // The rest is left at the tender and parked.
                EXPECT_EQ(say("TCheckout.CancelPayment").last().toStdString(), "= Cancelled");
                sayAll({"TPosMain.SuspendTable", "TTablePlan.SelectTable|false"});
                // Pay, then the table (slot parts of the first row).
                sayAll({"TTablePlan.Tap|340|440", tapTable(parts)});
            }
            startPayment();
            lastPart();
            break;
        }
        EXPECT_EQ(asked.filter("OnGetCovers").size(), 1) << said.join('\n').toStdString();
        const auto [covers, head] = dayZ();
        EXPECT_EQ(covers.toStdString(), "3") << said.join('\n').toStdString();
        // Three muffins of 4.95 among three guests.
        EXPECT_EQ(head.toStdString(), "4.95");
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TableCovers,
                         ::testing::Values(CoversCase{"split_by_seat", Way::SplitBySeat, 1},
                                           CoversCase{"bistro", Way::Bistro, 3},
                                           CoversCase{"bistro_ended_from_the_plan",
                                                      Way::BistroEndedFromThePlan, 3},
                                           CoversCase{"parked_between_parts", Way::ParkedBetweenParts, 1}),
                         [](const ::testing::TestParamInfo<CoversCase> &row) {
                             return std::string(row.param.name);
                         });

} // namespace
