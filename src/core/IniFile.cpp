/*
 * Keeps a profile as a list of lines, each with its original text beside the section, key or value
 * parsed from it. Loading checks the file, decodes it and parses line by line; lookups scan that
 * list from the top, so there is no index to keep in step. Edits replace, insert or erase whole
 * lines in memory, and untouched lines keep their text. Nothing reaches the disk until a save
 * turns the list back into bytes.
 */
#include "IniFile.h"

#include "AtomicFile.h"
#include "core/base/Cp1252.h"

#include "UnixFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik {

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Drops one matching pair: ""a"" becomes "a", while a lone quote or a mixed pair stays as it is.
QString unquote(const QString &v)
{
    if (v.size() >= 2) {
        QChar f = v.front(), l = v.back();
        if ((f == u'"' && l == u'"') || (f == u'\'' && l == u'\''))
            return v.mid(1, v.size() - 2);
    }
    return v;
}

} // namespace

IniFile::Line IniFile::parseLine(const QString &text)
{
    Line line;
    line.text = text;
    QString t = text.trimmed();
    if (t.startsWith(u'[')) {
        int close = t.indexOf(u']');
        // Text after the bracket is ignored, so "[ Alias ] x" is section "Alias". A line with "["
        // but no "]" is neither section nor key, even when it holds "=".
        if (close > 0) {
            line.isSection = true;
            line.section = t.mid(1, close - 1).trimmed();
        }
        return line;
    }
    int eq = t.indexOf(u'=');
    // The first "=" splits the line: "a = b = c" gives key "a" and value "b = c". A line starting
    // with "=" has no name and stays plain text. No comment sign is known here, so ";a=1" is a key
    // named ";a".
    if (eq > 0) {
        line.isKey = true;
        line.key = t.left(eq).trimmed();
        line.value = t.mid(eq + 1).trimmed();
    }
    return line;
}

bool IniFile::IsText(const QByteArray &bytes)
{
    // UTF-16 text has a NUL in every ASCII character (and mostly a byte-order mark in front), binary
    // garbage has NULs too; other control bytes stay (printer codes, a damaged line read as it is).
    return !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF") && !bytes.contains('\0');
}

void IniFile::fromBytes(const QByteArray &bytes)
{
    m_lines.clear();
    // An editor that saves UTF-8 puts a byte-order mark in front: the text after it is UTF-8.
    static const QByteArray Utf8Mark("\xEF\xBB\xBF");
    QString text = bytes.startsWith(Utf8Mark) ? QString::fromUtf8(bytes.mid(Utf8Mark.size())) : Cp1252::toUnicode(bytes);
    const QStringList parts = text.split(u'\n');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString l = parts[i];
        if (l.endsWith(u'\r'))
            l.chop(1);
        // Text ending in a line feed splits into one empty part too many: "a\r\nb\r\n" gives
        // "a\r", "b\r" and "". Keeping it would add a blank line with every load and save.
        if (i == parts.size() - 1 && l.isEmpty())
            break;
        m_lines.push_back(parseLine(l));
    }
}

namespace {

// The whole file through fd (taken over); false when it cannot be read.
bool readFd(int fd, QByteArray &bytes)
{
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // readAll can return part of a file when a read fails, so the result rests on the error state
    // and not on the bytes.
    bytes = f.readAll();
    return f.error() == QFileDevice::NoError;
}

} // namespace

bool IniFile::load(const QString &path)
{
    // The path is kept even when loading fails, so save() can create a file that was missing.
    m_path = path;
    m_lines.clear();
    // O_NONBLOCK makes the open of a FIFO return at once instead of waiting for a writer; the
    // fstat below then refuses it. Checking the open descriptor means the file checked is the file
    // read.
    const int fd = OpenRetrying(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    struct stat st {};
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    QByteArray bytes;
    if (!readFd(fd, bytes) || !IsText(bytes))
        return false;
    fromBytes(bytes);
    return true;
}

bool IniFile::loadShared(const QString &path, QString *error)
{
    m_path = path;
    m_lines.clear();
    const QByteArray native = QFile::encodeName(path);
    const int fd = OpenRegularFile(native.constData(), O_RDONLY);
    if (fd < 0) {
        // A missing file gives an empty error text, which lets the caller tell "not there" from
        // "there but refused".
        if (error)
            *error = errno == ENOENT ? QString()
                                     : QString::fromStdString(SharedFileError(native.toStdString(), errno));
        return false;
    }
    QByteArray bytes;
    if (!readFd(fd, bytes)) {
        if (error)
            *error = path + QStringLiteral(": cannot be read");
        return false;
    }
    if (!IsText(bytes)) {
        if (error)
            *error = path + QStringLiteral(" is not text (saved as UTF-16, or damaged)");
        return false;
    }
    if (error)
        error->clear();
    fromBytes(bytes);
    return true;
}

QByteArray IniFile::toBytes() const
{
    QByteArray out;
    for (const Line &l : m_lines) {
        out += Cp1252::fromUnicode(l.text);
        // Each line ends in CR LF whatever it had when read. Text read as UTF-8 also goes out as
        // CP1252, without the mark.
        out += "\r\n";
    }
    return out;
}

bool IniFile::save() const
{
    return saveAs(m_path);
}

bool IniFile::saveAs(const QString &path, int mode) const
{
    if (path.isEmpty())
        return false;
    return writeFileAtomically(path, toBytes(), nullptr, mode);
}

int IniFile::findSection(const QString &section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].isSection && sameName(m_lines[i].section, section))
            return int(i);
    return -1;
}

