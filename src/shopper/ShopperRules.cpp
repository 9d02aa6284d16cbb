/*
 * Changes shopper rows in TRACKER.DBF under record locks and adds matching rows to TRACKLOG.DBF.
 * Changes to one shopper go through changeShopper, which locks the row, completes what a killed
 * process left behind, applies the change, journals it, writes the log rows, posts and removes the
 * journal. The journal holds the new field values, and finishInterrupted uses the log to decide
 * whether to apply or drop them. changeEvery goes through the whole table instead, row by row,
 * without log or journal.
 */
#include "shopper/ShopperRules.h"

#include "core/AtomicFile.h"
#include "core/FileResolver.h"
#include "core/KillPoint.h"
#include "core/UnixFile.h"
#include "dbf/NtxTable.h"
#include "schema/FieldValues.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

namespace norvik::shopper {

namespace {

// The most a change journal can hold: one row of the shopper table, in hex.
constexpr std::size_t MaxJournalBytes = std::size_t(1) << 20;

std::string encoded(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QByteArray trimmedUpper(const QByteArray &text)
{
    return text.trimmed().toUpper();
}

Currency money(const dbf::DbfTable &t, const char *field)
{
    return fields::currency(t, field);
}

// An empty or invalid number counts as 0, so a counter that was never filled starts from there.
qint64 whole(const dbf::DbfTable &t, const char *field)
{
    const dbf::DbfNumber n = t.number(std::string_view(field));
    return n.empty || n.invalid ? 0 : n.scaled(0);
}

// raw() counts ten-thousandths, hence the 4 decimals: 12.50 is passed as 125000.
void setMoney(dbf::DbfTable &t, const char *field, Currency value)
{
    t.setNumber(std::string_view(field), value.raw(), 4);
}

// An open TRACKER positioned on the account's row; NotFound otherwise. The index TRAKNUM is used
// when the folder has it, else the rows are scanned with the index's key rule.
void findShopper(dbf::NtxTable &tracker, const QString &path, const QString &folder, const QByteArray &account)
{
    // On success the table stays open on the shopper's row and the caller has to close it; on a
    // miss it is closed before the throw.
    tracker.open(encoded(path));
    const QString index = FileResolver::resolve(folder, QStringLiteral("TRAKNUM.NTX"));
    if (QFileInfo::exists(index)) {
        tracker.attach({encoded(index)});
        tracker.setOrder("TRAKNUM");
        // The key is padded to its full width, so "A1" cannot match the beginning of "A12".
        if (tracker.seek(accountKey(account).toStdString()))
            return;
    } else {
        const QByteArray wanted = trimmedUpper(account);
        for (tracker.goTop(); !tracker.eof(); tracker.skip()) {
            if (trimmedUpper(QByteArray::fromStdString(tracker.table().text("ACCOUNTNUM"))) == wanted)
                return;
        }
    }
    tracker.close();
    throw ShopperError(ShopperError::NotFound, "Account \"" + account.toStdString() + "\" not found");
}

} // namespace

// Gives exactly 16 characters: shorter accounts are filled with blanks and longer ones are cut,
// which is what the last argument allows. " ab1 " becomes "AB1" and 13 blanks.
QByteArray accountKey(const QByteArray &account)
{
    return trimmedUpper(account).leftJustified(16, ' ', true);
}

// The amount is made positive before formatting so that the minus stands in front of the dollar
// sign: -2.5 gives "-$2.50".
QByteArray dollarText(Currency amount)
{
    const bool negative = amount < Currency();
    return QByteArray(negative ? "-$" : "$") + QByteArray::fromStdString((negative ? -amount : amount).toFixed(2));
}

// Works in whole numbers, so the only rounding is the one at the end. The factor becomes a
// mantissa and a count of decimals: "1.25" gives 125 and 2, and a count of 10 then gives 1250 /
// 100 = 12.5, which half-even rounding turns into 12.
qint64 scaleCount(qint64 count, const QByteArray &factor)
{
    const QByteArray text = factor.trimmed().toLower();
    const auto bad = [&text] {
        return ShopperError(ShopperError::BadValue, "'" + text.toStdString() + "' is not a valid factor");
    };
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    __int128 mantissa = 0;
    int digits = 0, scale = 0;
    bool point = false;
    for (; i < text.size() && (std::isdigit(uchar(text[i])) || (text[i] == '.' && !point)); ++i) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        // Thirty digits keep the mantissa below 10^30, which fits in 128 bits. Leading zeros count
        // as digits too.
        if (++digits > 30)
            throw bad();
        mantissa = mantissa * 10 + (text[i] - '0');
        if (point)
            ++scale;
    }
    // Refuses an empty text, a lone sign or point, and an exponent without a number before it.
    if (digits == 0)
        throw bad();
    if (i < text.size() && text[i] == 'e') {
        bool ok = false;
        // The exponent shifts the decimals: "1.5e1" has mantissa 15 and scale 1, which drops to 0
        // and means 15. toInt has checked the rest of the text, so the position can jump to the
        // end.
        const int exponent = text.mid(i + 1).toInt(&ok);
        if (!ok || exponent < -30 || exponent > 18)
            throw bad();
        scale -= exponent;
        i = text.size();
    }
    // Anything left over is an error; "1.2.3" stops at its second point and ends here.
    if (i != text.size())
        throw bad();
    __int128 num = mantissa * count;
    __int128 den = 1;
    // At most one of these two loops runs: a negative scale enlarges the numerator, a positive one
    // the denominator.
    for (; scale < 0; ++scale)
        num *= 10;
    for (; scale > 0; --scale)
        den *= 10;
    const __int128 result = roundedDivide(negative ? -num : num, den, Rounding::HalfEven);
    // Checked after rounding, so 999999999 still passes and 1000000000 throws.
    if (result > 999999999 || result < -999999999)
        throw ShopperError(ShopperError::BadValue, "the factor " + text.toStdString() + " gives a count too large");
    return qint64(result);
}

ShopperRules::ShopperRules(QString dataFolder, LockRetry retry) : m_folder(std::move(dataFolder)), m_retry(retry) {}

dbf::DbfDate ShopperRules::today() const
{
    if (m_today)
        return m_today();
    const QDate d = QDate::currentDate();
    dbf::DbfDate date;
    date.year = d.year();
    date.month = d.month();
    date.day = d.day();
    date.empty = false;
    return date;
}

QString ShopperRules::tablePath(const QString &file) const
{
    return FileResolver::resolve(m_folder, file);
}

// There is one journal for each record number, such as TRK12.JNL for record 12, so the lock on the
// row also guards its journal.
QString ShopperRules::journalPath(std::uint32_t recNo) const
{
    return FileResolver::join(m_folder, QStringLiteral("TRK%1.JNL").arg(recNo));
}

// A missing log counts as 0 rows rather than as an error.
std::uint32_t ShopperRules::logCount() const
{
    const QString path = tablePath(QStringLiteral("TRACKLOG.DBF"));
    if (!QFileInfo::exists(path))
        return 0;
    dbf::DbfTable log;
    log.open(encoded(path), dbf::DbfTable::OpenMode::ReadOnly);
    return log.recordCount();
}

// A change with a log row whose process was killed between the row and the change: the change is
// made when its row is in the log, dropped when not. Under the row's lock.
void ShopperRules::finishInterrupted(dbf::DbfTable &t)
{
    // The journal has the log's row count before the change on its first line, then the account
    // and the description in hex, then one NAME=hex line for each field.
    const QString path = journalPath(t.recNo());
    const QByteArray name = QFile::encodeName(path);
    std::string bytes;
    if (!ReadRegularFile(name.constData(), bytes, MaxJournalBytes)) {
        if (errno == ENOENT)
            return;
        // No journal of a change (a link, a FIFO, a folder, junk): removed by name, nothing followed,
        // so that the next change of the shopper works.
        const std::string why = SharedFileError(QFileInfo(path).fileName().toStdString(), errno) + "; removed";
        // Removing a name this way does not work on a folder, so rmdir is tried next; it takes
        // only an empty one.
        if (RemoveSharedName(name.constData()) != 0)
            ::rmdir(name.constData());
        throw ShopperError(ShopperError::BadValue, why);
    }
    const QList<QByteArray> lines = QByteArray::fromStdString(bytes).split('\n');
    // With fewer than three lines the journal cannot tell which log row to look for, so it is only
    // removed.
    if (lines.size() >= 3) {
        const std::uint32_t before = lines[0].toUInt();
        const QByteArray account = QByteArray::fromHex(lines[1]);
        const QByteArray description = QByteArray::fromHex(lines[2]);
        bool logged = false;
        const QString logPath = tablePath(QStringLiteral("TRACKLOG.DBF"));
        if (QFileInfo::exists(logPath)) {
            dbf::DbfTable log;
            log.open(encoded(logPath), dbf::DbfTable::OpenMode::ReadOnly);
            const std::uint32_t count = log.recordCount();
            // Only rows added after the journal was begun can prove the change: with a count of 40
            // the search starts at record 41, so an older row with the same text is not mistaken
            // for it. It runs to the end because rows of other shoppers may have come in between.
            for (std::uint32_t r = before + 1; r <= count && !logged; ++r) {
                log.goTo(r);
                logged = trimmedUpper(QByteArray::fromStdString(log.text("ACCOUNTNUM"))) == trimmedUpper(account) &&
                         QByteArray::fromStdString(log.text("DESCRIPTIO")).trimmed() == description.trimmed();
            }
        }
        if (logged) {
            t.edit();
            try {
                for (qsizetype i = 3; i < lines.size(); ++i) {
                    const qsizetype eq = lines[i].indexOf('=');
                    // Skips lines without a field name, among them the empty piece that split
                    // leaves after the last line feed.
                    if (eq <= 0)
                        continue;
                    const int index = t.fieldIndex(lines[i].left(eq).toStdString());
                    if (index >= 0)
                        t.setRaw(index, QByteArray::fromHex(lines[i].mid(eq + 1)).toStdString());
                }
            } catch (const dbf::DbfError &) {
                // A journal that no longer fits the table (its layout changed) is dropped.
                t.cancel();
                RemoveSharedName(name.constData());
                return;
            }
            // Posted before the journal is removed. A kill between the two does no harm, since the
            // journal holds final values, not differences, and applying them again gives the same
            // row.
            t.post();
        }
    }
    RemoveSharedName(name.constData());
}

// The change function should only set fields in the edit buffer, as locking, posting and
// cancelling are done here. The log rows are asked for after it has run, so they can quote values
// it worked out. The text in what appears only in the message of a refused lock.
void ShopperRules::changeShopper(const QByteArray &account, const char *what, const Change &change,
                                 const LogRows &logRows)
{
    dbf::NtxTable tracker;
    findShopper(tracker, tablePath(QStringLiteral("TRACKER.DBF")), m_folder, account);
    dbf::DbfTable &t = tracker.table();
    // The lock comes before the journal is looked at and before the old values are read for the
    // change. A refusal throws with nothing altered.
    if (!m_retry.run([&t] { return t.tryLockRecord(); })) {
        tracker.close();
        throw ShopperError(ShopperError::LockRefused,
                           std::string("Lock on ") + what + " of \"" + account.toStdString() + "\" refused");
    }
    QString journal;
    bool logged = false;
    try {
        // Must come before the new change: otherwise that would start from outdated values, and
        // its own journal would overwrite the pending one under the same name.
        finishInterrupted(t);
        t.edit();
        change(t);
        const std::vector<LogRow> rows = logRows ? logRows() : std::vector<LogRow>();
        if (!rows.empty()) {
            // The log row goes first (it needs room; the row's change does not), with a journal of
            // the change beside it for a kill in between.
            QByteArray text = QByteArray::number(logCount()) + "\n" + rows.front().account.toHex() + "\n" +
                              rows.front().description.toHex() + "\n";
            // Taken after the change has run, so the journal carries the new values. A memo field
            // holds only a reference to text stored elsewhere, and is left out.
            for (int i = 0; i < int(t.fields().size()); ++i) {
                if (t.fields()[size_t(i)].type != 'M')
                    text += QByteArray::fromStdString(t.fields()[size_t(i)].name) + "=" +
                            QByteArray::fromStdString(std::string(t.raw(i))).toHex() + "\n";
            }
            journal = journalPath(t.recNo());
            QString why;
            if (!writeFileAtomically(journal, text, &why)) {
                // Cleared so that the handler below does not try to remove a journal that was not
                // written.
                journal.clear();
                throw ShopperError(ShopperError::BadValue, "Cannot write " + why.toStdString());
            }
            KillPoint("shopper:journal-written");
            writeLog(rows);
            logged = true;
            KillPoint("shopper:log-written");
        }
        t.post();
    } catch (...) {
        // The table is back in browse state if the failure came before the edit began, and then
        // there is nothing to cancel.
        if (t.state() != dbf::DbfTable::State::Browse)
            t.cancel();
        // Once the log row is in, the journal stays: the next change of the shopper completes it.
        if (!journal.isEmpty() && !logged)
            RemoveSharedName(QFile::encodeName(journal).constData());
        tracker.close();
        throw;
    }
    // Removed after the post but before the unlock. Once the row is free, another process may
    // write its own journal under this name, and that one must not be deleted.
    if (!journal.isEmpty())
        RemoveSharedName(QFile::encodeName(journal).constData());
    t.unlockRecord();
    tracker.close();
}

void ShopperRules::finishPending(const QByteArray &account)
{
    // changeShopper completes a pending change before its own, here none.
    changeShopper(account, "the pending change", [](dbf::DbfTable &) {});
}

// Reading and raising the number happen under one row lock, so two tills cannot draw the same one.
// An empty field gives 1. Without log rows no journal is written.
qint64 ShopperRules::nextPurchaseNo(const QByteArray &account)
{
    qint64 next = 0;
    changeShopper(account, "the purchase number", [&next](dbf::DbfTable &t) {
        next = whole(t, "LST_PU_NUM") + 1;
        t.setNumber("LST_PU_NUM", next);
    });
    return next;
}

// Reads without locking. A shopper without a club returns the default rules before CLUB.DBF is
// opened, and a club that has no row there gives the same defaults.
ClubRules ShopperRules::clubOf(const QByteArray &account)
{
    dbf::NtxTable tracker;
    findShopper(tracker, tablePath(QStringLiteral("TRACKER.DBF")), m_folder, account);
    const QByteArray club = trimmedUpper(QByteArray::fromStdString(tracker.table().text("CLUB")));
    tracker.close();
    ClubRules rules;
    if (club.isEmpty())
        return rules;
    dbf::DbfTable clubs;
    clubs.open(encoded(tablePath(QStringLiteral("CLUB.DBF"))), dbf::DbfTable::OpenMode::ReadOnly);
    for (clubs.goTop(); !clubs.eof(); clubs.skip()) {
        if (trimmedUpper(QByteArray::fromStdString(clubs.text("CLUB"))) == club) {
            rules.pointsPer = whole(clubs, "CLUBPTS");
            rules.pointsForReward = whole(clubs, "CLUBREWRD");
            rules.dollarsPerReward = money(clubs, "CLUBDOLL");
            break;
        }
    }
    return rules;
}

// Takes the tendered shopper dollars off the balance, adds points for the amount and turns full
// sets of points into a reward. With 1 point per 10, a reward of 5.00 at 100 points and 90 points
// on the row, an amount of 150 brings 105 points: the balance gains 5.00 and 5 points remain.
DollarsOutcome ShopperRules::updateDollars(const QByteArray &account, const ClubRules &club, Currency amount,
                                           Currency tendered, Currency total, const QByteArray &docket)
{
    DollarsOutcome out;
    const dbf::DbfDate date = today();
    const bool refund = tendered < Currency();
    // Shopper dollars given back, and a reward, leave their own row, as a deposit does.
    const auto rows = [&] {
        // Runs after the change, so the balance in out is final. A refund returns before any bonus
        // is worked out, so at most one row results, and a plain purchase gives none.
        std::vector<LogRow> logged;
        if (refund) {
            logged.push_back(LogRow{account.trimmed(), date, docket, "REFUND", 99,
                                    "Refund - Balance " + dollarText(out.dollAvail), -tendered, Currency::fromInt(1)});
        }
        if (out.bonus) {
            logged.push_back(LogRow{account.trimmed(), date, docket, "BONUS", 99,
                                    "Bonus - Balance " + dollarText(out.dollAvail), out.reward, Currency::fromInt(1)});
        }
        return logged;
    };
    changeShopper(account, "the dollars", [&](dbf::DbfTable &t) {
        out.dollAvail = money(t, "DOLLAVAIL") - tendered;
        // A negative tender raises the balance, since it is subtracted: -20 adds 20. The last
        // purchase and the points stay as they were.
        if (refund) {
            setMoney(t, "DOLLAVAIL", out.dollAvail);
            return;
        }
        t.setDate("LST_PU_DTE", date);
        setMoney(t, "LST_PU_AMT", total);
        Currency points = money(t, "TTL_PU_AMT");
        // A shopper without a club has 0 here, which must not become a divisor.
        if (club.pointsPer != 0)
            points += Currency::div(amount, Currency::fromInt(club.pointsPer));
        if (club.pointsForReward > 0 && points >= Currency::fromInt(club.pointsForReward)) {
            // The fraction of the points is dropped for the count only: 250.75 points at 100 per
            // reward give 2 rewards and leave 50.75.
            const qint64 rewards = (points.raw() / Currency::Scale) / club.pointsForReward;
            out.reward = Currency::fromRaw(club.dollarsPerReward.raw() * rewards);
            out.dollAvail += out.reward;
            points -= Currency::fromInt(rewards * club.pointsForReward);
            out.bonus = true;
        }
        setMoney(t, "DOLLAVAIL", out.dollAvail);
        setMoney(t, "TTL_PU_AMT", points);
    }, rows);
    return out;
}

// The first function sets the balance and the second quotes it, which relies on changeShopper
// calling them in that order. A balance of 10 and a deposit of 5 log "Recvd - Balance $15.00".
Currency ShopperRules::addDeposit(const QByteArray &account, Currency amount, const QByteArray &docket)
{
    Currency balance;
    const dbf::DbfDate date = today();
    changeShopper(
        account, "the dollars",
        [&](dbf::DbfTable &t) {
            balance = money(t, "DOLLAVAIL") + amount;
            setMoney(t, "DOLLAVAIL", balance);
        },
        [&] {
            return std::vector<LogRow>{LogRow{account.trimmed(), date, docket, "DEPOSIT", 99,
                                              "Recvd - Balance " + dollarText(balance), amount, Currency::fromInt(1)}};
        });
    return balance;
}

// The argument is a difference, not a new count: -1 takes one offer back.
void ShopperRules::offerSingle(const QByteArray &account, qint64 change)
{
    changeShopper(account, "the offer count",
                  [change](dbf::DbfTable &t) { t.setNumber("OFFRITEM", whole(t, "OFFRITEM") + change); });
}

// Makes two passes: a row whose lock is refused is noted and tried again after all the others, and
// the accounts refused twice are returned. Rows are posted one at a time, so an exception midway
// leaves the earlier ones changed.
QList<QByteArray> ShopperRules::changeEvery(const Change &change)
{
    dbf::DbfTable t;
    // Opened without its index, so the change must not touch the account number, or TRAKNUM.NTX
    // would no longer fit the table.
    t.open(encoded(tablePath(QStringLiteral("TRACKER.DBF"))));
    std::vector<std::uint32_t> refused;
    const auto changeRow = [&](std::uint32_t recNo) {
        if (!m_retry.run([&t, recNo] { return t.tryLockRecord(recNo); }))
            return false;
        // Needed on the second pass, when the table no longer stands on the row to be changed.
        t.goTo(recNo);
        t.edit();
        change(t);
        t.post();
        t.unlockRecord(recNo);
        return true;
    };
    QList<QByteArray> left;
    try {
        for (t.goTop(); !t.eof(); t.skip()) {
            if (!changeRow(t.recNo()))
                refused.push_back(t.recNo());
        }
        for (const std::uint32_t recNo : refused) {
            if (!changeRow(recNo)) {
                t.goTo(recNo);
                left << QByteArray::fromStdString(t.text("ACCOUNTNUM")).trimmed();
            }
        }
    } catch (...) {
        t.close();
        throw;
    }
    t.close();
    return left;
}

QList<QByteArray> ShopperRules::resetOffers()
{
    return changeEvery([](dbf::DbfTable &t) { t.setNumber("OFFRITEM", 0); });
}

QList<QByteArray> ShopperRules::adjustOffers(const QByteArray &factor)
{
    scaleCount(1, factor); // a bad factor changes nothing
    return changeEvery(
        [&factor](dbf::DbfTable &t) { t.setNumber("OFFRITEM", scaleCount(whole(t, "OFFRITEM"), factor)); });
}

// A writer that is set replaces the local log entirely. It must have stored the rows when it
// returns, because changeShopper then treats them as logged, and it must throw if it fails.
void ShopperRules::writeLog(const std::vector<LogRow> &rows)
{
    if (m_writer)
        m_writer(rows);
    else
        appendLogRows(rows);
}

void ShopperRules::appendLogRows(const std::vector<LogRow> &rows)
{
    dbf::NtxTable log;
    log.open(encoded(tablePath(QStringLiteral("TRACKLOG.DBF"))));
    std::vector<std::string> indexes;
    for (const QString &name : {QStringLiteral("TRACKLOG.NTX"), QStringLiteral("TRAKHIST.NTX")}) {
        const QString file = tablePath(name);
        if (QFileInfo::exists(file))
            indexes.push_back(encoded(file));
    }
    try {
        // Attached before the first append so that the new rows enter the indexes as well; only
        // index files that exist are used.
        if (!indexes.empty())
            log.attach(indexes);
        dbf::DbfTable &t = log.table();
        for (const LogRow &row : rows) {
            t.append();
            t.setText("ACCOUNTNUM", row.account.toStdString());
            t.setDate("SALEDATE", row.saleDate);
            t.setText("DOCKET", row.docket.toStdString());
            t.setText("PRODCODE", row.prodCode.toStdString());
            t.setNumber("GROUP", row.group);
            t.setText("DESCRIPTIO", row.description.toStdString());
            setMoney(t, "AMOUNT", row.amount);
            setMoney(t, "QTY", row.qty);
            t.post();
        }
    } catch (...) {
        log.close();
        throw;
    }
    log.close();
}

} // namespace norvik::shopper
