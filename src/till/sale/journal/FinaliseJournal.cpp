#include "FinaliseJournal.h"

#include "core/AtomicFile.h"
#include "core/UnixFile.h"
#include "dbf/DbfTestPoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <map>
#include <set>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace norvik {

namespace {

std::atomic<long> syncs{0};

// CRC-32 (reflected, polynomial 0xEDB88320), zlib's.
quint32 recordChecksum(const char *data, qsizetype size)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (qsizetype done = 0; done < size;) {
        const auto part = uInt(std::min<qsizetype>(size - done, qsizetype(1) << 30));
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(data + done), part);
        done += part;
    }
    return quint32(crc);
}

// Appends Text as UTF-8 with backslash, tab and line ends escaped.
void appendEscaped(QByteArray &out, const QString &text)
{
    // Plain ASCII, the usual case, is copied as it is.
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char *to = out.data() + at;
    bool plain = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || u == u'\\' || u == u'\t' || u == u'\n' || u == u'\r') {
            plain = false;
            break;
        }
        *to++ = char(u);
    }
    if (plain)
        return;
    out.truncate(at);
    for (char c : text.toUtf8()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

QString unescaped(const QByteArray &raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\' && i + 1 < raw.size()) {
            const char n = raw[++i];
            c = n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        }
        out += c;
    }
    return QString::fromUtf8(out);
}

