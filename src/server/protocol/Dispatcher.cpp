/*
 * Takes a request from its first field to the sent reply: a built-in command or a registered
 * handler collects reply lines on the connection, then the data folder is cut from error lines,
 * the reply goes out and deferred work runs. Folder, handlers, reindex steps and archive are
 * shared between threads behind m_mutex and copied out before use, so that mutex is not held while
 * one of them runs. The separate main lock is held for the whole of a number, reindex or archive
 * run, which therefore wait for each other.
 */
#include "server/protocol/Dispatcher.h"

#include "server/protocol/PeerGate.h"

#include "core/base/ByteText.h"
#include "core/base/Exceptions.h"
#include "core/FileResolver.h"
#include "core/UnixFile.h"
#include "core/KillPoint.h"
#include "core/base/MiscFuncs.h"
#include "core/Version.h"
#include "dbf/DbfTable.h"
#include "server/protocol/HelpText.h"
#include "server/protocol/ServerUi.h"
#include "server/protocol/StatusLog.h"

#include <QDateTime>
#include <QFile>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace norvik {

namespace {

const QByteArray Bar("\xA6");
const QByteArray GlobalPrefix = "STAT" + Bar + "fMain.Net_Global - ";

// The request or reply as one text for the trace: lines joined, trimmed, line ends shown as "<CR>".
QByteArray traceText(const QList<QByteArray> &lines)
{
    // Lines A and B become "A<CR>B": the trim takes off the last line end before the replacement.
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + "\r\n";
    return trimBytes(text).replace("\r\n", "<CR>");
}

bool isPrintRequest(const QList<QByteArray> &lines)
{
    return trimBytes(lines.value(0)).toUpper().startsWith("PRINT");
}

// Writes the file's data to disk, so that a number handed out survives a crash.
void flushFile(const QString &path)
{
    // fsync works on the file, not on one descriptor's writes, so a fresh read-only descriptor
    // also flushes what the table wrote through its own.
    int fd = OpenRegularFile(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("Cannot open " + path.toStdString() + " to flush it");
    const int result = ::fsync(fd);
    ::close(fd);
    if (result != 0)
        throw std::runtime_error("Cannot flush " + path.toStdString());
}

void mirror(const TServerUiHooks &hooks, const std::function<void(const QList<QByteArray> &)> &hook,
            const QList<QByteArray> &lines)
{
    // The closure holds copies of the hook and the lines, so it does not depend on the caller's
    // objects when the main thread runs it.
    if (hook && hooks.windowVisible && hooks.windowVisible())
        RunInMainThread([hook, lines] { hook(lines); });
}

// "hh:mm:ss" and "dd/MM/yyyy" of the local time now.
std::pair<QByteArray, QByteArray> localTimeTexts()
{
    // Both texts come from one clock reading, so a request at midnight cannot pair the old time
    // with the new date.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char time[40], date[40];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    return {QByteArray(time), QByteArray(date)};
}

} // namespace

qint64 StrToInt(const QByteArray &text)
{
    bool ok = !text.isEmpty();
    qsizetype i = 0;
    if (ok && (text[0] == '+' || text[0] == '-'))
        ++i;
    // At least one digit must follow the sign and at most 18 may, leading zeros included. 18
    // digits stay below the 64-bit limit of about 9.2 * 10^18, so the conversion at the end cannot
    // overflow. "+5" gives 5; "-", " 5" and "5a" throw.
    ok = ok && i < text.size() && text.size() - i <= 18;
    for (qsizetype j = i; ok && j < text.size(); ++j)
        ok = text[j] >= '0' && text[j] <= '9';
    if (!ok)
        throw ConversionError("'" + text.toStdString() + "' is not a valid integer value");
    return text.toLongLong();
}

TRequestDispatcher::TRequestDispatcher() : m_atomMessage("AtomMessage")
{
}

TRequestDispatcher::~TRequestDispatcher() = default;

TRankedMutex &TRequestDispatcher::MainLock()
{
    // One lock for all dispatchers of the process, created at the first call; the language makes
    // that first call thread-safe.
    static TRankedMutex lock(LockRank::Main, "main lock");
    return lock;
}

void TRequestDispatcher::SetDataPath(const QString &folder)
{
    std::lock_guard lock(m_mutex);
    m_dataPath = folder;
}

QString TRequestDispatcher::DataPath() const
{
    std::lock_guard lock(m_mutex);
    return m_dataPath;
}

void TRequestDispatcher::SetDebug(bool on)
{
    m_debug = on;
}

bool TRequestDispatcher::Debug() const
{
    return m_debug.load();
}

void TRequestDispatcher::RegisterFamily(const QByteArray &word, FamilyHandler handler)
{
    std::lock_guard lock(m_mutex);
    // Stored in upper case because the lookup is exact and gets field 1 in upper case. A second
    // registration of a word replaces the first.
    m_families[word.toUpper()] = std::move(handler);
}

void TRequestDispatcher::SetReindexStep(ReindexPart part, ReindexStep step)
{
    std::lock_guard lock(m_mutex);
    m_reindex[part] = std::move(step);
}

void TRequestDispatcher::SetArchive(ArchiveRun run)
{
    std::lock_guard lock(m_mutex);
    m_archive = std::move(run);
}

TRequestDispatcher::FamilyHandler TRequestDispatcher::Family(const QByteArray &word) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_families.find(word);
    // Returns a copy, so the handler runs without m_mutex and may itself call DataPath, which
    // takes that mutex. An empty one means the word is unknown.
    return it == m_families.end() ? FamilyHandler() : it->second;
}

