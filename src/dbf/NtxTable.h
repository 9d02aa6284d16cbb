#pragma once

// A DBF table with its NTX indexes: an index list with a controlling index, walks in key order,
// seeks, key ranges, xBase filters and temporary indexes. Without a controlling index the table's
// natural order is used. Walks and seeks pass over hidden rows (deleted, unless shown), rows outside
// the range and rows the filter rejects. One thread at a time, like the table.

#include "DbfTable.h"
#include "Expression.h"
#include "NtxIndex.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvik::dbf {

class NtxTable {
public:
    enum class SeekMode {
        Exact,  // the key equals the probe padded to the key's length
        Prefix, // the key begins with the probe
        Soft    // as Prefix; when nothing matches, stays on the next greater key
    };
    using ProgressHandler = DbfTable::ProgressHandler;
    using Predicate = std::function<bool(const DbfTable &)>;

    NtxTable();
    ~NtxTable();
    NtxTable(const NtxTable &) = delete;
    NtxTable &operator=(const NtxTable &) = delete;

    // The table itself: fields, editing, locks. Appends, posts, pack and zap keep every attached index.
    DbfTable &table() { return m_table; }
    const DbfTable &table() const { return m_table; }

    void open(const std::string &path, DbfTable::OpenMode mode = DbfTable::OpenMode::Shared);
    // Detaches every index (temporary ones vanish), drops range and filter, closes the table.
    void close();

    // Builds an index file (ascending, equal keys admitted; rows where `forCondition` holds) under the
    // table's whole-file lock. The file is left detached. Progress: kind -1 with the total, then one
    // event per record.
    void createIndex(const std::string &file, const std::string &key, const std::string &forCondition = {});
    // Adds index files to the list; a missing or damaged file is an error and adds none of them.
    void attach(const std::vector<std::string> &files);
    // Empties the list (temporary indexes vanish); natural order.
    void detachAll();
    std::vector<std::string> indexNames() const;
    // Makes the named index (file name without extension, any case) current; empty: natural order.
    // The current record stays; the range is dropped.
    void setOrder(const std::string &name);
    const std::string &order() const;
    NtxIndex *currentIndex() { return m_current; }
    // A private index of this table object under `name` (replacing one of that name); it follows the
    // object's changes and vanishes with close(). Select it with setOrder(name).
    void temporaryIndex(
        const std::string &name, const std::string &key, const std::string &forCondition = {});
    // Rebuilds every index of the list.
    void reindex();
    // Checks each index of the list against the table (as verify) and rebuilds those out of step;
    // per rebuilt index its file and the first fault found.
    std::vector<std::pair<std::string, std::string>> rebuildStale();
    // Gives record recNo the entries it lacks in the indexes of the list (an append cut off between
    // its record and its index entries); the number added. Browse state; the current record moves
    // to recNo. Hold the append byte meanwhile, so that no live appender is between the two.
    int indexRecord(std::uint32_t recNo);
    // The same for a record whose change may have stopped before its index entries: the fields
    // named in `before` held those raw bytes; entries under the keys they made leave the indexes.
    // Browse state on the record, its lock held.
    int indexRecord(std::uint32_t recNo, const std::vector<std::pair<std::string, std::string>> &before);
    // What is wrong with the indexes of the list (order, keys against their records, each record
    // once where FOR holds, page sanity); empty when all are sound.
    std::vector<std::string> verify();
    void setProgressHandler(ProgressHandler handler);

    // Navigation in the current order.
    void goTop();
    void goBottom();
    void skip(std::int64_t n = 1);
    void goTo(std::uint32_t recNo); // any record, hidden or not
    bool bof() const;
    bool eof() const;
    std::uint32_t recNo() const { return m_table.recNo(); }

    // Seeks in the current index (an error without one). Not found: end of table, except Soft.
    // Keys of numeric indexes may be given as numbers (or number text), date keys as "YYYYMMDD".
    // An entry whose record no longer has its key (left by a writer that died in a change) is passed.
    bool seek(std::string_view key, SeekMode mode = SeekMode::Exact);
    bool seek(const XbValue &key, SeekMode mode = SeekMode::Exact);
    bool found() const { return m_found; }

    // Limits the current index to keys from low to high, both included, each bound compared over its
    // own length (an empty bound does not limit). Goes to the first row of the range.
    void setRange(std::string_view low, std::string_view high);
    void setRange(const XbValue &low, const XbValue &high);
    void clearRange();

    // An xBase condition (compile errors are thrown with their position) or a predicate; both apply
    // in every order. Build conditions from values with xbLiteral() or use a predicate.
    void setFilter(const std::string &expression);
    void setFilter(Predicate predicate);
    void clearFilter();
    const std::string &filterText() const { return m_filterText; }

private:
    class CursorHook;

    bool ordered() const { return m_current != nullptr; }
    NtxIndex &requireIndex(const char *what);
    bool passesFilter() const;
    void installFilter();
    bool inRange(const std::string &key, bool &past, bool forward) const;
    bool settle(bool ok, bool forward);
    void syncCursor();
    void setEof();

    DbfTable m_table;
    std::vector<std::unique_ptr<NtxIndex>> m_indexes;
    NtxIndex *m_current = nullptr;
    std::string m_orderName;
    NtxFile::Cursor m_cursor;
    bool m_cursorStale = true;
    bool m_bof = true;
    bool m_found = false;
    std::optional<std::string> m_low, m_high;
    std::optional<Expression> m_filterExpr;
    Predicate m_filterPred;
    std::string m_filterText;
    ProgressHandler m_progress;
    std::unique_ptr<CursorHook> m_hook;
};

} // namespace norvik::dbf
