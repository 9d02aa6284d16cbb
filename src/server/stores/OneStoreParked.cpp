// Parked sales: the parked-sale table of the store, transfer files and the TABLE commands on them.
#include "server/stores/OneStore.h"

#include "core/AtomicFile.h"
#include "core/base/Exceptions.h"
#include "core/FileResolver.h"
#include "core/KillPoint.h"
#include "core/UnixFile.h"
#include "server/protocol/Dispatcher.h"
#include "server/protocol/StatusLog.h"
#include "server/stores/StoreCommand.h"
#include "server/stores/StoreFields.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <exception>
#include <string>
#include <thread>
#include <utility>

namespace norvik {

namespace {

using dbf::DbfTable;
using namespace storefields;

// Transfer files that terminals name: a bare DOS name in the transfer folder.
bool validTransferName(const QByteArray &name)
{
    // Upper case only, with no path separators: SUS_0042.DBF passes, while sus_0042.dbf, A/B.DBF
    // and a base name of nine characters are refused.
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9_]{1,8}\\.DBF$"));
    return pattern.match(QString::fromLatin1(name)).hasMatch();
}

// QTY x PRICE x (1 - DISCOUNT / 100), rounded to 1/10000.
Currency rowValue(const DbfTable &t)
{
    // Raw values count 1/Scale units. For QTY 2, PRICE 3.50 and DISCOUNT 10 at Scale 10000 the
    // factors are 20000, 35000 and 900000; their product divided by 10^10 gives 63000, which is
    // 6.30. The factors need 128 bits: QTY 100 at PRICE 1000 without discount already makes 10^19,
    // more than a signed 64-bit integer holds.
    const __int128 qty = currency(t, "QTY").raw();
    const __int128 price = currency(t, "PRICE").raw();
    const __int128 keep = __int128(100) * Currency::Scale - currency(t, "DISCOUNT").raw();
    const __int128 den = __int128(Currency::Scale) * 100 * Currency::Scale;
    return Currency::fromRaw(
        std::int64_t(roundedDivide(qty * price * keep, den, Rounding::HalfAwayFromZero)));
}

bool ownRow(const DbfTable &t, const QByteArray &name)
{
    return trimmed(t, "NAME") == name;
}

QByteArray amount2(Currency value)
{
    return QByteArray::fromStdString(value.toFixed(2));
}

// A DBF file whose header counts more records than the file holds (a copy cut short): its last
// lines would be lost without a word.
bool tornTable(const QString &path)
{
    // Reads the little-endian DBF header: record count in bytes 4 to 7, header length in 8 and 9,
    // record length in 10 and 11. A header of 193 bytes and 10 records of 50 need 693 bytes; a
    // file of 692 is torn, while extra bytes at the end, such as an end-of-file mark, do no harm.
    // A file that cannot be opened or is shorter than 12 bytes counts as torn too.
    struct stat st {};
    UniqueFd fd(OpenRegularFile(QFile::encodeName(path).constData(), O_RDONLY, &st));
    unsigned char head[12] = {};
    if (!fd.valid() || ::pread(fd.get(), head, sizeof head, 0) != sizeof head)
        return true;
    const std::uint64_t count = head[4] | head[5] << 8 | head[6] << 16 | std::uint64_t(head[7]) << 24;
    const std::uint64_t headerLength = head[8] | head[9] << 8;
    const std::uint64_t recordLength = head[10] | head[11] << 8;
    return headerLength + count * recordLength > std::uint64_t(st.st_size);
}

// Transfer files older than this are left over (a preview the terminal never removed, a terminal
// that died): removed when names are handed out.
constexpr qint64 StaleTransferSeconds = 600;
// One name for each value of the four digits in SUS_0000.DBF to SUS_9999.DBF.
constexpr int TransferNames = 10000;

// The most a replace journal can hold: a name and the numbers of its rows.
constexpr std::size_t MaxJournalBytes = std::size_t(1) << 20;

// The result is dropped on purpose of use: callers remove names that may not exist, such as the
// journal after an add, which writes none.
void removeName(const QString &path)
{
    RemoveSharedName(QFile::encodeName(path).constData());
}

// The transfer folder held open: a link put at its name is refused, never followed.
void requireFolder(const SharedFolder &folder)
{
    if (!folder.valid())
        throw EKAVServer(folder.error() == ENOTDIR
                             ? QByteArray("The transfer folder Table is not a folder")
                             : "The transfer folder Table cannot be opened: " + QByteArray(std::strerror(folder.error())),
                         false);
}

// This line goes into the reply ahead of the final OK; it reports the difference but does not stop
// the command.
QByteArray valueMismatch(Currency table, Currency resumed)
{
    return "ERROR" + storefields::Bar + "Table Value = $" + amount2(table) + ", Resumed Value = $" +
           amount2(resumed);
}

} // namespace