QString errnoText(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The length of the part of Bytes made of whole records (up to and including the last newline).
qsizetype wholeLength(const QByteArray &bytes)
{
    return bytes.lastIndexOf('\n') + 1;
}

// Renames From to To unless To exists (errno EEXIST then). Where the file system cannot refuse
// atomically, a look first does.
bool moveNoReplace(const QByteArray &From, const QByteArray &To)
{
    if (::renameat2(AT_FDCWD, From.constData(), AT_FDCWD, To.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st;
    if (::lstat(To.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(From.constData(), To.constData()) == 0;
}

// The names of the journal files ("*.jnl", any case; files or links to files) in Folder, in no
// order; none when it cannot be read. A plain directory read: this runs for every sale.
QStringList journalFiles(const QString &Folder)
{
    QStringList names;
    const QByteArray path = QFile::encodeName(Folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        const size_t length = std::strlen(e->d_name);
        if (e->d_name[0] == '.' || length < 4 || ::strcasecmp(e->d_name + length - 4, ".jnl") != 0)
            continue;
        bool file = e->d_type == DT_REG;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            file = ::stat((path + '/' + e->d_name).constData(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (file)
            names.append(QFile::decodeName(e->d_name));
    }
    ::closedir(dir);
    return names;
}

// The number a journal's file name stands for: only "<n>.jnl" as the till writes it (n from 1,
// no sign, no leading zero, lower-case extension); 0 for any other name.
int canonicalNumber(const QString &Name)
{
    if (!Name.endsWith(QLatin1String(".jnl")))
        return 0;
    const QString digits = Name.chopped(4);
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok && n > 0 && digits == QString::number(n) ? n : 0;
}

// The highest number named by any entry of Folder ("<n>.jnl" or "<n>.<k>.jnl", of any type: a
// directory or pipe in the way of a number takes it too), counted wide.
qint64 highestIn(const QString &Folder)
{
    qint64 highest = 0;
    DIR *dir = ::opendir(QFile::encodeName(Folder).constData());
    if (!dir)
        return 0;
    while (const dirent *e = ::readdir(dir)) {
        const size_t length = std::strlen(e->d_name);
        if (e->d_name[0] < '1' || e->d_name[0] > '9' || length < 4 ||
            ::strcasecmp(e->d_name + length - 4, ".jnl") != 0)
            continue;
        highest = std::max(highest, QByteArray(e->d_name).split('.').front().toLongLong());
    }
    ::closedir(dir);
    return highest;
}

} // namespace

long FinaliseJournal::Syncs()
{
    return syncs.load();
}

FinaliseJournal::FinaliseJournal(const QString &StateFolder)
    : m_folder(QDir(StateFolder).filePath(QStringLiteral("finalise")))
{
}

FinaliseJournal::~FinaliseJournal()
{
    Close();
}

QString FinaliseJournal::Folder() const
{
    return m_folder;
}

QString FinaliseJournal::PathOf(int Number) const
{
    return QDir(m_folder).filePath(QStringLiteral("%1.jnl").arg(Number));
}

namespace {

// A record is its checksum, a space, the payload and a newline: the line starts with room for the
// checksum, and once the payload follows the checksum is filled in.
constexpr qsizetype RecordHead = 9;

void beginRecord(QByteArray &out, qsizetype &start)
{
    start = out.size();
    out.append(RecordHead, ' ');
}

void endRecord(QByteArray &out, qsizetype start)
{
    quint32 sum = recordChecksum(out.constData() + start + RecordHead, out.size() - start - RecordHead);
    static const char digits[] = "0123456789abcdef";
    char *head = out.data() + start;
    for (int i = 7; i >= 0; --i, sum >>= 4)
        head[i] = digits[sum & 0xFu];
    out += '\n';
}

void appendNumber(QByteArray &out, qint64 n)
{
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, n).ptr;
    out.append(text, end - text);
}

} // namespace

QByteArray FinaliseJournal::Encode(const Record &R)
{
    qsizetype guess = RecordHead + R.Kind.size() + 1;
    for (const QString &f : R.Fields)
        guess += f.size() + 1;
    QByteArray line;
    line.reserve(guess + 16);
    EncodeInto(line, R);
    return line;
}

void FinaliseJournal::EncodeInto(QByteArray &Out, const Record &R)
{
    qsizetype start = 0;
    beginRecord(Out, start);
    appendEscaped(Out, R.Kind);
    for (const QString &f : R.Fields) {
        Out += '\t';
        appendEscaped(Out, f);
    }
    endRecord(Out, start);
}

void FinaliseJournal::EncodeNamedInto(QByteArray &Out, const QString &Kind,
                                      const QMap<QString, QString> &Fields)
{
    // The bytes of Encode of the record whose fields are "name=value" texts, made without the texts.
    qsizetype start = 0;
    beginRecord(Out, start);
    appendEscaped(Out, Kind);
    for (auto it = Fields.begin(); it != Fields.end(); ++it) {
        Out += '\t';
        appendEscaped(Out, it.key());
        Out += '=';
        appendEscaped(Out, it.value());
    }
    endRecord(Out, start);
}

namespace {

// The bytes an escape or a Latin-1 conversion changes: 1 always, 2 only for Latin-1.
constexpr std::array<unsigned char, 256> escapedBytes = [] {
    std::array<unsigned char, 256> t{};
    for (const char c : {'\\', '\t', '\n', '\r'})
        t[static_cast<unsigned char>(c)] = 1;
    for (int u = 0x80; u < 0x100; ++u)
        t[std::size_t(u)] = 2;
    return t;
}();

// Bytes looked at eight at a time: the lanes of W holding C have their high bit set (a lane is
// zero after an exclusive or with C); a lane may be set by mistake above one that holds C, so a
// word found only sends it to a byte loop.
static_assert(std::endian::native == std::endian::little, "lanes are counted from the low byte");
constexpr std::uint64_t laneOnes = 0x0101010101010101ull, laneHighs = 0x8080808080808080ull;

constexpr std::uint64_t lanesWith(std::uint64_t w, char c)
{
    const std::uint64_t x = w ^ (laneOnes * static_cast<unsigned char>(c));
    return (x - laneOnes) & ~x & laneHighs;
}

// The lanes of W holding C, exactly: a lane's high bit is set when it holds C, no other.
constexpr std::uint64_t lanesEqual(std::uint64_t w, char c)
{
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t x = w ^ (laneOnes * static_cast<unsigned char>(c));
    return ~(((x & low7) + low7) | x | low7);
}

// Appends Bytes (UTF-8, or Latin-1 made UTF-8) with backslash, tab and line ends escaped.
void appendEscapedBytes(QByteArray &out, QByteArrayView bytes, bool latin1)
{
    const qsizetype at = out.size();
    out.resize(at + 2 * bytes.size()); // the most an escape or a Latin-1 byte takes
    char *const begin = out.data();
    char *to = begin + at;
    const unsigned char changed = latin1 ? 3 : 1;
    const char *from = bytes.data();
    const char *const end = from + bytes.size();
    const std::uint64_t high = latin1 ? laneHighs : 0;
    while (from < end) {
        // The bytes copied as they are, in one go.
        const char *plain = from;
        for (std::uint64_t w; plain + 8 <= end; plain += 8) {
            std::memcpy(&w, plain, 8);
            if ((w & high) | lanesWith(w, '\\') | lanesWith(w, '\t') | lanesWith(w, '\n') | lanesWith(w, '\r'))
                break;
        }
        while (plain < end && !(escapedBytes[static_cast<unsigned char>(*plain)] & changed))
            ++plain;
        std::memcpy(to, from, std::size_t(plain - from));
        to += plain - from;
        if (plain == end)
            break;
        from = plain + 1;
        const char c = *plain;
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            *to++ = char(0xC0 | (u >> 6));
            *to++ = char(0x80 | (u & 0x3F));
            continue;
        }
        switch (c) {
        case '\\': *to++ = '\\'; *to++ = '\\'; break;
        case '\t': *to++ = '\\'; *to++ = 't'; break;
        case '\n': *to++ = '\\'; *to++ = 'n'; break;
        case '\r': *to++ = '\\'; *to++ = 'r'; break;
        default: *to++ = c;
        }
    }
    out.truncate(to - begin);
}

// A run of blanks in packed bytes: this byte, then the run's length.
constexpr unsigned char blankRun = 0x01;
// With a record length: a run of bytes equal to those one record before, this byte and its length.
constexpr unsigned char repeatRun = 0x02;

// The lanes of W that are zero, exactly.
constexpr std::uint64_t zeroLanes(std::uint64_t w)
{
    return lanesEqual(w, '\0');
}

} // namespace

void FinaliseJournal::AppendPackedBytes(QByteArray &Out, QByteArrayView Bytes, qsizetype RecordLength)
{
    Out += '\t';
    const qsizetype at = Out.size();
    Out.resize(at + 2 * Bytes.size()); // the most a byte takes: escaped, Latin-1 or a marker doubled
    char *const begin = Out.data();
    char *to = begin + at;
    // One byte of the packed text, as appendEscapedBytes writes it (Latin-1).
    auto put = [&to](unsigned char u) {
        if (escapedBytes[u] == 0) {
            *to++ = char(u);
        } else if (u >= 0x80) {
            *to++ = char(0xC0 | (u >> 6));
            *to++ = char(0x80 | (u & 0x3F));
        } else {
            *to++ = '\\';
            *to++ = u == '\t' ? 't' : u == '\n' ? 'n' : u == '\r' ? 'r' : '\\';
        }
    };
    constexpr std::uint64_t blankLanes = laneOnes * static_cast<unsigned char>(' ');
    const char *from = Bytes.data();
    const char *const end = from + Bytes.size();
    // From the second record on a byte may repeat the one a record before.
    const qsizetype back = RecordLength > 0 ? RecordLength : 0;
    const char *const repeats = back > 0 && back < Bytes.size() ? from + back : end;
    // How many bytes from At on (at most 255) equal those a record before.
    auto repeated = [back, end](const char *At) {
        const char *const limit = end - At > 255 ? At + 255 : end;
        const char *p = At;
        for (std::uint64_t w, was; p + 8 <= limit; p += 8) {
            std::memcpy(&w, p, 8);
            std::memcpy(&was, p - back, 8);
            if (w != was)
                return p - At + std::countr_zero(w ^ was) / 8;
        }
        while (p < limit && *p == p[-back])
            ++p;
        return p - At;
    };
    while (from < end) {
        if (from >= repeats) {
            if (const auto length = repeated(from); length >= 3) {
                *to++ = char(repeatRun);
                put(static_cast<unsigned char>(length));
                from += length;
                continue;
            }
        }
        // Bytes copied as they are, eight at a time up to the first that is not: one to escape, a
        // marker, or one that starts a run of three blanks or of three repeated bytes (shorter runs
        // are written as they are). A word is stored whole: the output has room for twice the input.
        for (std::uint64_t w, next, after; from + 10 <= end && (from >= repeats || from + 8 <= repeats);) {
            std::memcpy(&w, from, 8);
            std::memcpy(&next, from + 1, 8);
            std::memcpy(&after, from + 2, 8);
            std::uint64_t found = (w & laneHighs) | lanesEqual(w, char(blankRun)) | lanesEqual(w, '\\') |
                                  lanesEqual(w, '\t') | lanesEqual(w, '\n') | lanesEqual(w, '\r') |
                                  (lanesEqual(w, ' ') & lanesEqual(next, ' ') & lanesEqual(after, ' '));
            if (back > 0)
                found |= lanesEqual(w, char(repeatRun));
            if (from >= repeats) {
                std::uint64_t was, wasNext, wasAfter;
                std::memcpy(&was, from - back, 8);
                std::memcpy(&wasNext, from + 1 - back, 8);
                std::memcpy(&wasAfter, from + 2 - back, 8);
                found |= zeroLanes(w ^ was) & zeroLanes(next ^ wasNext) & zeroLanes(after ^ wasAfter);
            }
            std::memcpy(to, &w, 8);
            if (found) {
                const auto plain = std::size_t(std::countr_zero(found) / 8);
                from += plain;
                to += plain;
                break;
            }
            from += 8;
            to += 8;
        }
        const auto startsRepeat = [&](const char *At) {
            return At >= repeats && end - At >= 3 && At[0] == At[-back] && At[1] == At[1 - back] &&
                   At[2] == At[2 - back];
        };
        while (from < end && *from != ' ' && *from != char(blankRun) && (back == 0 || *from != char(repeatRun)) &&
               escapedBytes[static_cast<unsigned char>(*from)] == 0 && !startsRepeat(from))
            *to++ = *from++;
        if (from == end)
            break;
        if (startsRepeat(from))
            continue;
        const auto u = static_cast<unsigned char>(*from);
        if (u != ' ') {
            if (u == blankRun || (back > 0 && u == repeatRun))
                *to++ = char(u);
            put(u);
            ++from;
            continue;
        }
        // A run of blanks, at most 255, found eight at a time.
        const char *const limit = end - from > 255 ? from + 255 : end;
        const char *run = from + 1;
        for (std::uint64_t w; run + 8 <= limit; run += 8) {
            std::memcpy(&w, run, 8);
            if (const std::uint64_t other = w ^ blankLanes) {
                run += std::countr_zero(other) / 8;
                break;
            }
        }
        while (run < limit && *run == ' ')
            ++run;
        const auto length = run - from;
        if (length < 3) {
            for (auto i = length; i > 0; --i)
                *to++ = ' ';
        } else {
            *to++ = char(blankRun);
            put(static_cast<unsigned char>(length));
        }
        from = run;
    }
    Out.truncate(to - begin);
}

std::optional<std::string> FinaliseJournal::UnpackBytes(const QString &Field, qsizetype RecordLength)
{
    std::string out;
    out.reserve(std::size_t(Field.size()) * 2);
    const qsizetype back = RecordLength > 0 ? RecordLength : 0;
    for (qsizetype i = 0; i < Field.size(); ++i) {
        const char16_t c = Field[i].unicode();
        if (c > 0xFF)
            return std::nullopt;
        const bool repeat = back > 0 && c == repeatRun;
        if (c != blankRun && !repeat) {
            out += char(c);
            continue;
        }
        if (++i == Field.size())
            return std::nullopt;
        const char16_t n = Field[i].unicode();
        if (n == c) {
            out += char(c);
        } else if (n < 3 || n > 255) {
            return std::nullopt;
        } else if (!repeat) {
            out.append(n, ' ');
        } else {
            if (qsizetype(out.size()) < back)
                return std::nullopt;
            // One byte at a time: a run longer than a record repeats what it has just written.
            for (char16_t k = 0; k < n; ++k)
                out += out[out.size() - std::size_t(back)];
        }
    }
    return out;
}

void FinaliseJournal::EncodeBytesInto(QByteArray &Out, QByteArrayView Kind, std::span<const ByteField> Fields)
{
    qsizetype start = 0;
    beginRecord(Out, start);
    appendEscapedBytes(Out, Kind, false);
    for (const ByteField &f : Fields) {
        Out += '\t';
        appendEscapedBytes(Out, f.Bytes, f.Latin1);
    }
    endRecord(Out, start);
}

qsizetype FinaliseJournal::BeginRecord(QByteArray &Out, QByteArrayView Kind)
{
    qsizetype start = 0;
    beginRecord(Out, start);
    appendEscapedBytes(Out, Kind, false);
    return start;
}

void FinaliseJournal::AppendBytes(QByteArray &Out, QByteArrayView Bytes, bool Latin1)
{
    Out += '\t';
    appendEscapedBytes(Out, Bytes, Latin1);
}

void FinaliseJournal::AppendText(QByteArray &Out, const QString &Text)
{
    Out += '\t';
    appendEscaped(Out, Text);
}

void FinaliseJournal::EndRecord(QByteArray &Out, qsizetype Start)
{
    endRecord(Out, Start);
}

void FinaliseJournal::EncodeChangeInto(QByteArray &Out, const QString &Step, const BookingWriter::Change &C,
                                       const QString &Token)
{
    // The bytes of Encode(ChangeRecord(Step, C)), made without the record in between.
    qsizetype start = 0;
    beginRecord(Out, start);
    Out += ChangeKind;
    for (const QString *f : {&Step, &C.Table}) {
        Out += '\t';
        appendEscaped(Out, *f);
    }
    Out += '\t';
    appendNumber(Out, C.RecNo);
    for (const QString *f : {&C.Key, &C.Field}) {
        Out += '\t';
        appendEscaped(Out, *f);
    }
    Out += '\t';
    appendNumber(Out, C.Before.raw());
    Out += '\t';
    appendNumber(Out, C.Amount.raw());
    if (!Token.isEmpty()) {
        Out += '\t';
        appendEscaped(Out, Token);
    }
    endRecord(Out, start);
}

bool FinaliseJournal::syncFolder(const QString &Path, QString *Error) const
{
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setError(Error, errnoText(Path));
        return false;
    }
    ++syncs;
    const bool ok = ::fsync(fd) == 0;
    if (!ok)
        setError(Error, errnoText(Path));
    ::close(fd);
    return ok;
}

bool FinaliseJournal::Create(int Number, const Record &Snapshot, QString *Error)
{
    return Create(Number, Encode(Snapshot), Error);
}

bool FinaliseJournal::Create(int Number, const QByteArray &Snapshot, QString *Error)
{
    Close();
    if (!QDir().mkpath(m_folder)) {
        setError(Error, QStringLiteral("Cannot create the folder %1").arg(m_folder));
        return false;
    }
    const QString path = PathOf(Number);
    if (QFileInfo::exists(path)) {
        setError(Error, QStringLiteral("The journal %1 exists already").arg(path));
        return false;
    }
    QString why;
    // Written and synced as a file without a name, then linked under its own: the journal appears
    // whole or not at all, and a stop before the link leaves nothing behind. The descriptor stays
    // the open journal's.
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(QFile::encodeName(m_folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ++syncs; // the snapshot file's own
        errno = 0;
        const bool written = ::fchmod(fd, 0644) == 0 &&
                             ::write(fd, Snapshot.constData(), size_t(Snapshot.size())) == Snapshot.size() &&
                             ::fsync(fd) == 0;
        if (!written) {
            setError(Error, errno != 0 ? errnoText(path) : QStringLiteral("%1: short write").arg(path));
            ::close(fd);
            return false;
        }
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
            const int failure = errno;
            ::close(fd);
            fd = -1;
            if (failure == EEXIST) {
                setError(Error, QStringLiteral("The journal %1 exists already").arg(path));
                return false;
            }
        }
    }
    if (fd >= 0) {
        if (!syncFolder(m_folder, &why)) {
            ::close(fd);
            QFile::remove(path);
            setError(Error, why);
            return false;
        }
        m_fd = fd;
        m_size = Snapshot.size();
        m_number = Number;
        return true;
    }
    // Without unnamed files (or a way to link one): written beside, synced and renamed.
    ++syncs; // the snapshot file's own
    if (!writeFileAtomically(path, Snapshot, &why) || !syncFolder(m_folder, &why)) {
        QFile::remove(path);
        setError(Error, why);
        return false;
    }
    // The snapshot is on disk already (written and synced before its rename), whole: no tail to cut.
    if (!openFile(Number, false, Error)) {
        QFile::remove(path);
        return false;
    }
    return true;
}

bool FinaliseJournal::Open(int Number, QString *Error)
{
    return openFile(Number, true, Error);
}

bool FinaliseJournal::openFile(int Number, bool CutTornTail, QString *Error)
{
    Close();
    const QString path = PathOf(Number);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        setError(Error, errnoText(path));
        return false;
    }
    // A record torn by a crash would be glued to the next one: cut it off.
    QFile file(path);
    if (CutTornTail && file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        const qsizetype whole = wholeLength(bytes);
        if (whole < bytes.size() && ::ftruncate(fd, whole) != 0) {
            setError(Error, errnoText(path));
            ::close(fd);
            return false;
        }
    }
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        setError(Error, errnoText(path));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = qint64(end);
    m_number = Number;
    return true;
}

bool FinaliseJournal::Append(const Record &R, bool Sync, QString *Error)
{
    return Append(std::vector<Record>{R}, Sync, Error);
}

bool FinaliseJournal::Append(const std::vector<Record> &Records, bool Sync, QString *Error)
{
    QByteArray line;
    for (const Record &r : Records)
        EncodeInto(line, r);
    return AppendEncoded(line, Sync, Error);
}

bool FinaliseJournal::AppendEncoded(const QByteArray &line, bool Sync, QString *Error)
{
    if (m_fd < 0) {
        setError(Error, QStringLiteral("No journal is open"));
        return false;
    }
    const ssize_t n = ::write(m_fd, line.constData(), size_t(line.size()));
    if (n != ssize_t(line.size())) {
        setError(Error, n < 0 ? errnoText(PathOf(m_number))
                              : QStringLiteral("%1: short write").arg(PathOf(m_number)));
        // Leave no part of the record behind for the next one to be glued to.
        if (n > 0 && ::ftruncate(m_fd, off_t(m_size)) == 0)
            ::lseek(m_fd, off_t(m_size), SEEK_SET);
        return false;
    }
    m_size += n;
    if (Sync)
        ++syncs;
    if (Sync && ::fdatasync(m_fd) != 0) {
        setError(Error, errnoText(PathOf(m_number)));
        return false;
    }
    return true;
}

qint64 FinaliseJournal::Size() const
{
    return m_fd < 0 ? -1 : m_size;
}

void FinaliseJournal::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = -1;
}

bool FinaliseJournal::Drop()
{
    const QString path = PathOf(m_number);
    Close();
    return QFile::remove(path) && syncFolder(m_folder, nullptr);
}

bool FinaliseJournal::moveTo(int Number, const QString &Sub, QString *Error, QString *Name)
{
    if (m_number == Number)
        Close();
    const QString target = QDir(m_folder).filePath(Sub);
    const QByteArray from = QFile::encodeName(PathOf(Number));
    // A number may come back after a counter reset: the older file is kept under another name
    // (the move never replaces a file). The folder is made when the first move finds it missing.
    QByteArray to;
    bool madeFolder = false;
    for (int k = 0;;) {
        const QString name = k == 0 ? QStringLiteral("%1.jnl").arg(Number)
                                    : QStringLiteral("%1.%2.jnl").arg(Number).arg(k);
        to = QFile::encodeName(QDir(target).filePath(name));
        if (moveNoReplace(from, to))
            break;
        const int failure = errno;
        if (failure == EEXIST) {
            ++k;
            continue;
        }
        if ((failure == ENOENT || failure == ENOTDIR) && !madeFolder && QFileInfo::exists(QFile::decodeName(from))) {
            madeFolder = true;
            // Something other than a folder under the folder's name is kept beside it.
            const QFileInfo in(target);
            if (in.exists() && !in.isDir()) {
                const QByteArray way = QFile::encodeName(target);
                for (int j = 1; !moveNoReplace(way, way + ".not-a-folder." + QByteArray::number(j)); ++j)
                    if (errno != EEXIST)
                        break;
            }
            if (!QDir().mkpath(target)) {
                setError(Error, QStringLiteral("Cannot create the folder %1").arg(target));
                return false;
            }
            continue;
        }
        errno = failure;
        setError(Error, errnoText(QFile::decodeName(from)));
        return false;
    }
    if (Name)
        *Name = QFile::decodeName(to.mid(to.lastIndexOf('/') + 1));
    if (m_finishedHighest >= 0)
        m_finishedHighest = std::max(m_finishedHighest, Number);
    // Touch the moved file, so that its age in the folder counts from now.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    ::utimensat(AT_FDCWD, to.constData(), times, 0);
    // A finished journal whose move is lost in a crash comes back with its end record: its resume
    // books nothing and finishes it again, so the move needs no sync. A journal set aside does.
    return Sub == QLatin1String("done") || (syncFolder(m_folder, Error) && syncFolder(target, Error));
}

bool FinaliseJournal::Finish(int Number, QString *Error, const QString &Key)
{
    QString name;
    if (!moveTo(Number, QStringLiteral("done"), Error, &name))
        return false;
    dbf::testPoint("fin.filed");
    if (Key.isEmpty())
        return true;
    // Not synced: a note lost with the move's own is noted again from the journal by Filed.
    QByteArray note;
    EncodeInto(note, {QLatin1String(FiledKind), {name, Key}});
    const QByteArray index = QFile::encodeName(QDir(m_folder).filePath(QStringLiteral("done/") + FiledIndex));
    const int fd = ::open(index.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, note.constData(), size_t(note.size()));
        ::close(fd);
    }
    return true;
}

