/*
 * Feeds text commands to a SaleDriver and compares the lines it prints with the expected ones. The
 * fixture binds a made-up class, a record table over a vector and the hub fields to one driver,
 * whose output callback appends to a string list. A table row's commands run in order on one fresh
 * fixture, so later commands see what earlier ones set. Separate tests cover the help listing, the
 * price enquiry, the offers binding and the notices of the user side.
 */
#include "apps/saledrv/driver/DriverEvents.h"
#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/ItemEntryBindings.h"
#include "apps/saledrv/sale/OfferBindings.h"
#include "apps/saledrv/sale/SaleBindings.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillPaths.h"

#include <gtest/gtest.h>
#include <vector>

using namespace norvik;

namespace {

struct FakeLine {
    QString CODE;
    Currency QTY;
};

struct Case {
    const char *name;
    QStringList commands;
    QStringList output;
};

// GoogleTest finds this overload by argument type and prints the case name on failure instead of a
// dump of the struct's bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class SaleDriverTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        SaleDriver::ClassTable &t = driver.bind("TFake");
        // The lambda returns a reference, so the one accessor serves both reading (TFake.Count)
        // and writing (TFake.Count=5).
        t.members["Count"] = SaleDriver::valueField<int>([this]() -> int & { return count; });
        t.members["Amount"] = SaleDriver::valueField<Currency>([this]() -> Currency & { return amount; });
        t.members["Name"] = SaleDriver::readOnlyField<QString>([] { return QStringLiteral("fake"); });
        // The list names the arguments and also fixes how many are needed: TFake.Add|2 is refused
        // with "takes 2 argument(s) (A, B), 1 given" before the body could index a[1].
        t.operations["Add"] = {{"A", "B"}, [](const QStringList &a) {
                                   return DriverValue::text(DriverValue::parse<int>(a[0]) +
                                                            DriverValue::parse<int>(a[1]));
                               }};
        // The exception's class name ends up in the reply, "! EClerk: ...", where the driver's own
        // errors say "! saledrv: ...".
        t.operations["Fail"] = {{}, [](const QStringList &) -> QString {
                                    throw EClerk("Clerk 99 does not exist !");
                                }};
        // The line break is printed as the two characters \n, so a reply with several lines still
        // takes one output line.
        t.operations["Lines"] = {{}, [](const QStringList &) { return QStringLiteral("a\r\nb"); }};
        t.operations["Ask"] = {{}, [this](const QStringList &) { return driver.ask("Sure?", "no"); }};
        t.operations["YesNo"] = {{}, [](const QStringList &) {
                                     return DriverValue::text(MiscFuncs::MessageYesNo("Text", "Caption"));
                                 }};
        // An empty result is answered with a bare "=".
        t.operations["Box"] = {{}, [](const QStringList &) {
                                   MiscFuncs::MessageOk("One\r\nTwo", "Note");
                                   return QString();
                               }};

        SaleDriver::RecordTable &lines = driver.lines();
        // The driver takes its range from this count: a write may name one line past the end,
        // which appends it, while a read must name an existing line. With no rows, line|3 reports
        // "1 to 1" and line?|1 reports "1 to 0".
        lines.count = [this] { return int(rows.size()); };
        lines.append = [this] { rows.emplace_back(); };
        lines.fields["CODE"] = SaleDriver::recordField<QString, FakeLine>(
            [this](int n) -> FakeLine & { return rows.at(size_t(n - 1)); },
            [](const FakeLine &l) { return l.CODE; }, [](FakeLine &l, QString v) { l.CODE = v; });
        lines.fields["QTY"] = SaleDriver::recordField<Currency, FakeLine>(
            [this](int n) -> FakeLine & { return rows.at(size_t(n - 1)); },
            [](const FakeLine &l) { return l.QTY; }, [](FakeLine &l, Currency v) { l.QTY = v; });
        BindHubFields(driver, state, paths);
        setPrompter(&prompter);
    }
    // The prompter is a member of the fixture, so the global pointer must be cleared before the
    // fixture is destroyed.
    void TearDown() override { setPrompter(nullptr); }

    QStringList output;
    // The callback writes to output, and prompter holds on to the driver, so the declaration order
    // output, driver, prompter matters.
    SaleDriver driver{[this](const QString &line) { output << line; }};
    DriverPrompter prompter{driver};
    SaleState state;
    TillPaths paths;
    int count = 0;
    Currency amount;
    std::vector<FakeLine> rows;
};

