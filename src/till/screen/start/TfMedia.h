#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace norvik {

// Carries the menu buttons' style pictures (".gib" shading and ".gim" mask, five pairs) built into
// the program, one file component each.
class TfMedia : public QObject {
public:
    explicit TfMedia(QObject *owner = nullptr);

    // The style file names, in the order of the components.
    static QStringList FileNames();

    // Writes every file that the program folder's Media folder lacks (in any letter case) and returns
    // the names written; existing files, damaged or not, are left alone. Throws std::runtime_error
    // when a file cannot be written.
    QStringList WriteMissing(const QString &programFolder) const;
};

} // namespace norvik
