// Word searches of the till's item cache: every word must be in the field, words match as typed
// (no wildcards), notes searched on request, and a failing query leaves no statement open.
#include "support/till/DataTestSupport.h"
#include "support/till/ItemCacheSupport.h"
#include "till/foundation/KavDataSQL.h"

#include <QCoreApplication>
#include <sqlite3.h>

using namespace norvik;
using namespace item_test;

namespace {

const QByteArray T0 = "2025-03-01 10:00:00";

// Each test starts with nine items on a fake server. The till's query hook hands requests to that
// server, and the TDMS under test is built once the rows are in place.
class ItemSearch : public data_test::DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        server = std::make_unique<FakeItemServer>(dir.path() + "/POS_SQL.sqd");
        till.Server.Connected = true;
        till.Paths.DataPath = data + "/";
        till.Server.OnSendQuery = [this](TRxTx &rx, int) { return server->send(rx); };
        addItem(server->db, "100", "1", T0, "RED WINE 750ML");
        addItem(server->db, "100", "2", T0, "WINE RED HOUSE");
        addItem(server->db, "100", "3", T0, "WHITE WINE");
        addItem(server->db, "100", "4", T0, "50% OFF BAG", {"Notes=hot chilli sauce"});
        addItem(server->db, "100", "5", T0, "500 G RICE");
        addItem(server->db, "100", "6", T0, "A_B TAPE");
        addItem(server->db, "100", "7", T0, "AXB TAPE", {"Notes=mild chilli"});
        addItem(server->db, "100", "8", T0, "JOE'S PIE");
        addItem(server->db, "100", "9", T0, "BACK\\SLASH");
        dms = std::make_unique<TDMS>(till.Services(), store.get(), prog);
        dms->SetThreadRequestPath(server->path());
        dms->Init(false);
    }
    void TearDown() override
    {
        // The TDMS goes first, while the server its requests go to and the base fixture's store
        // still exist.
        dms.reset();
        server.reset();
        DataTest::TearDown();
    }

    // Sorting the numbers as text keeps the expected lists independent of the row order of the
    // query. With notes on, an item reads like "4(hot chilli sauce)".
    QString found(const QString &text, bool notes)
    {
        QStringList out;
        for (const TDMS::TFoundItem &item : dms->SearchItems(text, notes))
            out << item.PLU + (notes ? "(" + item.Notes + ")" : QString());
        out.sort();
        return out.join(',');
    }

    std::unique_ptr<FakeItemServer> server;
    std::unique_ptr<TDMS> dms;
};

TEST_F(ItemSearch, EveryWordMatchesLiterallyInAnyOrder)
{
    struct Case {
        const char *text;
        bool notes;
        const char *items;
    };
    // "red wine" skips item 3, which has WINE but no RED. As LIKE wildcards, "50%" would also hit
    // "500 G RICE", "a_b" would hit "AXB TAPE" and "%" would hit all nine items.
    const Case cases[] = {
        {"red wine", false, "1,2"},
        {"wine  red", false, "1,2"},
        {"50%", false, "4"},
        {"a_b", false, "6"},
        {"joe's", false, "8"},
        {"k\\s", false, "9"},
        {"%", false, "4"},
        {"nothing here", false, ""},
        {"chilli", true, "4(hot chilli sauce),7(mild chilli)"},
        {"hot chilli", true, "4(hot chilli sauce)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(found(c.text, c.notes).toStdString(), c.items);
    }
}

TEST_F(ItemSearch, WordsEndAtBlanksAfterTheirFirstCharacter)
{
    // Leading, doubled and trailing blanks must not produce empty words.
    EXPECT_EQ(TDMS::SearchWords(" red  wine ").join('|').toStdString(), "red|wine");
    EXPECT_TRUE(TDMS::SearchWords("   ").isEmpty());
}

// Starting from null, sqlite3_next_stmt walks the prepared statements of this connection that are
// not yet finalized.
int openStatements(sqlite3 *db)
{
    int n = 0;
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        ++n;
    return n;
}

TEST_F(ItemSearch, FailingQueryRaisesAndLeavesNoStatementOpen)
{
    sqlite3 *db = dms->PosDB.Handle();
    // The count is compared with this starting value, not with zero, as the connection may keep
    // statements of its own.
    const int before = openStatements(db);
    // Stepping fails: the query is interrupted.
    sqlite3_progress_handler(db, 1, [](void *) { return 1; }, nullptr);
    EXPECT_THROW(dms->SearchItems("wine", false), EXRSQL);
    // The handler stays on the connection until removed, and would interrupt the DROP TABLE below
    // as well.
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    EXPECT_EQ(openStatements(db), before);
    // Preparing fails.
    dms->PosDB.Exec("DROP TABLE PLU_Item");
    EXPECT_THROW(dms->SearchItems("wine", false), EXRSQL);
    EXPECT_EQ(openStatements(db), before);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
