// The frequent-shopper chooser and history without windows: local searches, scans, creation,
// deletion and journal on fixture tables; the exact requests of the remote chooser through a
// recording link; the history's work table and report lines.
#include "core/base/Exceptions.h"
#include "dbf/DbfTable.h"
#include "support/DbfRows.h"
#include "support/ShopperFixture.h"
#include "support/TestClient.h"
#include "support/till/SaleBooksFixture.h"
#include "support/till/ShopperLinks.h"
#include "till/backoffice/data/ShopperChooser.h"
#include "till/backoffice/data/ShopperHistory.h"
#include "till/foundation/base/DMR.h"
#include "till/sale/customers/KavShopper.h"

#include <QDate>
#include <QMap>
#include <gtest/gtest.h>

using namespace norvik;

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads have to live in the
// namespace of QString and QByteArray. The Qt macros name that namespace even when Qt is built
// inside one of its own. With them a failed comparison prints quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using Result = TShopperChooser::Result;
using Tab = TShopperChooser::Tab;
using Page = TShopperChooser::Page;

using RecordingLink = test::RecordingShopperLink;
using ProcessLink = test::ProcessShopperLink;

// Column list of a TRACKER reply, each column as name;type;width;decimals. Reply rows give their
// values in this order, so "12345|Smith|John||" leaves EXP_DATE and CLUB empty.
const QByteArray TrackerSpecs = "ACCOUNTNUM;C;16;0|SURNAME;C;20;0|FIRSTNAME;C;20;0|EXP_DATE;D;8;0|CLUB;C;10;0";

// Builds a full table reply: echoed request, DATA, column list, rows, |DATA and the status line.
// An empty list still yields a well-formed reply with no rows, which the tests use as "nobody
// found".
QList<QByteArray> trackerReply(const QList<QByteArray> &rows)
{
    QList<QByteArray> out{"DBF|READ|tracker", "DATA", TrackerSpecs};
    out << rows << "|DATA" << "STAT|OK|1";
    return out;
}

