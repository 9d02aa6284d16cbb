/*
 * Ties an NTX index file to a DBF table: it turns records into index keys and keeps the file's
 * entries matching them. compile() prepares the key and FOR expressions against the table's field
 * layout, and it runs before anything that makes keys. Full builds go through collect(), which
 * reads the table record by record, while single writes and appended batches arrive through the
 * table's hook and change the open file. open() and temporary() register the index with the table
 * as their last step, and the destructor takes it off again.
 */
#include "NtxIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>

namespace norvik::dbf {

namespace {

// The last path component without its last extension, with a-z raised: "/data/cust.ntx" gives
// "CUST", and ".ntx" gives ".NTX" because a dot in first place is no extension.
std::string tagOf(const std::string &path)
{
    std::string name
        = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    for (char &c : name)
        if (c >= 'a' && c <= 'z')
            c = char(c - 0x20);
    return name;
}

std::string fileName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Holds the table's whole-file lock for an index build or check, unless the table already has it.
class WholeTableLock {
public:
    WholeTableLock(DbfTable &table, const std::string &what) : m_table(table)
    {
        // A lock the table already holds is left to whoever took it: m_taken stays false, so the
        // destructor does not release it early.
        if (table.isExclusive() || table.isFileLocked())
            return;
        if (!table.lockFileRetrying())
            throw DbfLockError("Cannot " + what + ": table " + table.path() + " is in use by another user");
        m_taken = true;
    }
    ~WholeTableLock()
    {
        if (m_taken && m_table.isOpen())
            m_table.unlockFile();
    }
    WholeTableLock(const WholeTableLock &) = delete;
    WholeTableLock &operator=(const WholeTableLock &) = delete;

private:
    DbfTable &m_table;
    bool m_taken = false;
};

// Puts the table back on the record it was on.
class KeepPosition {
public:
    // Record number 0 stands for end of file, where there is no record to come back to.
    explicit KeepPosition(DbfTable &table) : m_table(table), m_recNo(table.eof() ? 0 : table.recNo()) {}
    ~KeepPosition()
    {
        // An exception leaving a destructor ends the program, so a failed return to the record is
        // swallowed.
        try {
            if (m_table.isOpen() && m_table.state() == DbfTable::State::Browse)
                m_table.goTo(m_recNo);
        } catch (...) {
        }
    }

private:
    DbfTable &m_table;
    std::uint32_t m_recNo;
};

// The bytes [offset, offset + length) of a record, cut at its end as a record view reads fields.
std::string_view spanOf(std::string_view record, std::size_t offset, std::size_t length)
{
    return offset >= record.size() ? std::string_view() : record.substr(offset, length);
}

std::string shown(const std::string &key)
{
    std::string s = key;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return "\"" + s + "\"";
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::optional<XbField> DbfRecordView::findField(std::string_view name) const
{
    // The size test comes first because std::equal reads as many characters from name as n has.
    // The position i becomes the handle by which fieldBytes() and compile() find the field again.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const std::string &n = m_fields[i].name;
        if (n.size() == name.size()
            && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                   auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 0x20) : c; };
                   return up(a) == up(b);
               }))
            return XbField{m_fields[i].type, m_fields[i].length, m_fields[i].decimals, int(i)};
    }
    return std::nullopt;
}

std::string_view DbfRecordView::fieldBytes(const XbField &field) const
{
    const DbfField &f = m_fields[size_t(field.handle)];
    // substr throws when its start lies beyond the end, so a view without bytes, or with too few,
    // has to be caught first.
    if (size_t(f.offset) >= m_bytes.size())
        return {};
    return m_bytes.substr(size_t(f.offset), size_t(f.length));
}

// ---------------------------------------------------------------------------------------------

NtxIndex::~NtxIndex()
{
    // The table calls its hooks through plain pointers, so this one must be gone before the object
    // is. m_table is still null when open() or temporary() failed before registering.
    if (m_table)
        m_table->removeIndexHook(this);
}

