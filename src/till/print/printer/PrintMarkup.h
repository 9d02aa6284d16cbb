#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace norvik {

// The print markup of job lines (the escape 0xA6 and a code) and its conversion into the bytes
// of one printer type, with that type's code set from PRNTCODE.DBF. Everything here is CP1252.
namespace PrintMarkup {

inline constexpr char Escape = '\xA6';

// A data value made safe to print: the escape becomes "|", bytes below 0x20 a blank.
QByteArray plain(QByteArrayView value);
QByteArray plain(const QByteArray &value); // value itself (shared) when it is plain already
inline QByteArray plain(const char *value) { return plain(QByteArrayView(value)); }
QByteArray plain(const QString &value);
// plain() appended to Out, for lines built in one buffer.
void appendPlain(QByteArray &Out, QByteArrayView value);
// plain() written at To (as many bytes as value has), for lines built on the stack; the end of
// what was written.
char *writePlain(char *To, QByteArrayView value);

// The bytes of a code value: comma-separated decimal numbers, each part trimmed and sent as its
// low eight bits. A part that is not a decimal integer is skipped and sets *bad.
QByteArray codeBytes(QByteArrayView value, bool *bad = nullptr);

// One printer type's codes: the name=value entries of its row, in table order, and the bytes of
// each code field.
class CodeSet {
public:
    // The entries "FIELD=value" (trimmed), as the row gave them.
    QList<QPair<QByteArray, QByteArray>> entries;

    QByteArray value(QByteArrayView field) const;
    // The bytes of a code field; empty for a blank value or a field the set does not have.
    QByteArray bytes(QByteArrayView field) const;
    // BLANK as a number; 0 when blank or not a number.
    int blankLines() const;
    bool isEmpty() const { return entries.isEmpty(); }

    using Log = std::function<void(const QString &line)>;
    // The first row of PRNTCODE.DBF in folder (any letter case) whose trimmed NAME equals type
    // trimmed. The table is opened, read and closed at once. No type, no table or no row: an
    // empty set (a missing or unreadable table is logged). Each field holding a part that is no
    // decimal integer is logged once, naming type, field and value.
    static CodeSet load(const QString &folder, const QString &type, const Log &log);
    // A set from entries; bad values are logged as load() does.
    static CodeSet fromEntries(const QList<QPair<QByteArray, QByteArray>> &entries, const QString &type,
                               const Log &log);

private:
    QHash<QByteArray, QByteArray> m_bytes;
};

// Turns the lines of one job into printer bytes. State lives across the lines of a job: whether
// the output is at the start of a line, and the codes met after text, which wait for the next one.
class Converter {
public:
    explicit Converter(const CodeSet &codes) : m_codes(codes) {}

    // The bytes for one job line (without its line end).
    QByteArray line(QByteArrayView text);
    // The bytes still owed at the end of a job that printed: the held codes, after a line end
    // when the last line had none.
    QByteArray finish();

private:
    void code(QByteArray &out, QByteArrayView field);

    const CodeSet &m_codes;
    bool m_atLineStart = true;
    QByteArray m_deferred;
};

// Makes one job line (without its line end) printable: a TAB becomes a blank and any other byte
// outside 0x20-0x7F but the escape becomes "?". True when something was replaced.
bool filterLine(QByteArray &line);

// Job file bytes split into lines at CR LF (a lone LF also ends a line); a last piece without a
// line end is a line of its own when it is not empty.
QList<QByteArray> jobLines(QByteArrayView job);
// The bytes a printer with these codes gets for a whole job, each line filtered first.
QByteArray convertJob(QByteArrayView job, const CodeSet &codes);

} // namespace PrintMarkup

} // namespace norvik