// Ties a TPosShopper to fixture tables and a recording link, and builds choosers and histories
// over them. The callbacks read `local` and `link.connected` when they are called, so a test can
// switch to remote use or drop the server after SetUp.
class ShopperChooserTest : public sale_test::SaleBooksTest {
protected:
    // The order matters: the shopper takes pointers from the books, so SetUpBooks runs first, and
    // `copies` must exist before SaleDataSource is given its pointer.
    void SetUp() override
    {
        SetUpBooks(false);
        till.Paths.DataPath = data + "/";
        // The clock stands at 15/12/2026, the same day the chooser's date callback returns. The
        // birthday, expiry and default-date expectations are all worked out from that day.
        till.Clock.SetClock([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0)); });
        // In account order, which compares text, these rows run 1002, 1003, 1004, 12345, while the
        // file keeps the order given here. Tests that read the file back expect the latter. The
        // quote in O"Brien is there for the search cases.
        test::makeShopperTables(data,
                                {{"12345", "Smith", "John", "GOLD"},
                                 {"1002", "Smithers", "Ann", ""},
                                 {"1003", "O\"Brien", "Pat", ""},
                                 {"1004", "Jones", "", ""}},
                                {{"GOLD", "Gold club", "10", 2, 10, 50, "5.00", ""}});
        shopper.Services = &services;
        shopper.Money = tenders.get();
        shopper.Sell = &sale;
        shopper.Link = &link;
        copies = std::make_unique<TDMR>(prog);
        shopper.Data = SaleDataSource(*dm, nullptr, copies.get());
        shopper.Local = [this] { return local; };
        shopper.StoreId = [] { return QStringLiteral("001"); };
        const auto earlier = till.Ui.OnAsked;
        // Answers the keyboard prompt from the `typed` queue and notes the prompt's third argument
        // in `prompts`. With the queue empty it hands back the first argument. Other questions go
        // on to the handler the base fixture installed, which is why that one is copied first.
        till.Ui.OnAsked = [this, earlier](const QString &name, const QStringList &args) -> std::optional<QString> {
            if (name == u"KeyBoardText") {
                prompts << args.value(2);
                return typed.isEmpty() ? args.value(0) : typed.takeFirst();
            }
            return earlier(name, args);
        };
        // Lock retries would otherwise wait in real time. The setting is global to the dbf code,
        // so TearDown has to reset it for later tests.
        dbf::setRetryPause([](std::chrono::milliseconds) {});
    }
    // The chooser goes first because its context was given pointers and callbacks into this
    // fixture; the base fixture takes down the books last.
    void TearDown() override
    {
        chooser.reset();
        dbf::setRetryPause({});
        SaleBooksTest::TearDown();
    }

    // Each call replaces the chooser from the call before, so a reference returned earlier dangles
    // from then on. Tests must finish with one chooser before they make the next.
    TShopperChooser &make(bool chooserUse = true)
    {
        TShopperChooser::Context ctx{*dm,
                                     *ini,
                                     *store,
                                     till.Ui,
                                     shopper,
                                     copies.get(),
                                     [] { return QDate(2026, 12, 15); },
                                     [this] { return local; },
                                     [this] { return link.connected; },
                                     {}};
        // A chooser with SellCode can put items on the sale; without it the object serves as the
        // maintenance page, used through BeginPage and EndPage in several tests.
        if (chooserUse)
            ctx.SellCode = [this](const QString &code) { sold << code; };
        chooser = std::make_unique<TShopperChooser>(ctx);
        return *chooser;
    }

    // The history reads the log in `data` and writes its work table to `prog`. Its own clock says
    // 09:05, unlike the till's 10:00, so the printed time in a report shows which of the two was
    // used.
    TShopperHistory history()
    {
        return TShopperHistory({*dm, *ini, till.Ui, shopper, data, prog, "001", "T01",
                                [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 5)); },
                                [this] { return local; }, [this] { return link.connected; }});
    }

    // Sets fields of a TRACKER row (its account and index keys unchanged).
    void setTracker(const QByteArray &account, const std::vector<std::pair<const char *, QByteArray>> &fields)
    {
        // Works on the file itself, not through the data module, so it belongs before Begin or
        // BeginPage. Stored accounts are padded to the column width, hence the trim before
        // comparing, and a field can be set only between edit() and post().
        dbf::DbfTable t;
        t.open(QFile::encodeName(data + "/TRACKER.DBF").toStdString());
        for (t.goTop(); !t.eof(); t.skip()) {
            if (QByteArray::fromStdString(t.text("ACCOUNTNUM")).trimmed() != account)
                continue;
            t.edit();
            for (const auto &[name, value] : fields)
                t.setText(name, value.toStdString());
            t.post();
        }
        t.close();
    }

    void addLayby(const QString &customer, const QString &owing)
    {
        data_test::addRow(dm->tLaybyHead, {{"NUMBER", "L1"}, {"CUSTOMER", customer}, {"OWING", owing}});
    }

    // Purchase-log rows "ACCOUNT|DOCKET|PRODCODE|GROUP|DESCRIPTIO|AMOUNT|QTY" dated 14/12/2026.
    void logRows(const QList<QByteArray> &rows)
    {
        // Each text must split into seven parts, since the indexes are not checked.
        // "12345|D2|P2|3|Cake|4|1" becomes docket D2, product P2, group 3, amount 4 and quantity
        // 1. One append call takes the whole batch, so the log keeps the order given.
        std::vector<shopper::LogRow> out;
        for (const QByteArray &row : rows) {
            const QList<QByteArray> f = row.split('|');
            shopper::LogRow r;
            r.account = f[0];
            r.saleDate = dbf::DbfDate{2026, 12, 14, false, false};
            r.docket = f[1];
            r.prodCode = f[2];
            r.group = f[3].toInt();
            r.description = f[4];
            r.amount = Currency::parse(f[5].toStdString());
            r.qty = Currency::parse(f[6].toStdString());
            out.push_back(r);
        }
        shopper::ShopperRules(data, LockRetry::Till).appendLogRows(out);
    }

    // Reads the accounts back from the file in record order, so it shows what was really stored
    // and not what a cursor still holds unposted.
    QStringList trackerAccounts()
    {
        QStringList out;
        for (const auto &row : test::readDbfRows(data + "/TRACKER.DBF"))
            out << row.value("ACCOUNTNUM");
        return out;
    }

    // True means the tables in `data` are used; false sends searches, scans and history requests
    // through the link.
    bool local = true;
    RecordingLink link;
    TPosShopper shopper;
    // Declared before `chooser` so that it is destroyed after it: the chooser's context holds a
    // raw pointer to this module.
    std::unique_ptr<TDMR> copies;
    std::unique_ptr<TShopperChooser> chooser;
    QStringList typed;
    QStringList prompts;
    QStringList sold;
};

// ---- local chooser

TEST_F(ShopperChooserTest, ScanTakesTheConfiguredPartOfTheCode)
{
    // Positions count from 1: start 2 and length 5 turn "X12345YZW" into "12345" and "X99999YZW"
    // into "99999", which no shopper has.
    ini->FSStart.SetValue(2);
    ini->FSLength.SetValue(5);
    // Stays on for both choosers below. The first opens on the Basic page; the second opens on
    // Advanced because a shopper is current by then.
    store->SetQuickFS(true);
    TShopperChooser &c = make();
    ASSERT_TRUE(c.Begin());
    EXPECT_EQ(c.CurrentPage(), Page::Basic);
    c.Scan("X99999YZW");
    EXPECT_TRUE(c.NotFoundShown());
    EXPECT_EQ(c.ModalResult(), Result::None);
    c.Scan("X12345YZW");
    EXPECT_EQ(c.ModalResult(), Result::OK);
    EXPECT_EQ(shopper.TrimmedAccount, "12345");
    // In local use the scan has already set the shopper before End runs, so End must leave the
    // account as it is.
    EXPECT_TRUE(c.End());
    EXPECT_EQ(shopper.TrimmedAccount, "12345");

    // A current shopper opens "Advanced" on "Edit" at its row.
    TShopperChooser &again = make();
    ASSERT_TRUE(again.Begin());
    EXPECT_EQ(again.CurrentPage(), Page::Advanced);
    EXPECT_EQ(again.CurrentTab(), Tab::Edit);
    EXPECT_EQ(again.RowAccount(), "12345");
}