QByteArray TRequestDispatcher::VersionText()
{
    return QByteArray::fromStdString(versionText()).left(20);
}

void TRequestDispatcher::relativeToDataFolder(QList<QByteArray> &lines) const
{
    const QByteArray ok = "STAT" + Bar + "OK" + Bar;
    bool errorLine = false;
    // Most replies carry no error line, and those leave here before the folder is read and
    // encoded.
    for (const QByteArray &line : lines)
        errorLine = errorLine || (line.startsWith("STAT" + Bar) && !line.startsWith(ok));
    if (!errorLine)
        return;
    QByteArray folder = QFile::encodeName(DataPath());
    if (folder.isEmpty())
        return;
    // With the slash, "/srv/data/A.DBF" becomes "A.DBF" and not "/A.DBF", and a neighbour such as
    // "/srv/data2/A.DBF" is not cut.
    if (!folder.endsWith('/'))
        folder += '/';
    for (QByteArray &line : lines) {
        if (line.startsWith("STAT" + Bar) && !line.startsWith("STAT" + Bar + "OK" + Bar))
            line.replace(folder, QByteArray());
    }
}

void TRequestDispatcher::DispatchRequest(TSvrRxTx &c)
{
    const std::shared_ptr<const TServerUiHooks> hooks = SharedServerUiHooks();
    mirror(*hooks, hooks->showRequest, c.RequestLines);
    const bool trace = Debug() && !isPrintRequest(c.RequestLines);
    if (trace)
        StatusLog("RX:======= " + traceText(c.RequestLines));

    // This and the read of field 1 stand outside the try, so what they throw reaches the caller
    // and no reply is sent.
    c.BeginRequest();
    const QByteArray word = c.Field(1);
    try {
        if (word == "NOW")
            Net_Now(c);
        else if (word == "GLOBAL")
            Net_Global(c);
        else if (word == "REINDEX")
            Net_Reindex(c);
        else if (word == "BACKUP")
            Net_Backup(c);
        else if (word == "VERS")
            Net_Vers(c);
        else if (word == "NAME")
            Net_Name(c);
        else if (word == "HELP")
            AddHelpText(&c, HelpFamily::General);
        else if (FamilyHandler handler = Family(word))
            handler(c);
        else
            UnknownCommand(&c, word);
    } catch (const EKAVServer &e) {
        // Errors that close the connection go on to the caller, as do socket errors and
        // std::range_error below. Their catches must stand before the one for std::exception,
        // which would answer them with a status line.
        if (e.ClosesConnection())
            throw;
        c.ReplyLines = {"STAT" + Bar + word + " - " + ErrorText(e)};
        StatusLog(word + " - " + QByteArray(e.what()));
    } catch (const EXRSocketError &) {
        throw;
    } catch (const std::range_error &) {
        // A line of more fields than the splitter takes.
        throw;
    } catch (const std::exception &e) {
        // The assignment drops any lines the handler had already collected, so the peer sees only
        // the failure. The log gets the full message, the peer the one with shortened paths.
        c.ReplyLines = {"STAT" + Bar + word + " - " + ErrorText(e)};
        StatusLog(word + " - " + QByteArray(e.what()));
    } catch (...) {
        c.ReplyLines = {"STAT" + Bar + word + " - Unknown failure"};
        StatusLog(word + " - Unknown failure");
    }

    // Error lines name files relative to the data folder (PRINT gives its full paths).
    if (!isPrintRequest(c.RequestLines))
        relativeToDataFolder(c.ReplyLines);
    try {
        c.SendReply();
    } catch (...) {
        // The request's own work is already done when sending fails, so its deferred actions still
        // run before the error goes on.
        c.RunAfterReply();
        throw;
    }
    c.RunAfterReply();
    mirror(*hooks, hooks->showReply, c.ReplyLines);
    if (trace)
        StatusLog("TX:======= " + traceText(c.ReplyLines));
}

