/*
 * Runs requests through a dispatcher behind real loopback connections and checks the reply lines,
 * the status log and whether the connection survives. A request goes from a test client to a
 * listener slot, then to the dispatcher, whose handlers build the reply. The remaining tests need
 * no listeners: they drive record locking, table packing and the refresh messages that arrive as
 * text or as datagrams. Lock tests fork a child process that holds a record until told to let go.
 * The status log path and the window hooks are shared by the whole process, so a test that sets
 * them clears them again.
 */
#include "core/FileResolver.h"
#include "dbf/DbfTable.h"
#include "server/protocol/Dispatcher.h"
#include "server/protocol/MessageChannel.h"
#include "server/protocol/ServerListeners.h"
#include "server/protocol/ServerUi.h"
#include "server/protocol/StatusLog.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestRetry.h"
#include "support/TestWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace norvik;
using norvik::test::Client;
using norvik::test::readFile;

namespace {

// The byte that separates fields in requests and replies. Literals that continue with a digit or a
// letter from A to F are split after it, as in "\xA6" "101", because a hex escape swallows the hex
// digits that follow it.
const QByteArray Bar("\xA6");

using FileResolver::nativePath;

// A NEXTRANS.DBF of one record holding number.
void writeNumberTable(const std::string &path, qint64 number)
{
    // NUMBER holds up to nine digits without decimals. PIZZA is created but left unset, since the
    // callers here care only about the number.
    dbf::DbfTable::create(path, std::vector<std::string>{"NUMBER;N;9;0", "PIZZA;N;3;0"}, false);
    dbf::DbfTable t;
    t.open(path);
    t.append();
    t.setNumber("NUMBER", number);
    t.post();
}

// Another process holding the first record's lock of a table until release() (or its end); it
// answers each message with one byte.
class RecordHolder {
public:
    // Returns only after the child has reported, so locked() is settled as soon as the object
    // exists. If a pipe or the fork fails, m_child stays at or below zero and locked() is false.
    explicit RecordHolder(const std::string &path)
    {
        if (::pipe(m_toChild) != 0 || ::pipe(m_fromChild) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            // The child opens the table itself, after the fork, so that the lock belongs to its
            // process and not to the test's. It answers L or F, then sleeps in read() until a byte
            // arrives, closes the table and only then answers U. It leaves by _exit, which skips
            // the exit handlers and static destructors inherited from the test process.
            dbf::DbfTable t;
            t.open(path);
            t.goTop();
            (void)!::write(m_fromChild[1], t.tryLockRecord() ? "L" : "F", 1);
            char go;
            (void)!::read(m_toChild[0], &go, 1);
            t.close();
            (void)!::write(m_fromChild[1], "U", 1);
            ::_exit(0);
        }
        char state = 0;
        // Blocks until the child's first byte. F, an end of file or a failed fork all leave the
        // record marked as not held.
        m_locked = m_child > 0 && ::read(m_fromChild[0], &state, 1) == 1 && state == 'L';
    }
    ~RecordHolder()
    {
        // The child must be told to go before it is waited for: it blocks on its pipe, and waitpid
        // would otherwise never return.
        release();
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
        // Descriptors still at -1 come from a pipe that was not opened and are skipped.
        for (int fd : {m_toChild[0], m_toChild[1], m_fromChild[0], m_fromChild[1]})
            if (fd >= 0)
                ::close(fd);
    }
    // A copy would close the same descriptors and wait for the same child a second time.
    RecordHolder(const RecordHolder &) = delete;
    RecordHolder &operator=(const RecordHolder &) = delete;