// `rows` is what the cursor shows after the search. It is the match count only when the Filter tab
// opens; with one match or none the cursor goes on showing all four shoppers. `nobody` tells
// whether the "Nobody found" box is expected.
struct SearchCase {
    const char *name;
    QString surname;
    QString first;
    Tab tab;
    int rows;
    QString row;
    bool nobody;
};

class ShopperSearchTest : public ShopperChooserTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ShopperSearchTest, SearchShowsFilterEditOrNobody)
{
    const SearchCase &p = GetParam();
    TShopperChooser &c = make();
    ASSERT_TRUE(c.Begin());
    c.Search({}, p.surname, p.first, {});
    EXPECT_EQ(c.CurrentTab(), p.tab);
    EXPECT_EQ(c.Cursor().RecordCount(), p.rows);
    if (!p.row.isEmpty()) {
        EXPECT_EQ(c.RowAccount(), p.row);
    }
    EXPECT_EQ(boxes.contains("Search Failed: Nobody found on current search !"), p.nobody);
}

// "smi" is found in Smith and Smithers, so two rows are filtered; adding "ann" leaves only 1002,
// which opens on Edit. The last two cases check that typed text stays literal: O"B occurs in
// O"Brien, but O"+B occurs in no surname, so the plus must not act as an operator.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShopperSearchTest,
    ::testing::Values(SearchCase{"several", "smi", {}, Tab::Filter, 2, {}, false},
                      SearchCase{"one", "smi", "ann", Tab::Edit, 4, "1002", false},
                      SearchCase{"none", "zzz", {}, Tab::Search, 4, {}, true},
                      SearchCase{"quote", "o\"b", {}, Tab::Edit, 4, "1003", false},
                      SearchCase{"plus", "o\"+b", {}, Tab::Search, 4, {}, true}),
    [](const ::testing::TestParamInfo<SearchCase> &row) { return std::string(row.param.name); });

TEST_F(ShopperChooserTest, FilterTabDropsAndSetsTheSearchKeepingTheRow)
{
    TShopperChooser &c = make();
    ASSERT_TRUE(c.Begin());
    c.Search({}, "smi", {}, {});
    ASSERT_EQ(c.CurrentTab(), Tab::Filter);
    // Moves off the first match, so that a tab change which merely returned to the top row would
    // be noticed when the filter is dropped and set again.
    c.Cursor().Last();
    const QString row = c.RowAccount();
    c.SetTab(Tab::Browse);
    EXPECT_EQ(c.Cursor().RecordCount(), 4);
    EXPECT_EQ(c.RowAccount(), row);
    c.SetTab(Tab::Filter);
    EXPECT_EQ(c.Cursor().RecordCount(), 2);
    EXPECT_EQ(c.RowAccount(), row);
}

// A packed table keeps a blank row, first in account order: the chooser and the page start on
// the first shopper with an account past it.
class ShopperFirstRowTest : public ShopperChooserTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ShopperFirstRowTest, StartsPastABlankRow)
{
    // True runs the maintenance page with BeginPage and EndPage, false the chooser with Begin and
    // End. Both ways in have to skip the blank row.
    const bool page = GetParam();
    TDbfDataSet &t = dm->tTracker;
    t.Open();
    t.Table().table().append();
    t.Table().table().post();
    t.Close();
    TShopperChooser &c = make(!page);
    if (page)
        c.BeginPage();
    else
        ASSERT_TRUE(c.Begin());
    // 1002 is the lowest account when compared as text, as "10" sorts before "12". A start on the
    // blank row would give an empty account here.
    EXPECT_EQ(c.RowAccount(), "1002");
    if (page)
        c.EndPage();
    else
        (void)c.End();
}

INSTANTIATE_TEST_SUITE_P(Uses, ShopperFirstRowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &row) { return row.param ? "Page" : "Chooser"; });

// Create returns true with a new row that still has to be posted, and false when it added nothing.
// " ab12 " is stored as AB12.
TEST_F(ShopperChooserTest, CreateStoresTheTrimmedUpperAccountOrJumpsToAnExistingOne)
{
    TShopperChooser &c = make(false);
    c.BeginPage();
    typed << " ab12 ";
    ASSERT_TRUE(c.Create());
    EXPECT_EQ(prompts.value(0), "Enter Unique A/C Number");
    EXPECT_EQ(c.CurrentTab(), Tab::Edit);
    ASSERT_TRUE(c.Cursor().Post());
    EXPECT_TRUE(trackerAccounts().contains("AB12"));

    // Leaves the new row, so landing on 1003 can come only from Create finding the existing
    // account. The blank entry after it adds nothing either, and the file ends with five rows: the
    // four fixtures and AB12.
    c.Cursor().First();
    typed << "1003";
    EXPECT_FALSE(c.Create());
    EXPECT_EQ(c.CurrentTab(), Tab::Browse);
    EXPECT_EQ(c.RowAccount(), "1003");
    typed << "   ";
    EXPECT_FALSE(c.Create());
    c.EndPage();
    EXPECT_EQ(trackerAccounts().size(), 5);
}