int IniFile::findKey(const QString &section, const QString &key) const
{
    int s = findSection(section);
    if (s < 0)
        return -1;
    // The search stops at the next header, so keys under a second section of the same name are not
    // found.
    for (size_t i = size_t(s) + 1; i < m_lines.size() && !m_lines[i].isSection; ++i)
        if (m_lines[i].isKey && sameName(m_lines[i].key, key))
            return int(i);
    return -1;
}

bool IniFile::hasSection(const QString &section) const
{
    return findSection(section) >= 0;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    int i = findKey(section, key);
    return i < 0 ? def : unquote(m_lines[size_t(i)].value);
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    QString v = readString(section, key).trimmed();
    bool ok = false;
    // "$1F" is read as hexadecimal and gives 31. The whole value must be a number: "12abc", an
    // empty value or one out of int range gives def.
    int n = v.startsWith(u'$') ? v.mid(1).toInt(&ok, 16) : v.toInt(&ok, 10);
    return ok ? n : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Any number but 0 is true; a word such as "true" is not a number and gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // Parsing the new line gives the fields a reload would give: value " x " is stored as "x"
    // though the text keeps its blanks. No quotes are added, so a value with its own outer quotes
    // loses them on reading.
    Line entry = parseLine(key.trimmed() + u'=' + value);
    int k = findKey(section, key);
    if (k >= 0) {
        m_lines[size_t(k)] = entry;
        return;
    }
    int s = findSection(section);
    if (s < 0) {
        // A blank line sets the new section apart, unless the file is empty or already ends in
        // one.
        if (!m_lines.empty() && !m_lines.back().text.trimmed().isEmpty())
            m_lines.push_back(parseLine(QString()));
        m_lines.push_back(parseLine(u'[' + section.trimmed() + u']'));
        m_lines.push_back(entry);
        return;
    }
    // After the last non-blank line of the section.
    size_t insertAt = size_t(s) + 1;
    // With "[A]", "x=1", a blank line and "[B]", insertAt goes from 1 to 2, so a new key of A
    // lands before the blank line and the gap to B remains.
    for (size_t i = size_t(s) + 1; i < m_lines.size() && !m_lines[i].isSection; ++i)
        if (!m_lines[i].text.trimmed().isEmpty())
            insertAt = i + 1;
    m_lines.insert(m_lines.begin() + long(insertAt), entry);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    int k = findKey(section, key);
    // Only the first match goes; a later duplicate in the section then becomes the one that is
    // read.
    if (k >= 0)
        m_lines.erase(m_lines.begin() + k);
}

void IniFile::eraseSection(const QString &section)
{
    int s = findSection(section);
    if (s < 0)
        return;
    size_t end = size_t(s) + 1;
    while (end < m_lines.size() && !m_lines[end].isSection)
        ++end;
    // The header goes with the lines up to the next header. A second section of the same name
    // stays and is found from then on.
    m_lines.erase(m_lines.begin() + s, m_lines.begin() + long(end));
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line &l : m_lines)
        if (l.isSection && !out.contains(l.section, Qt::CaseInsensitive))
            out << l.section;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    int s = findSection(section);
    if (s < 0)
        return out;
    for (size_t i = size_t(s) + 1; i < m_lines.size() && !m_lines[i].isSection; ++i)
        if (m_lines[i].isKey && !out.contains(m_lines[i].key, Qt::CaseInsensitive))
            out << m_lines[i].key;
    return out;
}

QString readProfileString(const QString &path, const QString &section, const QString &key, const QString &def)
{
    return IniFile(path).readString(section, key, def);
}

bool writeProfileString(const QString &path, const QString &section, const QString &key, const QString &value)
{
    // A missing file loads as an empty profile with its path set, so the save makes a new file
    // holding this section and key.
    IniFile ini(path);
    ini.writeString(section, key, value);
    return ini.save();
}

} // namespace norvik