void TRequestDispatcher::DebugCommand(const QByteArray &text)
{
    // Splitting an empty text would give one empty line, so it is turned into a request without
    // lines instead.
    m_atomMessage.RequestLines = text.isEmpty() ? QList<QByteArray>() : text.split('\n');
    for (QByteArray &line : m_atomMessage.RequestLines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    DispatchRequest(m_atomMessage);
}

void TRequestDispatcher::Net_Now(TSvrRxTx &c)
{
    const auto [time, date] = localTimeTexts();
    AddReply(&c, "TIME" + Bar + time);
    AddReply(&c, "DATE" + Bar + date);
    ReplyOK(&c);
}

void TRequestDispatcher::Net_Global(TSvrRxTx &c)
{
    if (!NeedFields(&c, 2, GlobalPrefix))
        return;
    const QByteArray what = c.Field(2);
    if (what == "TRANS")
        Global_Trans(c);
    else if (what == "PIZZA")
        Global_Pizza(c);
    else
        AddReply(&c, GlobalPrefix + c.Parser().Line());
}

void TRequestDispatcher::Global_Trans(TSvrRxTx &c)
{
    NextNumber(c, "NUMBER", 1000000000, "STAT" + Bar + "fMain.Global_Trans - ");
}

void TRequestDispatcher::Global_Pizza(TSvrRxTx &c)
{
    NextNumber(c, "PIZZA", 1000, "STAT" + Bar + "fMain.Global_Pizza - ");
}

// Adds one to the field of the first NEXTRANS.DBF record under its record lock; wrapAt becomes 0.
void TRequestDispatcher::NextNumber(TSvrRxTx &c, const char *field, qint64 wrapAt, const QByteArray &prefix)
{
    // Held until the number is on disk and in the reply, so threads of this server take numbers
    // one after the other; the record lock below covers other users of the table.
    std::lock_guard main(MainLock());
    try {
        const QString path = FileResolver::resolve(DataPath(), QStringLiteral("NEXTRANS.DBF"));
        qint64 value = 0;
        {
            dbf::DbfTable table;
            table.open(QFile::encodeName(path).toStdString());
            table.goTop();
            if (table.eof())
                throw std::runtime_error("NEXTRANS.DBF holds no record");
            // The lock comes before the field is read and stays until after post, so the read and
            // the write of the new value form one step.
            LockRecord(table);
            const dbf::DbfNumber number = table.number(field);
            if (number.invalid)
                throw ConversionError("'" + table.text(field) + "' is not a valid integer value");
            value = number.scaled(0) + 1;
            // For PIZZA a stored 998 gives 999 and a stored 999 gives 0. The >= also brings a
            // stored value beyond the range back to 0.
            if (value >= wrapAt)
                value = 0;
            table.edit();
            table.setNumber(field, value);
            table.post();
            table.unlockRecord();
            table.close();
        }
        // Runs after the table is closed and before the number enters the reply. If it fails, the
        // peer gets an error line instead of a number that a crash could hand out again.
        flushFile(path);
        AddReply(&c, "NUMBER" + Bar + QByteArray::number(value));
        ReplyOK(&c);
    } catch (const std::exception &e) {
        // Lock failures end here too, so they are answered with this command's prefix and do not
        // reach the dispatcher's catches.
        AddReply(&c, prefix + ErrorText(e));
    }
}

void TRequestDispatcher::Net_Vers(TSvrRxTx &c)
{
    KillPoint("vers:received");
    AddReply(&c, "VERS" + Bar + VersionText().left(25));
    TAwkParser parser(Bar, CurrentLine(&c));
    // The version is compared as bytes, not as numbers: "06.01.09" is refused and "06.02.00"
    // passes, which relies on parts of two digits. The server's own version is already in the
    // reply, so a refused client receives it as well.
    const QByteArray client = trimBytes(parser.GetField(2)).toUpper();
    if (client.isEmpty())
        AddReply(&c, "STAT" + Bar + "VEDEvivov version number not known");
    else if (client < QByteArray("06.01.19"))
        AddReply(&c, "STAT" + Bar + "VEDEvivov version needs to be at least 06.01.19");
    else
        ReplyOK(&c);
}

void TRequestDispatcher::Net_Name(TSvrRxTx &c)
{
    AddReply(&c, "NAME" + Bar + MiscFuncs::ComputerName());
    ReplyOK(&c);
}

QByteArray TRequestDispatcher::ReindexAll(TSvrRxTx *connection)
{
    const TServerUiHooks hooks = ServerUiHooks();
    auto log = [&hooks](const QByteArray &text) {
        if (hooks.addLowerLog)
            RunInMainThread([hook = hooks.addLowerLog, text] { hook(text); });
    };
    log("Start Reindex");
    QByteArray error;
    // The order is fixed and the first error ends the loop, leaving later parts undone. A part
    // without a registered step is skipped and counts as a success.
    for (ReindexPart part : {ReindexPart::General, ReindexPart::Stores, ReindexPart::Stock}) {
        ReindexStep step;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_reindex.find(part);
            if (it != m_reindex.end())
                step = it->second;
        }
        if (step)
            error = step(connection);
        if (!error.isEmpty())
            break;
    }
    log(error.isEmpty() ? QByteArray("End Reindex") : "Reindex Failed : " + error);
    return error;
}