QMap<QString, QString> FinaliseJournal::Filed()
{
    const QDir done(QDir(m_folder).filePath(QStringLiteral("done")));
    const QString index = done.filePath(QLatin1String(FiledIndex));
    std::map<QString, QString> notes;
    bool rewrite = false;
    if (QFile file(index); file.open(QIODevice::ReadOnly)) {
        Contents c;
        parseRecords(file.readAll(), index, c);
        for (const Record &r : c.Records)
            if (r.Kind == QLatin1String(FiledKind) && r.Fields.size() == 2)
                notes[r.Fields[0]] = r.Fields[1];
        // A torn or damaged note: written again whole.
        rewrite = !c.Problems.isEmpty();
    }
    const QStringList names = journalFiles(done.path());
    const std::set<QString> present(names.begin(), names.end());
    for (auto it = notes.begin(); it != notes.end();) {
        if (present.count(it->first)) {
            ++it;
        } else {
            it = notes.erase(it);
            rewrite = true;
        }
    }
    QByteArray added;
    for (const QString &name : names) {
        if (notes.count(name))
            continue;
        const QString key = KeyOf(Read(done.filePath(name)).Records);
        notes[name] = key;
        EncodeInto(added, {QLatin1String(FiledKind), {name, key}});
    }
    if (rewrite) {
        QByteArray all;
        for (const auto &[name, key] : notes)
            EncodeInto(all, {QLatin1String(FiledKind), {name, key}});
        writeFileAtomically(index, all);
    } else if (!added.isEmpty()) {
        const int fd = ::open(QFile::encodeName(index).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, added.constData(), size_t(added.size()));
            ::close(fd);
        }
    }
    QMap<QString, QString> keys;
    for (const auto &[name, key] : notes)
        if (!key.isEmpty() && !keys.contains(key))
            keys.insert(key, name);
    return keys;
}

