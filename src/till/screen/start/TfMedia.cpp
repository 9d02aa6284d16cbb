/*
 * Loads the built-in style pictures into child components and copies to disk those that the
 * program's Media folder lacks. The constructor makes one component for each name in FileNames;
 * WriteMissing later walks the same children, so the components are the only record of what can be
 * written.
 */
#include "TfMedia.h"

#include "core/FileBlob.h"
#include "core/FileResolver.h"

#include <QDir>
#include <stdexcept>

namespace norvik {

TfMedia::TfMedia(QObject *owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("fMedia"));
    for (const QString &name : FileNames()) {
        auto *blob = new TqkBlobFile(this);
        blob->SetLoading(true);
        blob->SetBlobName(name);
        blob->LoadFromFile(QStringLiteral(":/media/") + name);
    }
}

QStringList TfMedia::FileNames()
{
    QStringList names;
    for (const char *style : {"3D Gradient", "3D Rectangle", "3D Round", "Gradient", "Round Gradient"})
        for (const char *ext : {".gib", ".gim"})
            names << QString::fromLatin1(style) + QString::fromLatin1(ext);
    return names;
}

QStringList TfMedia::WriteMissing(const QString &programFolder) const
{
    const QString folder = FileResolver::resolveFolder(programFolder, QStringLiteral("Media"));
    // Also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Cannot make the folder " + folder.toStdString());
    QStringList written;
    // Files are written one by one: if one throws, those before it stay on disk, and the next call
    // skips them.
    for (const QObject *child : children()) {
        const auto *blob = dynamic_cast<const TqkBlobFile *>(child);
        if (!blob || blob->BlobName().isEmpty() || FileResolver::exists(folder, blob->BlobName()))
            continue;
        blob->SaveToFile(FileResolver::join(folder, blob->BlobName()));
        written << blob->BlobName();
    }
    return written;
}

} // namespace norvik