void NtxIndex::compile(DbfTable &table, const std::string &key, const std::string &forCondition)
{
    // The index keeps its own copy of the layout: the handles in the compiled expressions are
    // positions in this vector.
    m_fields = table.fields();
    const DbfRecordView layout(m_fields);
    m_key = Expression::compileKey(key, layout);
    m_hasFor = forCondition.find_first_not_of(" \t\r\n") != std::string::npos;
    if (m_hasFor)
        m_for = Expression::compileCondition(forCondition, layout, Expression::MaxKeyText);
    m_readSpans.clear();
    // Notes where an expression reads in the record, so that recordWritten() can compare those
    // bytes alone. A field used by both key and FOR is listed twice, which only repeats a
    // comparison.
    auto addSpans = [&](const Expression &e) {
        for (const int h : e.fieldHandles())
            m_readSpans.emplace_back(std::size_t(m_fields[std::size_t(h)].offset),
                                     std::size_t(m_fields[std::size_t(h)].length));
    };
    addSpans(m_key);
    if (m_hasFor)
        addSpans(m_for);
    m_direct.clear();
    const std::optional<std::vector<XbKeyPiece>> pieces = m_key.keyPieces();
    m_isDirect = pieces.has_value();
    if (pieces)
        for (const XbKeyPiece &p : *pieces) {
            DirectPiece d;
            d.kind = p.kind;
            d.upper = p.upper;
            d.literal = p.literal;
            if (p.handle >= 0) {
                d.offset = std::size_t(m_fields[std::size_t(p.handle)].offset);
                d.length = std::size_t(m_fields[std::size_t(p.handle)].length);
            }
            m_direct.push_back(std::move(d));
        }
}

bool NtxIndex::keyOf(std::string_view record, std::string &key) const
{
    // FOR is tested first, so a rejected record costs no key evaluation. After false, key is not
    // to be used: this branch leaves its old text, the direct one clears it.
    if (!m_isDirect) {
        const DbfRecordView view(m_fields, record);
        if (m_hasFor && !m_for.test(view))
            return false;
        m_key.key(view, key);
        return true;
    }
    key.clear();
    return appendKey(record, key);
}

bool NtxIndex::appendKey(std::string_view record, std::string &out) const
{
    const DbfRecordView view(m_fields, record);
    if (m_hasFor && !m_for.test(view))
        return false;
    const std::size_t start = out.size();
    if (!m_isDirect) {
        if (start == 0) {
            m_key.key(view, out);
        } else {
            std::string key;
            m_key.key(view, key);
            out += key;
        }
        // Each key has to take exactly keyLength bytes, because recordsAppended() hands over a
        // batch without separators.
        out.resize(start + std::size_t(m_key.keyLength()), ' '); // as the batch has always cut them
        return true;
    }
    // The bytes the evaluation would join, copied straight from the record into the key's room
    // (blank-filled first: a key shorter than its length ends in blanks, a longer one is cut).
    out.resize(start + std::size_t(m_key.keyLength()), ' ');
    // Taken after the resize, which may move the buffer; out does not grow again while these
    // pointers are in use.
    char *to = out.data() + start;
    const char *const end = out.data() + out.size();
    for (const DirectPiece &p : m_direct) {
        std::string_view bytes;
        std::size_t width = 0; // what the piece takes: its bytes, or 8 blanks for an empty date
        switch (p.kind) {
        case XbKeyPiece::Kind::Literal: bytes = p.literal; width = bytes.size(); break;
        case XbKeyPiece::Kind::Text: bytes = spanOf(record, p.offset, p.length); width = bytes.size(); break;
        // An empty date still takes 8 places, so later pieces keep their column: an empty date
        // followed by the literal X gives 8 blanks and X in the ninth byte.
        case XbKeyPiece::Kind::Date: {
            const std::string_view raw = spanOf(record, p.offset, p.length);
            const bool valid = isValidDateText(raw); // blank or unreadable: the empty date
            bytes = valid ? raw : std::string_view();
            width = valid ? raw.size() : 8;
            break;
        }
        }
        const std::size_t room = std::size_t(end - to);
        // A piece is cut at the end of the key: with 12 bytes of key, a 10-byte field followed by
        // a 5-byte one copies 10 bytes and then 2.
        const std::size_t n = std::min(bytes.size(), room);
        if (n > 0)
            std::memcpy(to, bytes.data(), n);
        if (p.kind == XbKeyPiece::Kind::Text && p.upper)
            for (std::size_t i = 0; i < n; ++i) {
                const auto b = static_cast<unsigned char>(to[i]);
                if (b >= 'a' && b <= 'z')
                    to[i] = char(b - 0x20);
                else if (b >= 0x80) // the CP1252 letters
                    to[i] = xbUpper(to[i]);
            }
        // Moves on by width, not n: for an empty date n is 0, and its blanks are already there
        // from the resize.
        to += std::min(width, room);
        if (to == end)
            break;
    }
    return true;
}