QString FinaliseJournal::KeyOf(const QString &Identity, const QString &Docket)
{
    if (!Identity.isEmpty())
        return QStringLiteral("journal ") + Identity;
    const QString docket = Docket.trimmed();
    return docket.isEmpty() ? QString() : QStringLiteral("docket ") + docket;
}

QString FinaliseJournal::KeyOf(const std::vector<Record> &Records)
{
    QString identity;
    if (!Records.empty() && Records.front().Kind == QLatin1String(SnapshotKind))
        for (const QString &f : Records.front().Fields)
            if (f.startsWith(QLatin1String("journal=")))
                identity = f.mid(8);
    return KeyOf(identity, Values(Records).value(QStringLiteral("docket")));
}

bool FinaliseJournal::SetAside(int Number, QString *Error)
{
    return moveTo(Number, QStringLiteral("bad"), Error);
}

QStringList FinaliseJournal::Strays() const
{
    QStringList names;
    for (const QString &name : journalFiles(m_folder))
        if (!canonicalNumber(name))
            names << name;
    names.sort();
    return names;
}

bool FinaliseJournal::SetAsideFile(const QString &Name, QString *Error)
{
    const QString target = QDir(m_folder).filePath(QStringLiteral("bad"));
    if (!QDir().mkpath(target)) {
        setError(Error, QStringLiteral("Cannot create the folder %1").arg(target));
        return false;
    }
    const QByteArray from = QFile::encodeName(QDir(m_folder).filePath(Name));
    for (int k = 0;; ++k) {
        const QString name = k == 0 ? Name : QStringLiteral("%1.%2").arg(Name).arg(k);
        if (moveNoReplace(from, QFile::encodeName(QDir(target).filePath(name))))
            break;
        if (errno != EEXIST) {
            setError(Error, errnoText(QFile::decodeName(from)));
            return false;
        }
    }
    return syncFolder(m_folder, Error) && syncFolder(target, Error);
}

