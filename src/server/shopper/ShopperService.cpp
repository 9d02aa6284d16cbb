/*
 * Answers the frequent-shopper protocol and runs the process that serves it. RunShopperHeadless
 * takes the config folder's lock, finds the data folder and gives the listeners a callback into
 * one ShopperService. Serve runs a request through Dispatch, which chooses by field 1, and
 * Net_Shopper, which chooses by field 2; the handlers add lines to the request object and Serve
 * then sends them. The service itself holds just the data folder and the access record filled in
 * by its constructor, and the shopper handlers build their rules or log object anew for each
 * request.
 */
#include "server/shopper/ShopperService.h"

#include "core/base/ByteText.h"
#include "core/CrashReport.h"
#include "core/FileResolver.h"
#include "core/Folders.h"
#include "core/Halcyon.h"
#include "core/IniFile.h"
#include "core/InstanceLock.h"
#include "core/LockRetry.h"
#include "core/Version.h"
#include "server/app/ServerRun.h"
#include "server/app/SignalWatcher.h"
#include "server/protocol/DataType.h"
#include "server/protocol/PeerGate.h"
#include "server/protocol/ServerListeners.h"
#include "server/protocol/StatusLog.h"
#include "dbf/NtxTable.h"
#include "shopper/ShopperHistory.h"
#include "shopper/ShopperRules.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace norvik {

namespace {

// The field separator as the single Latin-1 byte 0xA6. Written as a literal "¦" in a UTF-8 source
// it would become two bytes and no longer match the protocol.
const QByteArray Bar("\xA6");

// The start of a handler's error line: "Seq" gives "STAT¦SHOPPER_Seq - ".
QByteArray prefixOf(const char *handler)
{
    return "STAT" + Bar + "SHOPPER_" + handler + " - ";
}

// Field n as money. Text that does not parse is thrown as BadValue, with what naming the field,
// and the calling handler's catch turns it into its STAT line.
Currency amountField(TSvrRxTx &c, int n, const char *what)
{
    const QByteArray text = trimBytes(c.RawField(n));
    Currency value;
    if (!Currency::tryParse(text.toStdString(), value))
        throw shopper::ShopperError(shopper::ShopperError::BadValue,
                                    "'" + text.toStdString() + "' is not a valid " + what);
    return value;
}

// Field n as a whole number from -999999 to 999999. Empty text is refused as well, since
// toLongLong then reports failure rather than a plain 0.
qint64 integerField(TSvrRxTx &c, int n, const char *what)
{
    const QByteArray text = trimBytes(c.RawField(n));
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < -999999 || value > 999999)
        throw shopper::ShopperError(shopper::ShopperError::BadValue,
                                    "'" + text.toStdString() + "' is not a valid " + what);
    return value;
}

QByteArray versionWord()
{
    return QByteArray::fromStdString(versionText());
}

} // namespace

ShopperService::ShopperService(QString dataFolder, QByteArray allowedPeers) : m_folder(std::move(dataFolder))
{
    // Read from m_folder because dataFolder has already been moved from in the initialiser list.
    m_access.dataFolder = m_folder;
    // The same peer list guards the table commands and, through Net_Shopper, the SHOPPER commands.
    m_access.allowedPeers = std::move(allowedPeers);
    m_access.readTables = {"TRACKER", "CLUB"};
    m_access.filterNeeded = true;
    m_access.recnoLine = true;
    m_access.appendTables = {"TRACKLOG"};
    m_access.appendIndexes = {"TRACKLOG", "TRAKHIST"};
}

// An exception that Dispatch lets through skips SendReply and reaches the caller with no reply
// sent from here.
void ShopperService::Serve(TSvrRxTx &c)
{
    Dispatch(c);
    c.SendReply();
}

