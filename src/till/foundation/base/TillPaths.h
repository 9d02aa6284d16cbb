#pragma once

#include <QString>

namespace norvik {

// The till's folders and its terminal's names. Folders end in "/". Main thread.
class TillPaths {
public:
    // Keeps Path (with a trailing "/") and makes its Print, Table and Media folders and the program
    // folder's Media when missing; the same folder again, or a blank one, does nothing.
    void SetDataPath(const QString &Path);
    // First 3 characters; names the status log after the terminal.
    void SetTermID(const QString &Text);

    QString GetExePath() const;
    QString GetMediaPath() const { return DataPath + QStringLiteral("Media/"); }
    QString GetPrintPath() const { return DataPath + QStringLiteral("Print/"); }
    QString GetTablePath() const { return DataPath + QStringLiteral("Table/"); }

    QString DataPath;
    QString TermID;
    QString StoreID;
    // "Client Software Version " and the program's version, sent to the servers.
    QString VersionText;
};

} // namespace norvik