TEST_F(ShopperChooserTest, DeleteIsRefusedWhileALaybyOwes)
{
    // One cent owing is enough to refuse the deletion, while a layby that is paid off at 0.00 does
    // not stand in the way. Together the two rows mark the exact limit.
    addLayby("1002", "0.01");
    addLayby("1004", "0.00");
    TShopperChooser &c = make(false);
    c.BeginPage();
    ASSERT_TRUE(c.Cursor().Locate(TTableCursor::FieldEquals("ACCOUNTNUM", "1002")));
    EXPECT_FALSE(c.Delete());
    EXPECT_EQ(boxes.value(0), "Oustading Layby(s): " + QString::fromLatin1(TShopperChooser::LaybyText));
    ASSERT_TRUE(c.Cursor().Locate(TTableCursor::FieldEquals("ACCOUNTNUM", "1004")));
    EXPECT_TRUE(c.Delete());
    c.EndPage();
    EXPECT_EQ(trackerAccounts(), QStringList({"12345", "1002", "1003"}));
}

TEST_F(ShopperChooserTest, BirthdayNoticeAlsoAfterCancelAndAnExpiredCardStays)
{
    // The birthday matches the clock in day and month; the year differs and must not matter. The
    // other card expired on 14/12/2026, one day before the clock's date.
    setTracker("1002", {{"BIRTHDAY", "19801215"}});
    setTracker("1004", {{"EXP_DATE", "20261214"}});
    store->SetFSExpiry(true);
    shopper.SetAccount("1002");
    TShopperChooser &c = make();
    ASSERT_TRUE(c.Begin());
    c.Cancel();
    // Abort and Cancel differ in End. Abort is a valid outcome, so End returns true and clears the
    // current shopper; with Cancel it returns false and the shopper stays, as the remote tests
    // show.
    EXPECT_EQ(c.ModalResult(), Result::Abort);
    EXPECT_TRUE(c.End());
    EXPECT_EQ(shopper.TrimmedAccount, "");
    EXPECT_EQ(boxes, QStringList({"Shopper Information: It is Ann Smithers's Birthday today!"}));

    boxes.clear();
    TShopperChooser &e = make();
    ASSERT_TRUE(e.Begin());
    ASSERT_TRUE(e.Cursor().Locate(TTableCursor::FieldEquals("ACCOUNTNUM", "1004")));
    e.Select();
    // The expired card leaves the result at None, so the chooser stays open and another shopper
    // can still be taken. Function key 11 then ends it with Abort.
    EXPECT_EQ(e.ModalResult(), Result::None);
    EXPECT_EQ(boxes, QStringList({"Please Note: Frequent Shopper Card Expired"}));
    EXPECT_TRUE(e.FunctionKey(11));
    EXPECT_EQ(e.ModalResult(), Result::Abort);
}

TEST_F(ShopperChooserTest, DateEditorsStartAtTheStoredDatesOrTheirDefaults)
{
    setTracker("1002", {{"BIRTHDAY", "19801215"}, {"EXP_DATE", "20270101"}});
    TShopperChooser &c = make(false);
    c.BeginPage();
    ASSERT_TRUE(c.Cursor().Locate(TTableCursor::FieldEquals("ACCOUNTNUM", "1002")));
    EXPECT_EQ(c.BirthdayStart(), QDate(1980, 12, 15));
    EXPECT_EQ(c.ExpiryStart(), QDate(2027, 1, 1));
    ASSERT_TRUE(c.Cursor().Locate(TTableCursor::FieldEquals("ACCOUNTNUM", "1003")));
    // A shopper without a birthday starts 7300 days back, 20 times 365. From 15/12/2026 that is
    // 20/12/2006, five days short of twenty years because of the leap days. A missing expiry date
    // starts at today.
    EXPECT_EQ(c.BirthdayStart(), QDate(2026, 12, 15).addDays(-7300));
    EXPECT_EQ(c.ExpiryStart(), QDate(2026, 12, 15));
    EXPECT_EQ(c.ClubEntries(), QStringList({"GOLD=Gold club"}));
    // SetClub and SetDate put the row into the Edit state themselves; the values reach the file
    // with Post.
    c.SetClub("GOLD");
    c.SetDate("BIRTHDAY", QDate(1990, 2, 3));
    EXPECT_EQ(c.Cursor().CurrentState(), TTableCursor::State::Edit);
    ASSERT_TRUE(c.Cursor().Post());
    c.EndPage();
    // Without this flag the test would pass when row 1003 is missing, because the checks in the
    // loop would not run at all.
    bool found = false;
    for (const auto &row : test::readDbfRows(data + "/TRACKER.DBF"))
        if (row.value("ACCOUNTNUM") == "1003") {
            found = true;
            EXPECT_EQ(row.value("BIRTHDAY").remove(u'-'), "19900203");
            EXPECT_EQ(row.value("CLUB"), "GOLD");
        }
    EXPECT_TRUE(found);
}

