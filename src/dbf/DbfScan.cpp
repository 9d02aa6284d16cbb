#include "DbfScan.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
    const auto perBlock = std::uint32_t(std::max<std::size_t>(1, BlockBytes / m_length));
    m_blockFirst = first;
    m_blockCount = m_table.readRecords(first, std::min(m_count - first + 1, perBlock), m_block);
    if (m_blockCount == 0) {
        m_count = first - 1; // the file ends before its count: stop at its last whole record
        return false;
    }
    return true;
}

bool DbfScan::step()
{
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

std::int64_t DbfScan::scaled(int column, int decimals) const
{
    if (column < 0)
        return 0;
    const std::string_view r = raw(column);
    // The common stored form ("  -12.50": blanks, a sign, up to 18 digits with one point, blanks)
    // read directly; anything else as decodeNumber() reads it.
    const char *p = r.data(), *const end = p + r.size();
    // Leading blanks eight at a time: their count varies with the value, a byte loop's exit would
    // be mispredicted at nearly every field.
    for (;;) {
        if (end - p < 8) {
            while (p != end && *p == ' ')
                ++p;
            break;
        }
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        word ^= 0x2020202020202020ull;
        if (word != 0) {
            // the first non-blank byte: the lowest in a little-endian word
            p += (std::endian::native == std::endian::little ? std::countr_zero(word) : std::countl_zero(word)) / 8;
            break;
        }
        p += 8;
    }
    if (p == end)
        return 0;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // Unsigned, so that more than 19 digits wrap harmlessly: they are read by decodeNumber().
    std::uint64_t mantissa = 0;
    const char *const whole = p;
    while (p != end && unsigned(*p - '0') < 10u)
        mantissa = mantissa * 10 + unsigned(*p++ - '0');
    long digits = p - whole, places = 0;
    if (p != end && *p == '.') {
        const char *const fraction = ++p;
        while (p != end && unsigned(*p - '0') < 10u)
            mantissa = mantissa * 10 + unsigned(*p++ - '0');
        places = p - fraction;
        digits += places;
    }
    while (digits > 0 && p != end && *p == ' ')
        ++p;
    if (digits > 0 && p == end && digits <= 18 && places <= decimals && decimals - places + digits <= 18) {
        static constexpr std::int64_t Powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                                  100000000, 1000000000, 10000000000, 100000000000,
                                                  1000000000000, 10000000000000, 100000000000000,
                                                  1000000000000000, 10000000000000000,
                                                  100000000000000000, 1000000000000000000};
        const auto value = std::int64_t(mantissa) * Powers[decimals - places];
        return negative ? -value : value;
    }
    const DbfNumber n = decodeNumber(r);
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
    m_table.goTo(m_recNo);
    return m_table.memo(column);
}

} // namespace norvik::dbf