    bool locked() const { return m_locked; }
    // Lets go of the lock and waits until it is free; true once it is.
    bool release()
    {
        // A repeated call does not talk to the child again, which by then has ended; without a
        // child the answer is false. This lets a test release early and the destructor release
        // once more.
        if (m_child <= 0 || m_released)
            return m_released;
        char unlocked = 0;
        // The child writes its byte after closing the table, so a true result means that the lock
        // is already gone, not merely that letting go was requested.
        m_released = ::write(m_toChild[1], "G", 1) == 1 && ::read(m_fromChild[0], &unlocked, 1) == 1;
        return m_released;
    }

private:
    // In both pipes index 0 is the read end and index 1 the write end.
    int m_toChild[2] = {-1, -1};
    int m_fromChild[2] = {-1, -1};
    pid_t m_child = -1;
    bool m_locked = false;
    bool m_released = false;
};

// A dispatcher behind real listeners, with test families.
class Dispatching : public testing::Test {
protected:
    // Prepares the log folder and the test families before the listeners start, so no request can
    // meet a half-configured dispatcher.
    void SetUp() override
    {
        QDir(data.path()).mkdir(QStringLiteral("Debug"));
        SetStatusLogDataPath(data.path());
        dispatcher.SetDataPath(data.path());
        // Adds a line before throwing, so that the tests can see the unfinished reply being
        // dropped in favour of the status line.
        dispatcher.RegisterFamily("BOOM", [](TSvrRxTx &c) {
            AddReply(&c, "DATA");
            throw std::runtime_error("disk on fire");
        });
        dispatcher.RegisterFamily("LOCKED",
                                  [](TSvrRxTx &) { throw EKAVServer::LockFailed("TABLE101.DBF"); });
        // Reads field 5, which the test's two-field request does not have.
        dispatcher.RegisterFamily("SHORT", [](TSvrRxTx &c) { AddReply(&c, c.Field(5)); });
        dispatcher.RegisterFamily("NOMEM", [](TSvrRxTx &) { throw std::bad_alloc(); });
        dispatcher.RegisterFamily("QUIET", [](TSvrRxTx &) {});
        // Another process may take a port between the search and the bind, so a failed start is
        // tried again on a new base, up to five times. The listeners are stored only once they are
        // active, which also ends the loop.
        for (int attempt = 0; attempt < 5 && !listeners; ++attempt) {
            base = test::freePortBase();
            auto l = std::make_unique<TServerListeners>(
                base, [this](TSvrRxTx &c) { dispatcher.DispatchRequest(c); });
            try {
                l->SetActive(true);
                listeners = std::move(l);
            } catch (const EXRSocketError &) {
            }
        }
        ASSERT_TRUE(listeners);
    }

    void TearDown() override
    {
        // Stops the connections while the dispatcher that their handler calls still exists, and
        // before the log path is taken away.
        listeners.reset();
        SetStatusLogDataPath({});
    }

    // Sends one line and collects the reply. A failed send gives an empty list, so the caller's
    // comparison fails; callers that want a single line use value(0), which tolerates that list.
    QList<QByteArray> ask(Client &c, const QByteArray &line)
    {
        if (!c.sendRequest({line}))
            return {};
        return c.readReply(10000);
    }

