#pragma once

// A scratch site for the shots: the general tables in a temporary data folder, the program folder
// beside it with Halcyon.cfg naming the data, and the process's program folder set to it while the
// site lives.

#include "core/Halcyon.h"
#include "schema/TableDefs.h"
#include "till/foundation/base/CliConfig.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace norvik {

class ShotSite {
public:
    ShotSite()
    {
        QDir().mkpath(Data());
        QDir().mkpath(Program());
        SetProgramFolder(Program());
        FreeConfig();
        for (const TableDef &def : GeneralTableDefs())
            CreateTable(def, (Data() + QLatin1Char('/') + QString::fromStdString(def.file)).toStdString(), true);
        Halcyon::writePosPath(Program(), Data());
    }
    ~ShotSite()
    {
        FreeConfig();
        SetProgramFolder(QString());
    }
    ShotSite(const ShotSite &) = delete;
    ShotSite &operator=(const ShotSite &) = delete;

    QString Data() const { return m_dir.path() + QStringLiteral("/data"); }
    QString Program() const { return m_dir.path() + QStringLiteral("/prog"); }

private:
    QTemporaryDir m_dir;
};

} // namespace norvik
