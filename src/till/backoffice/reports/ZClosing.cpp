/*
 * Commits a Z report and carries out its consequences so that a stop at any step can be made up
 * later. Around the run, FinishOpenClosing completes a closing left behind, Cut reads the stock
 * records and OfferRow collects summary rows; FinishZReport then builds the whole plan, asks about
 * the printout and writes the plan as a journal file. From that moment the closing counts as
 * committed. complete() works through the steps (head, archives, export, mail, clearing, purge),
 * notes each in the journal and deletes it last. Amounts are cleared by adding their negative, so
 * sales booked since the report remain.
 */
#include "ZClosing.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/FileResolver.h"
#include "core/IniFile.h"
#include "core/UnixFile.h"
#include "core/base/VardoPassword.h"
#include "dbf/DbfScan.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfTestPoints.h"
#include "ByteKeyMap.h"
#include "SalesExport.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/sale/journal/BookingWriter.h"
#include "till/sale/journal/FinaliseJournal.h"
#include "till/sale/journal/RowClaims.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/KavClerk.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <array>
#include <optional>
#include <map>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik {

namespace {

using Record = FinaliseJournal::Record;

// Counts a forced write whatever its result and hands the result on, so it can wrap the call in
// place.
int counted(long &syncs, int rc)
{
    ++syncs;
    return rc;
}

// These names are used three ways: as keys of the journal's records, as keys of its counts, and in
// the step names such as "archive.TRSSA".
const char *const ArchiveTables[] = {"TRSSA", "PLUSA", "STLOG"};

// A run of the clear walk: at most this many rows, within this many records.
constexpr std::size_t RunRows = 256;
constexpr std::uint32_t RunSpan = 1024;

// A section is cleared when the flag named by include is set, or the flag made of prefix and "_C",
// for example DPTSALES or DPT_C.
struct SectionFlags {
    const char *categ;
    const char *include;
    const char *prefix;
};

// Category 6 has no entry, so its rows are not cleared by a closing.
const SectionFlags ClosedSections[] = {
    {"1", "DPTSALES", "DPT"},     {"2", "SALES_SUM", "SALES"}, {"3", "TRANS_SUM", "TRANS"}, {"4", "TIMESALES", "TIME"},
    {"5", "CLERKSALES", "CLERK"}, {"7", "OFFERS", "OFFER"},    {"8", "GROUPS", "GROUP"},    {"9", "DEBTSALES", "DEBT"},
};

// A stored text field without its padding.
QString fieldText(std::string_view Raw)
{
    return Cp1252::toUnicode(QByteArrayView(Raw.data(), qsizetype(Raw.size()))).trimmed();
}

// Whether a sales-summary row's category and number as stored make Key (its index key).
bool sumsKeyIs(std::string_view Categ, std::string_view Numbr, std::string_view Key)
{
    // With the lengths compared first, the two parts cover the whole key, padding included.
    return Key.size() == Categ.size() + Numbr.size() && Key.substr(0, Categ.size()) == Categ &&
           Key.substr(Categ.size()) == Numbr;
}

// Stored text without its padding (SalesArchive::Unpadded) as text: fieldText of its field.
// Plain ASCII, the usual case, without a conversion.
QString zclosingText(std::string_view Unpadded)
{
    for (const char c : Unpadded)
        if (static_cast<unsigned char>(c) >= 0x80)
            return Cp1252::toUnicode(QByteArrayView(Unpadded.data(), qsizetype(Unpadded.size())));
    return QString::fromLatin1(Unpadded.data(), qsizetype(Unpadded.size()));
}

// Whether a stored text field holds the code Key (stored bytes without padding) as fieldText reads
// both, without making their texts when both are plain ASCII.
bool storedKeyIs(std::string_view Raw, std::string_view Key)
{
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t from = 0, to = Raw.size();
    while (from < to && space(Raw[from]))
        ++from;
    while (to > from && space(Raw[to - 1]))
        --to;
    for (const char c : Key)
        if (static_cast<unsigned char>(c) >= 0x80)
            return fieldText(Raw) == zclosingText(Key);
    // Different lengths do not settle it yet: the text reading may trim characters that this loop
    // over bytes leaves, such as a no-break space.
    if (to - from != Key.size())
        return fieldText(Raw) == zclosingText(Key);
    for (std::size_t i = from; i < to; ++i)
        if (static_cast<unsigned char>(Raw[i]) >= 0x80 || Raw[i] != Key[i - from])
            return fieldText(Raw) == zclosingText(Key);
    return true;
}

// A row's key as text: a sales-summary row's bytes as they are, a code as fieldText reads it.
QString keyText(const ZClosing::Clear &C)
{
    // A summary key is category and number with their padding. Latin-1 maps each byte to one
    // character and back, so the key survives the way through the journal.
    if (C.Table == u"TRSUM")
        return QString::fromLatin1(C.Key.data(), qsizetype(C.Key.size()));
    return zclosingText(C.Key);
}

// A key read back from its text, as keyText made it.
std::string keyBytes(const QString &Table, const QString &Text)
{
    // Must mirror keyText: a key read back differently would not find its row when a closing is
    // resumed.
    if (Table == u"TRSUM")
        return Text.toLatin1().toStdString();
    return Cp1252::fromUnicode(Text).toStdString();
}

// The key a stock code is found by: its text in upper case, as UTF-8 bytes, into Key.
std::string_view stockKey(std::string_view Unpadded, std::string &Key)
{
    // The result is a view of Key, valid until the caller reuses that buffer.
    Key.assign(Unpadded);
    for (char &c : Key) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Starts again from the stored text, since Key may already be partly in upper case,
            // and lets the Unicode rules handle the letters beyond ASCII.
            Key = zclosingText(Unpadded).toUpper().toStdString();
            break;
        }
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return Key;
}

// A stored date ("yyyyMMdd", without padding); invalid when blank or not a date.
QDate storedDate(std::string_view Text)
{
    if (Text.size() != 8)
        return {};
    int ymd = 0;
    for (const char c : Text) {
        if (c < '0' || c > '9')
            return {};
        ymd = ymd * 10 + (c - '0');
    }
    // 20240307 splits into 2024, 3 and 7. Eight digits that name no real day, such as 20240231,
    // give an invalid date.
    return QDate(ymd / 10000, ymd / 100 % 100, ymd % 100);
}

// Numbers run from 1 to 99999 and then start at 1 again, so 99999 is followed by 1.
int nextNumber(int P)
{
    return P >= 99999 ? 1 : P + 1;
}

void zclosingNumber(QByteArray &Out, qint64 N)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, N).ptr;
    Out.append(digits, end - digits);
}

// Writes Bytes as Path: beside it, forced to disk, renamed in, the folder forced too (Sync false:
// neither forced, for a file nothing is recovered from).
bool writeWhole(const QString &Path, const QByteArray &Bytes, QString *Error, long &syncs, bool Sync = true)
{
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // readers see either the old file or the whole new one.
    const QString temporary = Path + QStringLiteral(".tmp");
    const std::string tmp = FileResolver::nativePath(temporary), dest = FileResolver::nativePath(Path);
    // Neither name may be a link, FIFO or folder: such a file is refused and left as it is.
    const bool replaceable = CheckReplaceable(dest.c_str()) == 0;
    const int fd = replaceable ? CreateSharedTemporary(tmp.c_str()) : -1;
    if (fd < 0) {
        *Error = QString::fromStdString(SharedFileError(replaceable ? tmp : dest, errno));
        return false;
    }
    qsizetype done = 0;
    // write may take only part of the bytes; the loop goes on from where it stopped.
    while (done < Bytes.size()) {
        const ssize_t n = ::write(fd, Bytes.constData() + done, size_t(Bytes.size() - done));
        if (n <= 0) {
            *Error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += n;
    }
    // The content is forced before the rename. In the other order a power cut could leave the
    // final name on a file whose bytes were not on disk yet.
    const bool ok = !Sync || counted(syncs, ::fsync(fd)) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), dest.c_str()) != 0) {
        *Error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    if (!Sync)
        return true;
    // The rename is an entry in the folder, so the folder is forced as well to keep the new name
    // after a power cut.
    const std::string folder = FileResolver::nativePath(QFileInfo(Path).absolutePath());
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        counted(syncs, ::fsync(dir));
        ::close(dir);
    }
    return true;
}

// An OFD lock on the whole file, waited for.
bool lockWhole(int fd)
{
    // The zero length left by the initialisation means up to the end of the file, however far it
    // grows. The lock belongs to this open file and goes when its last descriptor is closed.
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLKW, &l) == 0;
}

} // namespace

// What a committed closing does, as its journal holds it, and how far it got.
struct ZClosing::Journal {
    QString Path;
    // Open for appending from Create or Load on. purge closes it and sets -1; otherwise the
    // destructor closes it.
    int fd = -1;
    // Must be set before Load or Create, which both count their forced writes through it.
    long *Syncs = nullptr;

    // The closing.
    int Kind = 0;
    int Number = 0; // the number printed
    QString TransNo, RType, RName, XorZ, Store, Terminal, Clerk, Email, Kept, Time;
    QDate Business, Day;
    int DeleteDays = 0;
    bool HasExport = false;
    // The position of a row here is its number in the progress records. Once the journal is
    // written the order must stay as it is, or a resumed closing would skip the wrong rows.
    std::vector<Clear> Clears;
    // The field names the rows to clear refer to, each kept once.
    std::deque<QString> FieldNames;
    // Archive rows by table as the record bytes their append writes, and the tables' record lengths.
    std::map<QString, std::string> Records;
    // Used for packing the bytes and to check on loading that they divide into whole records; 0
    // stands for no known length.
    std::map<QString, qsizetype> RecordLengths;
    QByteArray Export;
    // The report as printed, CP1252 without printer codes: the mail's text (empty without a mail).
    QByteArray Text;

    // Numbers of rows to clear (their place in the plan), as a set: one flag per row.
    class RowSet {
    public:
        void reserve(qsizetype N)
        {
            // Grows but does not shrink, so flags that are already set are kept.
            if (std::size_t(N) > m_in.size())
                m_in.resize(std::size_t(N), false);
        }
        void insert(int K)
        {
            // No plan has that many rows: a number past them names none.
            if (K < 0 || K >= (1 << 28))
                return;
            if (std::size_t(K) >= m_in.size())
                m_in.resize(std::size_t(K) + 1, false);
            m_in[std::size_t(K)] = true;
        }
        bool contains(int K) const { return K >= 0 && std::size_t(K) < m_in.size() && m_in[std::size_t(K)]; }

    private:
        std::vector<bool> m_in;
    };

    // Progress.
    QSet<QString> Done;
    // Where an append started: records of a table, or bytes of sales.ecr. A resumed closing looks
    // for its own rows after this point.
    std::map<QString, qint64> Counts;
    // Changed means the change was announced before it was written, Wrote that the row is
    // finished. A row in Changed but not in Wrote was caught by a stop, and clearRow settles it
    // through its claim.
    RowSet Changed, Wrote;
    // Set once sending has been announced in the journal, whether or not the mail went out.
    bool MailBegun = false;