    // Declared first and so destroyed last: the folder outlives the dispatcher and the listeners
    // that use it.
    QTemporaryDir data;
    TRequestDispatcher dispatcher;
    // Connections to base receive pushes; requests in these tests go to base + 1.
    int base = 0;
    std::unique_ptr<TServerListeners> listeners;
};

TEST_F(Dispatching, FailingHandlerAnswersAStatusLineAndTheConnectionGoesOn)
{
    Client c(base + 1);
    // The lower-case word still finds its family and is reported in capitals. The DATA line added
    // before the throw does not reach the client.
    EXPECT_EQ(ask(c, "boom\xA6" "1"), QList<QByteArray>{"STAT" + Bar + "BOOM - disk on fire"});
    EXPECT_EQ(ask(c, "LOCKED"),
              QList<QByteArray>{"STAT" + Bar + "LOCKED - Server Lock Failed in TABLE101.DBF"});
    EXPECT_EQ(ask(c, "NOMEM"), QList<QByteArray>{"STAT" + Bar + "NOMEM - std::bad_alloc"});
    EXPECT_EQ(ask(c, "FOO\xA6" "BAR"), QList<QByteArray>{"STAT" + Bar + "Unknown Command - \"FOO\""});
    // The same connection has carried four failures by now and must still serve an ordinary
    // command.
    const QList<QByteArray> now = ask(c, "NOW");
    ASSERT_EQ(now.size(), 3);
    EXPECT_TRUE(now[2].startsWith("STAT" + Bar + "OK" + Bar));
    const QByteArray log = readFile(data.filePath(QStringLiteral("Debug/STATUS.TXT")));
    EXPECT_TRUE(log.contains("SERVER BOOM - disk on fire\n")) << log.constData();
}

// The second request is a block of 4 bytes, two blanks and a line end, which leaves no field. The
// third has 300 separators and so 301 fields, over the limit of 255.
TEST_F(Dispatching, IncompleteRequestsCloseWithoutReply)
{
    // A field beyond the line, a request of no field at all, a line of more than 255 fields.
    for (const QByteArray &request :
         {QByteArray("SHORT\xA6" "1\r\n"), QByteArray("B\xA6" "4\xA6" "C\r\n  \r\n"),
          QByteArray(300, '\xA6') + "\r\n"}) {
        Client c(base + 1);
        ASSERT_TRUE(c.send(request));
        EXPECT_EQ(c.receive(5000), QByteArray());
        EXPECT_TRUE(c.closedWithin(5000));
    }
    // A handler that adds no line puts nothing on the wire and keeps the connection.
    Client quiet(base + 1);
    ASSERT_TRUE(quiet.send("QUIET\r\n"));
    EXPECT_EQ(quiet.receive(300), QByteArray());
    // The two-line answer proves that the silent request neither closed the connection nor left
    // anything behind to be mistaken for this reply.
    EXPECT_EQ(ask(quiet, "VERS\xA6" "07.19.09").size(), 2);
}

TEST_F(Dispatching, GeneralCommandShells)
{
    Client c(base + 1);
    EXPECT_EQ(ask(c, "GLOBAL"),
              QList<QByteArray>{"STAT" + Bar + "fMain.Net_Global - Incomplete command : GLOBAL"});
    // An unknown GLOBAL request is echoed as it was sent, in lower case, whereas the BACKUP day
    // count below is quoted in capitals.
    EXPECT_EQ(ask(c, "GLOBAL\xA6what\xA6x"),
              QList<QByteArray>{"STAT" + Bar + "fMain.Net_Global - GLOBAL" + Bar + "what" + Bar + "x"});
    EXPECT_EQ(ask(c, "BACKUP\xA6POSDATA"),
              QList<QByteArray>{"STAT" + Bar + "fMain.Net_Global - Incomplete command : BACKUP" + Bar
                                + "POSDATA"});
    EXPECT_EQ(ask(c, "BACKUP\xA6POSDATA\xA6x"),
              QList<QByteArray>{"STAT" + Bar + "fMain.Net_Global - 'X' is not a valid integer value"});
    EXPECT_EQ(ask(c, "BACKUP\xA6" "OTHER"),
              QList<QByteArray>{"STAT" + Bar + "fMain.Net_Global - BACKUP" + Bar + "OTHER"});
    // With no reindex step set there is nothing to fail, so the answer is OK.
    EXPECT_TRUE(ask(c, "REINDEX").value(0).startsWith("STAT" + Bar + "OK" + Bar));

    std::vector<int> archived;
    dispatcher.SetArchive([&archived](TSvrRxTx &conn, int days) {
        archived.push_back(days);
        ReportProgress(&conn, "Archiving");
        ReplyOK(&conn);
    });
    QList<QByteArray> progress;
    // The keyword matches in lower case and the blanks around 30 are ignored. Progress lines are
    // collected apart from the reply, so the final status is still its first line.
    ASSERT_TRUE(c.sendRequest({"BACKUP\xA6posdata\xA6 30 "}));
    EXPECT_TRUE(c.readReply(10000, &progress).value(0).startsWith("STAT" + Bar + "OK" + Bar));
    EXPECT_EQ(progress, QList<QByteArray>{"Archiving"});
    EXPECT_EQ(archived, std::vector<int>{30});

    std::vector<QByteArray> ran;
    // Stock is registered first but would run last. The run goes general, stores, stock, and the
    // message returned by the stores step ends it and becomes the reply, so stock is missing from
    // ran.
    dispatcher.SetReindexStep(TRequestDispatcher::ReindexPart::Stock, [&ran](TSvrRxTx *) {
        ran.push_back("stock");
        return QByteArray();
    });
    dispatcher.SetReindexStep(TRequestDispatcher::ReindexPart::General, [&ran](TSvrRxTx *conn) {
        ran.push_back("general");
        ReportProgress(conn, "Reindex General Data");
        return QByteArray();
    });
    dispatcher.SetReindexStep(TRequestDispatcher::ReindexPart::Stores, [&ran](TSvrRxTx *) {
        ran.push_back("stores");
        return QByteArray("Failed to re-build index : TABLE101.DBF");
    });
    EXPECT_EQ(ask(c, "REINDEX"),
              QList<QByteArray>{"STAT" + Bar + "Failed to re-build index : TABLE101.DBF"});
    EXPECT_EQ(ran, (std::vector<QByteArray>{"general", "stores"}));
}

TEST_F(Dispatching, VersionCheck)
{
    const QByteArray vers = "VERS" + Bar + TRequestDispatcher::VersionText();
    // Compared as text, which orders versions correctly only while every part has two digits.
    EXPECT_GE(TRequestDispatcher::VersionText(), QByteArray("07.06.01"));
    Client c(base + 1);
    EXPECT_EQ(ask(c, "VERS"),
              (QList<QByteArray>{vers, "STAT" + Bar + "VEDEvivov version number not known"}));
    // One below the lowest accepted version, 06.01.19, which the loop below then tries itself. The
    // loop's other entry shows that a lower-case command and blanks around the version are
    // accepted.
    EXPECT_EQ(ask(c, "VERS\xA6" "06.01.18"),
              (QList<QByteArray>{vers, "STAT" + Bar + "VEDEvivov version needs to be at least 06.01.19"}));
    for (const char *ok : {"VERS\xA6" "06.01.19", "vers\xA6 07.19.09 "}) {
        const QList<QByteArray> reply = ask(c, ok);
        ASSERT_EQ(reply.size(), 2) << ok;
        EXPECT_EQ(reply[0], vers);
        EXPECT_TRUE(reply[1].startsWith("STAT" + Bar + "OK" + Bar));
    }
}

TEST_F(Dispatching, SocketlessDebugCommandAndWindowMirror)
{
    QList<QByteArray> shownRequest, shownReply;
    TServerUiHooks hooks;
    hooks.windowVisible = [] { return true; };
    hooks.showRequest = [&](const QList<QByteArray> &l) { shownRequest = l; };
    hooks.showReply = [&](const QList<QByteArray> &l) { shownReply = l; };
    SetServerUiHooks(hooks);
    // There is no client here, so the reply is read from the dispatcher's own AtomMessage. Only
    // the first line is the command; the second is merely shown with the request.
    dispatcher.DebugCommand("GLOBAL\r\nsecond line");
    // The hooks refer to this function's local lists and are shared by the process, so they must
    // be cleared before those lists go out of scope.
    SetServerUiHooks({});
    const QList<QByteArray> expected{"STAT" + Bar + "fMain.Net_Global - Incomplete command : GLOBAL"};
    EXPECT_EQ(dispatcher.AtomMessage().ReplyLines, expected);
    EXPECT_EQ(shownRequest, (QList<QByteArray>{"GLOBAL", "second line"}));
    EXPECT_EQ(shownReply, expected);
}

TEST_F(Dispatching, DebugTraceLeavesOutPrintRequests)
{
    dispatcher.SetDebug(true);
    Client c(base + 1);
    ask(c, "PRINT\xA6STATUS");
    // The trace joins the request's lines with <CR>, keeps the leading blanks of the second line
    // and drops its trailing ones.
    ASSERT_TRUE(c.sendRequest({"FOO", "  second  "}));
    c.readReply();
    // The connection traces a reply before it takes the next request: once that is answered, the
    // trace is written.
    ask(c, "PRINT\xA6STATUS");
    const QByteArray log = readFile(data.filePath(QStringLiteral("Debug/STATUS.TXT")));
    EXPECT_FALSE(log.contains("PRINT")) << log.constData();
    EXPECT_TRUE(log.contains(" SERVER RX:======= FOO<CR>  second\n")) << log.constData();
    EXPECT_TRUE(log.contains(" SERVER TX:======= STAT\xA6Unknown Command - \"FOO\"\n")) << log.constData();
}

TEST(NumberTable, LockRecordWaitsForAnotherProcess)
{
    QTemporaryDir dir;
    const std::string path = nativePath(dir.filePath(QStringLiteral("NEXTRANS.DBF")));
    writeNumberTable(path, 0);
    RecordHolder holder(path);
    ASSERT_TRUE(holder.locked());
    dbf::DbfTable t;
    t.open(path);
    t.goTop();
    // Makes sure that the record really is refused at first; otherwise the success below would
    // prove nothing about waiting.
    ASSERT_FALSE(t.tryLockRecord());
    // The third wait between tries lets the child go; the fourth try gets the lock.
    test::RetryWaits retries;
    // The callback returns only after the child has confirmed the unlock, so the fourth try cannot
    // race with it.
    retries.onWait(3, [&] { holder.release(); });
    EXPECT_TRUE(LockRecord(t));
    EXPECT_EQ(retries.waits(), std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(50)));
}