// The catch clauses go from special to general: std::range_error is itself a std::exception, so
// its clause must stand before the last one to be passed on. Standard exceptions raised inside a
// shopper handler's own try block are answered there and do not get this far.
void ShopperService::Dispatch(TSvrRxTx &c)
{
    c.BeginRequest();
    const QByteArray word = c.Field(1);
    try {
        if (word == "VERS") {
            AddReply(&c, "VERS" + Bar + versionWord());
            ReplyOK(&c);
        } else if (word == "DBF") {
            if (!NeedFields(&c, 2, "STAT" + Bar))
                return;
            const QByteArray what = c.Field(2);
            if (what == "READ")
                DbfRead(c, m_access);
            else if (what == "APPEND")
                DbfAppend(c, m_access);
            else
                UnknownCommand(&c, what);
        } else if (word == "SHOPPER") {
            Net_Shopper(c);
        } else {
            UnknownCommand(&c, word);
        }
    } catch (const EKAVServer &e) {
        if (e.ClosesConnection())
            throw;
        // Assigned, not added: lines that the command had already put in the reply are dropped, so
        // the error line stands alone.
        c.ReplyLines = {"STAT" + Bar + word + " - " + ErrorText(e)};
    } catch (const std::range_error &) {
        throw;
    } catch (const std::exception &e) {
        c.ReplyLines = {"STAT" + Bar + word + " - " + ErrorText(e)};
        StatusLog(word + " - " + QByteArray(e.what()));
    }
}

void ShopperService::Net_Shopper(TSvrRxTx &c)
{
    if (!NeedFields(&c, 2, "STAT" + Bar))
        return;
    const QByteArray what = c.Field(2);
    // Every shopper command changes a shopper: the same peers as the table commands.
    if (!PeerInList(m_access.allowedPeers, c)) {
        // The peer is checked before the command word, so a refused peer gets its refusal even for
        // an unknown word. Such a word falls to the last case: SHOPPER¦FOO is refused under
        // "STAT¦SHOPPER_Offer - ".
        const char *handler = what == "SEQ"       ? "Seq"
                              : what == "DOLLARS" ? "Dollars"
                              : what == "HISTORY" ? "History"
                                                  : "Offer";
        AddReply(&c, prefixOf(handler) + PeerRefusedText(c));
        return;
    }
    if (what == "SEQ")
        Shopper_Seq(c);
    else if (what == "DOLLARS")
        Shopper_Dollars(c);
    else if (what == "OFFER")
        Shopper_Offer(c);
    else if (what == "HISTORY")
        Shopper_History(c);
    else
        UnknownCommand(&c, what);
}

void ShopperService::Shopper_Seq(TSvrRxTx &c)
{
    const QByteArray prefix = prefixOf("Seq");
    if (!NeedFields(&c, 3, prefix))
        return;
    try {
        // Built inside the try, so that a failure to set up the rules is answered with a STAT line
        // just like a failure to draw the number.
        shopper::ShopperRules rules(m_folder, LockRetry::Server);
        const qint64 next = rules.nextPurchaseNo(trimBytes(c.RawField(3)));
        AddReply(&c, "SEQ" + Bar + QByteArray::number(next));
        ReplyOK(&c);
    } catch (const std::exception &e) {
        AddReply(&c, prefix + ErrorText(e));
    }
}

