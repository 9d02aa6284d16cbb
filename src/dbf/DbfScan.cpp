/*
 * Walks a table's records in file order, reading blocks into a buffer of its own and handing out
 * views into it. step() moves one record at a time and calls fill() when the block is used up;
 * fill() asks the table for the next block and, at the end, once more for the count. The field
 * readers decode from the current view, which the next step replaces.
 */
#include "DbfScan.h"

#include <algorithm>

namespace norvik::dbf {

namespace {

// Records per block read: about 256 KiB.
constexpr std::size_t BlockBytes = 64 * 1024;

} // namespace

DbfScan::DbfScan(DbfTable &table)
    : m_table(table), m_fields(table.fields()), m_length(std::size_t(table.recordLength()))
{
    if (!table.isOpen())
        throw DbfError("Cannot scan a table that is not open");
    if (table.state() != DbfTable::State::Browse)
        throw DbfError("Cannot scan table " + table.path() +
                       " while a record is being edited: post or cancel first");
    m_count = table.recordCount();
}

int DbfScan::column(std::string_view name) const
{
    const int at = m_table.fieldIndex(name);
    if (at < 0)
        throw DbfError("Table " + m_table.path() + " has no field " + std::string(name));
    return at;
}

int DbfScan::optionalColumn(std::string_view name) const
{
    return m_table.fieldIndex(name);
}

bool DbfScan::fill()
{
    const std::uint32_t first = m_blockFirst + m_blockCount;
    if (first > m_count) {
        if (m_recounted)
            return false;
        // Rows appended while the pass ran are visited too, as the table's own walk does.
        m_recounted = true;
        m_count = std::max(m_count, m_table.recordCount());
        if (first > m_count)
            return false;
    }
    // With records of 100 bytes, 65536 / 100 gives 655 records per block; the lower bound of 1
    // covers a record longer than a block.
    const auto perBlock = std::uint32_t(std::max<std::size_t>(1, BlockBytes / m_length));
    m_blockFirst = first;
    m_blockCount = m_table.readRecords(first, std::min(m_count - first + 1, perBlock), m_block);
    if (m_blockCount == 0) {
        m_count = first - 1; // the file ends before its count: stop at its last whole record
        return false;
    }
    m_read += m_blockCount;
    return true;
}

bool DbfScan::step()
{
    // Loops because deleted records are passed over, which may use up several blocks. At the end
    // recNo() is one past the count and the record view is empty.
    for (;;) {
        const std::uint32_t n = m_recNo + 1;
        if (n >= m_blockFirst + m_blockCount && !fill()) {
            m_record = {};
            m_recNo = m_count + 1;
            return false;
        }
        m_recNo = n;
        m_record = std::string_view(m_block).substr(std::size_t(n - m_blockFirst) * m_length, m_length);
        if (m_showDeleted || m_record[0] != '*')
            return true;
    }
}

std::int64_t DbfScan::scaledOther(std::string_view Raw, int decimals)
{
    const DbfNumber n = decodeNumber(Raw);
    return n.invalid || n.empty ? 0 : n.scaled(decimals);
}

DbfDate DbfScan::date(int column) const
{
    return column < 0 ? DbfDate{} : decodeDate(raw(column));
}

bool DbfScan::logical(int column) const
{
    return column >= 0 && decodeLogical(raw(column));
}

std::string DbfScan::memo(int column)
{
    if (column < 0 || m_record.empty())
        return {};
    // goTo() loads the record into the table's own buffer, from which memo() takes the block
    // number.
    m_table.goTo(m_recNo);
    return m_table.memo(column);
}

} // namespace norvik::dbf
