#pragma once

// A forward pass over the records of an open table in file order, for readers that visit every
// record but use a few of its fields (reports, totals, archive searches). The file is read in
// large blocks straight into the scan's buffer; a field is decoded only when the caller asks for
// it, from the block, without copying the record.
//
// Contract: the table is open (any mode) and in browse state, and stays so while the scan runs;
// the scan neither moves the table's cursor (except memo(), which positions it on the scanned
// record) nor takes any lock: it reads as a shared opener of the table does, so a record another
// program writes meanwhile shows as old or new, never torn within a field. Records are those of
// the header count (re-read once at the end, as the table does, so rows appended during the pass
// are visited), capped to the whole records the file holds: a file cut short mid-record ends at
// its last whole record. Deleted records are passed over unless setShowDeleted(true); the table's
// filter is not applied. One thread at a time, like the table.

#include "DbfTable.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace norvik::dbf {

// Stored text without its leading / trailing blanks, eight bytes at a time: the blanks' count
// varies with the value, so a byte loop's exit would be mispredicted at nearly every field.
[[gnu::always_inline]] inline std::string_view withoutLeadingBlanks(std::string_view raw)
{
    while (raw.size() >= 8) {
        std::uint64_t word;
        std::memcpy(&word, raw.data(), 8);
        word ^= 0x2020202020202020ull;
        if (word != 0) {
            // the first non-blank byte: the lowest in a little-endian word
            raw.remove_prefix(std::size_t(std::endian::native == std::endian::little ? std::countr_zero(word)
                                                                                       : std::countl_zero(word)) /
                              8);
            return raw;
        }
        raw.remove_prefix(8);
    }
    while (!raw.empty() && raw.front() == ' ')
        raw.remove_prefix(1);
    return raw;
}

[[gnu::always_inline]] inline std::string_view withoutTrailingBlanks(std::string_view raw)
{
    while (raw.size() >= 8) {
        std::uint64_t word;
        std::memcpy(&word, raw.data() + raw.size() - 8, 8);
        word ^= 0x2020202020202020ull;
        if (word != 0) {
            // the blanks ending the word: its highest bytes in a little-endian word
            raw.remove_suffix(std::size_t(std::endian::native == std::endian::little ? std::countl_zero(word)
                                                                                      : std::countr_zero(word)) /
                              8);
            return raw;
        }
        raw.remove_suffix(8);
    }
    while (!raw.empty() && raw.back() == ' ')
        raw.remove_suffix(1);
    return raw;
}

class DbfScan {
public:
    explicit DbfScan(DbfTable &table);
    DbfScan(const DbfScan &) = delete;
    DbfScan &operator=(const DbfScan &) = delete;

    // The field's number for the readers below (the table's field index). Names ignore case; a
    // field the table lacks is a DbfError naming table and field.
    int column(std::string_view name) const;
    // As column(), but -1 for a field the table lacks: raw() reads it as empty, the numbers as 0.
    int optionalColumn(std::string_view name) const;

    void setShowDeleted(bool show) { m_showDeleted = show; }
    // The next step visits record recNo (from 1) and the records after it; before the first
    // step only. Records before it are never read.
    void startAt(std::uint32_t recNo)
    {
        m_recNo = recNo > 0 ? recNo - 1 : 0;
        m_blockFirst = m_recNo + 1;
        m_blockCount = 0;
    }
    // Records read from the file so far (whole blocks), for readers that must show they read
    // no more than they needed.
    std::uint64_t recordsRead() const { return m_read; }

    // Steps to the next record (the first at the first call); false at the end. Inline for the
    // common step, to a live record in the block already read.
    bool next()
    {
        const std::uint32_t n = m_recNo + 1;
        if (n < m_blockFirst + m_blockCount) {
            const std::string_view candidate =
                std::string_view(m_block).substr(std::size_t(n - m_blockFirst) * m_length, m_length);
            if (m_showDeleted || candidate[0] != '*') {
                m_recNo = n;
                m_record = candidate;
                return true;
            }
        }
        return step();
    }
    std::uint32_t recNo() const { return m_recNo; }
    bool deleted() const { return !m_record.empty() && m_record[0] == '*'; }
    // The whole record, deletion flag first.
    std::string_view record() const { return m_record; }

    // The stored bytes of a field (blanks kept); empty for column -1. Inline: called for several
    // fields of every record.
    std::string_view raw(int column) const
    {
        if (column < 0 || m_record.empty())
            return {};
        const DbfField &f = m_fields.at(std::size_t(column));
        return m_record.substr(std::size_t(f.offset), std::size_t(f.length));
    }
    // The stored bytes without leading and trailing blanks.
    [[gnu::always_inline]] std::string_view trimmed(int column) const
    {
        std::string_view r = raw(column);
        while (!r.empty() && r.back() == ' ')
            r.remove_suffix(1);
        while (!r.empty() && r.front() == ' ')
            r.remove_prefix(1);
        return r;
    }
    // A number rounded half away from zero to `decimals` places; blank, unreadable or column -1
    // read as 0, as DbfTable::number() reads them. Throws DbfError on overflow. Inline: called
    // for a field or two of every record of an archive.
    [[gnu::always_inline]] std::int64_t scaled(int column, int decimals) const
    {
        if (column < 0)
            return 0;
        const std::string_view r = raw(column);
        // The common stored form ("  -12.50": blanks, a sign, up to 18 digits with one point,
        // blanks) read directly; anything else as decodeNumber() reads it.
        const char *const end = r.data() + r.size();
        const char *p = end - withoutLeadingBlanks(r).size();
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
        return scaledOther(r, decimals);
    }
    DbfDate date(int column) const;
    bool logical(int column) const; // T, t, Y, y are true; false for column -1
    // The memo bytes of a memo field: the table is positioned on the record to read them.
    std::string memo(int column);

private:
    bool step();
    bool fill();
    // A number in any other stored form, as decodeNumber() reads it.
    static std::int64_t scaledOther(std::string_view Raw, int decimals);

    DbfTable &m_table;
    const std::vector<DbfField> &m_fields;
    std::size_t m_length;
    std::string m_block;
    std::uint32_t m_blockFirst = 1; // record number of the block's first record
    std::uint32_t m_blockCount = 0; // whole records in the block
    std::uint32_t m_count = 0;      // records to visit
    bool m_recounted = false;
    std::uint32_t m_recNo = 0;
    std::string_view m_record;
    bool m_showDeleted = false;
    std::uint64_t m_read = 0;
};

} // namespace norvik::dbf
