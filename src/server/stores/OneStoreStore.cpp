// The STORE family of a loaded store: countdown items, happy hour, item database refresh and the
// merge of update files.
#include "server/stores/OneStore.h"

#include "core/base/ByteText.h"
#include "core/FileResolver.h"
#include "dbf/NtxTable.h"
#include "server/itemdb/DataSQL.h"
#include "server/itemdb/SQL_PLU.h"
#include "server/itemdb/SQL_Stock.h"
#include "server/protocol/HelpText.h"
#include "server/stores/Stock.h"
#include "server/stores/StoreCommand.h"
#include "server/stores/StoreFields.h"
#include "server/stores/UpdateMerge.h"

#include <QFile>

namespace norvik {

namespace {

using dbf::DbfTable;
using dbf::NtxTable;
using namespace storefields;

// Each prefix opens the error lines of one command. StorePrefix covers the first dispatch and
// RELOAD, while the others belong to the STORE_ methods below, so a reply line shows which method
// refused the request.
const QByteArray StorePrefix = "STAT" + Bar + "TAStore.Net_Store - ";
const QByteArray CountDownPrefix = "STAT" + Bar + "STORE_CountDown - ";
const QByteArray SummaryPrefix = "STAT" + Bar + "STORE_CD_Summary - ";
const QByteArray ReducePrefix = "STAT" + Bar + "STORE_CD_ReduceBy - ";
const QByteArray HappyPrefix = "STAT" + Bar + "STORE_HappyHour - ";
const QByteArray PluPrefix = "STAT" + Bar + "STORE_PLU - ";
const QByteArray StockPrefix = "STAT" + Bar + "STORE_Stock - ";
const QByteArray UpdatePrefix = "STAT" + Bar + "STORE_Update - ";

// Guards g_happyClock, which SetHappyHourClock may replace while a happy-hour request is reading
// it.
std::mutex g_clockMutex;
std::function<QDateTime()> g_happyClock;

QDateTime happyNow()
{
    // The clock runs while the mutex is held, so it can't be swapped out in the middle of a call.
    // A clock function must therefore not call SetHappyHourClock itself: std::mutex is not
    // recursive and the thread would block on its own lock.
    std::lock_guard lock(g_clockMutex);
    return g_happyClock ? g_happyClock() : QDateTime::currentDateTime();
}
TS_PLU &runningLoader(const TStoreLinks &links)
{
    // An unset itemLoader and one that returns null end the same way, in an exception, so callers
    // get a reference they needn't test. The loader is looked up anew for each command.
    TS_PLU *loader = links.itemLoader ? links.itemLoader() : nullptr;
    if (!loader)
        throw std::runtime_error("The item loader is not running");
    return *loader;
}

// The key of the item-number index PLNML: PadR(LTrim(Upper(plu_num)),16).
QByteArray itemKey(const QByteArray &number)
{
    // The last argument of leftJustified also cuts, so a key is exactly 16 bytes: " ab12 " becomes
    // "AB12" and twelve blanks. A longer number loses its tail and could then match another item,
    // which is why STORE_CD_ReduceBy checks the size before it seeks.
    return upperAscii(trimBytes(number)).leftJustified(16, ' ', true);
}

} // namespace

void TAStore::SetHappyHourClock(std::function<QDateTime()> clock)
{
    std::lock_guard lock(g_clockMutex);
    g_happyClock = std::move(clock);
}

TRankedMutex &TAStore::HappyHourTableLock()
{
    // One lock shared by every TAStore, unlike the member HappyHourLock, because HAP_HOUR.DBF
    // holds rows for several stores and tells them apart by STORENUM. Being a local static, it is
    // built on the first call.
    static TRankedMutex lock(LockRank::HappyHourTable, "happy-hour table");
    return lock;
}

void TAStore::Net_Store(TSvrRxTx &c)
{
    // Field 3 picks the command. The handlers for COUNTDOWN, PLU and STOCK check for field 4
    // themselves, since not every word needs one.
    if (!NeedFields(&c, 3, StorePrefix))
        return;
    const QByteArray word = c.Field(3);
    if (word == "COUNTDOWN") {
        STORE_CountDown(c);
    } else if (word == "HAPPYHOUR") {
        STORE_HappyHour(c);
    } else if (word == "PLU") {
        STORE_PLU(c);
    } else if (word == "STOCK") {
        STORE_Stock(c);
    } else if (word == "RELOAD") {
        RunStoreCommand(c, StorePrefix, [&] {
            m_links.itemDb.ReloadStore(&c, m_store);
            ReplyOK(&c);
        });
    } else if (word == "UPDATE") {
        STORE_Update(c);
    } else if (word == "HELP") {
        AddHelpText(&c, HelpFamily::Store, m_store);
    } else {
        UnknownCommand(&c, word);
    }
}

// ---------------------------------------------------------------------------------------------
// Countdown items

void TAStore::STORE_CountDown(TSvrRxTx &c)
{
    if (!NeedFields(&c, 4, CountDownPrefix))
        return;
    const QByteArray word = c.Field(4);
    if (word == "SUMMARY")
        STORE_CD_Summary(c);
    else if (word == "REDUCEBY")
        STORE_CD_ReduceBy(c);
    else
        UnknownCommand(&c, word);
}

void TAStore::STORE_CD_Summary(TSvrRxTx &c)
{
    RunStoreCommand(c, SummaryPrefix, [&] {
        // Held from the cache test to the last reply line, so STORE_CD_ReduceBy can't change a
        // quantity or clear the cache while the list is built or sent.
        std::lock_guard lock(CountDownLock);
        // The countdown list has a single form, so it is always kept under key 0. The file is read
        // only when that entry is no longer valid.
        if (!CountDownCache.IsValid(0)) {
            QList<QByteArray> lines{"F" + Bar + "PLU_NUM" + Bar + "CAPTION" + Bar + "PQTYONHAND", "DATA"};
            NtxTable table;
            openPlu(table);
            // The filter limits goTop and skip to rows whose COUNTDOWN field is true, so the loop
            // needs no test of its own.
            table.setFilter("(COUNTDOWN)");
            const DbfTable &t = table.table();
            for (table.goTop(); !table.eof(); table.skip())
                lines << trimmed(t, "PLU_NUM") + Bar + trimmed(t, "CAPTION") + Bar
                             + QByteArray::fromStdString(currency(t, "PQTYONHAND").toFixed(2));
            lines << Bar + "DATA";
            table.close();
            // The heading and both DATA markers are stored with the rows, so a cached reply is the
            // same, line for line, as a fresh one.
            CountDownCache.Store(lines, 0);
        }
        for (const QByteArray &line : CountDownCache.Lines)
            AddReply(&c, line);
        ReplyOK(&c);
    });
}

void TAStore::STORE_CD_ReduceBy(TSvrRxTx &c)
{
    if (!NeedFields(&c, 6, ReducePrefix))
        return;
    const QByteArray item = trimBytes(c.RawField(5));
    Currency quantity;
    // Parsed before the lock is taken. A failure is only remembered here, so that it gets the same
    // "Invalid parameters" reply as an empty item or a quantity of zero.
    const bool number = Currency::tryParse(c.Field(6).toStdString(), quantity);
    RunStoreCommand(c, ReducePrefix, [&] {
        std::lock_guard lock(CountDownLock);
        if (item.isEmpty() || !number || quantity == Currency()) {
            AddReply(&c, ReducePrefix + "Invalid parameters - " + c.Parser().Line());
            return;
        }
        // Stays zero unless the stock is really reduced. An unknown item and too small a stock
        // therefore both answer OK with QTY 0.00, and the terminal must read the quantity to know
        // whether it got the goods.
        Currency reported;
        NtxTable table;
        openPlu(table);
        if (item.size() <= 16 && table.seek(itemKey(item).toStdString())) {
            DbfTable &t = table.table();
            // The record is locked before the quantity is read, so the subtraction works on a
            // value no other holder of the record lock can change before post.
            LockRecord(t);
            t.edit();
            const Currency left = currency(t, "PQTYONHAND") - quantity;
            // It is all or nothing: with 5.00 on hand, taking 3 leaves 2.00 and reports 3.00, and
            // taking 3 more would give -1.00, so the row keeps 2.00 and 0.00 is reported.
            if (left >= Currency()) {
                setCurrency(t, "PQTYONHAND", left);
                reported = quantity;
            }
            CountDownCache.Clear();
            t.post();
            t.unlockRecord();
        }
        table.close();
        AddReply(&c, "QTY" + Bar + QByteArray::fromStdString(reported.toFixed(2)));
        ReplyOK(&c);
    });
}

// ---------------------------------------------------------------------------------------------
// Happy hour

void TAStore::STORE_HappyHour(TSvrRxTx &c)
{
    RunStoreCommand(c, HappyPrefix, [&] {
        std::lock_guard lock(HappyHourLock);
        // Taken after HappyHourLock. Keep this order wherever both are needed, or two threads
        // could each wait for the other.
        std::lock_guard table(HappyHourTableLock());
        DbfTable t;
        t.open(nativePath(QStringLiteral("HAP_HOUR.DBF")));
        const QDateTime now = happyNow();
        // Four digits on the 24-hour clock, so comparing as text gives the order of time: "0930"
        // sorts before "1000". START and END must be stored in the same form.
        const QByteArray time = now.toString(QStringLiteral("hhmm")).toLatin1();
        // Sunday first: Qt counts Monday 1 to Sunday 7.
        const int day = now.date().dayOfWeek() % 7;
        QByteArray line = "HAPPY" + Bar;
        for (t.goTop(); !t.eof(); t.skip()) {
            const QByteArray days = QByteArray::fromStdString(t.text("DAYS"));
            const QByteArray start = QByteArray::fromStdString(t.text("START"));
            const QByteArray end = QByteArray::fromStdString(t.text("END"));
            // Both ends are exclusive: a row from 1700 to 1900 applies from 1701 to 1858
            // inclusive. DAYS has one character per day, so "1000001" means Sunday and Saturday,
            // and the size test keeps a short DAYS from being read past its end.
            if (text(t, "STORENUM") == m_store && t.logical("ACTIVE") && start < time && end > time
                && days.size() > day && days[day] == '1') {
                line += text(t, "CATEGORY") + Bar + trimmed(t, "PRICE") + Bar + text(t, "MAINMENU");
                // The first matching row in file order wins. With no match the reply is just HAPPY
                // and its separator, still followed by OK.
                break;
            }
        }
        t.close();
        AddReply(&c, line);
        ReplyOK(&c);
    });
}

// ---------------------------------------------------------------------------------------------
// Item database refresh

void TAStore::STORE_PLU(TSvrRxTx &c)
{
    if (!NeedFields(&c, 4, PluPrefix))
        return;
    const QByteArray word = c.Field(4);
    if (word == "ALL") {
        RunStoreCommand(c, PluPrefix, [&] {
            runningLoader(m_links).LoadStore(&c, m_store);
            ReplyOK(&c);
        });
    } else if (word == "ONE") {
        if (!NeedFields(&c, 5, PluPrefix))
            return;
        const QByteArray item = c.RawField(5);
        RunStoreCommand(c, PluPrefix, [&] {
            runningLoader(m_links).QueueOne(m_store, item);
            ReplyOK(&c);
        });
    } else if (word == "MANY") {
        QList<QByteArray> items;
        bool inData = false;
        for (qsizetype i = 1; i < c.RequestLines.size(); ++i) {
            const QByteArray line = trimBytes(c.RequestLines[i]);
            if (!inData) {
                inData = line == "DATA";
                continue;
            }
            if (line == Bar + "DATA")
                break;
            if (!line.isEmpty())
                items << line;
        }
        RunStoreCommand(c, PluPrefix, [&] {
            // An empty list is answered with OK and doesn't ask for the loader, so it succeeds
            // even when none is running.
            if (!items.isEmpty())
                runningLoader(m_links).QueueMany(m_store, items);
            ReplyOK(&c);
        });
    } else {
        AddReply(&c, PluPrefix + "Syntax Error " + c.Parser().Line());
    }
}

void TAStore::STORE_Stock(TSvrRxTx &c)
{
    if (!NeedFields(&c, 4, StockPrefix))
        return;
    const QByteArray word = c.Field(4);
    if (word == "ALL") {
        RunStoreCommand(c, StockPrefix, [&] {
            m_links.stockToSql.LoadStock(&c, m_store);
            ReplyOK(&c);
        });
    } else if (word == "ONE") {
        if (!NeedFields(&c, 5, StockPrefix))
            return;
        m_links.stockToSql.LoadStockItem(&c, m_store, c.RawField(5));
        ReplyOK(&c);
    } else {
        AddReply(&c, StockPrefix + "Syntax Error " + c.Parser().Line());
    }
}

// ---------------------------------------------------------------------------------------------
// Update files

void TAStore::STORE_Update(TSvrRxTx &c)
{
    // The stock update adds its error line, if any, and no OK of its own.
    m_links.stock.Net_Stock(c);
    try {
        mergePluUpdate(c);
    } catch (const EItemNumber &e) {
        // Handlers are tried in order, so this one must stay ahead of the broader ones below to
        // give a bad item number the STORE_PLU prefix.
        AddReply(&c, PluPrefix + ErrorText(e));
        return;
    } catch (const EKAVServer &e) {
        // An error that closes the connection has to travel on to the caller; turned into a reply
        // line it would leave the connection open.
        if (e.ClosesConnection())
            throw;
        AddReply(&c, UpdatePrefix + ErrorText(e));
        return;
    } catch (const std::range_error &) {
        throw;
    } catch (const std::exception &e) {
        AddReply(&c, UpdatePrefix + ErrorText(e));
        return;
    }
    ReplyOK(&c);
}

void TAStore::mergePluUpdate(TSvrRxTx &c)
{
    const QString updFile = PluUpdFile();
    const QString memoFile = "PLUPD" + QString::fromLatin1(m_store) + ".DBT";
    // Both files must be there. If either is missing nothing is merged, and STORE_Update still
    // answers OK.
    if (!FileResolver::exists(DataPath(), updFile) || !FileResolver::exists(DataPath(), memoFile))
        return;
    std::lock_guard lock(CountDownLock);
    // Fetched before any file is opened: if no loader is running, the exception leaves the update
    // files and the item table untouched.
    TS_PLU &loader = runningLoader(m_links);
    const QByteArray label = "Update PLUs  : Store " + m_store + " - ";
    ReportWorkProgress(&c, label + "0%");

    // Held exclusively until the files are gone: no writer can still be filling it.
    DbfTable upd;
    const QString updPath = pathOf(updFile);
    if (!OpenDropFile(upd, updPath))
        throw EKAVServer("The update file " + updFile.toLatin1() + " is in use by another program", false);
    const int numberField = upd.fieldIndex("PLU_NUM");
    const int captionField = upd.fieldIndex("CAPTION");
    if (numberField < 0 || captionField < 0)
        throw EKAVServer("The update file " + updFile.toLatin1() + " lacks PLU_NUM or CAPTION", false);
    auto caption = [&] { return trimBytes(QByteArray::fromStdString(upd.text(captionField))); };
    auto number = [&] { return QByteArray::fromStdString(upd.text(numberField)); };
    // Every item number is checked before anything is merged.
    for (upd.goTop(); !upd.eof(); upd.skip()) {
        if (!caption().isEmpty())
            TS_PLU::CheckItemNumber(number());
    }

    NtxTable plu;
    openPlu(plu);
    DbfTable &t = plu.table();
    // Built once for the two tables and used for every row of the second pass.
    const TFieldCopier copier(upd, t);
    const qint64 count = std::max<qint64>(1, upd.recordCount());
    qint64 done = 0;
    QList<QByteArray> changed;
    for (upd.goTop(); !upd.eof(); upd.skip()) {
        ++done;
        const QByteArray name = caption();
        if (!name.isEmpty()) {
            const QByteArray key = itemKey(number());
            // A caption starting with "!" asks for the item to be deleted. The item is queued for
            // the loader even if the table has no such row.
            if (name.startsWith('!')) {
                if (plu.seek(key.toStdString())) {
                    LockRecord(t);
                    t.deleteRecord();
                    t.unlockRecord();
                }
                loader.QueueOne(m_store, trimBytes(key));
            } else {
                bool same = false;
                if (plu.seek(key.toStdString())) {
                    // Rows with PSTATUS "#" are never overwritten. Skipping them may run on to
                    // another item, so the key is compared again: if the only row for 101 is
                    // marked "#" and the next is 102, same stays false and a new row is appended.
                    while (!plu.eof() && trimmed(t, "PSTATUS") == "#")
                        plu.skip();
                    same = !plu.eof() && itemKey(QByteArray::fromStdString(t.text("PLU_NUM"))) == key;
                }
                if (same) {
                    LockRecord(t);
                    t.edit();
                    copier.Copy(upd, t);
                    t.post();
                    t.unlockRecord();
                } else {
                    t.append();
                    copier.Copy(upd, t);
                    t.post();
                }
                changed << trimBytes(key);
            }
        }
        // With 200 rows, row 50 reports 50 * 100 / 200 = 25%, if ProgressEvery falls on it.
        if (done % ProgressEvery == 0)
            ReportWorkProgress(&c, "+" + label + QByteArray::number(done * 100 / count) + "%");
    }
    plu.close();
    ReportWorkProgress(&c, "+" + label + "100%");
    // The merged items are queued only after the item table is closed, and the update files go
    // last. An exception before that point leaves them in place for another STORE UPDATE.
    if (!changed.isEmpty())
        loader.QueueMany(m_store, changed);
    DeleteDropFiles(updPath);
    upd.close();
}

} // namespace norvik