    Journal() = default;
    // A copy would close the same descriptor twice, and its rows would still point at the field
    // names of the first one.
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;
    ~Journal()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // The kept copy of a field name, for rows to refer to.
    const QString &FieldName(const QString &Name)
    {
        // A linear search will do for the few names of a plan. Adding at the end of a deque leaves
        // its elements where they are, so references given out earlier stay valid.
        for (const QString &n : FieldNames)
            if (n == Name)
                return n;
        return FieldNames.emplace_back(Name);
    }

    // Store 1 and number 42 give ZCLOSE1-42. Claims on single rows add "#" and the row number.
    QString Owner() const { return QStringLiteral("ZCLOSE%1-%2").arg(Store.trimmed()).arg(Number); }

    // The plan as journal records, encoded one after the other into Out, each straight from what
    // it holds.
    void EncodeHeader(QByteArray &Out) const
    {
        using FJ = FinaliseJournal;
        std::size_t count = 0;
        FJ::EncodeInto(Out, {QStringLiteral("z"),
                             {QString::number(Kind), QString::number(Number), TransNo, RType, RName, XorZ, Store,
                              Terminal, Clerk, Email, Kept, Time, Business.toString(QStringLiteral("yyyyMMdd")),
                              Day.toString(QStringLiteral("yyyyMMdd")), QString::number(DeleteDays),
                              HasExport ? QStringLiteral("1") : QStringLiteral("0")}});
        ++count;
        // Rows to clear of one table with the same fields, one after the other, in one record:
        // table, the number of fields, their names, then of each row its key, record and amounts.
        // Field names are kept once: the same name is the same text.
        auto sameFields = [](const Clear &a, const Clear &b) {
            // Comparing the addresses of the names is enough because FieldName keeps one copy of
            // each. The shared text pointer of the table name saves most of the full comparisons.
            if (a.Count != b.Count || a.Table.size() != b.Table.size() ||
                (a.Table.constData() != b.Table.constData() && a.Table != b.Table))
                return false;
            for (std::size_t i = 0; i < a.Count; ++i)
                if (a.Amounts[i].Field != b.Amounts[i].Field)
                    return false;
            return true;
        };
        // A row of a clears record (key, record, amounts) as AppendText and the numbers write it,
        // made in place: a plain ASCII key is copied, any other goes through AppendText.
        auto appendRow = [&Out](const Clear &c) {
            qsizetype at = Out.size();
            Out.resize(at + 1 + c.Key.size());
            char *to = Out.data() + at;
            *to++ = '\t';
            for (const char ch : c.Key) {
                const auto u = static_cast<unsigned char>(ch);
                if (u >= 0x80 || u == '\\' || u == '\t' || u == '\n' || u == '\r') {
                    // Takes back what was copied of this key and starts over, with the escapes
                    // that the copying loop does not make.
                    Out.truncate(at);
                    FJ::AppendText(Out, keyText(c));
                    to = nullptr;
                    break;
                }
                *to++ = char(u);
            }
            // Goes on behind the key, wherever it ended: at the copy position, or at the end of
            // what AppendText wrote.
            at = to ? to - Out.constData() : Out.size();
            // A tab and at most 20 characters per number.
            Out.resize(at + 21 * qsizetype(1 + c.Count));
            to = Out.data() + at;
            char *const end = Out.data() + Out.size();
            *to++ = '\t';
            to = std::to_chars(to, end, c.RecNo).ptr;
            for (const Clear::Amount &a : c.amounts()) {
                *to++ = '\t';
                to = std::to_chars(to, end, a.Value.raw()).ptr;
            }
            // Cuts off the room that the numbers did not use.
            Out.truncate(to - Out.constData());
        };
        // Only neighbours are grouped and the order is kept, so counting the rows on loading gives
        // each the same number as here.
        for (std::size_t at = 0; at < Clears.size();) {
            const Clear &first = Clears[at];
            const qsizetype start = FJ::BeginRecord(Out, "clears");
            FJ::AppendText(Out, first.Table);
            Out += '\t';
            zclosingNumber(Out, qint64(first.Count));
            for (const Clear::Amount &a : first.amounts())
                FJ::AppendText(Out, *a.Field);
            // The first row matches itself, so each round takes at least one row and the outer
            // loop ends.
            for (; at < Clears.size() && sameFields(Clears[at], first); ++at)
                appendRow(Clears[at]);
            FJ::EndRecord(Out, start);
            ++count;
        }
        // Archive records and the export's lines are mostly blanks: packed.
        // Also as runs repeating the bytes one record before: an archive row, an export item line.
        auto packed = [&Out, &count](QByteArrayView What, const QString *Name, QByteArrayView Bytes,
                                     qsizetype RecordLength) {
            const qsizetype start = FJ::BeginRecord(Out, What);
            if (Name)
                FJ::AppendText(Out, *Name);
            Out += '\t';
            zclosingNumber(Out, qint64(RecordLength));
            FJ::AppendPackedBytes(Out, Bytes, RecordLength);
            FJ::EndRecord(Out, start);
            ++count;
        };
        for (const auto &[table, records] : Records) {
            const auto length = RecordLengths.find(table);
            // A table without a known length is packed with 0 and is read back the same way.
            packed("recs", &table, QByteArrayView(records.data(), qsizetype(records.size())),
                   length == RecordLengths.end() ? 0 : length->second);
        }
        // The export is packed by the length of an item line, where most of its repetition lies;
        // its other lines still come back exactly.
        packed("export", nullptr, Export, SalesExport::ItemLineLength);
        const qsizetype start = FJ::BeginRecord(Out, "text");
        FJ::AppendBytes(Out, Text, true);
        FJ::EndRecord(Out, start);
        ++count;
        // The count of the records before it: a record lost from the middle makes the journal bad.
        FJ::EncodeInto(Out, {QStringLiteral("end"), {QString::number(count)}});
    }

    // Reads a journal; false when it is not a whole one.
    bool Load(const QString &From)
    {
        Path = From;
        const FinaliseJournal::Contents c = FinaliseJournal::Read(From);
        // A damaged tail alone does not reject the journal: the records before it are judged by
        // the end record.
        if (c.Unreadable && c.Records.empty())
            return false;
        bool ended = false;
        std::size_t seen = 0;
        for (const Record &r : c.Records) {
            // Counts up to and including the end record. Progress records that follow are not
            // counted.
            if (!ended)
                ++seen;
            const QStringList &f = r.Fields;
            if (r.Kind == u"z" && f.size() >= 16) {
                Kind = f[0].toInt();
                Number = f[1].toInt();
                TransNo = f[2];
                RType = f[3];
                RName = f[4];
                XorZ = f[5];
                Store = f[6];
                Terminal = f[7];
                Clerk = f[8];
                Email = f[9];
                Kept = f[10];
                Time = f[11];
                Business = QDate::fromString(f[12], QStringLiteral("yyyyMMdd"));
                Day = QDate::fromString(f[13], QStringLiteral("yyyyMMdd"));
                DeleteDays = f[14].toInt();
                HasExport = f[15] == u"1";
            } else if (r.Kind == u"clears" && f.size() >= 2) {
                // A head of table, count and names takes 2 + names fields, and so does a row of
                // key, record and amounts, so one step serves both. With two names the head fills
                // fields 0 to 3 and the rows start at 4, 8 and so on.
                const qsizetype names = f[1].toInt(), row = 2 + names;
                // Rejects a count outside the fixed array as well as fields that do not divide
                // into whole rows, before any of them is used as an index.
                if (names < 0 || std::size_t(names) > Clear::MostAmounts || f.size() < row ||
                    (f.size() - row) % row != 0)
                    return false;
                std::array<const QString *, Clear::MostAmounts> named{};
                for (qsizetype i = 0; i < names; ++i)
                    named[std::size_t(i)] = &FieldName(f[2 + i]);
                for (qsizetype at = row; at < f.size(); at += row) {
                    // Rows are added in file order, which gives them back the numbers that the
                    // progress records refer to.
                    Clear k{f[0], keyBytes(f[0], f[at]), f[at + 1].toUInt()};
                    for (qsizetype i = 0; i < names; ++i)
                        k.add(*named[std::size_t(i)], Currency::fromRaw(f[at + 2 + i].toLongLong()));
                    Clears.push_back(std::move(k));
                }
            } else if (r.Kind == u"recs" && (f.size() == 2 || f.size() == 3)) {
                // Table, record length (runs repeating the record before), packed records.
                bool ok = true;
                // With two fields there is no record length, and the bytes are unpacked without
                // one.
                const qsizetype length = f.size() == 3 ? f[1].toUInt(&ok) : 0;
                std::optional<std::string> records = FinaliseJournal::UnpackBytes(f.back(), length);
                if (!ok || !records || (length > 0 && qsizetype(records->size()) % length != 0))
                    return false;
                Records[f[0]] = std::move(*records);
                RecordLengths[f[0]] = length;
            } else if (r.Kind == u"export" && (f.size() == 1 || f.size() == 2)) {
                bool ok = true;
                const qsizetype length = f.size() == 2 ? f[0].toUInt(&ok) : 0;
                const std::optional<std::string> bytes = FinaliseJournal::UnpackBytes(f.back(), length);
                if (!ok || !bytes)
                    return false;
                Export = QByteArray::fromStdString(*bytes);
            } else if (r.Kind == u"text" && f.size() == 1) {
                Text = f[0].toLatin1();
            } else if (r.Kind == u"end" && f.size() == 1) {
                // The end record names the records before it: after 5 plan records it says 5 and
                // is itself the sixth, so 5 + 1 must equal seen.
                ended = f[0].toULongLong() + 1 == seen;
                if (!ended)
                    return false;
            } else if (r.Kind == u"done" && f.size() == 1) {
                Done.insert(f[0]);
            } else if (r.Kind == u"count" && f.size() == 2) {
                Counts[f[0]] = f[1].toLongLong();
            } else if (r.Kind == u"chg" && f.size() == 1) {
                // The single forms come from clearRow, the two list forms below from clearRun;
                // both fill the same sets.
                Changed.insert(f[0].toInt());
            } else if (r.Kind == u"wrote" && f.size() == 1) {
                Wrote.insert(f[0].toInt());
            } else if (r.Kind == u"chgb") {
                for (const QString &k : f)
                    Changed.insert(k.toInt());
            } else if (r.Kind == u"wroteb") {
                for (const QString &k : f)
                    Wrote.insert(k.toInt());
            } else if (r.Kind == u"mail" && f.size() == 1) {
                MailBegun = true;
            }
        }
        // A plan without its end record was not fully written and must not be carried out in part.
        if (!ended || Number < 1 || Kind < 1)
            return false;
        // The good records again, without a torn tail, so that appends follow a whole record.
        QByteArray bytes;
        for (const Record &r : c.Records)
            FinaliseJournal::EncodeInto(bytes, r);
        QString why;
        // The rewritten journal holds the plan together with all progress read so far, so a second
        // stop loses nothing that was known here.
        return writeWhole(Path, bytes, &why, *Syncs) && OpenForAppend();
    }