// Two requests share this command and the field count tells them apart: six fields are a sale,
// seven or more a deposit. All three amounts are parsed before the rules are touched, so a
// malformed one changes nothing.
void ShopperService::Shopper_Dollars(TSvrRxTx &c)
{
    const QByteArray prefix = prefixOf("Dollars");
    if (!NeedFields(&c, 6, prefix))
        return;
    try {
        const QByteArray account = trimBytes(c.RawField(3));
        const Currency amount = amountField(c, 4, "amount");
        const Currency tendered = amountField(c, 5, "amount of shopper dollars");
        const Currency total = amountField(c, 6, "sale total");
        shopper::ShopperRules rules(m_folder, LockRetry::Server);
        if (c.FieldCount() >= 7) {
            // The deposit form: the deposit negated in the dollars field, the docket last; no
            // sale amount or total goes with it.
            const QByteArray docket = trimBytes(c.RawField(7));
            // Fields 4 to 7 of 0, -25.00, 0 and D123 add a deposit of 25.00 under docket D123. A
            // dollars field of zero or more is refused, and so is an empty seventh field, which is
            // not taken for a sale.
            if (amount != Currency() || total != Currency() || docket.isEmpty() || tendered >= Currency()) {
                AddReply(&c, prefix + "A deposit needs amount 0, a negative dollars field, total 0 and a docket");
                return;
            }
            rules.addDeposit(account, -tendered, docket);
            ReplyOK(&c);
            return;
        }
        const shopper::ClubRules club = rules.clubOf(account);
        const shopper::DollarsOutcome out = rules.updateDollars(account, club, amount, tendered, total, {});
        // REWARD is sent with BONUS¦TRUE alone, so a client must not wait for it after FALSE.
        if (out.bonus) {
            AddReply(&c, "BONUS" + Bar + "TRUE");
            AddReply(&c, "REWARD" + Bar + QByteArray::fromStdString(out.reward.toFixed(2)));
        } else {
            AddReply(&c, "BONUS" + Bar + "FALSE");
        }
        ReplyOK(&c);
    } catch (const std::exception &e) {
        AddReply(&c, prefix + ErrorText(e));
    }
}

void ShopperService::Shopper_Offer(TSvrRxTx &c)
{
    const QByteArray prefix = prefixOf("Offer");
    if (!NeedFields(&c, 3, prefix))
        return;
    try {
        shopper::ShopperRules rules(m_folder, LockRetry::Server);
        const QByteArray what = c.Field(3);
        // The rows that RESET or ADJUST could not change. SINGLE leaves it empty and so goes
        // straight to the OK.
        QList<QByteArray> left;
        if (what == "SINGLE") {
            if (!NeedFields(&c, 5, prefix))
                return;
            const QByteArray account = trimBytes(c.RawField(4));
            rules.offerSingle(account, integerField(c, 5, "offer count change"));
        } else if (what == "RESET") {
            left = rules.resetOffers();
        } else if (what == "ADJUST") {
            if (!NeedFields(&c, 4, prefix))
                return;
            left = rules.adjustOffers(trimBytes(c.RawField(4)));
        } else {
            UnknownCommand(&c, what);
            return;
        }
        // One row left over is enough to withhold the OK; the reply names the rows instead.
        if (!left.isEmpty()) {
            AddReply(&c, prefix + "Rows locked elsewhere, not changed: " + left.join(", "));
            return;
        }
        ReplyOK(&c);
    } catch (const std::exception &e) {
        AddReply(&c, prefix + ErrorText(e));
    }
}

// The rows are collected in full before the first reply line is added, so an error half way
// through the log gives one STAT line and not a DATA block cut short.
void ShopperService::Shopper_History(TSvrRxTx &c)
{
    const QByteArray prefix = prefixOf("History");
    if (!NeedFields(&c, 4, prefix))
        return;
    const QByteArray account = trimBytes(c.RawField(3));
    const QByteArray countText = trimBytes(c.RawField(4));
    // Nine digits at most keep the conversion below from overflowing. Signs are refused, and so is
    // a longer text with leading zeros: "000000005" is 5, but "0000000005" is an error.
    bool ok = !countText.isEmpty() && countText.size() <= 9;
    for (const char ch : countText)
        ok = ok && ch >= '0' && ch <= '9';
    if (!ok) {
        AddReply(&c, prefix + "'" + countText + "' is not a valid number of dockets (a whole number, 0 for all)");
        return;
    }
    // Compared as qint64 and capped at AllDockets before the cast to int; 0 passes through
    // unchanged.
    const int count = int(std::min<qint64>(countText.toLongLong(), shopper::AllDockets));
    QList<QByteArray> rows;
    try {
        dbf::NtxTable log;
        shopper::openPurchaseLog(log, m_folder);
        const dbf::DbfTable &t = log.table();
        QByteArray specs;
        for (const std::string &spec : t.fieldSpecs())
            specs += (specs.isEmpty() ? QByteArray() : Bar) + QByteArray::fromStdString(spec);
        // The field specs come first, so a log with no rows for the account still sends this line
        // between the DATA marks.
        rows << specs;
        for (const std::uint32_t recNo : shopper::historyRecords(log, account, count)) {
            log.goTo(recNo);
            QByteArray row;
            for (int i = 0; i < int(t.fields().size()); ++i)
                row += (i ? Bar : QByteArray()) + DbfReadValue(t, i);
            rows << row;
        }
    } catch (const std::exception &e) {
        AddReply(&c, prefix + ErrorText(e));
        return;
    }
    AddReply(&c, "SHOPPER" + Bar + "HISTORY" + Bar + account);
    AddReply(&c, "DATA");
    for (const QByteArray &row : rows)
        AddReply(&c, row);
    AddReply(&c, Bar + "DATA");
    ReplyOK(&c);
}

