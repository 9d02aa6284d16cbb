#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>

namespace norvik {

using TBlobFileString = QString;
using TWaveFileString = QString;

// A file carried inside the program (read from a file or a Qt resource ":/...") and written out
// on demand. Its stored form is the binary property "Data": a 32-bit little-endian byte count
// followed by the bytes.
class TqkBlobFile : public QObject {
public:
    explicit TqkBlobFile(QObject *owner = nullptr);

    // The file's name without folder.
    const QString &BlobName() const { return m_blobName; }
    // A non-empty value keeps its file-name part; unless loading, an existing file of that
    // path is read in. An empty value clears the name and the bytes.
    void SetBlobName(const QString &value);
    // While restoring stored components: SetBlobName reads no file.
    void SetLoading(bool loading) { m_loading = loading; }
    bool Loading() const { return m_loading; }

    const QByteArray &Data() const { return m_data; }
    bool IsEmpty() const { return m_data.isEmpty(); }

    // All bytes of the file; on failure std::runtime_error and the bytes are unchanged.
    void LoadFromFile(const QString &fileName);
    // The rest of the stream becomes the bytes.
    void LoadFromStream(QIODevice &stream);
    // Writes the bytes (an empty file when empty) beside fileName and renames it into place;
    // std::runtime_error on failure, the old file kept.
    void SaveToFile(const QString &fileName) const;
    // The bytes alone; nothing when empty.
    void WriteData(QIODevice &stream) const;

    // The "Data" property: count and bytes. A short or unreadable record throws
    // std::runtime_error and changes nothing.
    void ReadDataProperty(QIODevice &stream);
    void WriteDataProperty(QIODevice &stream) const;

    // Both empty: true; one empty: false; else same class and the same bytes.
    bool Equals(const TqkBlobFile *other) const;
    // Whether the "Data" property is stored, given the inherited component (or none).
    bool StoresData(const TqkBlobFile *ancestor) const;

private:
    QString m_blobName;
    QByteArray m_data;
    bool m_loading = false;
};

// The till's name of the same component.
using TPosBlobFile = TqkBlobFile;

} // namespace norvik