    bool Create(const QString &To, QString *Error)
    {
        Path = To;
        QByteArray bytes;
        qsizetype records = 0;
        for (const auto &[table, r] : Records)
            records += qsizetype(r.size());
        // Room for the escapes and Latin-1 made UTF-8 of the bytes (they need no more than twice).
        bytes.reserve(qsizetype(Clears.size()) * 96 + 2 * (records + Export.size() + Text.size()) + 4096);
        // Clears, archive rows, export and text must be complete by now; later records only report
        // progress.
        EncodeHeader(bytes);
        // Where the appends start, known before any of them: forced to disk with the plan.
        for (const auto &[table, n] : Counts)
            FinaliseJournal::EncodeInto(bytes, {QStringLiteral("count"), {table, QString::number(n)}});
        // Once the file stands under its final name a later run will find it and complete the
        // closing.
        return writeWhole(Path, bytes, Error, *Syncs) && OpenForAppend();
    }

    bool OpenForAppend()
    {
        // With O_APPEND each write lands at the end of the file, behind the records already there.
        fd = OpenSharedForWrite(FileResolver::nativePath(Path).c_str(), O_WRONLY | O_APPEND);
        return fd >= 0;
    }

    // One record, one write; Sync forces it to disk.
    void Add(const QString &What, const QStringList &Fields, bool Sync = false)
    {
        const QByteArray bytes = FinaliseJournal::Encode({What, Fields});
        // A record that is not wholly written stops the closing. Going on would carry out work of
        // which the journal knows nothing.
        if (::write(fd, bytes.constData(), size_t(bytes.size())) != ssize_t(bytes.size()))
            throw std::runtime_error("The Z closing journal could not be written: " + Path.toStdString());
        if (Sync)
            counted(*Syncs, ::fdatasync(fd));
    }
    void MarkDone(const QString &Step)
    {
        // Written to the file before it is noted in memory. The mark is not forced to disk; if a
        // power cut loses it the step runs again, which is why the steps look for their own
        // earlier results.
        Add(QStringLiteral("done"), {Step});
        Done.insert(Step);
    }
    void Count(const QString &Table, qint64 N)
    {
        // Forced, because the append that follows can be recognised after a stop only if its
        // starting point is on disk.
        Add(QStringLiteral("count"), {Table, QString::number(N)}, true);
        Counts[Table] = N;
    }
    // A record of row numbers (the clear walk's "chgb", "wroteb"), as Add writes it.
    void AddNumbers(const char *What, const std::vector<std::size_t> &Ks)
    {
        // Digits need no escape: written straight into the record.
        QByteArray bytes;
        bytes.reserve(qsizetype(Ks.size()) * 8 + 64);
        const qsizetype start = FinaliseJournal::BeginRecord(bytes, What);
        for (std::size_t k : Ks) {
            // The number is a position in Clears, the same number that Load reads back.
            bytes += '\t';
            zclosingNumber(bytes, qint64(k));
        }
        FinaliseJournal::EndRecord(bytes, start);
        if (::write(fd, bytes.constData(), size_t(bytes.size())) != ssize_t(bytes.size()))
            throw std::runtime_error("The Z closing journal could not be written: " + Path.toStdString());
    }
};

ZClosing::ZClosing(TPosPrinter &Printer) : m_printer(Printer) {}



ZClosing::~ZClosing() = default;

TReportHooks ZClosing::Hooks(TPosPrinter &Printer, const std::function<void(ZClosing &)> &Setup)
{
    // The four hooks share this one object, which therefore lives as long as any of them and
    // carries its state from one call to the next.
    auto z = std::make_shared<ZClosing>(Printer);
    if (Setup)
        Setup(*z);
    TReportHooks h;
    h.FinishOpenClosing = [z](TfP_EndOfDay &Run) { z->FinishOpenClosing(Run); };
    h.Cut = [z](TfP_EndOfDay &Run) { z->Cut(Run); };
    h.FinishZReport = [z](TfP_EndOfDay &Run, int Kind) { return z->FinishZReport(Run, Kind); };
    h.OfferRow = [z](TfP_EndOfDay &Run, const TReportSumRow &Row) { z->OfferRow(Run, Row); };
    return h;
}

TDM &ZClosing::dm() const
{
    TDM *data = m_printer.Foundation().Data().DataModule();
    // Throws instead of returning null, so callers can use the reference without a check.
    if (!data)
        throw std::logic_error("The data module is not open");
    return *data;
}

QString ZClosing::storeNumber() const
{
    return m_printer.Foundation().Store().GetStoreNumber().trimmed();
}

QString ZClosing::dataFile(const QString &Name) const
{
    return FileResolver::resolve(m_printer.Foundation().Paths().DataPath, Name);
}

QString ZClosing::JournalPath() const
{
    // The store number is part of the name, so stores sharing a data folder each have a journal of
    // their own.
    return dataFile(QStringLiteral("ZCLOSE%1.JNL").arg(storeNumber()));
}

QString ZClosing::BadPath() const
{
    return dataFile(QStringLiteral("ZCLOSE%1.BAD").arg(storeNumber()));
}

void ZClosing::point(const QString &Step, const char *Stage) const
{
    // Step "counter" and stage "written" give the name "z.counter.written".
    dbf::testPoint(("z." + Step.toLatin1() + '.' + Stage).constData());
}

MailAccount ZClosing::account() const
{
    // A supplied function replaces the terminal's own settings.
    if (Account)
        return Account();
    bool ok = true;
    MailAccount a = MailSender::TerminalAccount(m_printer.Foundation().Paths().GetExePath(), &ok);
    // An unreadable password is only logged; the account is still returned and the closing goes
    // on.
    if (!ok)
        dm().Log(QStringLiteral("Z closing - the mail password of ClientConfig.ini cannot be read"));
    return a;
}

void ZClosing::OfferRow(TfP_EndOfDay &Run, const TReportSumRow &Row)
{
    Q_UNUSED(Run);
    FoundationModules &f = m_printer.Foundation();
    // Asked once per run.
    if (m_offered == 0) {
        // Bit 1 says that the export is on, bit 2 that the sales archive exists. Bit 4 is set in
        // any case, so that the value is no longer 0 and the question is not asked again when both
        // are off.
        m_offered = (f.Store().GetExport() ? 1 : 0) | (dm().tTRSSA_.TableExists() ? 2 : 0) | 4;
        m_offerStore = f.Store().GetStoreNumber();
        // No real minute is negative, so the first queued row makes its time and date.
        m_offerMinute = -1;
    }
    if (m_offered & 1)
        SalesExport::AppendSectionLine(m_exportLines, Row.Categ, Row.Numbr, Row.Value, Row.Qty, Row.Tax);
    // Rows without quantity and value are left out of the archive, but their export line has
    // already been added above.
    if (!(m_offered & 2) || (Row.Qty.isZero() && Row.Value.isZero()))
        return;
    // The rows' time and business date, made again when the minute changes.
    const QDateTime now = f.Clock().Now();
    const QTime time = now.time();
    // The minutes are numbered across days (day number times 1440 plus the minute of the day), so
    // the same clock time on the next day counts as a change.
    if (const qint64 minute = now.date().toJulianDay() * 1440 + time.hour() * 60 + time.minute();
        minute != m_offerMinute) {
        m_offerMinute = minute;
        m_offerTime = now.toString(QStringLiteral("hhmm"));
        m_offerDate = SalesExport::BusinessDate(now);
    }
    m_queue.push_back({QString::fromLatin1(Row.Categ), QString::fromLatin1(Row.Numbr), Row.Descrip.left(40), Row.Qty,
                       Row.Value, m_offerDate, m_offerTime, m_offerStore, f.Paths().TermID});
}