// Each failed step returns its own kind of exit status before any port is opened. The lock is a
// local of this function, so it is held until serving has ended.
int RunShopperHeadless(int &argc, char **argv, const QString &configArg)
{
    CrashReport::install(QStringLiteral("Norvik_Shopper"), CrashReport::Style::PerProcess);
    QCoreApplication app(argc, argv);
    SignalWatcher stopSignals;

    const QString configDir = Folders::serverConfigDir(configArg);
    if (!Folders::ensureDir(configDir)) {
        std::fprintf(stderr, "The config folder %s cannot be made\n", qPrintable(configDir));
        return ExitConfigFolder;
    }
    InstanceLock lock(QStringLiteral("KAV_Tillex_Shopper.lock"));
    QString error;
    switch (lock.acquire(configDir, LockRetry::Instance, &error)) {
    case InstanceLock::Acquired:
        break;
    case InstanceLock::Busy:
        std::fprintf(stderr, "Another shopper server runs on the config folder %s\n", qPrintable(configDir));
        return ExitAlreadyRunning;
    // Shares its status with a config folder that cannot be made; only a lock held by another
    // server gives ExitAlreadyRunning.
    case InstanceLock::Failed:
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return ExitConfigFolder;
    }
    QString dataPath = Halcyon::readPosPath(configDir);
    // The data folder the configuration names: its path may be reached through links.
    if (dataPath.isEmpty() || !QDir(dataPath).exists()) {
        std::fprintf(stderr, "No valid data folder in %s\n", qPrintable(Halcyon::file(configDir)));
        return ExitNoDataPath;
    }
    // cleanPath works on the text alone and does not resolve links, so the path stays the one
    // configured apart from redundant parts.
    dataPath = QDir::cleanPath(dataPath);
    const QString ini = FileResolver::resolve(configDir, QStringLiteral("Shopper.ini"));
    // With no AllowedPeers entry the fallback admits the local machine only.
    const QByteArray peers =
        readProfileString(ini, QStringLiteral("Shopper"), QStringLiteral("AllowedPeers"), QStringLiteral("127.0.0.1"))
            .toLatin1();

    ShopperService service(dataPath, peers);
    const int base = Folders::shopperPortBase();
    // The callback holds a reference to service, so service must be declared first: locals are
    // destroyed in reverse order, and the listeners go before the object they call.
    TServerListeners listeners(base, [&service](TSvrRxTx &c) { service.Serve(c); });
    try {
        listeners.SetActive(true);
    } catch (const EXRSocketError &e) {
        std::fprintf(stderr, "Could not start serving: %s\n", e.what());
        listeners.SetActive(false);
        return ExitCannotServe;
    }
    // Quitting makes exec return, so a stop signal still passes through the orderly shutdown below
    // and ends with ExitNormal.
    QObject::connect(&stopSignals, &SignalWatcher::terminateRequested, &app, [] { QCoreApplication::quit(); });
    std::printf("Serving %s on ports %d and %d\n", qPrintable(dataPath), base, base + 1);
    // Standard output to a pipe or file is buffered in blocks; without the flush a process waiting
    // for this line might not see it until the server stops.
    std::fflush(stdout);
    app.exec();
    listeners.SetActive(false);
    return ExitNormal;
}

} // namespace norvik