// One row to merge: field names and their values as text.
struct TAStore::ParkedRow {
    // Kept as text and by name, so a transfer file may order its fields differently from the
    // parked-sale table; mergeRows looks each one up and drops those the table lacks.
    std::vector<std::pair<std::string, std::string>> fields;
};

// The open parked-sale table of a merge, its record locks, and what the merge changed.
struct TAStore::MergeUndo {
    // Closing this table releases the record locks, so it has to stay open until the changes are
    // either flushed or undone.
    DbfTable t;
    std::vector<std::uint32_t> written;                        // rows now holding the merged lines
    std::vector<std::pair<std::uint32_t, std::string>> freed;  // rows freed, with their former NAME
    std::vector<std::pair<std::uint32_t, std::string>> covers; // rows whose COVERS changed
};

void TAStore::openSuspend(DbfTable &table)
{
    table.open(nativePath(SuspendFile()));
}

// Polls every 50 ms rather than blocking, so that every twentieth failed round, about once a
// second, can report progress to the waiting terminal. An interrupted replace is undone before the
// lock is handed over, so the caller starts from a consistent table. If that throws, the lock is
// released on the way out.
std::unique_lock<TRankedMutex> TAStore::takeSuspendLock(TSvrRxTx *request)
{
    std::unique_lock<TRankedMutex> lock(SuspendLock, std::defer_lock);
    const QByteArray waitText = "Waiting for " + SuspendFile().toLatin1();
    for (int round = 1; !lock.try_lock(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (round % 20 == 0)
            ReportProgress(request, waitText);
    }
    rollBackReplace();
    return lock;
}

// The journal of a replace: the table's name and the rows that held its lines. Present only while a replace runs; found later, the replace is undone.
QString TAStore::replaceJournal() const
{
    // Cuts off four characters, so the table's file name must end in a dot and a three-letter
    // extension: PARKED.DBF gives PARKED.JNL.
    QString file = SuspendFile();
    file.chop(4);
    return FileResolver::join(DataPath(), file + QStringLiteral(".JNL"));
}

void TAStore::writeReplaceJournal(const QByteArray &name, const std::vector<std::uint32_t> &own)
{
    // Two lines: the name, then the row numbers each followed by a comma. Table T12 with rows 3
    // and 7 gives "T12", then "3,7,". A table without rows leaves the second line empty, which
    // tells the rollback that no row should carry the name.
    QByteArray text = name + "\n";
    for (std::uint32_t recNo : own)
        text += QByteArray::number(recNo) + ",";
    text += "\n";
    QString why;
    if (!writeFileAtomically(replaceJournal(), text, &why))
        throw EKAVServer("Cannot write the parked-sale journal: " + why.toLatin1(), false);
}

void TAStore::rollBackReplace()
{
    // Runs with SuspendLock held, at the start of each command that takes it. Replacement lines go
    // only into rows with an empty NAME, and former rows lose nothing but their NAME, so putting
    // the names right restores the old sale completely.
    const QString journal = replaceJournal();
    const QByteArray journalName = QFile::encodeName(journal);
    std::string bytes;
    if (!ReadRegularFile(journalName.constData(), bytes, MaxJournalBytes)) {
        // The usual case: no replace was interrupted.
        if (errno == ENOENT)
            return;
        // No journal of a replace (a link, a FIFO, a folder, junk): removed by name, nothing followed,
        // so that the next command of the store works again.
        const QByteArray why = QByteArray::fromStdString(
                                   SharedFileError(QFileInfo(journal).fileName().toStdString(), errno))
                               + "; removed";
        StatusLog("Parked sales : " + why);
        // A folder cannot be removed like a file, so rmdir is tried next; it succeeds only on an
        // empty one.
        if (RemoveSharedName(journalName.constData()) != 0)
            ::rmdir(journalName.constData());
        throw EKAVServer(why, false);
    }
    const QList<QByteArray> lines = QByteArray::fromStdString(bytes).split('\n');
    // A journal without a name or a second line undoes nothing and is simply removed below.
    if (lines.size() >= 2 && !lines[0].isEmpty()) {
        const QByteArray name = lines[0];
        std::set<std::uint32_t> own;
        for (const QByteArray &n : lines[1].split(','))
            if (!n.isEmpty())
                own.insert(n.toUInt());
        DbfTable t;
        openSuspend(t);
        for (t.goTop(); !t.eof(); t.skip()) {
            // Compares the state before the replace with the present one. With rows 3 and 7 in the
            // journal, row 3 already freed and row 9 newly written, row 3 gets its name back, row
            // 9 is freed and row 7 is left alone. Rows already right are skipped, so running this
            // again after another interruption ends in the same state.
            const bool wanted = own.count(t.recNo()) > 0;
            const bool named = ownRow(t, name);
            if (wanted == named)
                continue;
            // A row of the interrupted replace: only it can hold the lock for this store.
            LockRecord(t);
            t.edit();
            t.setText("NAME", wanted ? name.toStdString() : std::string());
            t.post();
            t.unlockRecord();
        }
        t.flush();
        t.close();
        StatusLog("Parked sales of " + name + " put back as they were before an interrupted replace");
    }
    // Last of all, after the flush: until the rows are back in place the journal must stay, so
    // that the rollback can be repeated.
    removeName(journal);
}

// Takes back a lock that a command acquired but could not use: status and value return to what
// IntTABLE_Lock reported, and the OpenedBy entry goes. The callers already hold SuspendLock, so
// the order is SuspendLock first, then TableLock.
void TAStore::IntTABLE_Restore(TSvrRxTx *request, const QByteArray &name, char letter, Currency value)
{
    if (name == "OTC")
        return;
    std::lock_guard lock(TableLock);
    DbfTable t;
    openStatus(t);
    for (t.goTop(); !t.eof(); t.skip()) {
        if (!ownRow(t, name))
            continue;
        LockRecord(t, request);
        t.edit();
        t.setText("STAT", std::string(1, letter));
        setCurrency(t, "VALUE", value);
        t.post();
        OpenedBy.erase(name);
        t.close();
        return;
    }
    throw EKAVServer("IntTABLE_Restore - " + quoted(name) + " not found.", false);
}

// Adds up rows already rounded one by one. A name without rows gives zero. Call it with
// SuspendLock held, or a merge may be seen half done.
Currency TAStore::SuspendedValue(const QByteArray &name)
{
    DbfTable t;
    openSuspend(t);
    Currency total;
    for (t.goTop(); !t.eof(); t.skip())
        if (ownRow(t, name))
            total += rowValue(t);
    return total;
}

// The first row speaks for the whole table, because TABLE_Covers and TABLE_Transfer write the same
// count to all of its rows. No rows means 0.
int TAStore::GetCovers(const QByteArray &name)
{
    DbfTable t;
    openSuspend(t);
    for (t.goTop(); !t.eof(); t.skip())
        if (ownRow(t, name))
            return int(t.number("COVERS").scaled(0));
    return 0;
}

// Takes back what mergeRows recorded, through the same open table and while its record locks still
// hold. Failures are logged instead of thrown, since callers go on to rethrow the error that
// brought them here or to try again.
void TAStore::undoMerge(MergeUndo &undo)
{
    DbfTable &t = undo.t;
    // Opening the table failed, so nothing was changed and there is nothing to take back.
    if (!t.isOpen())
        return;
    try {
        // A row still being edited or appended is dropped first; it was not posted and so is not
        // in the written list.
        if (t.state() != DbfTable::State::Browse)
            t.cancel();
        auto put = [&t](std::uint32_t recNo, const char *field, const std::string &value) {
            t.goTo(recNo);
            t.edit();
            t.setText(field, value);
            t.post();
        };
        for (const auto &row : undo.covers)
            put(row.first, "COVERS", row.second);
        // An empty NAME is enough to free a row. Its other fields may keep their contents, as fill
        // clears them all before the row is used again.
        for (std::uint32_t recNo : undo.written)
            put(recNo, "NAME", "");
        for (const auto &row : undo.freed)
            put(row.first, "NAME", row.second);
        t.flush();
    } catch (const std::exception &e) {
        StatusLog("IntTABLE_Suspend - Undo failed : " + QByteArray(e.what()));
    }
    t.close();
    removeName(replaceJournal());
    undo.written.clear();
    undo.freed.clear();
    undo.covers.clear();
}

// Locks the table's own rows, writes the rows into free rows (add mode: only after the table's last
// row) and then appended ones, and in replace mode frees the former rows. Every row touched stays
// locked until the caller closes the table. Returns the value of the rows written.
Currency TAStore::mergeRows(TSvrRxTx *request, MergeMode mode, const QByteArray &name,
                            const std::vector<ParkedRow> &rows, int coversForAll, MergeUndo &undo)
{
    // With no rows to write, the same steps serve two other commands: replace mode then just
    // empties the table (IntTABLE_Clear), and add mode with a count just updates COVERS
    // (TABLE_Covers).
    DbfTable &t = undo.t;
    std::vector<std::uint32_t> own;
    for (t.goTop(); !t.eof(); t.skip()) {
        if (!ownRow(t, name))
            continue;
        LockRecord(t, request);
        // Another process may have changed the row between reading and locking it, so ownership is
        // checked again once the lock is held.
        if (ownRow(t, name))
            own.push_back(t.recNo());
        else
            t.unlockRecord();
    }
    // Keeps added lines behind the existing ones in record order. With own rows 3 and 7, a free
    // row 5 is passed over and the first candidate is row 8. In replace mode the value 0 admits
    // free rows anywhere.
    const std::uint32_t after = mode == MergeMode::Add && !own.empty() ? own.back() : 0;
    // Must come before the first write. Once new lines carry the name, the journal is all that
    // tells them from the former ones after an interruption.
    if (mode == MergeMode::Replace)
        writeReplaceJournal(name, own);

    Currency running;
    // Expects the table to be in edit or append state. Clearing each field first keeps remains of
    // the row's former sale out of the new line.
    auto fill = [&](const ParkedRow &row) {
        for (int i = 0; i < int(t.fields().size()); ++i)
            t.clearField(i);
        for (const auto &field : row.fields) {
            const int index = t.fieldIndex(field.first);
            if (index < 0)
                continue;
            if (field.second.empty())
                t.clearField(index);
            else
                t.setText(index, field.second);
        }
        // The row belongs to the table whatever name the file gave it.
        t.setText("NAME", name.toStdString());
        t.post();
        // Recorded only after the post succeeds; a row that fails earlier is dropped by the cancel
        // in undoMerge.
        undo.written.push_back(t.recNo());
        running += rowValue(t);
    };

    std::size_t next = 0;
    for (t.goTop(); !t.eof() && next < rows.size(); t.skip()) {
        // Former rows of the sale still have their NAME here, so they are not taken as free and
        // remain intact for an undo.
        if (t.recNo() <= after || !trimmed(t, "NAME").isEmpty() || t.isRecordLocked(t.recNo()))
            continue;
        LockRecord(t, request);
        // The row may have been taken before the lock was granted, so it must still be free now.
        if (!trimmed(t, "NAME").isEmpty()) {
            t.unlockRecord();
            continue;
        }
        t.edit();
        fill(rows[next++]);
    }
    for (; next < rows.size(); ++next) {
        t.append();
        fill(rows[next]);
        LockRecord(t, request);
    }

    KillPoint("suspend:rows-written");
    // Only now are the former rows touched. Until this point the old and new lines stand side by
    // side under one name, so a failure while writing has cost no line of the old sale.
    for (std::uint32_t recNo : own) {
        t.goTo(recNo);
        if (mode == MergeMode::Replace) {
            // Noted before the edit, so that an undo covers this row even if the post fails.
            undo.freed.emplace_back(recNo, t.text("NAME"));
            t.edit();
            t.setText("NAME", "");
            t.post();
        } else if (coversForAll >= 0) {
            undo.covers.emplace_back(recNo, t.text("COVERS"));
            t.edit();
            t.setNumber("COVERS", coversForAll);
            t.post();
        }
    }
    return running;
}

std::vector<TAStore::ParkedRow> TAStore::readTransferFile(const QByteArray &file, QString &path) const
{
    const SharedFolder folder(QFile::encodeName(TransferFolder()).toStdString());
    requireFolder(folder);
    // Handed back to the caller, which removes the file once its lines are stored.
    path = FileResolver::resolve(TransferFolder(), QString::fromLatin1(file));
    // The name in the case the folder holds it.
    const std::string name = QFile::encodeName(QFileInfo(path).fileName()).toStdString();
    // Opened through the held folder rather than by the full path, so the file comes from the very
    // folder that was checked.
    const std::string inFolder = folder.pathOf(name);
    std::vector<ParkedRow> rows;
    DbfTable in;
    try {
        // Only a regular file: a link or a FIFO that a terminal user put there is refused at once.
        in.open(inFolder, DbfTable::OpenMode::ReadOnly);
    } catch (const dbf::DbfError &e) {
        // The open error alone does not tell why it failed; looking at the name afterwards
        // separates a missing file from something that is not a regular file.
        struct stat st {};
        if (folder.status(name, &st) != 0)
            throw EKAVServer("Transfer file " + file + " not found.", false);
        if (!S_ISREG(st.st_mode))
            throw EKAVServer("Invalid transfer file name : " + file, false);
        throw EKAVServer(e.what(), false); // its paths are cut where it becomes a reply
    }
    if (tornTable(QFile::decodeName(QByteArray::fromStdString(inFolder))))
        throw EKAVServer("Transfer file " + file + " is incomplete.", false);
    for (in.goTop(); !in.eof(); in.skip()) {
        ParkedRow row;
        // The text of a memo field (type M) lives in a separate file, and the record holds just a
        // reference to it, so it is left out.
        for (const dbf::DbfField &f : in.fields())
            if (f.type != 'M')
                row.fields.emplace_back(f.name, in.text(f.name));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Merges the rows, then adds up the table again from its stored rows to check the result. A
// mismatch in replace mode is undone and tried afresh, three times at most. The caller holds
// SuspendLock and passes the returned value to IntTABLE_Unlock.
Currency TAStore::IntTABLE_Suspend(TSvrRxTx *request, MergeMode mode, const QByteArray &name,
                                   const std::vector<ParkedRow> &rows, const QString &path)
{

    for (int attempt = 1; attempt <= 3; ++attempt) {
        MergeUndo undo;
        Currency result;
        try {
            openSuspend(undo.t);
            Currency running = mergeRows(request, mode, name, rows, -1, undo);
            Currency stored;
            // Covers all rows under the name, while running counts only those just written. After
            // a replace the two should agree; a former row that kept its name would show up here.
            for (undo.t.goTop(); !undo.t.eof(); undo.t.skip())
                if (ownRow(undo.t, name))
                    stored += rowValue(undo.t);
            if (mode == MergeMode::Add) {
                // In add mode the result is the whole sale, old lines included, and a sum of zero
                // is stored as 0.01.
                result = stored.isZero() ? Currency::parse("0.01") : stored;
            } else {
                // Lines that add up to zero are stored as 0.01, whereas a replace with no lines
                // keeps the value zero. The tolerance below also absorbs this substitute cent.
                if (!rows.empty() && running.isZero())
                    running = Currency::parse("0.01");
                const Currency difference = stored > running ? stored - running : running - stored;
                // Stored 12.40 against running 12.42 passes; 12.40 against 12.43 is undone and
                // repeated.
                if (difference >= Currency::parse("0.03")) {
                    StatusLog("IntTABLE_Suspend - Sale not saved correctly.");
                    undoMerge(undo);
                    continue;
                }
                result = running;
            }
            // The rows must be written out before the journal goes, since without it a later
            // command could no longer restore the old lines.
            undo.t.flush();
            KillPoint("suspend:merged");
        } catch (...) {
            undoMerge(undo);
            throw;
        }
        undo.t.close();
        // The replace is kept from here on; the terminal's file goes after, so that a kill between
        // leaves it for a repeat of the same replace.
        removeName(replaceJournal());
        removeName(path);
        return result;
    }
    throw EKAVServer("Suspend failed.", false);
}

// Copies the rows of the name into a new transfer file and returns its name and total. The parked
// rows stay as they are: TABLE_Suspend replaces them later, and the BISTRO resume clears them
// itself.
TAStore::ResumeResult TAStore::IntTABLE_Resume(TSvrRxTx *request, const QByteArray &name)
{
    (void)request;
    DbfTable susp;
    openSuspend(susp);
    ResumeResult result;
    std::string path;
    const QString folder = TransferFolder();
    const SharedFolder transfer(QFile::encodeName(folder).toStdString());
    requireFolder(transfer);
    // Done before choosing a name, so that leftover files do not use up the 10000 possible ones.
    sweepTransferFiles(folder);
    // Starts at a random number and counts on with wrap-around, so each name is tried once: from
    // 9998 it goes to 9999, then 0000.
    const int first = int(QRandomGenerator::global()->bounded(TransferNames));
    for (int tries = 0;; ++tries) {
        if (tries >= TransferNames)
            throw EKAVServer("No free transfer file name.", false);
        const QByteArray candidate =
            "SUS_" + QByteArray::number((first + tries) % TransferNames).rightJustified(4, '0') + ".DBF";
        struct stat st {};
        if (transfer.status(candidate.toStdString(), &st) == 0)
            continue;
        path = transfer.pathOf(candidate.toStdString());
        try {
            susp.copyStructure(path, false);
        } catch (const dbf::DbfError &) {
            // If the name exists now, another store won the race and the next one is tried; any
            // other failure is passed on.
            if (transfer.status(candidate.toStdString(), &st) == 0)
                continue; // taken meanwhile by another store
            throw;
        }
        result.file = candidate;
        break;
    }
    try {
        DbfTable out;
        out.open(path);
        for (susp.goTop(); !susp.eof(); susp.skip()) {
            if (!ownRow(susp, name))
                continue;
            out.append();
            susp.copyRecord(out);
            out.post();
            result.total += rowValue(susp);
        }
        out.flush();
    } catch (...) {
        // The table object has already been destroyed when this handler runs, so the half-filled
        // file is no longer in use by it.
        transfer.remove(result.file.toStdString());
        throw;
    }
    return result;
}

// Deletes files of the SUS_ pattern that were last modified more than 600 seconds ago. Transfer
// files named differently by terminals are not matched and stay.
void TAStore::sweepTransferFiles(const QString &folder)
{
    // Only regular files in the folder itself: a linked folder is left alone, and so is every link.
    const std::time_t before = std::time(nullptr) - StaleTransferSeconds;
    static const QRegularExpression pattern(QStringLiteral("^(SUS_|sus_)[0-9]{4}\\.(DBF|dbf)$"));
    const SharedFolder held(QFile::encodeName(folder).toStdString());
    for (const std::string &name : held.names()) {
        struct stat st {};
        if (pattern.match(QString::fromStdString(name)).hasMatch() && held.status(name, &st) == 0
            && S_ISREG(st.st_mode) && st.st_mtime < before)
            held.remove(name);
    }
}

void TAStore::IntTABLE_Clear(TSvrRxTx *request, const QByteArray &name)
{
    // The caller must hold SuspendLock, and the requesting terminal must have the table locked;
    // otherwise this throws before any row is touched.
    if (IntTABLE_HeldByOther(request, name))
        throw EKAVServer(quoted(name) + " is being held.", false);
    if (!IntTABLE_IsLocked(request, name))
        throw EKAVServer(quoted(name) + " is not locked.", false);
    MergeUndo undo;
    try {
        openSuspend(undo.t);
        // A replace with no new lines: the journal is written, then every row of the name is
        // freed.
        mergeRows(request, MergeMode::Replace, name, {}, -1, undo);
        undo.t.flush();
    } catch (...) {
        undoMerge(undo);
        throw;
    }
    undo.t.close();
    // Follows the flush and the close. From here on the clearing is final; an interruption before
    // it makes the next command put the rows back.
    removeName(replaceJournal());
    IntTABLE_Unlock(request, name, 'U', Currency());
}

// ---------------------------------------------------------------------------------------------
// Commands

void TAStore::TABLE_Value(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TABLE_Value - ";
    if (!NeedFields(&c, 4, prefix))
        return;
    const QByteArray name = trimBytes(c.RawField(4));
    RunStoreCommand(c, prefix, [&] {
        // Value and covers are read under one lock, so both belong to the same state of the sale.
        auto lock = takeSuspendLock(&c);
        const Currency value = SuspendedValue(name);
        const int covers = GetCovers(name);
        AddReply(&c, "VALUE" + storefields::Bar + QByteArray::fromStdString(value.toPlain()));
        AddReply(&c, "COVERS" + storefields::Bar + QByteArray::number(covers));
        ReplyOK(&c);
    });
}

void TAStore::TABLE_Clear(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TABLE_Clear - ";
    if (!NeedFields(&c, 4, prefix))
        return;
    const QByteArray name = trimBytes(c.RawField(4));
    RunStoreCommand(c, prefix, [&] {
        auto lock = takeSuspendLock(&c);
        IntTABLE_Clear(&c, name);
        ReplyOK(&c);
    });
}

void TAStore::TABLE_Suspend(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TABLE_Suspend - ";
    if (!NeedFields(&c, 5, prefix))
        return;
    // Field 4 holds the name, field 5 the transfer file, and the table is released with status U.
    suspendLocked(c, prefix, 4, MergeMode::Replace, 'U');
}

// SUSPEND and BISTRO ADD: the transfer file named after the table's name field goes into the table,
// which the terminal holds locked, and the table is let go with the given status.
void TAStore::suspendLocked(TSvrRxTx &c, const QByteArray &prefix, int nameField, MergeMode mode,
                            char status)
{
    const QByteArray name = trimBytes(c.RawField(nameField));
    const QByteArray file = c.Field(nameField + 1);
    if (!validTransferName(file)) {
        AddReply(&c, prefix + "Invalid transfer file name : " + file);
        return;
    }
    RunStoreCommand(c, prefix, [&] {
        // The terminal's file is read before the store's lock is taken: a file that stalls holds
        // up this request only.
        QString path;
        std::vector<ParkedRow> rows;
        // A read error is kept until the lock checks are done, so a terminal that does not hold
        // the table is told that first. It is rethrown inside the lambda, where RunStoreCommand
        // sees it like any other failure.
        std::exception_ptr unread;
        try {
            rows = readTransferFile(file, path);
        } catch (const std::exception &) {
            unread = std::current_exception();
        }
        auto lock = takeSuspendLock(&c);
        if (IntTABLE_HeldByOther(&c, name)) {
            AddReply(&c, prefix + quoted(name) + " is being held.");
            return;
        }
        if (!IntTABLE_IsLocked(&c, name)) {
            AddReply(&c, prefix + quoted(name) + " is not locked.");
            return;
        }
        if (unread)
            std::rethrow_exception(unread);
        // If this throws, the unlock below is not reached: the terminal keeps its lock on the
        // table and can send the command again.
        const Currency value = IntTABLE_Suspend(&c, mode, name, rows, path);
        IntTABLE_Unlock(&c, name, status, value);
        ReplyOK(&c);
    });
}

void TAStore::TABLE_Resume(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TABLE_Resume - ";
    if (!NeedFields(&c, 4, prefix))
        return;
    const QByteArray sub = c.Field(3);
    const QByteArray name = trimBytes(c.RawField(4));
    if (sub != "RESUME" && sub != "PREVIEW") {
        AddReply(&c, prefix + "Invalid command : " + quoted(sub));
        return;
    }
    // RESUME locks the table and leaves it locked for the terminal, whose later SUSPEND requires
    // that; PREVIEW takes no lock and only reads.
    const bool resume = sub == "RESUME";
    RunStoreCommand(c, prefix, [&] {
        auto lock = takeSuspendLock(&c);
        LockResult held;
        if (resume) {
            held = IntTABLE_Lock(&c, name);
            if (!held.locked) {
                AddReply(&c, prefix + quoted(name) + " locking failed.");
                return;
            }
        }
        ResumeResult r;
        try {
            r = IntTABLE_Resume(&c, name);
        } catch (...) {
            // Without this the table would stay locked although the terminal received no file.
            if (resume)
                IntTABLE_Restore(&c, name, held.oldStatus, held.value);
            throw;
        }
        // Compares the value recorded with the table against its rows. A gap of one cent is
        // accepted, which also covers the 0.01 stored for a zero sale; a larger one adds the ERROR
        // line, and the file is handed out all the same.
        const Currency difference = held.value > r.total ? held.value - r.total : r.total - held.value;
        if (resume && difference > Currency::parse("0.01"))
            AddReply(&c, valueMismatch(held.value, r.total));
        if (!resume) {
            // A preview's file is only looked at: the oldest ones beyond a few go.
            m_previews.push_back(FileResolver::join(TransferFolder(), QString::fromLatin1(r.file)));
            while (m_previews.size() > MaxPreviewFiles) {
                const SharedFolder folder(QFile::encodeName(TransferFolder()).toStdString());
                folder.remove(QFile::encodeName(QFileInfo(m_previews.front()).fileName()).toStdString());
                m_previews.pop_front();
            }
        }
        AddReply(&c, "RESUME" + storefields::Bar + r.file);
        ReplyOK(&c);
    });
}

void TAStore::TABLE_Covers(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TABLE_Covers - ";
    if (!NeedFields(&c, 5, prefix))
        return;
    const QByteArray word = c.Field(4);
    if (word != "GET" && word != "SET") {
        AddReply(&c, prefix + "Command should be SET or GET, was " + word);
        return;
    }
    const QByteArray name = trimBytes(c.RawField(5));
    int count = 0;
    if (word == "SET") {
        if (!NeedFields(&c, 6, prefix))
            return;
        // COVERS holds two digits.
        bool ok = false;
        // Parsed as 64 bits so that the range test sees the number as sent; text that is no number
        // or does not fit clears ok.
        const qint64 asked = c.Field(6).toLongLong(&ok);
        if (!ok || asked < 0 || asked > 99) {
            AddReply(&c, prefix + "Covers must be a whole number from 0 to 99, was " + c.Field(6));
            return;
        }
        count = int(asked);
    }
    RunStoreCommand(c, prefix, [&] {
        auto lock = takeSuspendLock(&c);
        if (word == "GET") {
            AddReply(&c, "COVERS" + storefields::Bar + QByteArray::number(GetCovers(name)));
            ReplyOK(&c);
            return;
        }
        MergeUndo undo;
        try {
            openSuspend(undo.t);
            // No rows to add, so only COVERS of the existing rows changes. A name without rows
            // changes nothing and is still answered OK.
            mergeRows(&c, MergeMode::Add, name, {}, count, undo);
            undo.t.flush();
        } catch (...) {
            undoMerge(undo);
            throw;
        }
        undo.t.close();
        ReplyOK(&c);
    });
}

// Moves the lines by copying them under the new name and then freeing the originals. Both tables
// are locked first, and every failure after that gives each locked table its former status and
// value back.
void TAStore::TABLE_Transfer(TSvrRxTx &c)
{
    const QByteArray prefix = Stat + "TABLE_Transfer - ";
    if (!NeedFields(&c, 5, prefix))
        return;
    const QByteArray from = trimBytes(c.RawField(4));
    const QByteArray to = trimBytes(c.RawField(5));
    RunStoreCommand(c, prefix, [&] {
        auto lock = takeSuspendLock(&c);
        const LockResult source = IntTABLE_Lock(&c, from);
        if (!source.locked) {
            AddReply(&c, prefix + quoted(from) + " locking failed.");
            return;
        }
        LockResult target;
        try {
            target = IntTABLE_Lock(&c, to);
        } catch (...) {
            IntTABLE_Restore(&c, from, source.oldStatus, source.value);
            throw;
        }
        if (!target.locked) {
            IntTABLE_Restore(&c, from, source.oldStatus, source.value);
            AddReply(&c, prefix + quoted(to) + " locking failed.");
            return;
        }

        MergeUndo undo;
        Currency moved;
        try {
            // Read before anything changes: 2 covers on the source and 3 on the destination make
            // 5, written to moved and existing rows alike.
            const int covers = GetCovers(from) + GetCovers(to);
            openSuspend(undo.t);
            DbfTable &t = undo.t;
            // The source's rows, locked, with the destination's name and the summed covers.
            std::vector<std::uint32_t> sourceRows;
            // The lines are collected in memory first, as mergeRows moves the same table object
            // about while writing.
            std::vector<ParkedRow> rows;
            for (t.goTop(); !t.eof(); t.skip()) {
                if (!ownRow(t, from))
                    continue;
                LockRecord(t, &c);
                if (!ownRow(t, from)) {
                    t.unlockRecord();
                    continue;
                }
                sourceRows.push_back(t.recNo());
                ParkedRow row;
                for (const dbf::DbfField &f : t.fields()) {
                    std::string value = t.text(f.name);
                    if (f.name == "NAME")
                        value = to.toStdString();
                    else if (f.name == "COVERS")
                        value = std::to_string(covers);
                    row.fields.emplace_back(f.name, value);
                }
                rows.push_back(std::move(row));
            }
            // The source rows still carry their old name here, so the merge cannot take them as
            // free rows and overwrite them.
            mergeRows(&c, MergeMode::Add, to, rows, covers, undo);
            // Freed only once the copies are in place, and entered in the same undo record, so
            // that undoMerge returns them to the source.
            for (std::uint32_t recNo : sourceRows) {
                t.goTo(recNo);
                undo.freed.emplace_back(recNo, t.text("NAME"));
                t.edit();
                t.setText("NAME", "");
                t.post();
            }
            for (t.goTop(); !t.eof(); t.skip())
                if (ownRow(t, to))
                    moved += rowValue(t);
            if (moved.isZero())
                moved = Currency::parse("0.01");
            t.flush();
        } catch (...) {
            undoMerge(undo);
            // The undo has closed the parked-sale table by now; the status rows are put back after
            // the lines, so neither table is released while its lines are still being repaired.
            IntTABLE_Restore(&c, to, target.oldStatus, target.value);
            IntTABLE_Restore(&c, from, source.oldStatus, source.value);
            throw;
        }
        undo.t.close();
        const Currency sum = source.value + target.value;
        // The comparison is exact, without the cent that TABLE_Resume allows. With 10.00 and 5.50
        // recorded, anything but 15.50 adds the ERROR line, and the transfer still completes.
        if (moved != sum)
            AddReply(&c, valueMismatch(sum, moved));
        IntTABLE_Unlock(&c, from, 'U', Currency());
        // The destination takes over the status the source had before it was locked; the source is
        // left empty with value zero.
        IntTABLE_Unlock(&c, to, source.oldStatus, moved);
        ReplyOK(&c);
    });
}

void TAStore::TABLE_Names(TSvrRxTx &c)
{
    RunStoreCommand(c, Stat + "TABLE_Names - ", [&] {
        auto lock = takeSuspendLock(&c);
        QList<QByteArray> names;
        DbfTable t;
        openSuspend(t);
        for (t.goTop(); !t.eof(); t.skip()) {
            const QByteArray name = trimmed(t, "NAME");
            // Rows with an empty NAME are free ones. Each name is listed once, in the order of its
            // first row.
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
        t.close();
        AddReply(&c, "DATA");
        for (const QByteArray &name : names)
            AddReply(&c, name);
        AddReply(&c, storefields::Bar + "DATA");
        ReplyOK(&c);
    });
}

void TAStore::TABLE_Bistro(TSvrRxTx &c)
{
    if (!NeedFields(&c, 4, Stat + "TABLE_Names - "))
        return;
    const QByteArray word = c.Field(4);
    if (word == "ADD") {
        const QByteArray prefix = Stat + "IntTABLE_BistroAdd - ";
        if (!NeedFields(&c, 6, prefix))
            return;
        // The name is in field 5 and the file in field 6. The lines are added behind the existing
        // ones, and the table is released with status K instead of U.
        suspendLocked(c, prefix, 5, MergeMode::Add, 'K');
    } else if (word == "RESUME") {
        const QByteArray prefix = Stat + "IntTABLE_BistroGET - ";
        if (!NeedFields(&c, 5, prefix))
            return;
        const QByteArray name = trimBytes(c.RawField(5));
        RunStoreCommand(c, prefix, [&] {
            auto lock = takeSuspendLock(&c);
            // The file is complete before any row is freed, and both steps share one SuspendLock,
            // so no line can be added between the copy and the clearing. The terminal must already
            // hold the table locked, as IntTABLE_Clear insists on it.
            const ResumeResult r = IntTABLE_Resume(&c, name);
            IntTABLE_Clear(&c, name);
            AddReply(&c, "RESUME" + storefields::Bar + r.file);
            ReplyOK(&c);
        });
    } else {
        AddReply(&c, Stat + "TABLE_Names - Command should be ADD or RESUME, it was " + word);
    }
}

} // namespace norvik
