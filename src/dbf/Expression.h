#pragma once

// The xBase expression language of index keys, FOR conditions and filters.
//
//   literals  "..." '...' (no escapes), numbers 12 12.5, .T. .F.
//   operators + - (join or add; unary minus), = == <> # != < <= > >= $, ! NOT .NOT., AND .AND., OR .OR.
//   functions UPPER DTOS DESCEND PADL PADR LTRIM ALLTRIM TRIM STR VAL
//
// Compiled once against a record layout, evaluated against records of that layout. Nothing in the
// language reaches files, the environment or other tables.

#include "ExpressionValue.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace norvik::dbf {

// A compile error: syntax, unknown name, wrong types or limits. position() is 1-based.
class ExpressionError : public std::runtime_error {
public:
    ExpressionError(const std::string &expression, int position, const std::string &detail);
    int position() const { return m_position; }
    const std::string &detail() const { return m_detail; }

private:
    int m_position;
    std::string m_detail;
};

// One field as the expression sees it: type letter C N D L (M and others are refused), width,
// decimals, and a handle the record accessor gives back to itself.
struct XbField {
    char type = 'C';
    int length = 0;
    int decimals = 0;
    int handle = -1;
};

// Access to the current record of a table (or a test fixture).
class XbRecord {
public:
    virtual ~XbRecord() = default;
    // The field of that name, ignoring letter case; nullopt when there is none.
    virtual std::optional<XbField> findField(std::string_view name) const = 0;
    // The raw bytes of the field in the current record (exactly its width).
    virtual std::string_view fieldBytes(const XbField &field) const = 0;
};

// A piece of a key that is made by copying bytes: a literal, a C field's bytes (upper-cased when
// `upper`) or a D field's date text (8 blanks when it is not a real date).
struct XbKeyPiece {
    enum class Kind { Literal, Text, Date } kind = Kind::Literal;
    int handle = -1;
    bool upper = false;
    std::string literal;
};

class Expression {
public:
    static constexpr int MaxText = 1024;
    static constexpr int MaxKeyText = 256;
    static constexpr int MaxNesting = 32;
    static constexpr int MaxKeyLength = 250;

    // Throws ExpressionError. `maxText` limits the text's length in bytes.
    static Expression compile(std::string_view text, const XbRecord &layout, int maxText = MaxText);
    // Compiles and checks that the result is logical (filters and FOR conditions).
    static Expression compileCondition(std::string_view text, const XbRecord &layout, int maxText = MaxText);
    // Compiles and checks that the result makes an index key of at most MaxKeyLength bytes.
    static Expression compileKey(std::string_view text, const XbRecord &layout);

    Expression();
    Expression(const Expression &);
    Expression(Expression &&) noexcept;
    Expression &operator=(const Expression &);
    Expression &operator=(Expression &&) noexcept;
    ~Expression();

    const std::string &text() const;
    XbType type() const;
    // Key width: C the derived width, N the numeric width, D 8, L 1.
    int keyLength() const;
    // Decimals of a numeric key (0 for other types).
    int keyDecimals() const;
    // Handles of the fields the expression can read, each once, in ascending order: a value
    // depends on these fields' bytes and nothing else (whichever branch an evaluation takes).
    const std::vector<int> &fieldHandles() const;
    // A C or D key that is nothing but literals, C fields, UPPER() and DTOS() of D fields joined by
    // +, as the pieces whose bytes joined, then padded or cut to keyLength(), are its key; nullopt
    // for any other expression.
    std::optional<std::vector<XbKeyPiece>> keyPieces() const;

    // Evaluates against the current record of `record`, which must have the compiled layout.
    XbValue evaluate(const XbRecord &record) const;
    void evaluate(const XbRecord &record, XbValue &out) const;
    // For logical expressions.
    bool test(const XbRecord &record) const;
    // The index key of the current record: exactly keyLength() bytes.
    std::string key(const XbRecord &record) const;
    void key(const XbRecord &record, std::string &out) const;

private:
    struct Program;
    std::shared_ptr<const Program> m_program;
};

// Key bytes of a value for a key of that type, length and decimals:
// C blank-padded or cut; N STR() with leading blanks as "0", negatives with "-" as "0" and every digit
// d as byte 0x2C - d; D "YYYYMMDD" (8 blanks when empty); L "T"/"F".
std::string encodeKey(const XbValue &value, int length, int decimals);
void encodeKey(const XbValue &value, int length, int decimals, std::string &out);

} // namespace norvik::dbf
