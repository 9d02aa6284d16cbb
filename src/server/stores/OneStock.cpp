// A loaded stock store: its tables, the stock update and the stock reindex.
#include "server/stores/OneStock.h"

#include "core/base/ByteText.h"
#include "core/FileResolver.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "server/protocol/DataType.h"
#include "server/protocol/HelpText.h"
#include "server/protocol/StatusLog.h"
#include "server/stores/StoreFields.h"
#include "server/stores/UpdateMerge.h"
#include "server/tables/SrvDM.h"

#include <QFile>

namespace norvik {

namespace {

using dbf::DbfTable;
using dbf::NtxTable;

using storefields::Bar;
using storefields::MaxLoadPasses;
using storefields::ProgressEvery;

// Leads the reply line that STOCK_Update sends when a merge fails; the error text follows it
// directly.
const QByteArray StockUpdatePrefix = "STAT" + Bar + "STOCK_Update - ";

} // namespace

// Loads the store by proving that its table and indexes open together, rebuilding them if they
// don't. Only the first three bytes of stockKey count, and they name the lock as well as the
// files. A constructor that throws leaves no store object behind.
TAStock::TAStock(const QByteArray &stockKey, const QString &dataPath)
    : StockLock(LockRank::Stock, "StockLock " + stockKey.left(3).toStdString()),
      m_key(stockKey.left(3)),
      m_dataPath(dataPath)
{
    // A rebuild isn't taken at its word: the next pass runs openCheck again, and only that ends
    // the loop. The last permitted pass throws before rebuilding, so a limit of 3 would allow two
    // rebuilds. Reindex takes StockLock and WorkLock itself, which is why neither is held here.
    for (int pass = 1;; ++pass) {
        if (!FileResolver::exists(DataPath(), StockFile()))
            throw EKAVServer("File " + StockFile().toLatin1() + " does not exist for store " + m_key, false);
        if (!openCheck())
            break;
        if (pass == MaxLoadPasses)
            throw EKAVServer("Failed to re-build index : " + StockFile().toLatin1(), false);
        const QByteArray error = Reindex(nullptr, true);
        if (!error.isEmpty())
            throw EKAVServer(error, false);
    }
    // Tills write the stock table too; its indexes are checked against it.
    std::lock_guard work(TSrvDM::WorkLock());
    std::vector<std::string> indexes;
    for (const IndexSpec &i : StockIndexes())
        indexes.push_back(nativePath(indexFile(i.stem)));
    RebuildStaleIndexes(nativePath(StockFile()), indexes);
}

TAStock::~TAStock() = default;

// Takes effect at the next file lookup, because pathOf reads the folder afresh each time; tables
// already open keep their files.
void TAStock::SetDataPath(const QString &dataPath)
{
    std::lock_guard lock(m_pathMutex);
    m_dataPath = dataPath;
}

QString TAStock::DataPath() const
{
    std::lock_guard lock(m_pathMutex);
    return m_dataPath;
}

// With key 001 the three names are STOCK001.DBF, STUPD001.DBF and STLOG001.DBF.
QString TAStock::StockFile() const { return "STOCK" + QString::fromLatin1(m_key) + ".DBF"; }
QString TAStock::StockUpdFile() const { return "STUPD" + QString::fromLatin1(m_key) + ".DBF"; }
QString TAStock::StockLogFile() const { return "STLOG" + QString::fromLatin1(m_key) + ".DBF"; }

QString TAStock::pathOf(const QString &file) const
{
    return FileResolver::resolve(DataPath(), file);
}

std::string TAStock::nativePath(const QString &file) const
{
    return QFile::encodeName(pathOf(file)).toStdString();
}

// Stem STCOD and key 001 give STCOD001.NTX; setOrder is given the same name without the extension.
QString TAStock::indexFile(const char *stem) const
{
    return QString::fromLatin1(stem) + QString::fromLatin1(m_key) + ".NTX";
}

// Returns true when the indexes need rebuilding, that is when attaching them or selecting the
// STCOD order throws. The table is opened outside the try, so a table that can't be opened raises
// an error instead of starting a rebuild.
bool TAStock::openCheck()
{
    NtxTable table;
    table.open(nativePath(StockFile()));
    bool changed = false;
    try {
        std::vector<std::string> paths;
        for (const IndexSpec &i : StockIndexes())
            paths.push_back(nativePath(indexFile(i.stem)));
        table.attach(paths);
        table.setOrder("STCOD" + m_key.toStdString());
    } catch (const std::exception &) {
        changed = true;
    }
    table.close();
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Reindex

QByteArray TAStock::Reindex(TSvrRxTx *request, bool quiet)
{
    // Returns an empty array on success, otherwise the text for the caller to report. The
    // constructor passes a null request, which goes with quiet because there is no client to send
    // progress to.
    if (!quiet)
        ReportWorkProgress(request, "Reindex Stock : " + m_key);
    // StockLock comes before WorkLock; code that needs both must keep this order or two threads
    // can block each other.
    std::lock_guard stock(StockLock);
    std::lock_guard work(TSrvDM::WorkLock());
    QString working;
    auto buildAll = [&](const QString &file, std::span<const IndexSpec> specs) {
        // Set before any work on the file, so that the catch below can name the file that failed.
        working = file;
        if (!quiet)
            ReportWorkProgress(request, "\t" + file.toLatin1());
        DbfTable packer;
        if (!SafePack(packer, pathOf(file), false))
            throw std::runtime_error("Could not pack " + file.toStdString());
        NtxTable t;
        t.open(nativePath(file), DbfTable::OpenMode::Exclusive);
        for (const IndexSpec &i : specs)
            t.createIndex(nativePath(indexFile(i.stem)), i.key);
        t.close();
    };
    try {
        buildAll(StockFile(), StockIndexes());
        // The log table is optional, unlike the stock table: a store without one still reindexes
        // successfully.
        if (FileResolver::exists(DataPath(), StockLogFile()))
            buildAll(StockLogFile(), StockLogIndexes());
    } catch (const std::exception &e) {
        StatusLog("Reindex Stock " + m_key + " : " + working.toLatin1() + " : " + QByteArray(e.what()));
        return "Failed to re-build index : " + working.toLatin1();
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// STOCK commands

void TAStock::Net_Stock(TSvrRxTx &c)
{
    // Kept before NextLine moves on, so the incomplete-command reply can quote the request's first
    // line.
    const QByteArray first = trimBytes(c.RequestLines.value(0));
    QByteArray word = c.FieldCount() >= 3 ? c.Field(3) : QByteArray();
    if (word.isEmpty()) {
        // The sub-command may follow on the next line.
        word = upperAscii(NextLine(&c));
    }
    if (word.isEmpty())
        AddReply(&c, "STAT" + Bar + "Incomplete command after : " + first);
    else if (word == "UPDATE")
        STOCK_Update(c);
    else if (word == "HELP")
        AddHelpText(&c, HelpFamily::Stock, m_key);
    else
        UnknownCommand(&c, word);
}

void TAStock::STOCK_Update(TSvrRxTx &c)
{
    // Only a request that starts with STOCK gets its OK here; for other callers a successful merge
    // adds no OK.
    const bool stockRequest = c.Field(1) == "STOCK";
    const qsizetype start = c.ReplyLines.size();
    try {
        std::lock_guard lock(StockLock);
        mergeUpdate(c);
    } catch (const std::exception &e) {
        // Drops the replies added since this call began, so the error stands in their place while
        // earlier replies of the request survive.
        c.ReplyLines.resize(start);
        AddReply(&c, StockUpdatePrefix + ErrorText(e));
        return;
    }
    if (stockRequest)
        ReplyOK(&c);
}

// Runs with StockLock held by STOCK_Update. If either the table or its memo file is absent there
// is nothing to merge, and returning normally still counts as success.
void TAStock::mergeUpdate(TSvrRxTx &c)
{
    const QString updFile = StockUpdFile();
    const QString memoFile = "STUPD" + QString::fromLatin1(m_key) + ".DBT";
    if (!FileResolver::exists(DataPath(), updFile) || !FileResolver::exists(DataPath(), memoFile))
        return;
    const QByteArray label = "Update Stock : Store " + m_key + " - ";
    ReportWorkProgress(&c, label + "0%");

    // Held exclusively until the files are gone: no writer can still be filling it.
    DbfTable upd;
    const QString updPath = pathOf(updFile);
    if (!OpenDropFile(upd, updPath))
        throw EKAVServer("The update file " + updFile.toLatin1() + " is in use by another program", false);

    NtxTable stock;
    stock.open(nativePath(StockFile()));
    std::vector<std::string> paths;
    for (const IndexSpec &i : StockIndexes())
        paths.push_back(nativePath(indexFile(i.stem)));
    stock.attach(paths);
    stock.setOrder("STCOD" + m_key.toStdString());
    DbfTable &t = stock.table();

    const int codeField = upd.fieldIndex("STOKCODE");
    const int descField = upd.fieldIndex("STKDESCR");
    // Checked before the first record is read, so an update file of the wrong layout changes
    // nothing in the stock table.
    if (codeField < 0 || descField < 0)
        throw EKAVServer("The update file " + updFile.toLatin1() + " lacks STOKCODE or STKDESCR", false);
    const TFieldCopier copier(upd, t);
    const qint64 count = std::max<qint64>(1, upd.recordCount());
    qint64 done = 0;
    // A failure part way leaves the merged records in place and the update files undeleted. The
    // next update starts again from the first record, and codes already added are then found and
    // overwritten.
    for (upd.goTop(); !upd.eof(); upd.skip()) {
        ++done;
        const QByteArray descr = trimBytes(QByteArray::fromStdString(upd.text(descField)));
        // Rows with a blank description are skipped, but they still count towards the progress
        // figure.
        if (!descr.isEmpty()) {
            // The key as the controlling index STCOD, Upper(stokcode), holds it.
            const QByteArray key =
                upperAscii(trimBytes(QByteArray::fromStdString(upd.text(codeField)))).leftJustified(16, ' ');
            // The key is padded to 16 characters to match the index: "ab12" is sought as AB12
            // followed by twelve blanks.
            const bool found = stock.seek(key.toStdString());
            // A description beginning with an exclamation mark asks for deletion; if the code
            // isn't in stock, the row is ignored rather than added.
            if (descr.startsWith('!')) {
                if (found) {
                    LockRecord(t);
                    t.deleteRecord();
                    t.unlockRecord();
                }
            } else if (found) {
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
        }
        // At record 500 of 2000 this reports 500 * 100 / 2000, or 25%; the division rounds down.
        if (done % ProgressEvery == 0)
            ReportWorkProgress(&c, "+" + label + QByteArray::number(done * 100 / count) + "%");
    }
    // The stock table is closed before the update files go, so an error up to this point leaves
    // them available for another attempt.
    stock.close();
    ReportWorkProgress(&c, "+" + label + "100%");
    DeleteDropFiles(updPath);
    upd.close();
}

} // namespace norvik