TEST_P(SaleDriverTest, RunsTheCommands)
{
    for (const QString &command : GetParam().commands)
        driver.execute(command);
    // Whole lists are compared, so an extra, missing or misplaced line fails the case too.
    EXPECT_EQ(output, GetParam().output);
}

// The "change nothing" rows end in, or contain, a read that proves it: hub|Covers=4|Nope=1 fails
// on Nope, and Covers still reads 0, so a command's valid pairs are not applied when another pair
// is bad. In the prompt row a queued answer serves one question only: the first TFake.Ask gives
// yes, the second falls back to its default, no. The ask line is printed in both cases.
INSTANTIATE_TEST_SUITE_P(
    Commands, SaleDriverTest,
    ::testing::Values(
        Case{"unknown", {"Frobnicate|1", "TNone.X", "TFake.Nope"},
             {"! saledrv: Unknown command \"Frobnicate\"; help lists the commands",
              "! saledrv: Unknown class \"TNone\"; help lists the commands",
              "! saledrv: TFake has no operation or field \"Nope\""}},
        Case{"members", {"TFake.Count", "TFake.Count=5", "TFake.Count", "TFake.Amount=7.6", "TFake.Amount",
                         "TFake.Name"},
             {"= 0", "=", "= 5", "=", "= 7.6000", "= fake"}},
        Case{"bad member values change nothing",
             {"TFake.Count=x", "TFake.Count", "TFake.Name=other", "TFake.Amount=1.2.3"},
             {"! saledrv: \"x\" is not a whole number", "= 0", "! saledrv: TFake.Name cannot be set",
              "! saledrv: \"1.2.3\" is not an amount"}},
        Case{"operations", {"TFake.Add|2|3", "TFake.Add|2", "TFake.Fail", "TFake.Lines\r"},
             {"= 5", "! saledrv: TFake.Add takes 2 argument(s) (A, B), 1 given",
              "! EClerk: Clerk 99 does not exist !", "= a\\nb"}},
        Case{"lines", {"line|1|CODE=A|QTY=2", "line|2|CODE=B", "line|1|QTY=3", "line?|1|CODE", "line?|1|QTY",
                       "line?|2|CODE"},
             {"=", "=", "=", "= A", "= 3.0000", "= B"}},
        Case{"bad lines change nothing",
             {"line|1|CODE=A|QTY=bad", "line|1|CODE=A|NOPE=1", "line|3|CODE=A", "line?|0|CODE",
              "line?|1|CODE"},
             {"! saledrv: \"bad\" is not an amount", "! saledrv: line has no field \"NOPE\"",
              "! saledrv: line \"3\" does not exist (1 to 1)",
              "! saledrv: line \"0\" does not exist (1 to 0)",
              "! saledrv: line \"1\" does not exist (1 to 0)"}},
        Case{"hub fields", {"hub|Covers=4|VIPSale=true|TareWeight=0.25", "hub?|Covers", "hub?|VIPSale",
                            "hub?|TareWeight", "hub|CardNumbers[5]=4111", "hub?|CardNumbers[5]"},
             {"=", "= 4", "= true", "= 0.2500", "=", "= 4111"}},
        Case{"bad hub fields change nothing",
             {"hub|Covers=4|Nope=1", "hub?|Covers", "hub|TermID=001", "hub|VIPSale=maybe", "hub?|Nope"},
             {"! saledrv: hub has no field \"Nope\"", "= 0", "! saledrv: hub.TermID cannot be set",
              "! saledrv: \"maybe\" is not true or false", "! saledrv: hub has no field \"Nope\""}},
        Case{"answers and prompts", {"answer|yes", "TFake.Ask", "TFake.Ask", "answer|yes", "TFake.YesNo",
                                     "TFake.YesNo", "TFake.Box"},
             {"=", "ask|Sure?|no", "= yes", "ask|Sure?|no", "= no", "=", "ask|Caption: Text|no", "= true",
              "ask|Caption: Text|no", "= false", "box|Note|One\\nTwo", "="}}),
    [](const ::testing::TestParamInfo<Case> &row) {
        // GoogleTest accepts only letters, digits and underscores here, and names must be unique:
        // "bad lines change nothing" becomes bad_lines_change_nothing.
        std::string name = row.param.name;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// TEST_F on a parameterised fixture has no parameter, so these tests must not call GetParam().
TEST_F(SaleDriverTest, HelpListsEveryCommand)
{
    driver.execute("help");
    ASSERT_FALSE(output.isEmpty());
    EXPECT_EQ(output.last(), "=");
    // Members that can be set are listed with [=value]; read-only ones such as TFake.Name and
    // hub|TermID are listed without it.
    for (const char *line : {"help|answer|value", "help|line?|n|FIELD", "help|TFake.Add|A|B",
                             "help|TFake.Count[=value]", "help|TFake.Name", "help|line|n|QTY[=value]",
                             "help|hub|Covers[=value]", "help|hub|TermID"})
        EXPECT_TRUE(output.contains(line)) << line;
}

TEST_F(SaleDriverTest, PriceEnquiryTakesTheQueuedAnswer)
{
    DriverPriceEnquiry enquiry(driver);
    struct Answer {
        const char *queued;
        bool sell;
    };
    // The null entry queues nothing, so the enquiry takes its default of 1, which sells.
    for (const Answer &a : {Answer{"1", true}, Answer{"2", false}, Answer{nullptr, true}}) {
        SCOPED_TRACE(a.queued ? a.queued : "none");
        output.clear();
        if (a.queued)
            driver.execute(QStringLiteral("answer|") + a.queued);
        // Drops the reply to the answer command, leaving only what the enquiry prints.
        output.clear();
        EXPECT_EQ(ShowPriceEnquiry("Cheese     $4.00   ", &enquiry), a.sell);
        EXPECT_EQ(output, QStringList{"ask|Price Enquiry|Cheese     $4.00   |1"});
    }
}

} // namespace

TEST_F(SaleDriverTest, OfferCommandsNeedTheOffersEngine)
{
    DriverTill till;
    BindOffers(driver, till);
    // Help lists the offer commands even with no engine behind them; only running one reports the
    // error.
    driver.execute("help");
    for (const char *line : {"help|TPosOffer.ApplyOffers", "help|TPosOffer.ApplyOffersToLine|Index",
                             "help|TPosOffer.SplitLine|Index|Keep", "help|TPosOffer.VIPOfferSeen[=value]"})
        EXPECT_TRUE(output.contains(line)) << line;
    output.clear();
    driver.execute("TPosOffer.ApplyOffers");
    EXPECT_EQ(output, QStringList{"! saledrv: there is no offers engine (TPosOffer)"});
}

TEST_F(SaleDriverTest, UserSideBeforeTheTillIsStartedPrintsItsNotices)
{
    DriverTill till;
    DriverUi ui(driver, till, [] { return TillLinks{}; });
    EXPECT_EQ(ui.GetPizzaNo(), QString());
    ui.PrintJob("PRN");
    ui.PrintInvoice("000000012", true, false, 2, false);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    // The list also shows that GetPizzaNo printed nothing.
    EXPECT_EQ(output, (QStringList{"event|PrintJob|PRN", "event|PrintInvoice|000000012|true|false|2|false"}));
}
