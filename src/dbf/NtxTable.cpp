/*
 * Walks a DBF table in the order of a chosen index, or in record order when no index is current.
 * m_table holds the record position and m_cursor the matching place in the current index;
 * m_cursorStale says that the two may have parted, and skip() then works out the place again from
 * the record. Range, deletion flag and filter are applied entry by entry in settle(), which
 * goTop(), goBottom() and skip() share, while seek() has a loop of its own. m_indexes owns the
 * indexes, which are hooked to m_table and so go before it closes.
 */
#include "NtxTable.h"

#include <algorithm>

namespace norvik::dbf {

namespace {

// Tags are stored in upper case; this lets callers name an index in either case.
bool sameName(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 0x20) : c; };
               return up(x) == up(y);
           });
}

} // namespace

// Marks the key-order position as out of date when this object rewrites the current record.
class NtxTable::CursorHook : public DbfIndexHook {
public:
    explicit CursorHook(NtxTable &owner) : m_owner(owner) {}
    void recordWritten(DbfTable &, std::uint32_t recNo, std::string_view, std::string_view) override
    {
        if (recNo == m_owner.m_cursor.recNo)
            m_owner.m_cursorStale = true;
    }
    void tableRewritten(DbfTable &) override { m_owner.m_cursorStale = true; }

private:
    NtxTable &m_owner;
};

NtxTable::NtxTable() : m_hook(std::make_unique<CursorHook>(*this))
{
    m_table.addIndexHook(m_hook.get());
}

NtxTable::~NtxTable()
{
    // Each index takes its hook off m_table in its destructor, so the indexes are destroyed here,
    // while the table surely still exists.
    m_indexes.clear();
    m_table.removeIndexHook(m_hook.get());
}

void NtxTable::open(const std::string &path, DbfTable::OpenMode mode)
{
    close();
    m_table.open(path, mode);
    m_bof = m_table.bof();
}

void NtxTable::close()
{
    detachAll();
    m_low.reset();
    m_high.reset();
    m_filterExpr.reset();
    m_filterPred = {};
    m_filterText.clear();
    m_table.setFilter({});
    m_found = false;
    if (m_table.isOpen())
        m_table.close();
}

// ---------------------------------------------------------------------------------------------
// The index list

void NtxTable::createIndex(const std::string &file, const std::string &key, const std::string &forCondition)
{
    NtxIndex::build(m_table, file, key, forCondition, m_progress);
}

void NtxTable::attach(const std::vector<std::string> &files)
{
    // All files or none: if a later one fails to open, the exception destroys those opened so far,
    // which unhook themselves, and m_indexes is unchanged.
    std::vector<std::unique_ptr<NtxIndex>> opened;
    for (const std::string &f : files)
        opened.push_back(NtxIndex::open(m_table, f));
    for (auto &idx : opened)
        m_indexes.push_back(std::move(idx));
}

void NtxTable::detachAll()
{
    // m_current is a plain pointer into m_indexes, so it is cleared before they are destroyed.
    m_current = nullptr;
    m_orderName.clear();
    m_low.reset();
    m_high.reset();
    m_cursor = {};
    m_indexes.clear();
}

std::vector<std::string> NtxTable::indexNames() const
{
    std::vector<std::string> names;
    for (const auto &idx : m_indexes)
        names.push_back(idx->name());
    return names;
}

void NtxTable::setOrder(const std::string &name)
{
    // Bounds and cursor belong to the keys of the former order, so they go even when the name
    // turns out to be unknown; the order itself then stays. The table does not move, and the next
    // skip() starts from its current record.
    m_low.reset();
    m_high.reset();
    m_cursor = {};
    m_cursorStale = true;
    if (name.empty()) {
        m_current = nullptr;
        m_orderName.clear();
        return;
    }
    for (const auto &idx : m_indexes) {
        if (sameName(idx->name(), name)) {
            m_current = idx.get();
            m_orderName = idx->name();
            return;
        }
    }
    throw DbfError("Index " + name + " is not attached to table " + m_table.path());
}

const std::string &NtxTable::order() const { return m_orderName; }

