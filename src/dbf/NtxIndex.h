#pragma once

// An NTX index of a DBF table: the file, its key expression and optional FOR condition, kept up to
// date through the table's index hook.

#include "DbfTable.h"
#include "Expression.h"
#include "NtxFile.h"

#include <memory>
#include <string>
#include <vector>

namespace norvik::dbf {

// The expression language's view of a record of a table: the table's fields over a record buffer.
class DbfRecordView : public XbRecord {
public:
    explicit DbfRecordView(const std::vector<DbfField> &fields, std::string_view bytes = {})
        : m_fields(fields), m_bytes(bytes) {}
    void setBytes(std::string_view bytes) { m_bytes = bytes; }
    std::optional<XbField> findField(std::string_view name) const override;
    std::string_view fieldBytes(const XbField &field) const override;

private:
    const std::vector<DbfField> &m_fields;
    std::string_view m_bytes;
};

class NtxIndex : public DbfIndexHook {
public:
    using ProgressHandler = DbfTable::ProgressHandler;

    // Builds the index file `path` from the table's records (deleted ones included) under the table's
    // whole-file lock, written beside and renamed in. Key and FOR texts are checked first (at most 256
    // bytes each); nothing is written for a bad one.
    static void build(DbfTable &table, const std::string &path, const std::string &key,
                      const std::string &forCondition, const ProgressHandler &progress);
    // Opens an existing index file of the table. Throws NtxError (missing, damaged, or a key the
    // table cannot compute).
    static std::unique_ptr<NtxIndex> open(DbfTable &table, const std::string &path);
    // A private index in an unlinked temporary file: it follows this table object only and vanishes
    // with the index object.
    static std::unique_ptr<NtxIndex> temporary(DbfTable &table, const std::string &name,
        const std::string &key, const std::string &forCondition, const ProgressHandler &progress);

    ~NtxIndex() override;

    // The tag: the file name without folder and extension, upper case.
    const std::string &name() const { return m_name; }
    const std::string &path() const { return m_file.path(); }
    bool isTemporary() const { return m_temporary; }
    const Expression &keyExpression() const { return m_key; }
    const Expression *forExpression() const { return m_hasFor ? &m_for : nullptr; }
    NtxFile &file() { return m_file; }

    // The key of a record (whole record bytes, deletion flag first); false when FOR rejects it.
    bool keyOf(std::string_view record, std::string &key) const;
    // Key bytes for a seek or range value: C padded or cut, N and D encoded as keys of this index.
    std::string probeFor(const XbValue &value, bool pad) const;

    // Rebuilds the index from the table (the table must be in browse state).
    void rebuild(DbfTable &table, const ProgressHandler &progress);

    // Everything wrong with the index against the table's records; empty when it is sound.
    std::vector<std::string> verify(DbfTable &table);

    // Adds the entry of record recNo (whole record bytes) when FOR admits it and the index does not
    // list it under its key: the repair of an append whose writer died before its index entries.
    // True when an entry was added. The caller keeps other writers of the record out meanwhile.
    bool addMissing(std::uint32_t recNo, std::string_view record);
    // The entry of record recNo as it was (oldRecord) leaves the index when its key differs from
    // the record's now, whose entry is added when missing: the repair of a change whose writer died
    // before its index entries. True when anything changed.
    bool replaceStale(std::uint32_t recNo, std::string_view oldRecord, std::string_view record);

    void recordWritten(DbfTable &table, std::uint32_t recNo, std::string_view oldRecord,
                       std::string_view newRecord) override;
    void tableRewritten(DbfTable &table) override;
    // The keys of appended records go in as one sorted batch.
    void recordsAppended(DbfTable &table, std::uint32_t first, std::string_view records) override;

private:
    NtxIndex() = default;
    void compile(DbfTable &table, const std::string &key, const std::string &forCondition);
    std::vector<NtxEntry> collect(DbfTable &table, const ProgressHandler &progress) const;
    // keyOf, the key appended to out (keyLength bytes); out unchanged when FOR rejects the record.
    bool appendKey(std::string_view record, std::string &out) const;

    std::string m_name;
    bool m_temporary = false;
    Expression m_key;
    Expression m_for;
    bool m_hasFor = false;
    std::vector<DbfField> m_fields; // the layout the expressions were compiled against
    // Byte spans (offset, length) of the fields the key and FOR read: a rewrite that leaves them
    // alone leaves the entry alone. (The language reads fields only: a function of the deletion
    // flag or record number would have to add to these.)
    std::vector<std::pair<std::size_t, std::size_t>> m_readSpans;
    // The key as byte copies at fixed offsets, when it is made of such pieces (else empty).
    struct DirectPiece {
        XbKeyPiece::Kind kind = XbKeyPiece::Kind::Literal;
        bool upper = false;
        std::size_t offset = 0, length = 0;
        std::string literal;
    };
    std::vector<DirectPiece> m_direct;
    bool m_isDirect = false;
    NtxFile m_file;
    DbfTable *m_table = nullptr; // whose hook this is
};

} // namespace norvik::dbf