std::string NtxIndex::probeFor(const XbValue &value, bool pad) const
{
    const int len = m_key.keyLength();
    std::string probe;
    // Text given for a numeric key is parsed and encoded like the stored numbers; pad plays no
    // part here.
    if (value.type == XbType::Num || (value.type == XbType::Char && m_key.type() == XbType::Num)) {
        const XbNumber n = value.type == XbType::Num ? value.number : XbNumber::parse(value.text);
        encodeKey(XbValue::ofNumber(n), len, m_key.keyDecimals(), probe);
        return probe;
    }
    if (value.type == XbType::Logic)
        return value.logic ? "T" : "F";
    // With a key length of 5, "ABCDEFG" becomes "ABCDE". "AB" stays as it is for a prefix search,
    // and gets three blanks when pad is set, so that it can equal a stored key.
    probe = value.text.substr(0, size_t(len));
    if (pad)
        probe.resize(size_t(len), ' ');
    return probe;
}

// Reads the records from 1 to the count taken at the start, deleted ones included, and returns
// entries in record order, not key order. KeepPosition brings the table back afterwards, also when
// an exception is thrown.
std::vector<NtxEntry> NtxIndex::collect(DbfTable &table, const ProgressHandler &progress) const
{
    KeepPosition keep(table);
    const std::uint32_t count = table.recordCount();
    if (progress)
        progress(-1, 0, count);
    std::vector<NtxEntry> entries;
    entries.reserve(count);
    std::string key;
    for (std::uint32_t r = 1; r <= count; ++r) {
        table.goTo(r);
        if (table.eof())
            break;
        if (keyOf(table.recordBytes(), key))
            entries.push_back({key, r});
        if (progress)
            progress(0, r, count);
    }
    return entries;
}

void NtxIndex::build(DbfTable &table, const std::string &path, const std::string &key,
                     const std::string &forCondition, const ProgressHandler &progress)
{
    NtxIndex idx;
    // Compiled before the lock is asked for, so a bad key or FOR text fails without locking out
    // others or touching the file. This object only computes keys: it is never registered as a
    // hook.
    idx.compile(table, key, forCondition);
    WholeTableLock lock(table, "build index " + fileName(path));
    std::vector<NtxEntry> entries = idx.collect(table, progress);
    NtxFile::Params params;
    params.keyText = key;
    params.forText = forCondition;
    params.keyLength = idx.m_key.keyLength();
    params.decimals = idx.m_key.keyDecimals();
    NtxFile::build(path, params, entries);
}