void NtxTable::temporaryIndex(
    const std::string &name, const std::string &key, const std::string &forCondition)
{
    std::unique_ptr<NtxIndex> idx = NtxIndex::temporary(m_table, name, key, forCondition, m_progress);
    for (auto &old : m_indexes) {
        if (sameName(old->name(), idx->name())) {
            // Asked before the assignment, which destroys the old index and would leave m_current
            // pointing at nothing.
            const bool wasCurrent = m_current == old.get();
            old = std::move(idx);
            if (wasCurrent) {
                m_current = old.get();
                m_cursor = {};
                m_cursorStale = true;
            }
            return;
        }
    }
    m_indexes.push_back(std::move(idx));
}

void NtxTable::reindex()
{
    for (auto &idx : m_indexes)
        idx->rebuild(m_table, m_progress);
    m_cursorStale = true;
}

std::vector<std::pair<std::string, std::string>> NtxTable::rebuildStale()
{
    std::vector<std::pair<std::string, std::string>> rebuilt;
    for (auto &idx : m_indexes) {
        // Temporary indexes are passed over here, though verify() does check them. For each file
        // rebuilt, the caller gets its path and the first fault found.
        if (idx->isTemporary())
            continue;
        const std::vector<std::string> faults = idx->verify(m_table);
        if (faults.empty())
            continue;
        idx->rebuild(m_table, m_progress);
        rebuilt.emplace_back(idx->path(), faults.front());
    }
    if (!rebuilt.empty())
        m_cursorStale = true;
    return rebuilt;
}

int NtxTable::indexRecord(std::uint32_t recNo)
{
    goTo(recNo);
    if (m_table.eof())
        return 0;
    int added = 0;
    const std::string record(m_table.recordBytes());
    for (auto &idx : m_indexes)
        if (!idx->isTemporary() && idx->addMissing(recNo, record))
            ++added;
    return added;
}

int NtxTable::indexRecord(std::uint32_t recNo, const std::vector<std::pair<std::string, std::string>> &before)
{
    goTo(recNo);
    if (m_table.eof())
        return 0;
    const std::string record(m_table.recordBytes());
    // The earlier record is pieced together from the present one, so fields not named in before
    // count as unchanged. Bytes of another length than their field are ignored, since putting them
    // in would shift the fields behind it.
    std::string old = record;
    for (const auto &[name, bytes] : before) {
        const DbfField &f = m_table.field(name);
        if (bytes.size() == size_t(f.length))
            old.replace(size_t(f.offset), size_t(f.length), bytes);
    }
    int changed = 0;
    for (auto &idx : m_indexes)
        if (!idx->isTemporary() && idx->replaceStale(recNo, old, record))
            ++changed;
    return changed;
}

std::vector<std::string> NtxTable::verify()
{
    std::vector<std::string> problems;
    for (auto &idx : m_indexes) {
        std::vector<std::string> p = idx->verify(m_table);
        problems.insert(problems.end(), p.begin(), p.end());
    }
    return problems;
}

void NtxTable::setProgressHandler(ProgressHandler handler)
{
    m_progress = handler;
    m_table.setProgressHandler(std::move(handler));
}

NtxIndex &NtxTable::requireIndex(const char *what)
{
    if (!m_current)
        throw DbfError(
            std::string("Cannot ") + what + " in table " + m_table.path() + ": no index is current");
    return *m_current;
}

// ---------------------------------------------------------------------------------------------
// Filter and range

bool NtxTable::passesFilter() const
{
    // The setters clear one kind of filter when they set the other, so at most one of the two is
    // present.
    if (m_filterPred)
        return m_filterPred(m_table);
    if (m_filterExpr) {
        const DbfRecordView view(m_table.fields(), m_table.recordBytes());
        return m_filterExpr->test(view);
    }
    return true;
}

void NtxTable::installFilter()
{
    // The table applies this filter when it moves in record order; in key order settle() and
    // seek() ask passesFilter() themselves.
    if (m_filterPred || m_filterExpr)
        m_table.setFilter([this](const DbfTable &) { return passesFilter(); });
    else
        m_table.setFilter({});
}