int FinaliseJournal::RemoveTemporaries()
{
    int removed = 0;
    for (const QDir &folder : {QDir(m_folder), QDir(QDir(m_folder).filePath(QStringLiteral("done")))})
        for (const QString &name : folder.entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::System))
            if (QFile::remove(folder.filePath(name)))
                ++removed;
    return removed;
}

int FinaliseJournal::PurgeDone(const QDateTime &Now)
{
    QDir done(QDir(m_folder).filePath(QStringLiteral("done")));
    int removed = 0;
    const QDateTime limit = Now.addDays(-KeepDays);
    for (const QFileInfo &fi : done.entryInfoList({QStringLiteral("*.jnl")}, QDir::Files)) {
        if (fi.lastModified() < limit && QFile::remove(fi.filePath()))
            ++removed;
    }
    if (removed > 0)
        m_finishedHighest = -1;
    return removed;
}

QList<int> FinaliseJournal::Pending() const
{
    QList<int> numbers;
    for (const QString &name : journalFiles(m_folder))
        if (const int n = canonicalNumber(name))
            numbers.append(n);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

int FinaliseJournal::NextNumber() const
{
    if (m_finishedHighest < 0)
        m_finishedHighest = int(std::min<qint64>(
            std::numeric_limits<int>::max(),
            std::max(highestIn(QDir(m_folder).filePath(QStringLiteral("done"))),
                     highestIn(QDir(m_folder).filePath(QStringLiteral("bad"))))));
    const qint64 next = std::max<qint64>(highestIn(m_folder), m_finishedHighest) + 1;
    if (next <= std::numeric_limits<int>::max())
        return int(next);
    // The numbers ran out (a foreign file at the top): the lowest number nothing is named by.
    for (int n = 1;; ++n) {
        struct stat st;
        if (::lstat(QFile::encodeName(PathOf(n)).constData(), &st) != 0)
            return n;
    }
}

FinaliseJournal::Contents FinaliseJournal::Read(const QString &Path)
{
    Contents c;
    // A journal lies in a shared folder: no link followed, no FIFO waited on.
    const int fd = OpenRegularFile(QFile::encodeName(Path).constData(), O_RDONLY);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        c.Unreadable = true;
        c.Problems.append(QString::fromStdString(SharedFileError(QFile::encodeName(Path).toStdString(), error)));
        return c;
    }
    parseRecords(file.readAll(), Path, c);
    if (c.Records.empty() || c.Records.front().Kind != QLatin1String(SnapshotKind)) {
        c.Unreadable = true;
        c.Problems.append(QStringLiteral("%1: no sale snapshot").arg(Path));
    }
    return c;
}

