/*
 * Keeps marks in the PENDING folder that tell which owner is changing which table rows, so that
 * work cut short can be settled later. A claim is a short text in a fixed-size slot of a claims
 * file per table, placed before the row changes are settled and freed afterwards; slot 0 announces
 * appended rows. Settling stores an outcome file first and frees the slot second. Booking marks
 * are separate files per table and sale, made and retired mostly by renames and held by file
 * locks. Open descriptors are shared by the whole process.
 */
#include "RowClaims.h"

#include "core/UnixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace norvik {

namespace {

// Last line of a claim's text. claimOf takes a slot without it as cut off, so a half-written claim
// is never acted on.
const char *const EndLine = "end";

// Folder and letter case are dropped but the extension stays: "data/PosLine.dbf" gives
// "POSLINE.DBF". Outcome and booking file names are built on this.
QString fileKey(const QString &Table)
{
    return QFileInfo(Table).fileName().toUpper();
}

// Writes Bytes as the whole file Path in one write (making the folder when missing).
bool writeWhole(const QString &Folder, const QString &Path, const QByteArray &Bytes, QString *Error)
{
    const QByteArray name = QFile::encodeName(Path);
    int fd = OpenSharedInFolder(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    // The folder is made only after an open has failed for want of it, so the usual call does no
    // extra path work.
    if (fd < 0 && errno == ENOENT && QDir().mkpath(Folder))
        fd = OpenSharedInFolder(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    if (fd < 0) {
        if (Error)
            *Error = QString::fromStdString(SharedFileError(name.toStdString(), errno));
        return false;
    }
    const ssize_t n = ::write(fd, Bytes.constData(), size_t(Bytes.size()));
    // Saved at once, because close may change errno.
    const int failure = errno;
    ::close(fd);
    // A short write counts as a failure too; it sets no errno, hence its own text.
    if (n != ssize_t(Bytes.size())) {
        if (Error)
            *Error = QStringLiteral("%1: %2").arg(
                Path, n < 0 ? QString::fromLocal8Bit(std::strerror(failure)) : QStringLiteral("short write"));
        return false;
    }
    return true;
}

// Gives empty bytes for a missing or unreadable file, so callers cannot tell these from an empty
// one.
QByteArray readSmall(const QString &Path)
{
    // A regular file only: a FIFO there is never waited on.
    const int fd = OpenSharedInFolder(QFile::encodeName(Path).constData(), O_RDONLY);
    if (fd < 0)
        return {};
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// The bytes as QByteArray::toPercentEncoding gives them: letters, digits and "-._~" as they are,
// every other byte as %XX.
void appendPercentEncoded(QByteArray &Out, const QByteArray &Bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char b : Bytes) {
        // Without the cast a byte from 0x80 up could be negative and index outside the digit
        // table.
        const auto u = static_cast<unsigned char>(b);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
            u == '.' || u == '_' || u == '~') {
            Out += b;
        } else {
            Out += '%';
            // High half first: byte 0x2F has halves 2 and 15 and becomes "%2F".
            Out += hex[u >> 4];
            Out += hex[u & 15];
        }
    }
}

// Settle writes these words and OutcomeOf compares against them, so changing one makes stored
// outcomes unreadable.
const char *outcomeText(RowClaims::Outcome O)
{
    switch (O) {
    case RowClaims::Outcome::Written: return "written";
    case RowClaims::Outcome::NotWritten: return "not written";
    case RowClaims::Outcome::Conflict: return "conflict";
    case RowClaims::Outcome::None: break;
    }
    return "";
}

} // namespace

// Only the path is set here; the folder is made by the first write or claims file that needs it.
RowClaims::RowClaims(const QString &DataFolder) : m_folder(QDir(DataFolder).filePath(QStringLiteral("PENDING"))) {}

QString RowClaims::outcomePath(const QString &Owner, const QString &Table, std::uint32_t RecNo) const
{
    // Row 12 of POSLINE.DBF gives "<owner>.POSLINE.DBF.12.out". The owner comes first because
    // ForgetOwner finds its files by how their names begin.
    return m_folder + u'/' + Owner + u'.' + fileKey(Table) + u'.' + QString::number(RecNo) +
           QStringLiteral(".out");
}

QString RowClaims::OwnerOf(const QString &Terminal, const QString &Docket)
{
    QString owner;
    // An owner becomes part of file names and a line of a claim, so only ASCII letters, digits and
    // "-" are kept: terminal "T 1" with docket "A/55" gives "T_1-A_55".
    for (const QChar c : Terminal.trimmed() + u'-' + Docket.trimmed())
        owner += (c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'-' ? c : u'_';
    return owner;
}

// Returns the table's open claims file, or -1 with Error set. The descriptor belongs to the
// process and callers must not close it. A failed open is not remembered, so the next call tries
// again.
int RowClaims::claimFile(const QString &Table, QString *Error) const
{
    // One file per table, opened once per process: a claim is one read or write at its slot. Known
    // by folder and table name as given, so that a claim costs no path work after the first.
    static std::mutex mutex;
    static std::map<std::pair<QString, QString>, int> files;
    // Held across the open as well, so two threads cannot both open and record the same file.
    std::lock_guard lock(mutex);
    if (const auto it = files.find({m_folder, Table}); it != files.end())
        return it->second;
    const QString path = m_folder + u'/' + QFileInfo(Table).completeBaseName().toUpper() + QStringLiteral(".CLM");
    const QByteArray name = QFile::encodeName(path);
    // Created when missing, so even a lookup through Find makes the file.
    int fd = OpenSharedInFolder(name.constData(), O_RDWR | O_CREAT, 0664);
    if (fd < 0 && errno == ENOENT && QDir().mkpath(m_folder))
        fd = OpenSharedInFolder(name.constData(), O_RDWR | O_CREAT, 0664);
    if (fd < 0) {
        if (Error)
            *Error = QString::fromStdString(SharedFileError(name.toStdString(), errno));
        return -1;
    }
    files.emplace(std::pair{m_folder, Table}, fd);
    return fd;
}

namespace {

// Bytes added to a slot of Room bytes; Full once something did not fit.
struct SlotText {
    char *At;
    char *const End;
    bool Full = false;

    void put(const char *Bytes, std::size_t Size)
    {
        // Full stays set: a shorter piece after one that did not fit must not be added, or the
        // text would have a gap.
        if (Full || std::size_t(End - At) < Size) {
            Full = true;
            return;
        }
        std::memcpy(At, Bytes, Size);
        At += Size;
    }
    void put(char C)
    {
        if (At == End)
            Full = true;
        else if (!Full)
            *At++ = C;
    }
    void put(const char *Text) { put(Text, std::strlen(Text)); }
    // UTF-8 of Text (field names and owners are ASCII: copied as they are).
    void put(const QString &Text)
    {
        if (Full || End - At < Text.size()) {
            Full = true;
            return;
        }
        // At moves only when the whole text proved to be ASCII. At the first other character the
        // UTF-8 form is written from the old position, over what was copied, with its own check
        // for room.
        char *to = At;
        for (const QChar c : Text) {
            if (c.unicode() >= 0x80) {
                const QByteArray utf8 = Text.toUtf8();
                put(utf8.constData(), std::size_t(utf8.size()));
                return;
            }
            *to++ = char(c.unicode());
        }
        At = to;
    }
    void putDecimal(qint64 N)
    {
        if (Full)
            return;
        // Writes straight into the slot, without a zero byte, and reports an error when the digits
        // do not fit.
        const auto [end, failure] = std::to_chars(At, End, N);
        if (failure != std::errc())
            Full = true;
        else
            At = end;
    }
};

// The text of a claim as its slot holds it, a zero byte after it, written at Slot; its size (the
// zero byte counted), or 0 when it does not fit Room bytes (what was written is then no claim).
std::size_t claimText(char *Slot, std::size_t Room, const RowClaims::Claim &C)
{
    // One line for the owner, one per counter, one per text, then the end line. A counter QTY with
    // raw values 500 before and -200 to add reads "QTY 500 -200", with a fourth number only when
    // Stored is set.
    SlotText out{Slot, Slot + Room};
    out.put(C.Owner);
    out.put('\n');
    for (const RowClaims::Counter &k : C.Counters) {
        out.put(k.Field);
        out.put(' ');
        out.putDecimal(k.Before.raw());
        out.put(' ');
        out.putDecimal(k.Amount.raw());
        if (k.Stored) {
            out.put(' ');
            out.putDecimal(k.Stored->raw());
        }
        out.put('\n');
    }
    for (const auto &[field, before] : C.Texts) {
        // The leading "=" tells a text line from a counter line.
        out.put('=');
        out.put(field);
        out.put(' ');
        QByteArray encoded;
        // Encoding turns spaces, newlines and zero bytes into %XX, so a stored value cannot break
        // the line or end the text early.
        appendPercentEncoded(encoded, before);
        out.put(encoded.constData(), std::size_t(encoded.size()));
        out.put('\n');
    }
    out.put(EndLine);
    out.put('\n');
    // The text and a zero byte: what follows in the slot is never read.
    out.put('\0');
    return out.Full ? 0 : std::size_t(out.At - Slot);
}

// The claim a slot holds; none when it is empty or cut off.
std::optional<RowClaims::Claim> claimOf(const char *Slot, std::size_t Size)
{
    // A zero first byte means a free slot, which is why Remove needs to write only that byte.
    if (Size == 0 || Slot[0] == '\0')
        return std::nullopt;
    // Reading stops at the first zero byte, so the tail of a longer, older claim in the same slot
    // is ignored.
    const QByteArray bytes(Slot, qstrnlen(Slot, Size));
    // The smallest whole claim, owner and end line, splits into three parts, the last one empty
    // because of the closing newline.
    const QList<QByteArray> lines = bytes.split('\n');
    // Whole: owner, counters, the end line and the empty rest after its newline.
    if (lines.size() < 3 || lines.back() != "" || lines[lines.size() - 2] != EndLine)
        return std::nullopt;
    RowClaims::Claim c;
    c.Owner = QString::fromUtf8(lines.front());
    // Starts after the owner and stops before the end line and the empty last part.
    for (qsizetype i = 1; i + 2 < lines.size(); ++i) {
        const QList<QByteArray> parts = lines[i].split(' ');
        // An empty text value still splits into two parts, since the space after the field name is
        // kept.
        if (lines[i].startsWith('=') && parts.size() == 2) {
            c.Texts.emplace_back(QString::fromUtf8(parts[0].mid(1)), QByteArray::fromPercentEncoding(parts[1]));
            continue;
        }
        // Field, before, amount and, when it differs from their sum, the value stored.
        bool okBefore = false, okAmount = false, okStored = true;
        // One bad counter line rejects the whole claim, so a caller never gets part of one.
        if (parts.size() != 3 && parts.size() != 4)
            return std::nullopt;
        const qint64 before = parts[1].toLongLong(&okBefore);
        const qint64 amount = parts[2].toLongLong(&okAmount);
        const qint64 stored = parts.size() == 4 ? parts[3].toLongLong(&okStored) : 0;
        if (!okBefore || !okAmount || !okStored)
            return std::nullopt;
        c.Counters.push_back({QString::fromUtf8(parts[0]), Currency::fromRaw(before), Currency::fromRaw(amount),
                              parts.size() == 4 ? std::optional<Currency>(Currency::fromRaw(stored)) : std::nullopt});
    }
    return c;
}

} // namespace

bool RowClaims::Place(const QString &Table, std::uint32_t RecNo, const Claim &C, QString *Error) const
{
    // Built in one buffer: a claim is placed for every row a sale changes.
    char slot[SlotSize];
    // The text is complete before the file is touched: a claim too long for a slot leaves the slot
    // as it was.
    const std::size_t size = claimText(slot, sizeof slot, C);
    if (size == 0) {
        if (Error)
            *Error = QStringLiteral("the claim of %1 row %2 is too long").arg(Table).arg(RecNo);
        return false;
    }
    const int fd = claimFile(Table, Error);
    if (fd < 0)
        return false;
    // A record's slot starts at its number times SlotSize. Widening to off_t before multiplying
    // keeps the offset of a high record number from overflowing 32 bits. Only the text and its
    // zero byte are written; anything but a full write is a failure.
    if (::pwrite(fd, slot, size, off_t(RecNo) * SlotSize) != ssize_t(size)) {
        if (Error)
            *Error = QStringLiteral("%1: %2").arg(m_folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// Packs the claims' texts end to end and records where each stops: sizes 40 and 55 give ends 40
// and 95. A claim that does not fit adds nothing.
bool RowClaims::RunSlots::Add(const Claim &C)
{
    char slot[SlotSize];
    const std::size_t size = claimText(slot, sizeof slot, C);
    if (size == 0)
        return false;
    m_bytes.insert(m_bytes.end(), slot, slot + size);
    m_ends.push_back(m_bytes.size());
    return true;
}

// Builds every claim before writing, so one that is too long means none of the run is placed.
bool RowClaims::PlaceRun(const QString &Table, std::uint32_t First, std::span<const Claim> Claims,
                         QString *Error) const
{
    RunSlots run;
    run.Reserve(Claims.size());
    for (std::size_t i = 0; i < Claims.size(); ++i) {
        if (!run.Add(Claims[i])) {
            if (Error)
                *Error = QStringLiteral("the claim of %1 row %2 is too long").arg(Table).arg(First + i);
            return false;
        }
    }
    return PlaceRun(Table, First, run, 0, Claims.size(), Error);
}

// Writes Count claims of Slots, starting with number From, into the slots of records First
// onwards; First is the record of claim From, not of claim 0. On failure, batches written before
// it stay in the file.
bool RowClaims::PlaceRun(const QString &Table, std::uint32_t First, const RunSlots &Slots, std::size_t From,
                         std::size_t Count, QString *Error) const
{
    if (Count == 0)
        return true;
    const int fd = claimFile(Table, Error);
    if (fd < 0)
        return false;
    // Each slot as its text and then zero bytes to its end: the same bytes as a whole slot, but
    // only the text is copied here.
    static const char zeros[SlotSize] = {};
    // Each claim takes two parts, text and filling, and one call accepts at most IOV_MAX parts.
    constexpr std::size_t perWrite = IOV_MAX / 2;
    std::vector<iovec> parts;
    parts.reserve(2 * std::min(Count, perWrite));
    for (std::size_t done = 0; done < Count;) {
        const std::size_t n = std::min(Count - done, perWrite);
        parts.clear();
        for (std::size_t i = From + done; i < From + done + n; ++i) {
            // A text begins where the one before it ended: with ends 40 and 95, claim 1 begins at
            // 40 and is 55 long.
            const std::size_t begin = i == 0 ? 0 : Slots.m_ends[i - 1], size = Slots.m_ends[i] - begin;
            parts.push_back({const_cast<char *>(Slots.m_bytes.data() + begin), size});
            parts.push_back({const_cast<char *>(zeros), std::size_t(SlotSize) - size});
        }
        const std::size_t size = n * std::size_t(SlotSize);
        if (::pwritev(fd, parts.data(), int(parts.size()), (off_t(First) + off_t(done)) * SlotSize) !=
            ssize_t(size)) {
            if (Error)
                *Error = QStringLiteral("%1: %2").arg(m_folder, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        done += n;
    }
    return true;
}

std::optional<RowClaims::Claim> RowClaims::Find(const QString &Table, std::uint32_t RecNo) const
{
    const int fd = claimFile(Table, nullptr);
    if (fd < 0)
        return std::nullopt;
    char slot[SlotSize];
    // The last slot in the file may be shorter than SlotSize, because Place writes no filling;
    // claimOf gets the size really read. A record past the file's end reads nothing and has no
    // claim.
    const ssize_t n = ::pread(fd, slot, sizeof slot, off_t(RecNo) * SlotSize);
    if (n <= 0)
        return std::nullopt;
    return claimOf(slot, std::size_t(n));
}

std::vector<std::optional<RowClaims::Claim>> RowClaims::FindRun(const QString &Table, std::uint32_t First,
                                                                 std::uint32_t Count) const
{
    // The result has Count entries whatever happens: entry i is for record First + i and stays
    // empty when its slot is free, damaged or unread.
    std::vector<std::optional<Claim>> found(Count);
    const int fd = claimFile(Table, nullptr);
    if (fd < 0 || Count == 0)
        return found;
    // Only what was read is looked at: no need to clear the buffer first.
    const std::size_t size = std::size_t(Count) * SlotSize;
    const std::unique_ptr<char[]> slotBytes(new char[size]);
    std::size_t got = 0;
    // A read may return less than asked for, so it goes on until the run is full, the file ends or
    // an error stops it.
    while (got < size) {
        const ssize_t n = ::pread(fd, slotBytes.get() + got, size - got, off_t(First) * SlotSize + off_t(got));
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    // Takes in a last slot read only in part: two and a half slots give three turns, the third
    // with half the size.
    for (std::size_t i = 0; i * SlotSize < got; ++i)
        found[i] = claimOf(slotBytes.get() + i * SlotSize, std::min<std::size_t>(SlotSize, got - i * SlotSize));
    return found;
}

void RowClaims::RemoveRun(const QString &Table, std::uint32_t First, std::uint32_t Count) const
{
    const int fd = claimFile(Table, nullptr);
    if (fd < 0 || Count == 0)
        return;
    // The slots made a hole: they read as zero bytes, a free header each, and nothing is written
    // (nor kept on disk). Where the file system has no holes, the zero bytes are written.
    const off_t at = off_t(First) * SlotSize, size = off_t(Count) * SlotSize;
    // The file keeps its length, so slots behind the run stay where they are.
    if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, size) == 0)
        return;
    const std::vector<char> empty(std::size_t(size), '\0');
    ::pwrite(fd, empty.data(), empty.size(), at);
}

void RowClaims::Remove(const QString &Table, std::uint32_t RecNo) const
{
    const int fd = claimFile(Table, nullptr);
    // The empty string supplies one zero byte. The rest of the old text stays in the slot but is
    // no longer read.
    if (fd >= 0)
        ::pwrite(fd, "", 1, off_t(RecNo) * SlotSize);
}

// Announces Count rows to be appended. DBF records start at 1, so slot 0 is free for this. The
// owner line reads "append 5" or, with an owner, "append 5 T1-55", and there are no counters.
bool RowClaims::PlaceAppend(const QString &Table, std::uint32_t Count, QString *Error, const QString &Owner) const
{
    QString text = QStringLiteral("append ") + QString::number(Count);
    if (!Owner.isEmpty())
        text += u' ' + Owner;
    return Place(Table, 0, {text, {}}, Error);
}

QString RowClaims::FindAppendOwner(const QString &Table) const
{
    const auto c = Find(Table, 0);
    // The owner is the third word; an announcement without one gives an empty string, the same as
    // no announcement.
    return c && c->Owner.startsWith(QLatin1String("append ")) ? c->Owner.section(u' ', 2, 2) : QString();
}

std::optional<std::uint32_t> RowClaims::FindAppend(const QString &Table) const
{
    const auto c = Find(Table, 0);
    bool ok = false;
    // The count is the second word. No claim, or a word that is not a number, ends as no
    // announcement, while a count of 0 is returned as 0.
    const uint count = c ? c->Owner.section(u' ', 1, 1).toUInt(&ok) : 0;
    if (!ok)
        return std::nullopt;
    return count;
}

// Storing the outcome before freeing the slot means that a stop between the two leaves both, and
// settling again does no more than repeat them.
void RowClaims::Settle(const QString &Table, std::uint32_t RecNo, const Claim &C, Outcome O) const
{
    // The claim stays when the outcome cannot be stored: the next till settles it again.
    if (writeWhole(m_folder, outcomePath(C.Owner, Table, RecNo), QByteArray(outcomeText(O)) + '\n', nullptr))
        Remove(Table, RecNo);
}

RowClaims::Outcome RowClaims::OutcomeOf(const QString &Owner, const QString &Table, std::uint32_t RecNo) const
{
    // Trimming removes the newline Settle adds. A missing file or an unknown word gives None.
    const QByteArray text = readSmall(outcomePath(Owner, Table, RecNo)).trimmed();
    for (Outcome o : {Outcome::Written, Outcome::NotWritten, Outcome::Conflict})
        if (text == outcomeText(o))
            return o;
    return Outcome::None;
}

void RowClaims::ForgetOutcome(const QString &Owner, const QString &Table, std::uint32_t RecNo) const
{
    ::unlink(QFile::encodeName(outcomePath(Owner, Table, RecNo)).constData());
}

QString RowClaims::bookingPath(const QString &Table, const QString &Sale) const
{
    // The sale comes first and the table after it, so Bookings can list a table's sales by the
    // ending of the names.
    return m_folder + u'/' + Sale + u'.' + fileKey(Table) + QStringLiteral(".bkg");
}

std::shared_ptr<const SharedFolder> RowClaims::pendingFolder(bool Reopen) const
{
    // Held open per process like the claims files: a mark is one rename in it.
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<const SharedFolder>> folders;
    std::lock_guard lock(mutex);
    auto &held = folders[m_folder];
    // A reopened folder replaces the shared entry; callers still using the old one keep it alive
    // through their own pointer.
    if (!held || Reopen)
        held = std::make_shared<const SharedFolder>(QFile::encodeName(m_folder).toStdString());
    return held;
}

std::string RowClaims::spareMark(const QString &Table, const QString &Sale)
{
    // One spare per terminal and table, used again from sale to sale. Its ending differs from that
    // of a live mark, so Bookings does not list it.
    const QString name = TerminalOf(Sale) + u'.' + fileKey(Table) + QStringLiteral(".bkg-spare");
    return QFile::encodeName(name).toStdString();
}

// Marks the sale as booking on the table, if possible by renaming the terminal's spare. A renamed
// spare still holds the text of an earlier use, so it is the name of a mark that counts, not its
// content.
bool RowClaims::PlaceBooking(const QString &Table, const QString &Sale, QString *Error) const
{
    const QString path = bookingPath(Table, Sale);
    const std::string mark = QFile::encodeName(QFileInfo(path).fileName()).toStdString();
    const std::string spare = spareMark(Table, Sale);
    if (pendingFolder(false)->renameNoReplace(spare, mark) == 0)
        return true;
    // No spare (the terminal's first booking, or another process of it holds the spare), a mark
    // of this sale there already, or the folder held is gone: the mark is written anew.
    if (errno != EEXIST)
        pendingFolder(true);
    // Also reached when this sale's mark exists already, which is then written over and counts as
    // placed.
    return writeWhole(m_folder, path, Sale.toUtf8() + '\n', Error);
}

namespace {

QStringList namesEnding(const QString &Folder, const QByteArray &Suffix)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(Folder).constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        // Requires something before the ending, so a file named by the ending alone gives no empty
        // entry.
        if (name.size() > Suffix.size() && name.endsWith(Suffix))
            names << QString::fromUtf8(name.left(name.size() - Suffix.size()));
    }
    ::closedir(dir);
    // readdir promises no order; sorting gives callers the same one each time.
    names.sort();
    return names;
}

} // namespace

// Takes a shared lock on the mark, without waiting, that lasts as long as the returned descriptor
// stays open. Null when there is no mark or the lock is refused.
std::unique_ptr<UniqueFd> RowClaims::HoldBooking(const QString &Table, const QString &Sale) const
{
    auto fd = std::make_unique<UniqueFd>(
        OpenSharedInFolder(QFile::encodeName(bookingPath(Table, Sale)).constData(), O_RDONLY));
    // Start and length are zero, which covers the whole file.
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    if (!fd->valid() || ::fcntl(fd->get(), F_OFD_SETLK, &fl) != 0)
        return nullptr;
    return fd;
}

// Asks whether a write lock could be had, without taking one. A shared lock from HoldBooking
// stands in its way, even one held by this same process, since these locks belong to the open file
// and not to the process.
bool RowClaims::BookingHeld(const QString &Table, const QString &Sale) const
{
    const UniqueFd fd(OpenSharedInFolder(QFile::encodeName(bookingPath(Table, Sale)).constData(), O_RDONLY));
    if (!fd.valid())
        return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // The call sets the type to F_UNLCK when nothing is in the way; otherwise it describes the
    // lock found.
    return ::fcntl(fd.get(), F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool RowClaims::RetireBooking(const QString &Table, const QString &Sale, const QString &Note, QString *Error) const
{
    const QString record = bookingPath(Table, Sale) + QStringLiteral("-retired");
    // The record is written before the mark goes. If that fails, the mark stays and the booking
    // still counts as open.
    if (!writeWhole(m_folder, record, Note.toUtf8() + '\n', Error))
        return false;
    RemoveBooking(Table, Sale);
    return true;
}

std::optional<QString> RowClaims::RetiredBooking(const QString &Table, const QString &Sale, QDateTime *When) const
{
    const QString path = bookingPath(Table, Sale);
    auto folder = pendingFolder(false);
    if (!folder->valid())
        folder = pendingFolder(true);
    // A record not yet reported is looked for first, then one that ReportedBooking has renamed.
    for (const char *suffix : {"-retired", "-closed"}) {
        const QString record = path + QLatin1String(suffix);
        const std::string name = QFile::encodeName(QFileInfo(record).fileName()).toStdString();
        struct stat st {};
        if (folder->status(name, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // The time is the file's last change; a rename does not alter it, so it survives the move
        // to "-closed". When is left untouched if no record is found.
        if (When)
            *When = QDateTime::fromSecsSinceEpoch(st.st_mtime);
        return QString::fromUtf8(readSmall(record)).trimmed();
    }
    return std::nullopt;
}

QStringList RowClaims::RetiredBookings(const QString &Table) const
{
    // Lists only records not yet reported; after ReportedBooking a record leaves this list but
    // RetiredBooking still finds it.
    return namesEnding(m_folder, ('.' + fileKey(Table) + QStringLiteral(".bkg-retired")).toUtf8());
}

void RowClaims::ReportedBooking(const QString &Table, const QString &Sale) const
{
    const std::string name = QFile::encodeName(QFileInfo(bookingPath(Table, Sale)).fileName()).toStdString();
    auto folder = pendingFolder(false);
    if (!folder->valid())
        folder = pendingFolder(true);
    folder->renameNoReplace(name + "-retired", name + "-closed");
}

void RowClaims::RemoveBooking(const QString &Table, const QString &Sale) const
{
    const QString path = bookingPath(Table, Sale);
    const std::string mark = QFile::encodeName(QFileInfo(path).fileName()).toStdString();
    // Keeps the mark as the terminal's spare, so the next PlaceBooking needs just a rename.
    if (pendingFolder(false)->renameNoReplace(mark, spareMark(Table, Sale)) == 0)
        return;
    // An existing spare or a missing mark says nothing against the folder held; another error has
    // it opened again. The mark is then deleted by its full path.
    if (errno != EEXIST && errno != ENOENT)
        pendingFolder(true);
    ::unlink(QFile::encodeName(path).constData());
}

QStringList RowClaims::Bookings(const QString &Table) const
{
    return namesEnding(m_folder, ('.' + fileKey(Table) + QStringLiteral(".bkg")).toUtf8());
}

void RowClaims::ForgetOwner(const QString &Owner) const
{
    // The "#" closes the owner's name: without it "T1-5" would also match the files of "T1-55".
    const QByteArray prefix = (Owner + u'#').toUtf8();
    const QByteArray folder = QFile::encodeName(m_folder);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    // Names are collected first and deleted after the folder is closed, so the listing is not
    // changed while it is being read.
    std::vector<QByteArray> names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name.startsWith(prefix) && name.endsWith(".out"))
            names.push_back(name);
    }
    ::closedir(dir);
    for (const QByteArray &name : names)
        ::unlink((folder + '/' + name).constData());
}

} // namespace norvik