// While another process holds the number record, GLOBAL TRANS tries the server's 100 times (99
// waits of 50 ms), answers the lock failure and uses no number; the next request takes the next one.
TEST_F(Dispatching, HeldNumberRecordFailsAfterRetriesAndUsesNoNumber)
{
    const std::string path = nativePath(data.filePath(QStringLiteral("NEXTRANS.DBF")));
    writeNumberTable(path, 77);
    Client c(base + 1);
    {
        // The inner scope ends the holder, and with it the child and its lock, before the next
        // request is sent.
        RecordHolder holder(path);
        ASSERT_TRUE(holder.locked());
        test::RetryWaits retries;
        EXPECT_EQ(ask(c, "GLOBAL\xA6TRANS"),
                  QList<QByteArray>{"STAT" + Bar + "fMain.Global_Trans - Server Lock Failed in NEXTRANS.DBF"});
        EXPECT_EQ(retries.waits(), std::vector<std::chrono::milliseconds>(99, std::chrono::milliseconds(50)));
    }
    // The table started at 77. An answer of 78 shows that the failed request did not advance the
    // number.
    EXPECT_EQ(ask(c, "GLOBAL\xA6TRANS").value(0), "NUMBER" + Bar + "78");
}

TEST(NumberTable, SafePack)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("Debug"));
    SetStatusLogDataPath(dir.path());
    const QString path = dir.filePath(QStringLiteral("REPORTS.DBF"));
    dbf::DbfTable::create(nativePath(path), std::vector<std::string>{"RNAME;C;20;0"}, false);
    {
        dbf::DbfTable t;
        t.open(nativePath(path));
        for (const char *name : {"Day", "Week"}) {
            t.append();
            t.setText("RNAME", name);
            t.post();
        }
        // The first record, Day, is marked deleted, so the first pack should leave Week alone.
        t.goTop();
        t.deleteRecord();
    }
    dbf::DbfTable table;
    // Packing takes a closed table and leaves it closed, so it has to be opened again to look
    // inside.
    EXPECT_TRUE(SafePack(table, path, true));
    EXPECT_FALSE(table.isOpen());
    table.open(nativePath(path));
    EXPECT_EQ(table.recordCount(), 1u);
    // Refused because this table object is itself open; the log names that reason, different from
    // the one for a table open elsewhere.
    EXPECT_FALSE(SafePack(table, path, true));
    table.goTop();
    table.deleteRecord();
    table.close();

    {
        dbf::DbfTable other;
        other.open(nativePath(path));
        // This time the packed object is closed, but a second one has the file open, so exclusive
        // access fails. The deleted record stays for the next try, after that one is gone.
        EXPECT_FALSE(SafePack(table, path, true));
    }
    EXPECT_TRUE(SafePack(table, path, true));
    table.open(nativePath(path));
    // Week was the last record left. Packing it away does not give an empty table but one with a
    // single blank record.
    EXPECT_EQ(table.recordCount(), 1u);
    table.goTop();
    EXPECT_EQ(QByteArray::fromStdString(table.text("RNAME")).trimmed(), QByteArray());
    table.close();

    const QByteArray log = readFile(dir.filePath(QStringLiteral("Debug/STATUS.TXT")));
    EXPECT_TRUE(log.contains("SERVER Safe Pack Failed : Open table can not be packed - Table REPORTS.DBF\n"))
        << log.constData();
    EXPECT_TRUE(log.contains("SERVER Safe Pack Failed : Could not get exclusive access to REPORTS.DBF\n"))
        << log.constData();
    SetStatusLogDataPath({});
}