std::unique_ptr<NtxIndex> NtxIndex::open(DbfTable &table, const std::string &path)
{
    std::unique_ptr<NtxIndex> idx(new NtxIndex);
    idx->m_file.open(path);
    const NtxFile::Params &p = idx->m_file.params();
    try {
        idx->compile(table, p.keyText, p.forText);
    } catch (const ExpressionError &e) {
        throw NtxError(fileName(path) + ": its key or condition does not fit table " + table.path() + ": "
                           + e.what(), false);
    }
    // Keys are stored at a fixed width, so if the expression gives another length, computed keys
    // could not match the stored ones.
    if (idx->m_key.keyLength() != p.keyLength)
        throw NtxError(fileName(path) + ": index damaged (the key is " + std::to_string(p.keyLength)
                + " bytes long, its expression gives " + std::to_string(idx->m_key.keyLength()) + ")",
            true);
    idx->m_name = tagOf(path);
    // Registered after the checks: an exception before this point destroys an object the table
    // knows nothing about.
    idx->m_table = &table;
    table.addIndexHook(idx.get());
    return idx;
}

std::unique_ptr<NtxIndex> NtxIndex::temporary(DbfTable &table, const std::string &name,
    const std::string &key, const std::string &forCondition, const ProgressHandler &progress)
{
    std::unique_ptr<NtxIndex> idx(new NtxIndex);
    idx->compile(table, key, forCondition);
    std::vector<NtxEntry> entries = idx->collect(table, progress);
    const char *tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkstemp writes the name it chose into pattern,
    // and unlink needs that name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/norvik-index-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw NtxError(name + ": cannot create a temporary index: " + std::strerror(errno), false);
    ::unlink(pattern.c_str()); // private: gone when closed
    NtxFile::Params params;
    params.keyText = key;
    params.forText = forCondition;
    params.keyLength = idx->m_key.keyLength();
    params.decimals = idx->m_key.keyDecimals();
    // The descriptor is still this function's to close when the build fails.
    try {
        NtxFile::buildInto(fd, name, params, entries);
    } catch (...) {
        ::close(fd);
        throw;
    }
    idx->m_file.openPrivate(fd, name);
    idx->m_name = tagOf(name);
    idx->m_temporary = true;
    idx->m_table = &table;
    table.addIndexHook(idx.get());
    return idx;
}

void NtxIndex::rebuild(DbfTable &table, const ProgressHandler &progress)
{
    NtxFile::Params params = m_file.params();
    if (m_temporary) {
        // An unlinked file cannot be reopened by path, so this branch goes through
        // rebuildPrivate() and returns.
        std::vector<NtxEntry> entries = collect(table, progress);
        m_file.rebuildPrivate(params, entries);
        return;
    }
    const std::string path = m_file.path();
    {
        WholeTableLock lock(table, "rebuild index " + fileName(path));
        std::vector<NtxEntry> entries = collect(table, progress);
        NtxFile::build(path, params, entries);
    }
    // The build put a new file under this path; until it is opened here, the object still refers
    // to the one before it.
    m_file.open(path);
}

std::vector<std::string> NtxIndex::verify(DbfTable &table)
{
    const std::string file = fileName(m_file.path());
    std::vector<std::string> problems;
    WholeTableLock lock(table, "check index " + file);
    NtxFile::Scan scan;
    try {
        scan = m_file.scan();
    } catch (const NtxError &e) {
        problems.push_back(e.what());
        return problems;
    }
    for (const std::string &f : scan.faults)
        problems.push_back(f.rfind(file, 0) == 0 ? f : file + ": index damaged (" + f + ")");

    std::map<std::uint32_t, std::vector<std::string>> listed;
    // Grouped by record, so that a record listed twice shows up as two keys under one number.
    for (NtxEntry &e : scan.entries)
        listed[e.recNo].push_back(std::move(e.key));
    const std::vector<NtxEntry> expected = collect(table, {});
    const std::uint32_t count = table.recordCount();
    std::map<std::uint32_t, const std::string *> want;
    // Points into expected, which must outlive want and stay unchanged.
    for (const NtxEntry &e : expected)
        want[e.recNo] = &e.key;

    for (const auto &[rec, keys] : listed) {
        if (rec > count) {
            problems.push_back(
                file + ": lists record " + std::to_string(rec) + ", which the table does not have");
            continue;
        }
        const auto w = want.find(rec);
        if (w == want.end()) {
            problems.push_back(
                file + ": lists record " + std::to_string(rec) + ", whose FOR condition is false");
            continue;
        }
        if (keys.size() > 1)
            problems.push_back(file + ": lists record " + std::to_string(rec) + " "
                + std::to_string(keys.size()) + " times");
        for (const std::string &k : keys) {
            if (k != *w->second) {
                problems.push_back(file + ": lists record " + std::to_string(rec) + " under the key "
                    + shown(k) + " instead of " + shown(*w->second));
                break;
            }
        }
    }
    for (const auto &[rec, key] : want)
        if (!listed.count(rec))
            problems.push_back(file + ": record " + std::to_string(rec) + " is missing from the index");
    return problems;
}

