/*
 * Keeps a file's bytes and base name in memory and moves the bytes between disk, streams and a
 * record with a leading byte count. LoadFromFile and ReadDataProperty read into a local array and
 * assign m_data only after their checks, so an exception leaves the old bytes in place. Equals and
 * StoresData decide whether the record differs from an inherited one and needs storing.
 */
#include "FileBlob.h"

#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <stdexcept>
#include <typeinfo>

namespace norvik {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

} // namespace

TqkBlobFile::TqkBlobFile(QObject *owner)
    : QObject(owner)
{
}

void TqkBlobFile::SetBlobName(const QString &value)
{
    if (value.isEmpty()) {
        m_blobName.clear();
        m_data.clear();
        return;
    }
    QFileInfo info(value);
    if (!m_loading && info.exists() && info.isFile())
        LoadFromFile(value);
    // Set after the load, so when LoadFromFile throws, the old name stays with the old bytes.
    m_blobName = info.fileName();
}

void TqkBlobFile::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Could not open ") + fileName + QStringLiteral(" : ") + file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Could not read ") + fileName + QStringLiteral(" : ") + file.errorString());
    m_data = bytes;
}

void TqkBlobFile::LoadFromStream(QIODevice &stream)
{
    m_data = stream.readAll();
}

void TqkBlobFile::SaveToFile(const QString &fileName) const
{
    QString error;
    if (!writeFileAtomically(fileName, m_data, &error))
        fail(error);
}

void TqkBlobFile::WriteData(QIODevice &stream) const
{
    if (!m_data.isEmpty() && stream.write(m_data) != m_data.size())
        fail(QStringLiteral("Could not write blob data : ") + stream.errorString());
}

void TqkBlobFile::ReadDataProperty(QIODevice &stream)
{
    char head[4];
    if (stream.read(head, 4) != 4)
        fail(QStringLiteral("Blob data has no byte count"));
    // The lowest byte comes first: 05 01 00 00 is 5 + 256 = 261 bytes.
    const quint32 count = qFromLittleEndian<quint32>(head);
    // A count beyond what is left is refused before anything is read for it. A sequential device
    // cannot tell its remaining size, so there only the check after the read decides.
    if (!stream.isSequential() && stream.bytesAvailable() < qint64(count))
        fail(QStringLiteral("Blob data is shorter than its byte count"));
    QByteArray bytes = stream.read(qint64(count));
    if (bytes.size() != qsizetype(count))
        fail(QStringLiteral("Blob data is shorter than its byte count"));
    m_data = bytes;
}

void TqkBlobFile::WriteDataProperty(QIODevice &stream) const
{
    if (quint64(m_data.size()) > 0xFFFFFFFFu)
        fail(QStringLiteral("Blob data too large to store"));
    char head[4];
    qToLittleEndian<quint32>(quint32(m_data.size()), head);
    if (stream.write(head, 4) != 4)
        fail(QStringLiteral("Could not write blob data : ") + stream.errorString());
    WriteData(stream);
}

bool TqkBlobFile::Equals(const TqkBlobFile *other) const
{
    if (!other)
        return false;
    // Tested before the class, so two empty blobs of different classes are equal.
    if (m_data.isEmpty() || other->m_data.isEmpty())
        return m_data.isEmpty() && other->m_data.isEmpty();
    if (typeid(*other) != typeid(*this))
        return false;
    return m_data == other->m_data;
}

bool TqkBlobFile::StoresData(const TqkBlobFile *ancestor) const
{
    // Without an ancestor, empty is the default and is not stored. With one, an empty blob is
    // stored when the ancestor has bytes, as otherwise the inherited bytes would come back.
    return ancestor ? !Equals(ancestor) : !m_data.isEmpty();
}

} // namespace norvik