void NtxTable::setFilter(const std::string &expression)
{
    const DbfRecordView layout(m_table.fields());
    // Compiled into a local first: when the text is bad, the exception leaves the filter in force
    // as it was.
    Expression e = Expression::compileCondition(expression, layout);
    m_filterExpr = std::move(e);
    m_filterPred = {};
    m_filterText = expression;
    installFilter();
}

void NtxTable::setFilter(Predicate predicate)
{
    m_filterExpr.reset();
    m_filterText.clear();
    m_filterPred = std::move(predicate);
    installFilter();
}

void NtxTable::clearFilter()
{
    m_filterExpr.reset();
    m_filterPred = {};
    m_filterText.clear();
    installFilter();
}

void NtxTable::setRange(const XbValue &low, const XbValue &high)
{
    NtxIndex &idx = requireIndex("set a range");
    auto bound = [&](const XbValue &v) -> std::optional<std::string> {
        // An empty text or date leaves that side of the range open. Other bounds are not padded,
        // so a text bound works as a prefix: a high bound of "D" still lets "DOG" in.
        if ((v.type == XbType::Char || v.type == XbType::Date) && v.text.empty())
            return std::nullopt;
        return idx.probeFor(v, false);
    };
    m_low = bound(low);
    m_high = bound(high);
    goTop();
}

void NtxTable::setRange(std::string_view low, std::string_view high)
{
    setRange(XbValue::ofText(std::string(low)), XbValue::ofText(std::string(high)));
}

void NtxTable::clearRange()
{
    m_low.reset();
    m_high.reset();
}

