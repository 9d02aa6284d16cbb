#include "TillPaths.h"

#include "CliConfig.h"
#include "core/Folders.h"
#include "core/base/KavMiscFuncs.h"

namespace norvik {

void TillPaths::SetDataPath(const QString &Path)
{
    // A blank folder would put the working folders at the file system's root.
    if (Path.trimmed().isEmpty() || Path == DataPath || Folders::withSlash(Path) == DataPath)
        return;
    DataPath = Folders::withSlash(Path);
    KavMiscFuncs::MakeDirectory(GetPrintPath());
    KavMiscFuncs::MakeDirectory(GetTablePath());
    KavMiscFuncs::MakeDirectory(GetMediaPath());
    KavMiscFuncs::MakeDirectory(GetExePath() + QStringLiteral("Media/"));
}

void TillPaths::SetTermID(const QString &Text)
{
    TermID = Text.left(3);
    Config().SetStatusFileName(TermID);
}

QString TillPaths::GetExePath() const
{
    return ProgramFolder();
}

} // namespace norvik
