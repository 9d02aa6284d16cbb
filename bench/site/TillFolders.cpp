#include "TillFolders.h"

#include "support/till/TillData.h"
#include "till/foundation/CliConfig.h"

#include <QDir>
#include <QFile>

namespace norvik::bench {

void writeTillFolders(const QString &prog, const QString &data)
{
    QDir().mkpath(prog);
    test::writeTillData(data);
    SetProgramFolder(prog);
    QFile cfg(prog + "/Halcyon.cfg");
    cfg.open(QIODevice::WriteOnly);
    cfg.write(("[Alias]\r\nPOSPATH=" + data + "/\r\n").toLocal8Bit());
}

} // namespace norvik::bench