void FinaliseJournal::parseRecords(const QByteArray &bytes, const QString &Path, Contents &c)
{
    const qsizetype whole = wholeLength(bytes);
    if (whole < bytes.size())
        c.Problems.append(QStringLiteral("%1: torn last record ignored").arg(Path));
    const QList<QByteArray> lines = bytes.left(whole).split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        bool ok = line.size() >= 10 && line[8] == ' ';
        quint32 sum = 0;
        if (ok)
            sum = line.left(8).toUInt(&ok, 16);
        const QByteArray payload = line.mid(9);
        if (!ok || sum != recordChecksum(payload.constData(), payload.size())) {
            c.Problems.append(QStringLiteral("%1: record %2 has a bad checksum, ignored").arg(Path).arg(i + 1));
            continue;
        }
        const QList<QByteArray> parts = payload.split('\t');
        Record r;
        r.Kind = unescaped(parts.front());
        for (qsizetype k = 1; k < parts.size(); ++k)
            r.Fields.append(unescaped(parts[k]));
        c.Records.push_back(std::move(r));
    }
}

QMap<QString, QString> FinaliseJournal::Values(const std::vector<Record> &Records)
{
    QMap<QString, QString> values;
    for (const Record &r : Records) {
        if (r.Kind == QLatin1String(ValueKind) && r.Fields.size() >= 2)
            values.insert(r.Fields[0], r.Fields[1]);
    }
    return values;
}