bool NtxIndex::addMissing(std::uint32_t recNo, std::string_view record)
{
    std::string key;
    if (!keyOf(record, key))
        return false;
    NtxFile::Cursor c;
    // The seek stops at the first entry not below this key and record number. Comparing both tells
    // whether exactly this entry exists; another record with the same key does not count.
    if (m_file.seek(c, NtxFile::Seek::AtLeast, key, recNo) && c.key == key && c.recNo == recNo)
        return false;
    m_file.change(nullptr, &key, recNo);
    return true;
}

bool NtxIndex::replaceStale(std::uint32_t recNo, std::string_view oldRecord, std::string_view record)
{
    std::string oldKey, key;
    bool changed = false;
    // The old entry has to go only when the record as it is now would not have it: FOR rejects it,
    // or the key differs.
    if (keyOf(oldRecord, oldKey) && (!keyOf(record, key) || key != oldKey)) {
        NtxFile::Cursor c;
        if (m_file.seek(c, NtxFile::Seek::AtLeast, oldKey, recNo) && c.key == oldKey && c.recNo == recNo) {
            m_file.change(&oldKey, nullptr, recNo);
            changed = true;
        }
    }
    // addMissing() stands on the left because || skips its right side once the left is true: the
    // new entry must be added even when the old one was removed.
    return addMissing(recNo, record) || changed;
}

void NtxIndex::recordWritten(DbfTable &, std::uint32_t recNo, std::string_view oldRecord,
                             std::string_view newRecord)
{
    // Evaluation reads nothing but the fields the key and FOR name: when their bytes are the same
    // in the new record, so are the key and FOR, and the entry stays as it is, unevaluated.
    if (!oldRecord.empty()
        && std::all_of(m_readSpans.begin(), m_readSpans.end(), [&](const auto &span) {
               return spanOf(oldRecord, span.first, span.second) == spanOf(newRecord, span.first, span.second);
           }))
        return;
    std::string oldKey, newKey;
    const bool wasIn = !oldRecord.empty() && keyOf(oldRecord, oldKey);
    const bool isIn = keyOf(newRecord, newKey);
    if (wasIn == isIn && (!isIn || oldKey == newKey))
        return; // the changed fields give the same key and FOR
    // Both keys replace an entry, the old one alone removes it because FOR no longer holds, and
    // the new one alone inserts it.
    m_file.change(wasIn ? &oldKey : nullptr, isIn ? &newKey : nullptr, recNo);
}

void NtxIndex::recordsAppended(DbfTable &table, std::uint32_t first, std::string_view records)
{
    const auto length = std::size_t(table.recordLength());
    const auto kl = std::size_t(m_key.keyLength());
    // The keys end to end in one buffer: nothing allocated per record.
    std::string keys;
    keys.reserve(records.size() / length * kl);
    std::vector<std::uint32_t> recNos;
    recNos.reserve(records.size() / length);
    // With 50-byte records and first = 101, the record at byte 100 is number 103. A rejected
    // record adds neither key nor number, so keys and recNos stay in step.
    for (std::size_t at = 0; at + length <= records.size(); at += length)
        if (appendKey(records.substr(at, length), keys))
            recNos.push_back(first + std::uint32_t(at / length));
    m_file.insertMany(keys, recNos);
}

void NtxIndex::tableRewritten(DbfTable &table)
{
    rebuild(table, {});
}

} // namespace norvik::dbf