void ZClosing::Cut(TfP_EndOfDay &Run)
{
    // Emptied before the early return, so a run that needs no stock records does not see those of
    // an earlier one.
    m_stock.clear();
    m_stockByCode = {};
    m_stockSold.clear();
    // The stock records only a day Z with its items logs and clears.
    if (Run.Definition(QStringLiteral("XORZ")) == u"X" || Run.Definition(QStringLiteral("RTYPE")) != u"D" ||
        !(Run.Flag(QStringLiteral("PLUSALES")) || Run.Flag(QStringLiteral("PLU_C"))))
        return;
    dbf::DbfTable t;
    t.open(LocalPath(dm().tStock.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    m_stock.reserve(t.recordCount());
    m_stockByCode.reserve(t.recordCount());
    dbf::DbfScan scan(t);
    const int stokcode = scan.column("STOKCODE"), lastCost = scan.optionalColumn("LASTCOST"),
              ratio = scan.optionalColumn("UNITSRATIO"), total = scan.optionalColumn("TOTALSTOCK"),
              avg = scan.optionalColumn("AVGCOST"), soldQty = scan.optionalColumn("QSALES_YES"),
              soldValue = scan.optionalColumn("DSALES_YES"), soldCost = scan.optionalColumn("DCOSTS_YES");
    // Asks for four decimals, the scale of a raw Currency.
    auto amount = [&scan](int field) { return Currency::fromRaw(scan.scaled(field, 4)); };
    std::string key;
    while (scan.next()) {
        const std::string_view code = SalesArchive::Unpadded(scan.raw(stokcode));
        // The position is taken before the record is added and must stay equal to its index in
        // m_stock. If two records share a code the first one wins and the second is not added.
        if (m_stockByCode.insert(stockKey(code, key), std::uint32_t(m_stock.size())).second)
            m_stock.push_back({amount(lastCost), amount(ratio), amount(total), amount(avg)});
        // Kept for each record with sales, also for one whose code was seen before, because
        // clearing goes by record number and not by code.
        const std::array<Currency, 3> sold{amount(soldQty), amount(soldValue), amount(soldCost)};
        if (sold[0].isZero() && sold[1].isZero() && sold[2].isZero())
            continue;
        m_stockSold.push_back({std::string(code), scan.recNo(), sold});
    }
}

void ZClosing::FinishOpenClosing(TfP_EndOfDay &Run)
{
    m_gauge = Run.OnGauge;
    // What the previous run collected is dropped here, before new rows are offered; otherwise they
    // would be archived and exported twice.
    m_queue.clear();
    m_exportLines.clear();
    m_offered = 0;
    m_stock.clear();
    m_stockByCode = {};
    m_stockSold.clear();
    TillUi &ui = m_printer.Foundation().Ui();
    const QString bad = QStringLiteral("ZCLOSE%1.BAD must be checked before the next report.").arg(storeNumber());
    // As long as the set-aside file exists each run ends here. The check comes before the journal
    // is looked at.
    if (QFile::exists(BadPath())) {
        ui.MessageOk(bad, QStringLiteral("Unable to generate report."));
        throw SilentAbort("unchecked Z closing journal");
    }
    if (QFile::exists(JournalPath())) {
        Journal j;
        j.Syncs = &m_syncs;
        const bool loaded = j.Load(JournalPath());
        // The kept copy is written under the name the journal gives: only ever an export file's.
        const bool keptOk = !loaded || !j.HasExport || SalesExport::IsKeptName(j.Kept);
        if (!loaded || !keptOk) {
            // Moving the journal away keeps it for inspection and makes the next run stop at the
            // check above.
            QFile::rename(JournalPath(), BadPath());
            dm().Log((keptOk ? QStringLiteral("Z closing - unreadable journal set aside as ")
                             : QStringLiteral("Z closing - the journal names \"%1\" as its kept export file, which is "
                                              "no export file name; set aside as ").arg(j.Kept))
                     + QFileInfo(BadPath()).fileName());
            ui.MessageOk(bad, QStringLiteral("Unable to generate report."));
            throw SilentAbort("unreadable Z closing journal");
        }
        ui.MessageOk(QStringLiteral("An unfinished Z report closing (No. %1) is being completed.").arg(j.Number),
                     QStringLiteral("Please Check"));
        // False means that some rows are still locked elsewhere. The journal stays, and this run
        // stops before reading sums that are about to be cleared.
        if (!complete(j, true))
            throw SilentAbort("Z closing rows still in use");
    }
    // A working file left by a run stopped before its closing was committed.
    QFile::remove(dataFile(SalesExport::WorkingName(storeNumber())));
    TStore &store = m_printer.Foundation().Store();
    // Checked before the report is run: the id becomes the ending of the kept file's name, and a
    // name that IsKeptName refuses could not be resumed later.
    if (Run.Definition(QStringLiteral("RTYPE")) == u"D" && Run.Definition(QStringLiteral("XORZ")) == u"Z" &&
        store.GetExport() && !SalesExport::ValidStoreId(store.GetStoreID())) {
        ui.MessageOk(QStringLiteral("The Store ID setting cannot be used in a file name."),
                     QStringLiteral("Unable to generate report."));
        throw SilentAbort("store id");
    }
}

void ZClosing::abortPath(TfP_EndOfDay &Run)
{
    // The journal file does not exist yet when this runs, so besides the void entry and the
    // printed notice only the working file has to be cleared away.
    Run.PostJournal(QStringLiteral("X"));
    m_printer.OpenReceiptJob();
    Run.WriteReportLine();
    Run.WriteReportLine("*********** REPORT ABORTED ************");
    m_printer.CutPaper();
    if (!m_working.isEmpty())
        QFile::remove(m_working);
    m_working.clear();
}

bool ZClosing::FinishZReport(TfP_EndOfDay &Run, int Kind)
{
    m_gauge = Run.OnGauge;
    FoundationModules &f = m_printer.Foundation();
    TStore &store = f.Store();
    TDM &data = dm();
    TillUi &ui = f.Ui();
    const QString s = Run.PeriodSuffix();
    const QString rtype = Run.Definition(QStringLiteral("RTYPE"));
    const bool day = rtype == u"D";
    // Whether the run opened an export decides about export, mail and archiving of items; the type
    // of report alone is not enough.
    const bool dayZ = Run.ExportOpen;
    const bool exportOn = dayZ && store.GetExport();
    const QDateTime now = f.Clock().Now();

    Journal j;
    j.Syncs = &m_syncs;
    j.Kind = Kind;
    j.TransNo = Run.TransNo;
    j.RType = rtype;
    j.RName = Run.Definition(QStringLiteral("RNAME"));
    j.XorZ = Run.Definition(QStringLiteral("XORZ"));
    j.Store = store.GetStoreNumber();
    j.Terminal = f.Paths().TermID;
    j.Clerk = m_printer.Sale().Clerk().GetClerkNumber();
    // An empty address later sends the export to sales.ecr; with an address it is mailed instead.
    j.Email = dayZ && exportOn ? store.GetEmail().trimmed() : QString();
    j.Time = now.toString(QStringLiteral("hh:mm"));
    // The business date can be the day before, while Day is the calendar date. Item archive and
    // export title take the first, the head record and the stock log the second.
    j.Business = SalesExport::BusinessDate(now);
    j.Day = now.date();
    j.DeleteDays = day ? store.GetDeleteDays() : 0;
    j.HasExport = exportOn;

    // The archives' files, each looked up once (names are matched ignoring case, by a listing of
    // the folder when the file's spelling differs); empty for an archive that is not there.
    std::map<QString, QString> archivePaths;
    for (const auto &[name, ds] : {std::pair<QString, TDbfDataSet *>{QStringLiteral("TRSSA"), &data.tTRSSA_},
                                   {QStringLiteral("PLUSA"), &data.tPLUSA_},
                                   {QStringLiteral("STLOG"), &data.tSTLOG_}}) {
        // Creates the entry even when no file is there, so each of the three names has a path,
        // possibly empty.
        QString &path = archivePaths[name];
        if (!ds->DatabaseName.isEmpty() && !ds->TableName.isEmpty())
            path = ds->FilePath();
        if (!path.isEmpty() && !QFileInfo(path).isFile())
            path.clear();
    }
    // Archive rows go straight to the journal as the record bytes of their appends, each table
    // read for its layout at its first row.
    struct ArchiveTable {
        dbf::DbfTable table;
        std::string *records = nullptr;
    };
    ArchiveTable salesTable, itemTable, stockLogTable;
    // Opens the table at the first row that needs it and returns false just that once. The caller
    // must then create its row writer, since that needs the open table; later calls return true.
    auto archive = [&](ArchiveTable &a, const QString &name, std::size_t rows) -> bool {
        if (!a.records) {
            a.table.open(LocalPath(archivePaths[name]));
            // The address of a map element stays the same when other tables are added, so it can
            // be kept.
            a.records = &j.Records[name];
            j.RecordLengths[name] = qsizetype(a.table.recordLength());
            a.records->reserve(rows * std::size_t(a.table.recordLength()));
            return false;
        }
        return true;
    };
    // Declared after the tables and therefore destroyed before them if an exception leaves the
    // function: a writer may still have to cancel an append in its table.
    std::optional<SalesArchive::SalesRows> salesRows;
    std::optional<SalesArchive::ItemRows> itemRows;
    std::optional<SalesArchive::StockLogRows> stockLogRows;
    const QString hhmm = now.toString(QStringLiteral("hhmm"));

    // Sales-summary rows of the included or always-clear sections, as the run read them.
    QSet<QByteArray> categories;
    // A section contributes its category once, whether it was included in the report, marked for
    // clearing, or both.
    for (const SectionFlags &sec : ClosedSections)
        if (Run.Flag(QLatin1String(sec.include)) || Run.Flag(QLatin1String(sec.prefix) + QLatin1String("_C")))
            categories.insert(sec.categ);
    QByteArray exportBytes;
    if (exportOn) {
        exportBytes = SalesExport::Header(now) + SalesExport::Title(j.Business);
        // 41 is the length of an item line with its line end; the 64 leave room for the trailer.
        exportBytes.reserve(exportBytes.size() + m_exportLines.size() + qsizetype(Run.Items.size()) * 41 + 64);
    }
    j.Clears.reserve(Run.Snapshot.size() + Run.Items.size());
    // The fields a closing clears, named once: sales summary, items (quantity, value and cost of
    // the period, then the month's weeks), stock records.
    const bool month = s == u"MTD";
    // Positions 0 to 4 must match the order of the amounts read from a snapshot row below, and 5
    // to 9 are the weeks. For the suffix MTD position 1 is QMTD.
    const std::array<QString, 10> sumFieldNames{QStringLiteral("SALEQ") + s, QStringLiteral("Q") + s,
                                            QStringLiteral("D") + s,     QStringLiteral("DISCD") + s,
                                            QStringLiteral("GST") + s,   QStringLiteral("WEEK1"),
                                            QStringLiteral("WEEK2"),     QStringLiteral("WEEK3"),
                                            QStringLiteral("WEEK4"),     QStringLiteral("WEEK5")};
    // Positions 0 to 2 are quantity, value and cost of the period; the weeks start at 3.
    const std::array<QString, 8> itemFieldNames{QStringLiteral("QSALEP_") + s,     QStringLiteral("DSALEP_") + s,
                                                QStringLiteral("DCOSTP_") + s,     QStringLiteral("DSALEP_WK1"),
                                                QStringLiteral("DSALEP_WK2"),      QStringLiteral("DSALEP_WK3"),
                                                QStringLiteral("DSALEP_WK4"),      QStringLiteral("DSALEP_WK5")};
    const std::array<QString, 3> stockFieldNames{QStringLiteral("QSALES_YES"), QStringLiteral("DSALES_YES"),
                                                 QStringLiteral("DCOSTS_YES")};
    // The rows refer to the journal's copies of the names.
    auto kept = [&j](const auto &Names) {
        // The size of the result follows that of the name list, so the positions are the same in
        // both.
        std::array<const QString *, std::tuple_size_v<std::decay_t<decltype(Names)>>> out{};
        for (std::size_t i = 0; i < Names.size(); ++i)
            out[i] = &j.FieldName(Names[i]);
        return out;
    };
    const auto sumFields = kept(sumFieldNames);
    const auto stockFields = kept(stockFieldNames);
    const auto itemCleared = kept(itemFieldNames);
    // Plans the negative of what the report read. A value read as 120.00 that has grown to 125.00
    // by the time of clearing ends at 5.00 and not at 0. Zero amounts are not planned.
    auto clearing = [](Clear &c, const QString *field, Currency amount) {
        if (!amount.isZero())
            c.add(*field, -amount);
    };
    for (const TReportSumRow &row : Run.Snapshot) {
        // Without a period suffix no field names can be formed, so nothing is planned.
        if (s.isEmpty() || !categories.contains(row.Categ))
            continue;
        // On a day report this one row of category 9 keeps its amounts.
        if (day && row.Categ == "9" && row.Numbr.trimmed() == "98")
            continue;
        // The key joins both fields with their padding, because sumsKeyIs later compares them byte
        // by byte.
        Clear c{QStringLiteral("TRSUM"), (row.Categ + row.Numbr).toStdString(), row.RecNo};
        const Currency amounts[] = {row.SaleQty, row.Qty, row.Value, row.Discount, row.Tax};
        for (std::size_t at = 0; at < std::size(amounts); ++at)
            clearing(c, sumFields[at], amounts[at]);
        if (month)
            for (std::size_t w = 0; w < 5; ++w)
                clearing(c, sumFields[5 + w], row.Week[w]);
        // A row whose amounts are all zero does not enter the plan, which spares locking it.
        if (c.Count > 0)
            j.Clears.push_back(std::move(c));
    }
    // The section lines gathered by OfferRow come before the item lines, which are added in the
    // walk below.
    if (exportOn)
        exportBytes += m_exportLines;

    // Items and, for a day, stock records: their fields read once, as stored bytes.
    const bool itemsOn = Run.Flag(QStringLiteral("PLUSALES")) || Run.Flag(QStringLiteral("PLU_C"));
    if (itemsOn && !s.isEmpty()) {
        // The stock records as the run's cut read them.
        const std::vector<StockRow> &stock = m_stock;
        ByteKeyMap<std::uint32_t> &stockByCode = m_stockByCode;
        std::vector<Clear> stockClears;
        stockClears.reserve(m_stockSold.size());
        // Filled by Cut for a day Z with items and empty otherwise, so other periods plan no stock
        // rows although the field names are fixed to the day.
        for (const StockSold &sold : m_stockSold) {
            Clear c{QStringLiteral("STOCK"), sold.Code, sold.RecNo};
            for (std::size_t at = 0; at < sold.Amounts.size(); ++at)
                clearing(c, stockFields[at], sold.Amounts[at]);
            stockClears.push_back(std::move(c));
        }
        std::string key;
        const bool plusa = !archivePaths[QStringLiteral("PLUSA")].isEmpty(),
                   stlog = !archivePaths[QStringLiteral("STLOG")].isEmpty();
        j.Clears.reserve(j.Clears.size() + Run.Items.size() + stockClears.size());
        // Decides about archive rows and export lines alone; an item refused here can still have
        // amounts to clear.
        auto archived = [&](const TReportItem &item) {
            return day && dayZ && !item.Deleted && !item.NoArchive && !item.Qty.isZero();
        };
        // The item records of the walk, read in one pass: of each record an archive row or a
        // clearing needs, the stored bytes of the fields they take, one after the other in a slot.
        enum ItemField { IPlu, ICaption, IStokCode, IQtyPerSale, IPrice1, IGroup, IDept, IStartDate, IEndDate, ITax, IFields };
        static const char *const itemFields[IFields] = {"PLU_NUM", "CAPTION", "STOKCODE", "QTYPERSALE", "PRICE1",
                                                      "GROUP",   "DEPT",    "STARTDATE", "ENDDATE",  "TAX"};
        // Running offsets within a slot, the last one being its full size. Fields of 13 and 20
        // bytes give 0, 13 and 33.
        std::array<std::size_t, IFields + 1> fieldAt{};
        std::vector<std::int32_t> slotOf;
        std::string stored;
        {
            dbf::DbfTable items;
            items.open(LocalPath(data.tPLU_.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
            // The larger of the file's count and the highest record number in use, so each item's
            // record number is a valid index.
            std::uint32_t last = items.recordCount();
            for (const TReportItem &item : Run.Items)
                last = std::max(last, item.RecNo);
            // Per record: -1 for not needed, -2 for needed but not read yet, 0 or more for the
            // slot that holds its fields.
            slotOf.assign(std::size_t(last) + 1, -1);
            std::size_t wanted = 0;
            for (const TReportItem &item : Run.Items) {
                bool cleared = !item.Qty.isZero() || !item.Value.isZero() || !item.Cost.isZero();
                if (month)
                    for (const Currency &w : item.Week)
                        cleared = cleared || !w.isZero();
                // An item with nothing to archive or clear needs no field.
                if ((cleared || archived(item)) && slotOf[item.RecNo] == -1) {
                    // Marked once, so a record that two items share is counted and stored a single
                    // time.
                    slotOf[item.RecNo] = -2; // wanted
                    ++wanted;
                }
            }
            dbf::DbfScan scan(items);
            // Records marked deleted are read too: they may still carry amounts to clear.
            scan.setShowDeleted(true);
            std::array<int, IFields> columns{};
            for (std::size_t at = 0; at < IFields; ++at) {
                columns[at] = scan.optionalColumn(itemFields[at]);
                // A column the table lacks gets no room, and its text comes out empty.
                fieldAt[at + 1] = fieldAt[at] + (columns[at] < 0 ? 0 : std::size_t(items.fields()[std::size_t(columns[at])].length));
            }
            stored.reserve(wanted * fieldAt[IFields]);
            std::int32_t slot = 0;
            while (scan.next()) {
                // Takes just the records marked as needed; the size check covers records added to
                // the file since the count was taken.
                if (scan.recNo() >= slotOf.size() || slotOf[scan.recNo()] != -2)
                    continue;
                // Slots are handed out in file order and the bytes are added in the same order, so
                // slot times slot size leads to the right place. Each record must add exactly
                // fieldAt[IFields] bytes.
                slotOf[scan.recNo()] = slot++;
                for (const int column : columns)
                    stored += scan.raw(column);
            }
            // Wanted records the file no longer holds have no fields.
            for (std::int32_t &at : slotOf)
                at = std::max(at, -1);
        }
        for (const TReportItem &item : Run.Items) {
            const std::int32_t slot = item.RecNo < slotOf.size() ? slotOf[item.RecNo] : -1;
            auto text = [&](ItemField at) {
                if (slot < 0)
                    return std::string_view();
                // Two columns with offsets 0 and 13 in slots of 33 bytes: the second field of slot
                // 2 starts at 2 * 33 + 13 = 79.
                return SalesArchive::Unpadded(std::string_view(stored).substr(
                    std::size_t(slot) * fieldAt[IFields] + fieldAt[at], fieldAt[at + 1] - fieldAt[at]));
            };
            const std::string_view plu = text(IPlu);
            if (archived(item)) {
                if (exportOn)
                    SalesExport::AppendItemLine(exportBytes, QByteArrayView(plu.data(), qsizetype(plu.size())),
                                                item.Value, item.Qty);
                // The texts in it are views into stored, which no longer grows, so they stay valid
                // until the row has been written.
                ArchiveItem a;
                a.PluNum = plu;
                a.Caption = text(ICaption);
                a.StokCode = text(IStokCode);
                a.QtyPerSale = text(IQtyPerSale);
                a.Price1 = text(IPrice1);
                a.Group = text(IGroup);
                a.Dept = text(IDept);
                a.Qty = item.Qty;
                a.Value = item.Value;
                a.Cost = item.Cost;
                a.StartDate = storedDate(text(IStartDate));
                a.EndDate = storedDate(text(IEndDate));
                const std::string_view tax = text(ITax);
                // A blank or unreadable tax field counts as tax number 0.
                a.TaxRate = store.GetTaxRate(QByteArrayView(tax.data(), qsizetype(tax.size())).toInt());
                if (!a.StokCode.empty())
                    if (const std::uint32_t *at = stockByCode.find(stockKey(a.StokCode, key))) {
                        // The index was filled in step with m_stock, so the position found belongs
                        // to the record with this code.
                        const StockRow &r = stock[*at];
                        a.StockFound = true;
                        a.StockLastCost = r.lastCost;
                        a.UnitsRatio = r.ratio;
                        a.TotalStock = r.total;
                        a.AvgCost = r.avg;
                    }
                if (plusa) {
                    if (!archive(itemTable, QStringLiteral("PLUSA"), Run.Items.size()))
                        itemRows.emplace(itemTable.table, j.Business, hhmm, j.Store, j.Terminal);
                    itemRows->Add(*itemTable.records, a);
                }
                // The stock log needs a stock record; the item archive above takes the item
                // without one as well.
                if (a.StockFound && stlog) {
                    if (!archive(stockLogTable, QStringLiteral("STLOG"), Run.Items.size()))
                        stockLogRows.emplace(stockLogTable.table, j.Day);
                    stockLogRows->Add(*stockLogTable.records, a);
                }
            }
            // Planned for archived and other items alike, with the record number as the means to
            // find the row again.
            Clear c{QStringLiteral("PLU"), std::string(plu), item.RecNo};
            clearing(c, itemCleared[0], item.Qty);
            clearing(c, itemCleared[1], item.Value);
            clearing(c, itemCleared[2], item.Cost);
            if (month)
                for (std::size_t w = 0; w < 5; ++w)
                    clearing(c, itemCleared[3 + w], item.Week[w]);
            if (c.Count > 0)
                j.Clears.push_back(std::move(c));
        }
        // Items first, as the walk goes, then the stock records.
        j.Clears.insert(j.Clears.end(), std::make_move_iterator(stockClears.begin()),
                        std::make_move_iterator(stockClears.end()));
    }
    // Queued rows are dropped when the archive is gone since they were offered.
    if (!m_queue.empty() && !archivePaths[QStringLiteral("TRSSA")].isEmpty())
        for (const TtrssaItem &q : m_queue) {
            if (!archive(salesTable, QStringLiteral("TRSSA"), m_queue.size()))
                salesRows.emplace(salesTable.table);
            salesRows->Add(*salesTable.records, q);
        }
    m_queue.clear();
    // The archives' tables closed before the question.
    salesRows.reset();
    // A row writer may hold an unfinished append in its table, so the writers go first and the
    // tables are closed after them.
    itemRows.reset();
    stockLogRows.reset();
    for (ArchiveTable *a : {&salesTable, &itemTable, &stockLogTable})
        a->table.close();
    if (exportOn) {
        exportBytes += SalesExport::Trailer();
        j.Export = exportBytes;
        // Remembered so that each way out of this function can remove the file.
        m_working = dataFile(SalesExport::WorkingName(j.Store));
        QString why;
        // The working file is only looked at: a closing takes the export from its journal.
        if (!writeWhole(m_working, exportBytes, &why, m_syncs, false))
            data.Log(QStringLiteral("Z closing - the export file could not be written: ") + why);
    }
    m_exportLines.clear();

    try {
        // The report is closed and sent off first; the question that follows asks about its
        // printout.
        m_printer.CloseReceiptJob(1);
        point(QStringLiteral("question"), "begin");
        // Nothing is committed up to this answer. A no leaves the sums as they are and the report
        // can be run again.
        if (!ui.MessageYesNo(QStringLiteral("Did the report print out correctly ?"), QStringLiteral("Please Check"))) {
            abortPath(Run);
            return false;
        }
        // The counter, locked while the closing is committed.
        TDbfDataSet &consec = data.tRpConsec;
        consec.Open();
        consec.First();
        // A missing counter row is treated like a locked one: without a number the report cannot
        // be closed.
        if (consec.Eof() || !data.RLock(consec)) {
            consec.Close();
            abortPath(Run);
            ui.MessageOk(QStringLiteral("The report counter is in use at another terminal. The Z report was not closed; "
                                        "run it again."),
                         QStringLiteral("Please Check"));
            return false;
        }
        const QString field = QStringLiteral("CONSEC%1").arg(Kind);
        int P = int(consec.AsInteger(field));
        // A counter outside 1 to 99999 starts again at 1.
        if (P < 1 || P > 99999)
            P = 1;
        j.Number = P;
        // Fixed before the journal is written, because a resumed closing takes the name from
        // there.
        j.Kept = SalesExport::KeptName(j.Business, QString::number(P), store.GetStoreID());
        const QByteArray numbered = PrintMarkup::plain(j.RName) + "      " + PrintMarkup::plain(j.XorZ) +
                                    " Report No. " + QByteArray::number(P);
        // The report goes to the journal only for the mail, its one reader.
        if (j.HasExport && !j.Email.isEmpty())
            j.Text = Run.ReportText + numbered + "\r\n\r\n----------- END OF REPORT -------------\r\n";
        // The record counts and the size the appends of the closing start from: a resume looks
        // for its rows after them (other tills and stores may append meanwhile).
        auto countOf = [](const QString &Path) {
            dbf::DbfTable t;
            t.open(LocalPath(Path), dbf::DbfTable::OpenMode::ReadOnly);
            return qint64(t.recordCount());
        };
        j.Counts[QStringLiteral("POSHEAD")] = countOf(data.tPosHead.FilePath());
        for (const auto &[table, records] : j.Records)
            if (!records.empty() && QFileInfo(archivePaths[table]).isFile())
                j.Counts[table] = countOf(archivePaths[table]);
        // The size in bytes, 0 when the file does not exist yet. It is needed only when the export
        // is appended rather than mailed.
        if (j.HasExport && j.Email.isEmpty())
            j.Counts[QStringLiteral("sales.ecr")] = QFileInfo(dataFile(QStringLiteral("sales.ecr"))).size();
        point(QStringLiteral("journal"), "begin");
        QString why;
        // The commit. If it fails the counter is still unchanged and is merely unlocked; if it
        // succeeds a stop at any later line is made up from the journal.
        if (!j.Create(JournalPath(), &why)) {
            consec.Table().table().unlockRecord();
            consec.Close();
            throw std::runtime_error("The Z closing journal could not be written: " + why.toStdString());
        }
        point(QStringLiteral("journal"), "done");
        // Committed.
        point(QStringLiteral("counter"), "begin");
        consec.Edit();
        // Sets a value derived from the journalled number instead of adding 1 to the field, so
        // repeating the step cannot advance the counter twice.
        consec.SetAsInteger(field, nextNumber(P));
        consec.Post();
        // Forced to disk before the lock is released and the step is marked, so the mark does not
        // claim more than is on file.
        consec.Table().table().flush();
        ++m_syncs;
        point(QStringLiteral("counter"), "written");
        consec.Table().table().unlockRecord();
        consec.Close();
        j.MarkDone(QStringLiteral("counter"));
        point(QStringLiteral("counter"), "done");
        // Holds the counter after the step, one past the number that was printed.
        Run.ReportNumber = nextNumber(P);

        m_printer.OpenReceiptJob();
        const bool wasOn = Run.OutputOn;
        // Switched on for the closing lines even if output was off, then put back as it was.
        Run.OutputOn = true;
        Run.WriteReportLine(numbered);
        Run.WriteReportLine();
        Run.WriteReportLine("----------- END OF REPORT -------------");
        Run.OutputOn = wasOn;
        m_printer.CutPaper();
        // False means that some rows are still in use. The report counts as closed all the same,
        // since the journal stays and the next run finishes it.
        const bool whole = complete(j, false);
        if (!m_working.isEmpty())
            QFile::remove(m_working);
        m_working.clear();
        Q_UNUSED(whole);
        return true;
    } catch (...) {
        // With a journal in place the closing is committed and will be resumed, and the working
        // file is then left for FinishOpenClosing to remove. Without one nobody would come back
        // for it.
        if (!m_working.isEmpty() && !QFile::exists(JournalPath()))
            QFile::remove(m_working);
        throw;
    }
}

bool ZClosing::complete(Journal &J, bool Resume)
{
    // Runs on each way out, exceptions included, so the gauge does not stay on the screen.
    const auto hideGauge = qScopeGuard([this] { gauge(QString(), -1); });
    TDM &data = dm();
    // In a first pass FinishZReport has already moved the counter. A resumed closing has to do it
    // when the stop came before the mark.
    if (Resume && !J.Done.contains(QStringLiteral("counter"))) {
        TDbfDataSet &consec = data.tRpConsec;
        consec.Open();
        consec.First();
        if (!data.RLock(consec)) {
            consec.Close();
            data.Log(QStringLiteral("Z closing - the report counter is in use at another terminal"));
            m_printer.Foundation().Ui().MessageOk(
                QStringLiteral("1 records were in use at other terminals and are not cleared yet; they are cleared "
                               "before the next report."),
                QStringLiteral("Please Check"));
            return false;
        }
        const QString field = QStringLiteral("CONSEC%1").arg(J.Kind);
        // Already at the next number: the stop fell between the write and its mark, and only the
        // mark is missing.
        if (consec.AsInteger(field) != nextNumber(J.Number)) {
            consec.Edit();
            consec.SetAsInteger(field, nextNumber(J.Number));
            consec.Post();
            consec.Table().table().flush();
        }
        consec.Table().table().unlockRecord();
        consec.Close();
        J.MarkDone(QStringLiteral("counter"));
    }
    if (!J.Done.contains(QStringLiteral("head")))
        appendHead(J);
    // Archives, export and mail work from the journal alone, so they are not affected by the
    // clearing that follows. Each skips what is already marked as done.
    archives(J);
    exportFile(J);
    mail(J);
    // Leaves before purge, which would delete the journal while rows are still waiting to be
    // cleared.
    if (!clearRows(J))
        return false;
    purge(J);
    return true;
}

void ZClosing::appendHead(Journal &J)
{
    point(QStringLiteral("head"), "begin");
    TDbfDataSet &head = dm().tPosHead;
    head.Open();
    try {
        dbf::DbfTable &t = head.Table().table();
        bool there = false;
        if (auto it = J.Counts.find(QStringLiteral("POSHEAD")); it != J.Counts.end()) {
            const std::uint32_t count = t.recordCount();
            // Looks just at the records added since the count was journalled. With a count of 200
            // the search starts at 201.
            for (std::uint32_t n = std::uint32_t(it->second) + 1; n <= count && !there; ++n) {
                t.goTo(n);
                there = fieldText(t.raw("NUMBER")) ==
                            J.TransNo.trimmed() &&
                        fieldText(t.raw("TR_TYPE")) == u"Z";
            }
        }
        if (!there) {
            const auto journalled = J.Counts.find(QStringLiteral("POSHEAD"));
            // The count is missing, or the file has become shorter since. A new start is
            // journalled before the append, so a stop right after it can still be recognised.
            if (journalled == J.Counts.end() || journalled->second > qint64(t.recordCount()))
                J.Count(QStringLiteral("POSHEAD"), t.recordCount());
            head.Append();
            head.SetAsString(QStringLiteral("STORNUM"), J.Store);
            head.SetAsString(QStringLiteral("TERMINAL"), J.Terminal);
            head.SetAsString(QStringLiteral("NUMBER"), J.TransNo);
            head.SetAsString(QStringLiteral("CLERK"), J.Clerk);
            head.SetAsDate(QStringLiteral("INVDATE"), J.Day);
            head.SetAsString(QStringLiteral("TRN_TIME"), J.Time);
            head.SetAsString(QStringLiteral("TR_TYPE"), QStringLiteral("Z"));
            head.Post();
            // On disk before the step is marked as done.
            t.flush();
            ++m_syncs;
        }
    } catch (...) {
        head.Close();
        throw;
    }
    head.Close();
    point(QStringLiteral("head"), "written");
    J.MarkDone(QStringLiteral("head"));
    point(QStringLiteral("head"), "done");
}

void ZClosing::archives(Journal &J)
{
    TDM &data = dm();
    for (const char *name : ArchiveTables) {
        const QString table = QLatin1String(name);
        const QString step = QStringLiteral("archive.") + table;
        const auto records = J.Records.find(table);
        // Skips archives that are finished and those for which the plan has no rows.
        if (J.Done.contains(step) || records == J.Records.end() || records->second.empty())
            continue;
        TDbfDataSet &ds = table == u"TRSSA" ? data.tTRSSA_ : table == u"PLUSA" ? data.tPLUSA_ : data.tSTLOG_;
        // The archive was removed after the plan was made. It is not created again, and the step
        // counts as done.
        if (!ds.TableExists()) {
            J.MarkDone(step);
            continue;
        }
        point(QStringLiteral("archive"), "begin");
        ds.Open();
        try {
            std::uint32_t from = 0;
            // The journalled count is used if the file still holds that many records; otherwise
            // the present count is journalled and used.
            if (auto it = J.Counts.find(table);
                it != J.Counts.end() && it->second <= qint64(ds.Table().table().recordCount())) {
                from = std::uint32_t(it->second);
            } else {
                from = ds.Table().table().recordCount();
                J.Count(table, from);
            }
            // Finds rows from an earlier try by their bytes after this count and adds the missing
            // ones, so repeating the step makes no duplicates.
            SalesArchive::AppendRecords(ds, records->second, from);
            ++m_syncs;
        } catch (...) {
            ds.Close();
            throw;
        }
        ds.Close();
        point(QStringLiteral("archive"), "written");
        J.MarkDone(step);
        point(QStringLiteral("archive"), "done");
    }
}

void ZClosing::exportFile(Journal &J)
{
    if (!J.HasExport || J.Done.contains(QStringLiteral("export")))
        return;
    point(QStringLiteral("export"), "begin");
    QString why;
    // Replaces the file as a whole, so a repeat simply writes the same bytes again.
    if (!writeWhole(dataFile(J.Kept), J.Export, &why, m_syncs))
        throw std::runtime_error("The kept copy of the export could not be written: " + why.toStdString());
    if (J.Email.isEmpty()) {
        const std::string path = FileResolver::nativePath(dataFile(QStringLiteral("sales.ecr")));
        // Opened for reading too, because the search below reads back what was appended.
        const int fd = OpenSharedForWrite(path.c_str(), O_RDWR | O_CREAT);
        if (fd < 0)
            throw std::runtime_error("sales.ecr could not be opened: " + SharedFileError(path, errno));
        // Held until the file is closed, so size, search and write belong together for all who
        // take the same lock.
        if (!lockWhole(fd)) {
            ::close(fd);
            throw std::runtime_error("sales.ecr could not be opened: " + path);
        }
        struct stat st {};
        ::fstat(fd, &st);
        bool there = false;
        const auto journalled = J.Counts.find(QStringLiteral("sales.ecr"));
        if (journalled != J.Counts.end() && journalled->second < st.st_size) {
            // The kept bytes anywhere after the journalled size (another store may have appended).
            QByteArray after(qsizetype(st.st_size - journalled->second), '\0');
            qsizetype got = 0;
            // Reads until the stretch is complete; the end of the file or an error stops it, and
            // only the bytes received are searched.
            for (ssize_t n; got < after.size() &&
                            (n = ::pread(fd, after.data() + got, size_t(after.size() - got),
                                         off_t(journalled->second + got))) > 0;)
                got += n;
            after.truncate(got);
            there = after.contains(J.Export);
        }
        if (!there) {
            // Counted again only when the file shrank since (collected meanwhile).
            if (journalled == J.Counts.end() || journalled->second > st.st_size)
                J.Count(QStringLiteral("sales.ecr"), st.st_size);
            point(QStringLiteral("export"), "written");
            // Writes at the size found under the lock, which puts the export behind what others
            // have added.
            const bool ok = ::pwrite(fd, J.Export.constData(), size_t(J.Export.size()), st.st_size) ==
                                ssize_t(J.Export.size()) &&
                            counted(m_syncs, ::fsync(fd)) == 0;
            if (!ok) {
                ::close(fd);
                throw std::runtime_error("sales.ecr could not be written: " + path);
            }
        }
        ::close(fd);
    }
    J.MarkDone(QStringLiteral("export"));
    point(QStringLiteral("export"), "done");
}

void ZClosing::mail(Journal &J)
{
    if (!J.HasExport || J.Email.isEmpty() || J.Done.contains(QStringLiteral("mail")))
        return;
    TillUi &ui = m_printer.Foundation().Ui();
    // A stop between announcing the mail and marking it leaves open whether it went out. It is
    // then not sent a second time; the user is told and the step is closed.
    if (J.MailBegun) {
        const QString text = QStringLiteral("The report mail of Z No. %1 may not have gone out.").arg(J.Number);
        dm().Log(QStringLiteral("Z closing - ") + text);
        ui.MessageOk(text, QStringLiteral("Please Check"));
        J.MarkDone(QStringLiteral("mail"));
        return;
    }
    point(QStringLiteral("mail"), "begin");
    // Forced to disk before sending begins, so that even a power cut during the sending is seen on
    // resuming.
    J.Add(QStringLiteral("mail"), {QStringLiteral("begin")}, true);
    J.MailBegun = true;
    TDM *data = &dm();
    MailSender sender(
        account(), [&ui](const QString &Text, const QString &Caption) { ui.MessageOk(Text, Caption); },
        [data](const QString &Line) { data->Log(Line); });
    // Attaches the kept copy, so exportFile must have run before.
    sender.SendMail(J.Email, dataFile(J.Kept), Cp1252::toUnicode(J.Text));
    point(QStringLiteral("mail"), "written");
    J.MarkDone(QStringLiteral("mail"));
    point(QStringLiteral("mail"), "done");
}

// Clears one planned row through the booking writer, with a claim and the journal as its
// safeguards. Returns true when the row is settled, also when it is gone or was changed by others,
// and false when it should be tried again.
bool ZClosing::clearRow(Journal &J, std::size_t K, BookingWriter &writer)
{
    TDM &data = dm();
    const Clear &c = J.Clears[K];
    TDbfDataSet &t = c.Table == u"TRSUM" ? data.tTrSum : c.Table == u"PLU" ? data.tPLU_ : data.tStock;
    const int k = int(K);
    const QString step = QStringLiteral("clear.row");
    // The row, by its key: a sales-summary row where the plan found it (as a run takes it), else
    // wherever its key is now.
    bool found = false;
    if (c.Table == u"TRSUM") {
        dbf::DbfTable &table = t.Table().table();
        if (c.RecNo > 0 && c.RecNo <= table.recordCount()) {
            t.Table().goTo(c.RecNo);
            // The place from the plan counts only if the row there is not deleted and still has
            // the key; otherwise the index is searched.
            found = !table.deleted() && sumsKeyIs(table.raw("CATEG"), table.raw("NUMBR"), c.Key);
        }
        found = found || t.FindKey(keyText(c));
    } else {
        dbf::DbfTable &table = t.Table().table();
        // Items and stock records are checked at their record number alone; a record that now
        // holds another code counts as gone.
        if (c.RecNo <= table.recordCount()) {
            table.goTo(c.RecNo);
            const char *keyField = c.Table == u"PLU" ? "PLU_NUM" : "STOKCODE";
            found = fieldText(table.raw(keyField)) == keyText(c);
        }
    }
    if (!found) {
        data.Log(QStringLiteral("Z closing - %1 row %2 is gone; nothing cleared").arg(c.Table, keyText(c)));
        // Marked as written although nothing was cleared, so that neither a retry nor a resume
        // looks for this row again.
        J.Add(QStringLiteral("wrote"), {QString::number(k)});
        J.Wrote.insert(k);
        return true;
    }
    // The row number makes the owner unique within the closing, for example ZCLOSE1-42#7, so a
    // claim found later can be traced to its row.
    writer.Owner = J.Owner() + u'#' + QString::number(k);
    const QString owner = writer.Owner;
    // Asked with the intended changes before they are written. An empty answer lets them go ahead;
    // a list of false, one per change, holds them back because the row is already settled.
    writer.OnChange = [&](const std::vector<BookingWriter::Change> &Changes) -> std::vector<bool> {
        const BookingWriter::Change &first = Changes.front();
        if (J.Changed.contains(k)) {
            // A change journalled before a stop: what became of it is decided by its claim.
            const RowClaims claims(writer.ClaimFolder());
            RowClaims::Outcome o = RowClaims::Outcome::None;
            // A claim counts only if it carries this row's own owner name; otherwise the recorded
            // outcome for that owner is asked for.
            if (const auto mine = claims.Find(first.Table, first.RecNo); mine && mine->Owner == owner) {
                o = RowClaims::Judge(*mine, [&](const QString &Field) {
                    for (const BookingWriter::Change &ch : Changes)
                        if (ch.Field == Field)
                            return ch.Before;
                    // Stands for a field that is not among the changes.
                    return Currency::min();
                });
                // The claim is removed once the outcome is settled. If the change was not written
                // it is left in place here, and the change goes ahead.
                if (o != RowClaims::Outcome::NotWritten)
                    claims.Remove(first.Table, first.RecNo);
            } else {
                o = claims.OutcomeOf(owner, first.Table, first.RecNo);
                // Neither a claim nor an outcome remains of the announced change, so it is taken
                // as not written and is made now.
                if (o == RowClaims::Outcome::None)
                    o = RowClaims::Outcome::NotWritten;
            }
            if (o != RowClaims::Outcome::NotWritten) {
                if (o == RowClaims::Outcome::Conflict)
                    data.Log(QStringLiteral("Z closing - %1 row %2 changed meanwhile; left as it is")
                                 .arg(first.Table, first.Key));
                J.Add(QStringLiteral("wrote"), {QString::number(k)});
                J.Wrote.insert(k);
                return std::vector<bool>(Changes.size(), false);
            }
        } else {
            // Announced before the write. A stop after this line sends the resumed closing into
            // the branch above instead of subtracting the amounts a second time.
            J.Add(QStringLiteral("chg"), {QString::number(k)});
            J.Changed.insert(k);
        }
        return {};
    };
    writer.OnWritten = [&](const QString &, std::uint32_t) {
        point(step, "written");
        // Noted as soon as the write is reported, which keeps the stretch in which the outcome is
        // uncertain short.
        J.Add(QStringLiteral("wrote"), {QString::number(k)});
        J.Wrote.insert(k);
    };
    point(step, "begin");
    try {
        BookingWriter::Amounts amounts;
        for (const Clear::Amount &a : c.amounts())
            amounts.emplace_back(*a.Field, a.Value);
        writer.AddToRow(t, keyText(c), amounts);
    } catch (const BookingError &e) {
        // Logged and reported as not cleared; clearRows tries the row again later.
        data.Log(QStringLiteral("Z closing - ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
    point(step, "done");
    return true;
}

// Clears a run of rows of one table under one lock with a few large writes. Ks must be ascending
// by record number and hold planned rows not yet announced. Returns the rows it did not clear,
// which the caller hands to clearRow one by one.
std::vector<std::size_t> ZClosing::clearRun(Journal &J, const std::vector<std::size_t> &Ks)
{
    TDM &data = dm();
    const QString &table = J.Clears[Ks.front()].Table;
    const bool sums = table == u"TRSUM";
    TDbfDataSet &ds = sums ? data.tTrSum : table == u"PLU" ? data.tPLU_ : data.tStock;
    dbf::DbfTable &t = ds.Table().table();
    // The lock spans all records from the first to the last, including those between that are not
    // in the run.
    const std::uint32_t lo = J.Clears[Ks.front()].RecNo, hi = J.Clears[Ks.back()].RecNo;
    const QString step = QStringLiteral("clear.block");
    point(step, "begin");
    if (lo == 0 || hi > t.recordCount() || !t.tryLockRecords(lo, hi))
        return Ks; // row by row, with their retries
    // Releases the range on each return and on exceptions.
    struct Unlock {
        dbf::DbfTable &t;
        std::uint32_t lo, hi;
        ~Unlock() { t.unlockRecords(lo, hi); }
    } unlock{t, lo, hi};
    const RowClaims claims(QFileInfo(QString::fromStdString(t.path())).absolutePath());
    // One entry per record from lo on, so record number minus lo is the index, as it is for the
    // bytes read below.
    const std::vector<std::optional<RowClaims::Claim>> claimed = claims.FindRun(ds.TableName, lo, hi - lo + 1);
    // The run's records as they are, read at once under their locks; the cleared ones are made
    // from them in News.
    const auto length = std::size_t(t.recordLength());
    std::string olds;
    const std::uint32_t read = t.readRecords(lo, hi - lo + 1, olds);
    // The old bytes are kept beside the new ones: they serve to restore a row that is refused, and
    // they go along with each write.
    std::string news = olds;
    // The row still there under its key: a sales-summary row's key is its category and number as
    // stored (its index finds no deleted one); an item's or stock record's its trimmed code.
    const dbf::DbfField &keyField = t.field(sums ? "CATEG" : table == u"PLU" ? "PLU_NUM" : "STOKCODE");
    const dbf::DbfField *numbr = sums ? &t.field("NUMBR") : nullptr;
    auto keyed = [&keyField, numbr](std::string_view Record, std::string_view Key) {
        const std::string_view stored = Record.substr(std::size_t(keyField.offset), std::size_t(keyField.length));
        if (!numbr)
            return storedKeyIs(stored, Key);
        // A '*' in the first byte of a record marks it as deleted.
        return Record.front() != '*' &&
               sumsKeyIs(stored, Record.substr(std::size_t(numbr->offset), std::size_t(numbr->length)), Key);
    };
    // One claim made again for each row: its owner "<closing>#<row>", its counters.
    RowClaims::Claim claim{J.Owner() + u'#', {}};
    const qsizetype ownerPrefix = claim.Owner.size();
    RowClaims::RunSlots made;
    made.Reserve(Ks.size());
    // The money fields of the run, each looked up once.
    std::vector<TDM::CurrencyField> fields;
    // The reference may become invalid at the next new name, when the list grows, so it is used
    // within the one call and not kept.
    auto fieldOf = [&fields, &ds](const QString &Name) -> const TDM::CurrencyField & {
        for (const TDM::CurrencyField &f : fields)
            if (f.Name == Name)
                return f;
        return fields.emplace_back(TDM::CurrencyFieldOf(ds, Name));
    };
    std::vector<std::size_t> left, taken;
    for (std::size_t k : Ks) {
        const Clear &c = J.Clears[k];
        const std::size_t at = std::size_t(c.RecNo - lo) * length;
        // Gone, claimed by a writer that died, or a sum too large: row by row, which says so.
        if (c.RecNo - lo >= read || !keyed(std::string_view(olds).substr(at, length), c.Key) ||
            claimed[c.RecNo - lo]) {
            left.push_back(k);
            continue;
        }
        // A window on the new bytes: the amounts are added in place, and nothing reaches the file
        // yet.
        const std::span<char> record(news.data() + at, length);
        char digits[24];
        // Cuts the owner back to the common part and adds the row number, so the text is not built
        // anew for each row.
        claim.Owner.truncate(ownerPrefix);
        claim.Owner.append(QLatin1StringView(digits, std::to_chars(digits, digits + sizeof digits, k).ptr));
        claim.Counters.clear();
        bool fits = true;
        for (const Clear::Amount &a : c.amounts()) {
            Currency before;
            // The call stands before fits in the condition, so the remaining fields are still
            // processed and recorded after one has failed.
            fits = data.AddCurrencyField(ds, record, fieldOf(*a.Field), a.Value, &before) && fits;
            claim.Counters.push_back({*a.Field, before, a.Value});
        }
        // A claim too long for its slot: row by row, which says so.
        if (!fits || !made.Add(claim)) {
            // Puts the old bytes back. A stretch is written as a block, and half-made changes of a
            // refused row must not go along.
            std::memcpy(record.data(), olds.data() + at, length);
            left.push_back(k);
            continue;
        }
        // Added in step with made, so position n in taken has its claim in slot n; PlaceRun relies
        // on that.
        taken.push_back(k);
    }
    if (taken.empty())
        return left;
    // The rows are announced as a group before any claim or write, as clearRow does for a single
    // one.
    for (std::size_t k : taken)
        J.Changed.insert(int(k));
    J.AddNumbers("chgb", taken);
    // Stretches of adjacent records: [first, end) within taken, each claimed, written and released
    // in one write.
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    // Records 5, 6, 7 and 9 give the stretches [0, 3) and [3, 4). A gap must end a stretch, since
    // the record in it belongs to no row of the run.
    for (std::size_t at = 0; at < taken.size();) {
        std::size_t end = at + 1;
        while (end < taken.size() && J.Clears[taken[end]].RecNo == J.Clears[taken[end - 1]].RecNo + 1)
            ++end;
        stretches.emplace_back(at, end);
        at = end;
    }
    for (std::size_t s = 0; s < stretches.size(); ++s) {
        const auto [at, end] = stretches[s];
        QString why;
        // All stretches are claimed before the first record is written, so a failure here leaves
        // the table unchanged.
        if (!claims.PlaceRun(ds.TableName, J.Clears[taken[at]].RecNo, made, at, end - at, &why)) {
            data.Log(QStringLiteral("Z closing - could not claim %1 rows: %2").arg(table, why));
            // Includes the stretch that failed, of which some claims may have been placed.
            for (std::size_t p = 0; p <= s; ++p)
                claims.RemoveRun(ds.TableName, J.Clears[taken[stretches[p].first]].RecNo,
                                 std::uint32_t(stretches[p].second - stretches[p].first));
            // These rows are already announced. clearRow finds neither claim nor outcome for them,
            // takes them as not written and clears them singly.
            left.insert(left.end(), taken.begin(), taken.end());
            return left;
        }
    }
    for (const auto &[at, end] : stretches) {
        // Taken is indexed by row, the buffers by record: the offset comes from the record number,
        // and the size from the number of adjacent rows.
        const std::size_t from = std::size_t(J.Clears[taken[at]].RecNo - lo) * length, size = (end - at) * length;
        t.writeRecords(J.Clears[taken[at]].RecNo, std::string_view(news).substr(from, size),
                       std::string_view(olds).substr(from, size));
    }
    point(step, "written");
    // Comes after the writes and before the claims go. A stop between write and note leaves the
    // claims in place, from which clearRow can judge each row.
    J.AddNumbers("wroteb", taken);
    for (std::size_t k : taken)
        J.Wrote.insert(int(k));
    for (const auto &[at, end] : stretches)
        claims.RemoveRun(ds.TableName, J.Clears[taken[at]].RecNo, std::uint32_t(end - at));
    point(step, "done");
    return left;
}

bool ZClosing::clearRows(Journal &J)
{
    if (J.Done.contains(QStringLiteral("clear")))
        return true;
    TDM &data = dm();
    point(QStringLiteral("clear"), "begin");
    std::vector<TDbfDataSet *> opened;
    // Tables that were already open are left open at the end; only those opened here are closed
    // again.
    for (TDbfDataSet *ds : {&data.tTrSum, &data.tPLU_, &data.tStock})
        if (!ds->Active()) {
            ds->Open();
            opened.push_back(ds);
        }
    std::vector<std::size_t> refused;
    BookingWriter writer(data);
    try {
        // Rows not touched yet go in runs of records; the rest row by row.
        J.Changed.reserve(qsizetype(J.Clears.size()));
        J.Wrote.reserve(qsizetype(J.Clears.size()));
        std::map<QString, std::vector<std::size_t>> runs;
        for (std::size_t k = 0; k < J.Clears.size(); ++k) {
            // Rows marked as written need nothing more. Rows that were announced but not finished
            // go singly, because only clearRow can settle them; the rest are gathered by table.
            if (J.Wrote.contains(int(k)))
                continue;
            if (!J.Changed.contains(int(k)))
                runs[J.Clears[k].Table].push_back(k);
            else if (!clearRow(J, k, writer))
                refused.push_back(k);
        }
        for (const QString &table : {QStringLiteral("TRSUM"), QStringLiteral("PLU"), QStringLiteral("STOCK")}) {
            std::vector<std::size_t> &ks = runs[table];
            const QString label = table == u"PLU"     ? QStringLiteral("Processing PLUs")
                                  : table == u"STOCK" ? QStringLiteral("Processing Stock")
                                                      : QString();
            if (!label.isEmpty())
                gauge(label, 0);
            // In record order (rows are mostly planned in it already).
            const auto byRecord = [&J](std::size_t a, std::size_t b) { return J.Clears[a].RecNo < J.Clears[b].RecNo; };
            // clearRun needs ascending record numbers. Sorting moves positions, not the plan
            // itself, so the numbers in the journal stay valid.
            if (!std::is_sorted(ks.begin(), ks.end(), byRecord))
                std::stable_sort(ks.begin(), ks.end(), byRecord);
            for (std::size_t at = 0; at < ks.size();) {
                std::size_t end = at + 1;
                // A run ends at 256 rows, before a record 1024 or more past its first, or when the
                // record number does not rise. Two plans for the same record thus go into separate
                // runs and are applied one after the other.
                while (end < ks.size() && end - at < RunRows &&
                       J.Clears[ks[end]].RecNo - J.Clears[ks[at]].RecNo < RunSpan &&
                       J.Clears[ks[end]].RecNo > J.Clears[ks[end - 1]].RecNo)
                    ++end;
                const std::vector<std::size_t> run(ks.begin() + qsizetype(at), ks.begin() + qsizetype(end));
                // What the run could not take is tried singly at once; a refusal there leaves the
                // row for the later rounds.
                for (std::size_t k : clearRun(J, run))
                    if (!clearRow(J, k, writer))
                        refused.push_back(k);
                at = end;
                if (!label.isEmpty())
                    gauge(label, int(at * 100 / ks.size()));
            }
        }
        // Up to three more rounds with two seconds before each, in which other terminals can
        // release their rows.
        for (int round = 0; round < 3 && !refused.empty(); ++round) {
            if (Wait)
                Wait(std::chrono::milliseconds(2000));
            else
                QThread::msleep(2000);
            std::vector<std::size_t> again;
            for (std::size_t k : refused)
                if (!clearRow(J, k, writer))
                    again.push_back(k);
            refused = again;
        }
    } catch (...) {
        for (TDbfDataSet *ds : opened)
            ds->Close();
        throw;
    }
    for (TDbfDataSet *ds : opened)
        ds->Close();
    // The clear step stays unmarked, so the journal remains and the next run takes up just these
    // rows.
    if (!refused.empty()) {
        for (std::size_t k : refused)
            data.Log(QStringLiteral("Z closing - %1 row %2 in use at another terminal; not cleared yet")
                         .arg(J.Clears[k].Table, keyText(J.Clears[k])));
        m_printer.Foundation().Ui().MessageOk(
            QStringLiteral("%1 records were in use at other terminals and are not cleared yet; they are cleared "
                           "before the next report.")
                .arg(refused.size()),
            QStringLiteral("Please Check"));
        return false;
    }
    J.MarkDone(QStringLiteral("clear"));
    point(QStringLiteral("clear"), "done");
    return true;
}

// Ends the closing: asks the server to delete old data, updates stock and items, and removes the
// journal. It must not run while a row is still waiting, because nothing is left to resume from
// afterwards.
void ZClosing::purge(Journal &J)
{
    FoundationModules &f = m_printer.Foundation();
    TDM &data = dm();
    if (!J.Done.contains(QStringLiteral("purge"))) {
        gauge(QStringLiteral("Deleting old data from PosHead and PosLine"), 0);
        point(QStringLiteral("purge"), "begin");
        // Asked for only after a day report with a number of days set. A missing answer is logged
        // and does not hold up the closing.
        if (J.RType == u"D" && J.DeleteDays > 0 &&
            !f.Server().Tx(QStringLiteral("BACKUP\u00A6POSDATA\u00A6%1").arg(J.DeleteDays), 30, false))
            data.Log(QStringLiteral("Z closing - the purge request was not answered"));
        point(QStringLiteral("purge"), "written");
        J.MarkDone(QStringLiteral("purge"));
    }
    // Stands outside the check for the purge mark, so it runs again when a closing is resumed
    // after that mark.
    f.Store().UpdateStockAndPLU(3, f.Paths().DataPath);
    // Outcomes kept under this closing's name are of no more use once all rows are settled. The
    // journal is still there at this point, so a stop here repeats the call.
    RowClaims(f.Paths().DataPath).ForgetOwner(J.Owner());
    ::close(J.fd);
    // Keeps the destructor from closing the descriptor a second time, when the number may already
    // belong to another file.
    J.fd = -1;
    // The last act of the closing: as long as this file exists, the next report run takes the
    // closing up again.
    QFile::remove(J.Path);
    point(QStringLiteral("purge"), "done");
}

} // namespace norvik
