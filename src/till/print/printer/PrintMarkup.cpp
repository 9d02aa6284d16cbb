/*
 * Turns marked-up job lines into the bytes of one printer type. A CodeSet is filled from the
 * matching table row, its decimal lists parsed up front; convertJob then splits the job, filters
 * each line and feeds it to one Converter, which looks its codes up in that set. The Converter
 * carries its line-start flag and held codes from line to line, so lines must go through in job
 * order and finish() comes last. The plain functions serve the other end, cleaning data values so
 * that they cannot introduce codes of their own.
 */
#include "PrintMarkup.h"

#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "dbf/DbfTable.h"

#include <QFile>

namespace norvik::PrintMarkup {

using dbf::DbfError;
using dbf::DbfTable;

namespace {

const QByteArray CrLf("\r\n");

bool isDecimal(QByteArrayView part)
{
    if (part.isEmpty())
        return false;
    for (char c : part)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A byte of a value as plain text shows it: no escape, no control byte.
char plainByte(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would turn
    // into blanks.
    return c == Escape ? '|' : static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
}

void makePlain(QByteArray &text)
{
    for (char &c : text)
        c = plainByte(c);
}

} // namespace

QByteArray plain(QByteArrayView value)
{
    QByteArray out(value.data(), value.size());
    makePlain(out);
    return out;
}

QByteArray plain(const QByteArray &value)
{
    for (char c : value)
        if (c == Escape || static_cast<unsigned char>(c) < 0x20)
            return plain(QByteArrayView(value));
    return value;
}

void appendPlain(QByteArray &Out, QByteArrayView value)
{
    // Only the bytes added here are rewritten, so markup already in Out keeps its escapes.
    const qsizetype from = Out.size();
    Out.append(value);
    for (char *c = Out.data() + from, *end = Out.data() + Out.size(); c != end; ++c)
        *c = plainByte(*c);
}

char *writePlain(char *To, QByteArrayView value)
{
    for (const char c : value)
        *To++ = plainByte(c);
    return To;
}

QByteArray plain(const QString &value)
{
    QByteArray out = Cp1252::fromUnicode(value);
    makePlain(out);
    return out;
}

QByteArray codeBytes(QByteArrayView value, bool *bad)
{
    QByteArray out;
    if (bad)
        *bad = false;
    // Splitting a blank value would give one empty part, which isDecimal refuses, so an unused
    // code would be reported as bad.
    if (value.trimmed().isEmpty())
        return out;
    for (const QByteArray &raw : QByteArray(value.data(), value.size()).split(',')) {
        const QByteArray part = raw.trimmed();
        if (!isDecimal(part)) {
            if (bad)
                *bad = true;
            continue;
        }
        // The low eight bits, whatever the number of digits.
        unsigned low = 0;
        // Reducing at each digit keeps low from overflowing however long the number is: 300 goes
        // 3, 30, 300 % 256 = 44.
        for (char d : part)
            low = (low * 10 + unsigned(d - '0')) % 256;
        out.append(char(low));
    }
    return out;
}

QByteArray CodeSet::value(QByteArrayView field) const
{
    for (const auto &entry : entries)
        if (entry.first == field)
            return entry.second;
    return {};
}

QByteArray CodeSet::bytes(QByteArrayView field) const
{
    return m_bytes.value(QByteArray(field.data(), field.size()));
}

int CodeSet::blankLines() const
{
    const QByteArray text = value("BLANK");
    // Six digits at most keep toInt in range; a sign or a longer number counts as 0.
    return isDecimal(text) && text.size() <= 6 ? text.toInt() : 0;
}

CodeSet CodeSet::fromEntries(const QList<QPair<QByteArray, QByteArray>> &list, const QString &type,
                             const Log &log)
{
    CodeSet set;
    set.entries = list;
    for (const auto &[field, text] : list) {
        // These two are not byte lists; value() still finds them in entries.
        if (field == "NAME" || field == "BLANK")
            continue;
        bool bad = false;
        // A bad value keeps the bytes of its good parts: "27,x,64" stores 27 and 64 and is logged.
        set.m_bytes.insert(field, codeBytes(text, &bad));
        if (bad && log)
            log(QStringLiteral("Printer type %1: code %2 holds \"%3\", "
                               "which is not a list of decimal numbers")
                    .arg(type, QString::fromLatin1(field), Cp1252::toUnicode(text)));
    }
    return set;
}

CodeSet CodeSet::load(const QString &folder, const QString &type, const Log &log)
{
    const QString wanted = type.trimmed();
    if (wanted.isEmpty())
        return {};
    const QString path = FileResolver::resolve(folder, QStringLiteral("PRNTCODE.DBF"));
    if (!QFile::exists(path)) {
        if (log)
            log(QStringLiteral("Printer type %1: no PRNTCODE.DBF in %2, printing without codes")
                    .arg(wanted, folder));
        return {};
    }
    QList<QPair<QByteArray, QByteArray>> found;
    try {
        DbfTable table;
        table.open(QFile::encodeName(path).toStdString(), DbfTable::OpenMode::ReadOnly);
        const QByteArray key = Cp1252::fromUnicode(wanted);
        const int nameField = table.fieldIndex("NAME");
        // A table without a NAME field skips the loop and ends as an empty set.
        for (table.goTop(); nameField >= 0 && !table.eof(); table.skip()) {
            if (QByteArray::fromStdString(table.text(nameField)).trimmed() != key)
                continue;
            const auto &fields = table.fields();
            for (int i = 0; i < int(fields.size()); ++i)
                found.append(qMakePair(QByteArray::fromStdString(fields[size_t(i)].name).trimmed(),
                                       QByteArray::fromStdString(table.text(i)).trimmed()));
            break;
        }
        table.close();
    } catch (const DbfError &e) {
        if (log)
            log(QStringLiteral("Printer type %1: PRNTCODE.DBF cannot be read: %2")
                    .arg(wanted, QString::fromLocal8Bit(e.what())));
        // Fields gathered before the failure are dropped, so a half-read row is never used.
        return {};
    }
    return fromEntries(found, wanted, log);
}

void Converter::code(QByteArray &out, QByteArrayView field)
{
    // A field the set lacks gives no bytes, so its code simply vanishes from the output.
    const QByteArray b = m_codes.bytes(field);
    if (m_atLineStart)
        out += b;
    else
        m_deferred += b;
}

// Codes met after text wait for a later line: for "A", escape, "B1", "C" this returns "AC" and CR
// LF, and the bytes of B1 open the next line's output.
QByteArray Converter::line(QByteArrayView text)
{
    QByteArray out;
    if (!m_deferred.isEmpty() && m_atLineStart) {
        out += m_deferred;
        m_deferred.clear();
    }
    QByteArrayView rest = text;
    bool noLineEnd = false;
    for (qsizetype at = rest.indexOf(Escape); at >= 0; at = rest.indexOf(Escape)) {
        if (at > 0) {
            out += rest.first(at);
            m_atLineStart = false;
        }
        rest = rest.sliced(at + 1);
        if (rest.isEmpty()) {
            // A bare escape at the end of the line is sent as it is.
            out += Escape;
            m_atLineStart = false;
            break;
        }
        const char c = rest.front();
        switch (c) {
        case 'B': case 'R': case 'I': case 'D': case 'T': {
            // At the end of the line the key may be a single character. It is a view into text, so
            // moving rest on leaves it valid.
            const QByteArrayView key = rest.first(std::min<qsizetype>(2, rest.size()));
            rest = rest.sliced(key.size());
            code(out, key);
            break;
        }
        case 'C':
            rest = rest.sliced(1);
            // After text the first CR LF only ends that line, so BLANK 3 leaves two empty ones.
            // Any line end here also puts the output at a line start, so the C bytes go out at
            // once instead of being held.
            for (int i = m_codes.blankLines(); i > 0; --i) {
                out += CrLf;
                m_atLineStart = true;
            }
            code(out, "C");
            break;
        case 'L':
            rest = rest.sliced(1);
            code(out, "L");
            break;
        case 'O':
            rest = rest.sliced(1);
            code(out, "O");
            // Applies to the whole line wherever the code stands; the next line's text then
            // continues on the same paper line.
            noLineEnd = true;
            break;
        case 'H': case 'P':
            rest = rest.sliced(1);
            break;
        // The character stays in rest, so it goes out with the following text, or starts a code
        // itself if it is another escape.
        default:
            // Not a code: the escape shows on paper and the character stays text.
            out += Escape;
            m_atLineStart = false;
            break;
        }
    }
    if (!rest.isEmpty()) {
        out += rest;
        m_atLineStart = false;
    }
    if (!noLineEnd) {
        out += CrLf;
        m_atLineStart = true;
    }
    return out;
}

QByteArray Converter::finish()
{
    QByteArray out;
    if (m_deferred.isEmpty())
        return out;
    // Held codes go out only at a line start, so a last line left open is ended first.
    if (!m_atLineStart)
        out += CrLf;
    out += m_deferred;
    m_deferred.clear();
    m_atLineStart = false;
    return out;
}

QList<QByteArray> jobLines(QByteArrayView job)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < job.size(); ++i) {
        if (job[i] != '\n')
            continue;
        qsizetype end = i;
        // The end > start test keeps a job that begins with LF from reading before its first byte.
        if (end > start && job[end - 1] == '\r')
            --end;
        lines.append(QByteArray(job.data() + start, end - start));
        start = i + 1;
    }
    if (start < job.size())
        lines.append(QByteArray(job.data() + start, job.size() - start));
    return lines;
}

bool filterLine(QByteArray &line)
{
    bool replaced = false;
    for (char &ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 0x20 && c <= 0x7F) || ch == Escape)
            continue;
        ch = c == '\t' ? ' ' : '?';
        replaced = true;
    }
    return replaced;
}

QByteArray convertJob(QByteArrayView job, const CodeSet &codes)
{
    Converter converter(codes);
    QByteArray out;
    for (QByteArray &l : jobLines(job)) {
        // Filtering has to come before conversion: afterwards it would turn control bytes of the
        // codes, such as 27, into "?".
        filterLine(l);
        out += converter.line(l);
    }
    out += converter.finish();
    return out;
}

} // namespace norvik::PrintMarkup
