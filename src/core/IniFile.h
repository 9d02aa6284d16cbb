#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace norvik {

// A profile (INI) file with Windows semantics: sections and keys compared without case, the first
// match wins, blanks around names and values dropped, matching quotes around a value dropped on read,
// no escaping. Lines that are neither a section nor a key are kept as they stand. Text is CP1252 on disk;
// a file that starts with a UTF-8 byte-order mark is read as UTF-8 after it. A file holding control
// bytes (UTF-16, binary) is no profile: it is not read.
// Writes change the copy in memory; save() replaces the file through a temporary file.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString &path) { load(path); }

    // Reads the file; a missing or unreadable file, or one that is not text, leaves the profile empty
    // and returns false. A FIFO
    // or anything else that is no regular file is never waited on: it reads as unreadable.
    bool load(const QString &path);
    // load() of a file in a folder others can write to (the shared data folder): a symbolic link is
    // refused too. error (when given) says why a file that is there was not read; empty when missing.
    bool loadShared(const QString &path, QString *error = nullptr);
    // Writes beside the file and renames over it; false (file unchanged) on any failure.
    bool save() const;
    // mode: the file's permissions (-1: kept as they are, 0644 for a new file).
    bool saveAs(const QString &path, int mode = -1) const;
    const QString &path() const { return m_path; }

    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);

    // In file order; a section named twice is listed once.
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    QByteArray toBytes() const;
    void fromBytes(const QByteArray &bytes);
    // No NUL byte and no UTF-16 byte-order mark (other control bytes are printer codes or a damaged line).
    static bool IsText(const QByteArray &bytes);

private:
    struct Line {
        QString text;
        QString section;   // set on a section header
        QString key;       // set on a key line
        QString value;
        bool isSection = false;
        bool isKey = false;
    };
    static Line parseLine(const QString &text);
    // Index of the first header of section, or -1.
    int findSection(const QString &section) const;
    // Index of the first key line in the first section of that name, or -1.
    int findKey(const QString &section, const QString &key) const;

    QString m_path;
    std::vector<Line> m_lines;
};

// One-shot profile calls, as a program reads and writes a single value.
QString readProfileString(const QString &path, const QString &section, const QString &key,
                          const QString &def = {});
bool writeProfileString(const QString &path, const QString &section, const QString &key,
                        const QString &value);

} // namespace norvik