bool NtxTable::inRange(const std::string &key, bool &past, bool forward) const
{
    past = false;
    // Only as many bytes as the bound has are compared. With bounds "B" and "D" going forward, "A"
    // is out but not past, as the range is still to come, while "E" is past and ends the walk.
    // Going backward the two change places.
    if (m_low && key.compare(0, m_low->size(), *m_low) < 0) {
        past = !forward;
        return false;
    }
    if (m_high && key.compare(0, m_high->size(), *m_high) > 0) {
        past = forward;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Navigation

void NtxTable::setEof()
{
    m_table.goTo(0);
    m_cursor.valid = false;
    m_cursorStale = true;
}

// From the cursor's entry on (when ok) to the first visible entry in the direction of travel.
bool NtxTable::settle(bool ok, bool forward)
{
    NtxFile &f = m_current->file();
    // An entry on the near side of the range, or one whose record is missing, hidden or filtered
    // out, is stepped over; only the far side or the end of the index stops the loop.
    while (ok) {
        bool past = false;
        if (inRange(m_cursor.key, past, forward)) {
            m_table.goTo(m_cursor.recNo);
            if (!m_table.eof() && (m_table.showDeleted() || !m_table.deleted()) && passesFilter()) {
                m_cursorStale = false;
                return true;
            }
        } else if (past) {
            break;
        }
        ok = forward ? f.next(m_cursor) : f.prev(m_cursor);
    }
    return false;
}

// The position in key order from the current record, when the table moved or it was rewritten.
void NtxTable::syncCursor()
{
    if (!m_cursorStale && m_cursor.valid && m_cursor.recNo == m_table.recNo())
        return;
    std::string key;
    const DbfRecordView view(m_table.fields(), m_table.recordBytes());
    // FOR is not asked, so a record the index leaves out still gets a key to step from.
    m_current->keyExpression().key(view, key);
    m_cursor = {};
    m_cursor.valid = true;
    m_cursor.key = std::move(key);
    m_cursor.recNo = m_table.recNo();
    m_cursor.generation = 0; // found again in the file before stepping
    m_cursorStale = false;
}

void NtxTable::goTop()
{
    m_found = false;
    if (!ordered()) {
        m_table.goTop();
        return;
    }
    NtxFile &f = m_current->file();
    const bool ok = m_low ? f.seek(m_cursor, NtxFile::Seek::PrefixAtLeast, *m_low) : f.first(m_cursor);
    if (settle(ok, true)) {
        m_bof = false;
        return;
    }
    // With no visible row the table is at both ends at once: eof() and bof() are true.
    setEof();
    m_bof = true;
}

void NtxTable::goBottom()
{
    m_found = false;
    if (!ordered()) {
        m_table.goBottom();
        return;
    }
    NtxFile &f = m_current->file();
    bool ok;
    // With a high bound of "D" and the keys "DOG" and "EGG", the seek lands on "EGG" and one step
    // back gives "DOG". When nothing lies beyond the bound, the last entry of the file is the
    // start.
    if (m_high)
        ok = f.seek(m_cursor, NtxFile::Seek::PrefixAfter, *m_high) ? f.prev(m_cursor) : f.last(m_cursor);
    else
        ok = f.last(m_cursor);
    if (settle(ok, false)) {
        m_bof = false;
        return;
    }
    setEof();
    m_bof = true;
}

void NtxTable::skip(std::int64_t n)
{
    if (!ordered()) {
        m_table.skip(n);
        return;
    }
    if (n == 0) {
        m_table.refresh();
        return;
    }
    // From end of file, going to the bottom row counts as one step back: skip(-3) becomes
    // goBottom() and two more steps, and skip(-1) ends there.
    if (m_table.eof()) {
        if (n > 0)
            return;
        goBottom();
        if (m_table.eof() || ++n == 0)
            return;
    }
    syncCursor();
    NtxFile &f = m_current->file();
    m_bof = false;
    if (n > 0) {
        for (std::int64_t i = 0; i < n; ++i) {
            if (!settle(f.next(m_cursor), true)) {
                setEof();
                return;
            }
        }
        return;
    }
    for (std::int64_t i = 0; i < -n; ++i) {
        if (!settle(f.prev(m_cursor), false)) {
            // goTop() clears m_bof when it finds a row, so the flag is set after it.
            goTop(); // stays on the first row, as xBase does
            m_bof = true;
            return;
        }
    }
}

void NtxTable::goTo(std::uint32_t recNo)
{
    m_table.goTo(recNo);
    m_bof = false;
    m_cursorStale = true;
}

bool NtxTable::bof() const
{
    // In key order the table is moved by record number, so its own flag says nothing about the
    // start of the index.
    if (!ordered())
        return m_table.bof();
    return m_bof;
}

bool NtxTable::eof() const { return m_table.eof(); }

bool NtxTable::seek(std::string_view key, SeekMode mode)
{
    return seek(XbValue::ofText(std::string(key)), mode);
}

bool NtxTable::seek(const XbValue &key, SeekMode mode)
{
    NtxIndex &idx = requireIndex("seek");
    NtxFile &f = idx.file();
    const bool exact = mode == SeekMode::Exact;
    const std::string probe = idx.probeFor(key, exact);
    m_found = false;
    m_bof = false;
    // Record number 0 comes before the real ones, which start at 1, so among equal keys the search
    // begins at the first.
    bool ok = exact ? f.seek(m_cursor, NtxFile::Seek::AtLeast, probe, 0)
                    : f.seek(m_cursor, NtxFile::Seek::PrefixAtLeast, probe);
    std::string recordKey;
    while (ok) {
        const bool match = exact ? m_cursor.key == probe : m_cursor.key.compare(0, probe.size(), probe) == 0;
        // Keys come in ascending order, so the first one that does not match ends the search. A
        // soft seek goes on to the next visible row instead.
        if (!match && mode != SeekMode::Soft)
            break;
        bool past = false;
        if (inRange(m_cursor.key, past, true)) {
            m_table.goTo(m_cursor.recNo);
            // An entry left under a record's old key (a writer died in the middle of the change)
            // is passed over: the record must still have the key that was found.
            const bool current = !m_table.eof() && idx.keyOf(m_table.recordBytes(), recordKey)
                && recordKey == m_cursor.key;
            if (current && (m_table.showDeleted() || !m_table.deleted()) && passesFilter()) {
                m_cursorStale = false;
                // A soft seek for "AC" among "ABLE" and "BAKER" stops on "BAKER" and returns
                // false: the table stands on a row, but it was not a match.
                m_found = match;
                return m_found;
            }
        } else if (past) {
            break;
        }
        ok = f.next(m_cursor);
    }
    // Unlike goTop() on an empty view, a failed seek leaves end of file without beginning of file,
    // as m_bof was cleared above.
    setEof();
    return false;
}

} // namespace norvik::dbf