// Sales 101 and 103 belong to 12345 and 102 to another shopper. The tab opens on the latest, 103,
// and PriorHeader steps straight to 101, so PIE from sale 102 must not turn up.
TEST_F(ShopperChooserTest, HistoryTabFollowsItsHeaderAndAddsItemsOnlyInChooserUse)
{
    data_test::addRow(dm->tPosHead, {{"NUMBER", "000000101"}, {"CUSTOMER", "12345"}, {"INVTOTAL", "5"}});
    data_test::addRow(dm->tPosHead, {{"NUMBER", "000000102"}, {"CUSTOMER", "1002"}, {"INVTOTAL", "6"}});
    data_test::addRow(dm->tPosHead, {{"NUMBER", "000000103"}, {"CUSTOMER", "12345"}, {"INVTOTAL", "7"}});
    for (const auto &[number, code] : std::vector<std::pair<QString, QString>>{
             {"000000101", "TEA"}, {"000000103", "CAKE"}, {"000000103", "MILK"}, {"000000102", "PIE"}})
        data_test::addRow(dm->tPosLine, {{"NUMBER", number}, {"TRSNUM", number}, {"CODE", code}});
    dm->tPosLine.Open();
    dm->tPosLine.Close();
    shopper.SetAccount("12345");
    auto lines = [](TTableCursor *l) {
        QStringList out;
        for (const std::uint32_t r : l->RecNos())
            out << l->FieldOf(r, "CODE").trimmed();
        return out;
    };
    // Both passes need 12345 as the current shopper. Select at the end of the first pass takes
    // that same row again, so the second starts from the same state.
    for (const bool chooserUse : {true, false}) {
        SCOPED_TRACE(chooserUse);
        sold.clear();
        TShopperChooser &c = make(chooserUse);
        ASSERT_TRUE(c.Begin());
        c.SetTab(Tab::History);
        ASSERT_TRUE(c.Headers() && c.HeaderLines());
        EXPECT_EQ(c.Headers()->Field("NUMBER"), "000000103");
        EXPECT_EQ(lines(c.HeaderLines()), QStringList({"CAKE", "MILK"}));
        c.PriorHeader();
        EXPECT_EQ(lines(c.HeaderLines()), QStringList({"TEA"}));
        c.NextHeader();
        EXPECT_EQ(c.AddItemsOffered(), chooserUse);
        // Called even where adding is not offered: without SellCode it must do nothing, and `sold`
        // stays empty.
        c.AddItemsToSale();
        EXPECT_EQ(sold, chooserUse ? QStringList({"CAKE", "MILK"}) : QStringList());
        c.SetTab(Tab::Edit);
        // Leaving the History tab drops the header cursor, so a pointer taken from Headers() must
        // not be kept across a tab change.
        EXPECT_EQ(c.Headers(), nullptr);
        c.Select();
        EXPECT_TRUE(c.End());
    }
}

// ---- history

TEST_F(ShopperChooserTest, CopyShopperHistoryTakesTheLastDockets)
{
    shopper.SetAccount("12345");
    TShopperHistory h = history();
    // With no log rows for the shopper the copy returns false and does not even create the work
    // table.
    EXPECT_FALSE(h.CopyShopperHistory(0));
    EXPECT_FALSE(QFileInfo::exists(prog + "/TrackLog.DBF"));
    logRows({"12345|D1|P1|3|Tea|2.50|1", "1002|D9|P1|3|Tea|2.50|1", "12345|D2|P2|3|Cake|4|1",
             "12345|D2|BALANCE|99|Shopper Balance $7.00|0|0"});
    // The count is in dockets, not rows: 1 takes both rows of D2, 2 adds D1, and 0 sets no limit.
    // D9 belongs to 1002 and is left out. The exact lists also show that each copy replaces the
    // work table and does not append to it.
    const std::pair<int, QStringList> cases[] = {{1, {"D2", "D2"}}, {2, {"D1", "D2", "D2"}}, {0, {"D1", "D2", "D2"}}};
    for (const auto &[count, dockets] : cases) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(h.CopyShopperHistory(count));
        QStringList got;
        for (const auto &row : test::readDbfRows(prog + "/TrackLog.DBF"))
            got << row.value("DOCKET");
        EXPECT_EQ(got, dockets);
    }
}