struct MessageCase {
    QByteArray text;
    bool queued;
    // Expected values, looked at only when queued is true.
    QByteArray store, item;
};

TEST(WindowMessages, FiveFieldRefreshRequests)
{
    TSvrRxTx atom("AtomMessage");
    std::vector<std::pair<QByteArray, QByteArray>> queue;
    auto queueOne = [&queue](const QByteArray &s, const QByteArray &i) { queue.emplace_back(s, i); };
    TMessageChannel channel(atom, queueOne);
    // Keywords match in any case and with blanks around them, but store and item are passed on
    // untouched, even when empty. Six fields are refused, as is ALL in place of ONE. The line that
    // mixes separators has two fields when split at one of them and four at the other, never five.
    const std::vector<MessageCase> cases{
        {"STORE~101~PLU~ONE~1234", true, "101", "1234"},
        {"STORE\xA6" "101\xA6PLU\xA6ONE\xA6" "1234\xA6X", false, {}, {}},
        {"store\xA6 101\xA6plu\xA6 one \xA6 12 ", true, " 101", " 12 "},
        {"STORE\xA6" "101~PLU~ONE~1234", false, {}, {}},
        {"STORE~~PLU~ONE~", true, "", ""},
        {"STORE~101~PLU~ALL~1234", false, {}, {}},
        {"", false, {}, {}},
    };
    for (const MessageCase &c : cases) {
        queue.clear();
        EXPECT_EQ(channel.HandleText(c.text), c.queued) << c.text.constData();
        if (c.queued) {
            ASSERT_EQ(queue.size(), 1u);
            EXPECT_EQ(queue[0].first, c.store);
            EXPECT_EQ(queue[0].second, c.item);
        } else {
            EXPECT_TRUE(queue.empty());
        }
    }
}