bool FinaliseJournal::StepDone(const std::vector<Record> &Records, const QString &Step)
{
    return std::any_of(Records.begin(), Records.end(), [&](const Record &r) {
        return r.Kind == QLatin1String(DoneKind) && !r.Fields.isEmpty() && r.Fields.front() == Step;
    });
}

FinaliseJournal::Record FinaliseJournal::ChangeRecord(const QString &Step, const BookingWriter::Change &C)
{
    return {QLatin1String(ChangeKind),
            {Step, C.Table, QString::number(C.RecNo), C.Key, C.Field, QString::number(C.Before.raw()),
             QString::number(C.Amount.raw())}};
}

bool FinaliseJournal::ParseChange(const Record &R, QString &Step, BookingWriter::Change &C)
{
    if (R.Kind != QLatin1String(ChangeKind) || (R.Fields.size() != 7 && R.Fields.size() != 8))
        return false;
    bool okRow = false, okBefore = false, okAmount = false;
    const uint row = R.Fields[2].toUInt(&okRow);
    const qint64 before = R.Fields[5].toLongLong(&okBefore);
    const qint64 amount = R.Fields[6].toLongLong(&okAmount);
    if (!okRow || !okBefore || !okAmount)
        return false;
    Step = R.Fields[0];
    C = {R.Fields[1], row, R.Fields[3], R.Fields[4], Currency::fromRaw(before), Currency::fromRaw(amount)};
    return true;
}

FinaliseJournal::Record FinaliseJournal::AppendRecord(const QString &Step, const QString &Table,
                                                      std::uint32_t Count)
{
    return {QLatin1String(AppendKind), {Step, Table, QString::number(Count)}};
}

bool FinaliseJournal::ParseAppend(const Record &R, QString &Step, QString &Table, std::uint32_t &Count)
{
    if (R.Kind != QLatin1String(AppendKind) || R.Fields.size() != 3)
        return false;
    bool ok = false;
    Count = R.Fields[2].toUInt(&ok);
    if (!ok)
        return false;
    Step = R.Fields[0];
    Table = R.Fields[1];
    return true;
}

FinaliseJournal::Record FinaliseJournal::WroteRecord(const QString &Step, const QString &Table,
                                                     std::uint32_t RecNo)
{
    return {QLatin1String(WroteKind), {Step, Table, QString::number(RecNo)}};
}

} // namespace norvik