TEST_F(ShopperChooserTest, HistoryReportLines)
{
    shopper.SetAccount("12345");
    // Group 3 rows are sold items and group 99 rows are shopper-dollar entries. PTS and REFUND
    // print their amount with the sign turned round, then the balance taken from the description;
    // BALANCE prints the balance alone. Sale 101 has both PTS and BALANCE, so its balance appears
    // twice.
    logRows({"12345|000000101|P1|3|Tea|2.50|1", "12345|000000101|P2|3|Cake|10.00|2.5",
             "12345|000000101|P3|3|Scone with a very long description|3.75|1.25",
             "12345|000000101|PTS|99|Shopper Balance $12.50|-2.00|0",
             "12345|000000101|BALANCE|99|Shopper Balance $12.50|0|0",
             "12345|000000102|BALANCE|99|Shopper Balance $12.50|0|0",
             "12345|000000103|REFUND|99|Shopper Balance $7.50|-5.00|0"});
    // Amounts are line totals and are not multiplied: 2.5 Cake prints 10.00. The long description
    // is cut to 27 characters to leave room for the amount. The short rule separates items from
    // dollar entries, so sales 102 and 103, which have no items, go without it.
    const QList<QByteArray> expected{
        "- - - PRINTED on 15/12/2026 09:05 - - -",
        "      Store: 001 Till T01",
        "----------------------------------------",
        "Sale No: 000000101  - On: 14/12/2026",
        "Tea                                2.50",
        "2.5 x Cake                        10.00",
        "Scone with a very long desc        3.75",
        "                          --------------",
        "Used Shopper Dollars               2.00",
        "Shopper Dollar Balance            12.50",
        "Shopper Dollar Balance            12.50",
        "----------------------------------------",
        "Sale No: 000000102  - On: 14/12/2026",
        "Shopper Dollar Balance            12.50",
        "----------------------------------------",
        "Sale No: 000000103  - On: 14/12/2026",
        "Refund Shopper Dollars             5.00",
        "Shopper Dollar Balance             7.50",
        "----------------------------------------",
    };
    TShopperHistory h = history();
    EXPECT_EQ(h.Report(0), expected);
    ini->PrintStoreNumber.SetValue(false);
    const QList<QByteArray> one = h.Report(1);
    // Seven lines: three of heading, then the sale line, the refund, the balance and the closing
    // rule of the latest sale.
    ASSERT_EQ(one.size(), 7);
    EXPECT_EQ(one[1], "       Till: T01");
    EXPECT_EQ(one[3], "Sale No: 000000103  - On: 14/12/2026");
    for (const QByteArray &line : expected)
        EXPECT_LE(line.size(), 40) << line.constData();
}

TEST_F(ShopperChooserTest, HistoryRefusesTheDataFolderAsStateFolderAndAServerThatIsDown)
{
    shopper.SetAccount("12345");
    logRows({"12345|D1|P1|3|Tea|2.50|1"});
    // The state folder is the data folder with a slash added, so comparing the plain strings would
    // miss the match. The work table TrackLog.DBF differs from the shopper log TRACKLOG.DBF only
    // in case, and the log must still have its row afterwards.
    TShopperHistory same({*dm, *ini, till.Ui, shopper, data, data + "/", "001", "T01",
                          [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 5)); }, [] { return true; },
                          [] { return true; }});
    EXPECT_TRUE(same.Report(0).isEmpty());
    EXPECT_EQ(boxes, QStringList({"Sorry: The state folder must not be the data folder."}));
    EXPECT_EQ(test::readDbfRows(data + "/TRACKLOG.DBF").size(), 1);

    boxes.clear();
    local = false;
    link.connected = false;
    EXPECT_TRUE(history().Report(10).isEmpty());
    EXPECT_EQ(boxes, QStringList({"Sorry: Could not connect to Frequent Shopper server."}));
    EXPECT_TRUE(link.sent.isEmpty());
}

TEST_F(ShopperChooserTest, FetchShopperHistoryAsksTheServerForTheCount)
{
    // The fields are set directly and not through SetAccount; the history request is then expected
    // to be the only one recorded.
    shopper.Account = shopper.TrimmedAccount = "12345";
    local = false;
    // Replies are filed under the opening words of a request, so this one answers
    // "SHOPPER|HISTORY|12345|3". The server sends the amount as 2.5 and the report prints 2.50.
    link.replies["SHOPPER|HISTORY"] = {"SHOPPER|HISTORY|12345", "DATA",
                                       "ACCOUNTNUM;C;16;0|SALEDATE;D;8;0|DOCKET;C;12;0|PRODCODE;C;16;0|GROUP;N;3;0|"
                                       "DESCRIPTIO;C;40;0|AMOUNT;N;10;4|QTY;N;10;3",
                                       "12345|14/12/2026|D7|P1|3|Tea|2.5|1", "|DATA", "STAT|OK|3"};
    const QList<QByteArray> lines = history().Report(3);
    EXPECT_EQ(link.sent, QStringList({"SHOPPER|HISTORY|12345|3"}));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[3], "Sale No: D7  - On: 14/12/2026");
    EXPECT_EQ(lines[4], "Tea                                2.50");

    // A reply with columns but no rows is a valid answer, so the user is told that there is no
    // history, not that the server failed.
    link.replies["SHOPPER|HISTORY"] = {"SHOPPER|HISTORY|12345", "DATA", "ACCOUNTNUM;C;16;0", "|DATA", "STAT|OK|3"};
    EXPECT_TRUE(history().Report(3).isEmpty());
    EXPECT_EQ(boxes, QStringList({"Sorry: There is no history for the selected shopper."}));
    // An account the request line cannot carry sends nothing.
    shopper.TrimmedAccount = QStringLiteral("12\u00A645");
    link.sent.clear();
    EXPECT_FALSE(history().FetchShopperHistory(3));
    EXPECT_TRUE(link.sent.isEmpty());
}