void TRequestDispatcher::Net_Reindex(TSvrRxTx &c)
{
    // A reindex rewrites every table of the data folder: a peer of the AllowedPeers list only.
    if (!PeerMayChange(DataPath(), c, "STAT" + Bar + "Reindex - "))
        return;
    // Taken after the peer check, so a refused peer does not wait for it. ReindexAll does not take
    // it itself; requests for a number wait until the reindex ends.
    std::lock_guard main(MainLock());
    const TServerUiHooks hooks = ServerUiHooks();
    if (hooks.clearLowerLog)
        RunInMainThread(hooks.clearLowerLog);
    const QByteArray error = ReindexAll(&c);
    if (error.isEmpty())
        ReplyOK(&c);
    else
        AddReply(&c, "STAT" + Bar + error);
}

void TRequestDispatcher::Net_Backup(TSvrRxTx &c)
{
    if (!NeedFields(&c, 2, GlobalPrefix))
        return;
    const QByteArray what = c.Field(2);
    // Moving old sales changes the sales tables: a peer of the AllowedPeers list only.
    if (!PeerMayChange(DataPath(), c, GlobalPrefix))
        return;
    std::lock_guard main(MainLock());
    try {
        if (what == "POSDATA") {
            if (!NeedFields(&c, 3, GlobalPrefix))
                return;
            const qint64 value = StrToInt(c.Field(3));
            // StrToInt takes up to 18 digits, so 3000000000 gets this far and must be refused
            // before the cast to int would change it.
            if (value < INT_MIN || value > INT_MAX)
                throw ConversionError("'" + c.Field(3).toStdString() + "' is not a valid integer value");
            const int days = int(value);
            ArchiveRun run;
            {
                std::lock_guard lock(m_mutex);
                run = m_archive;
            }
            // Calling an empty std::function would throw too, but without a message that tells the
            // peer the cause.
            if (!run)
                throw std::runtime_error("The archive of old sales is not available on this server");
            // No ReplyOK follows, because the run adds its own status lines.
            run(c, days);
        } else {
            AddReply(&c, GlobalPrefix + c.Parser().Line());
        }
    } catch (const std::exception &e) {
        AddReply(&c, GlobalPrefix + ErrorText(e));
    }
}

} // namespace norvik