TEST(WindowMessages, DatagramSocket)
{
    // QCoreApplication keeps a reference to argc and uses argv, so both must outlive it.
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir config;
    TSvrRxTx atom("AtomMessage");
    std::vector<QByteArray> items;
    test::Notice received;
    TMessageChannel channel(atom, [&](const QByteArray &, const QByteArray &i) {
        items.push_back(i);
        received.notify();
    });
    ASSERT_TRUE(channel.Open(config.path()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(channel.SocketPath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Only the owner may read or write the socket, so other ordinary users cannot post messages.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(channel.SocketPath());
    // The path must be shorter than sun_path; the zeroed structure supplies the terminating zero.
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    auto post = [&](const QByteArray &text) {
        ::sendto(fd, text.constData(), size_t(text.size()), 0, reinterpret_cast<sockaddr *>(&address),
                 sizeof address);
    };
    // The prefix is 18 characters long, so these two messages come to 128 and 127 bytes. The
    // longer one is dropped, and the shorter one arrives with an item of 127 - 18 = 109 digits.
    post("STORE~101~PLU~ONE~" + QByteArray(128 - 18, '9'));
    post("STORE~101~PLU~ONE~" + QByteArray(127 - 18, '8'));
    post("STORE~101~PLU~ONE~1234");
    // Local datagrams keep their order, so by the time the two later items are in, the 128-byte
    // message would have been queued ahead of them had it been accepted.
    received.waitUntilEvents([&] { return items.size() >= 2; });
    ::close(fd);
    EXPECT_EQ(items, (std::vector<QByteArray>{QByteArray(109, '8'), "1234"}));
    // Closing removes the socket file as well; its path was copied earlier, so the check does not
    // depend on the closed channel.
    channel.Close();
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(native)));
}

} // namespace