// ---- remote chooser

TEST_F(ShopperChooserTest, RemoteScanSendsTheAccountReadAndTakesTheRow)
{
    local = false;
    ini->FSStart.SetValue(2);
    ini->FSLength.SetValue(5);
    // The scan's request is spelled in lower case; the second entry answers a read spelled in
    // capitals.
    link.replies["dbf|read"] = trackerReply({"12345|Smith|John||"});
    link.replies["DBF|READ"] = trackerReply({"12345|Smith|John||"});
    TShopperChooser &c = make();
    ASSERT_TRUE(c.Begin());
    EXPECT_EQ(c.CurrentPage(), Page::Basic);
    EXPECT_TRUE(link.sent.isEmpty());
    c.Scan("x12345yz");
    // The account goes out as a quoted literal compared with UPPER(ACCOUNTNUM), on a filter line
    // of its own below the read command.
    EXPECT_EQ(link.sent.value(0), "dbf|read|tracker\nfilter=((\"12345\"=UPPER(ACCOUNTNUM)))");
    EXPECT_EQ(c.ModalResult(), Result::OK);
    EXPECT_EQ(c.CurrentText(), "Current Shopper: Smith, John");
    EXPECT_TRUE(c.End());
    EXPECT_EQ(shopper.TrimmedAccount, "12345");
}

// `failing` makes the link fail, `reply` chooses between a matching row and an empty table, and
// `requests` counts what the scan itself may send.
struct RemoteScanCase {
    const char *name;
    QString text;
    bool failing;
    bool reply;
    Result result;
    bool notFound;
    int requests;
};

class RemoteScanTest : public ShopperChooserTest, public ::testing::WithParamInterface<RemoteScanCase> {};

TEST_P(RemoteScanTest, ScanEdges)
{
    const RemoteScanCase &p = GetParam();
    local = false;
    shopper.Account = shopper.TrimmedAccount = "KEPT";
    link.replies["DBF|READ"] = trackerReply({"KEPT|Kept|One||"});
    link.replies["dbf|read"] = trackerReply({"KEPT|Kept|One||"});
    TShopperChooser &c = make();
    ASSERT_TRUE(c.Begin());
    EXPECT_EQ(c.CurrentText(), "Current Shopper: Kept, One");
    // Begin had to read the current shopper to show the name, so its traffic is cleared before the
    // scan's requests are counted.
    link.sent.clear();
    link.failing = p.failing;
    link.replies["dbf|read"] = p.reply ? trackerReply({"12345|Smith|John||"}) : trackerReply({});
    c.Scan(p.text);
    EXPECT_EQ(c.ModalResult(), p.result);
    EXPECT_EQ(c.NotFoundShown(), p.notFound);
    EXPECT_EQ(link.sent.size(), p.requests);
    const bool chosen = c.End();
    // End fails for Cancel alone. A result of None also counts as done, yet leaves the shopper
    // KEPT, as does an empty scan that ends in OK.
    EXPECT_EQ(chosen, p.result != Result::Cancel);
    if (p.result != Result::OK || p.text.isEmpty()) {
        EXPECT_EQ(shopper.TrimmedAccount, "KEPT");
    }
}

// An empty scan accepts the current shopper without a request. Text too short to hold an account,
// or holding U+00A6 or a line feed, is reported as not found before anything is sent, since those
// characters would break up the request. A link failure ends in Cancel, unlike an empty answer,
// which leaves the chooser open.
INSTANTIATE_TEST_SUITE_P(
    Rows, RemoteScanTest,
    ::testing::Values(RemoteScanCase{"empty", "", false, true, Result::OK, false, 0},
                      RemoteScanCase{"short", "x", false, true, Result::None, true, 0},
                      RemoteScanCase{"nothing", "x99999", false, false, Result::None, true, 1},
                      RemoteScanCase{"socket", "x12345", true, true, Result::Cancel, false, 1},
                      RemoteScanCase{"separator", QStringLiteral("x12\u00A645"), false, true, Result::None, true, 0},
                      RemoteScanCase{"linefeed", "x12\n45", false, true, Result::None, true, 0}),
    [](const ::testing::TestParamInfo<RemoteScanCase> &row) { return std::string(row.param.name); });

TEST_F(ShopperChooserTest, RemoteSearchFillsTheFilterGridAndSelectTakesTheCursorRow)
{
    local = false;
    link.replies["dbf|read"] = trackerReply({"1002|Smithers|Ann||", "12345|Smith|John||"});
    link.replies["DBF|READ"] = trackerReply({"1002|Smithers|Ann||"});
    TShopperChooser &c = make();
    ASSERT_TRUE(c.Begin());
    c.ShowAdvanced();
    c.Search({}, "sm\"i", "a'n", {});
    EXPECT_EQ(link.sent.value(0), "dbf|read|tracker\nfilter=(('SM\"I'$UPPER(SURNAME)) AND "
                                  "(\"A'N\"$UPPER(FIRSTNAME)))");
    EXPECT_EQ(c.CurrentTab(), Tab::Filter);
    EXPECT_EQ(c.Cursor().RecordCount(), 2);
    c.Cursor().First();
    c.Select();
    EXPECT_EQ(c.ModalResult(), Result::OK);
    EXPECT_EQ(c.ChosenAccount(), "1002");
    EXPECT_TRUE(c.End());
    EXPECT_EQ(shopper.TrimmedAccount, "1002");

    link.replies["dbf|read"] = trackerReply({});
    TShopperChooser &none = make();
    ASSERT_TRUE(none.Begin());
    // Text that cannot be sent and an account the server does not know end in the same message, so
    // two boxes are expected.
    none.Search("1\u00A62", {}, {}, {});
    none.Search("77", {}, {}, {});
    EXPECT_EQ(boxes.count("Search Failed: Nobody found on current search !"), 2);
}

TEST_F(ShopperChooserTest, RemoteChooserNeedsTheServer)
{
    local = false;
    link.connected = false;
    EXPECT_FALSE(make().Begin());
    EXPECT_TRUE(link.sent.isEmpty());
}

// The remote chooser and history against the shopper server stand-in: its READ of TRACKER by the
// requests the chooser builds (literals the evaluator reads) and its SHOPPER HISTORY reply.
TEST_F(ShopperChooserTest, RemoteChooserAndHistoryAgainstTheStandIn)
{
    // Runs a real server process with its own data folder. Its tables are written before start(),
    // and 1002 gets a surname with both kinds of quote.
    test::ServerProcess standIn{test::ServerProcess::Program::Shopper};
    test::makeShopperTables(standIn.dataDir(),
                            {{"12345", "Smith", "John", ""}, {"1002", "O'Smith\"s", "Ann", ""}, {"1003", "Jones", "", ""}},
                            {});
    ASSERT_TRUE(standIn.start());
    ProcessLink served(standIn.base() + 1);
    shopper.Link = &served;
    local = false;
    TShopperChooser &c = make();
    ASSERT_TRUE(c.Begin());
    c.Scan("x12345");
    EXPECT_EQ(c.ModalResult(), Result::OK);
    EXPECT_TRUE(c.End());
    EXPECT_EQ(shopper.TrimmedAccount, "12345");

    TShopperChooser &s = make();
    ASSERT_TRUE(s.Begin());
    s.ShowAdvanced();
    // "smith" occurs in Smith and in O'Smith"s, so two rows come back. The next search holds both
    // quote kinds, so neither alone can enclose it; with "an" matching Ann it must still find
    // 1002.
    s.Search({}, "smith", {}, {});
    EXPECT_EQ(s.CurrentTab(), Tab::Filter);
    EXPECT_EQ(s.Cursor().RecordCount(), 2);
    s.Search({}, "'smith\"", "an", {});
    ASSERT_EQ(s.Cursor().RecordCount(), 1);
    EXPECT_EQ(s.RowAccount(), "1002");
    // Cancel drops the chosen row, and the shopper from the earlier scan stays current.
    s.SetResult(Result::Cancel);
    EXPECT_FALSE(s.End());
    EXPECT_EQ(shopper.TrimmedAccount, "12345");

    std::vector<shopper::LogRow> rows;
    for (const char *docket : {"D1", "D2"}) {
        shopper::LogRow r;
        r.account = "12345";
        r.saleDate = dbf::DbfDate{2026, 12, 14, false, false};
        r.docket = docket;
        r.prodCode = "P1";
        r.group = 3;
        r.description = "Tea";
        r.amount = Currency::parse("2.5");
        r.qty = Currency::parse("1");
        rows.push_back(r);
    }
    // The rows go into the server's folder while it is running, so its answer must reflect the log
    // as it is at the time of the request. Asked for one docket, it returns D2, the later of the
    // two.
    shopper::ShopperRules(standIn.dataDir(), LockRetry::Till).appendLogRows(rows);
    const QList<QByteArray> lines = history().Report(1);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[3], "Sale No: D2  - On: 14/12/2026");
    EXPECT_EQ(standIn.stop(), 0);
}

} // namespace
