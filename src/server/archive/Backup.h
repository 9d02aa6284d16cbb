#pragma once

// The archive of old sales: moves transactions older than a number of days from POSHEAD.DBF and
// POSLINE.DBF into POSHEAD_OLD.DBF and POSLINE_OLD.DBF, puts the kept rows in place of the live tables
// and reindexes.

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace norvik
{

class TSvrRxTx;

struct TArchiveEnv {
    QString dataPath;
    // Reindex of all data; the first error text, empty on success.
    std::function<QByteArray(TSvrRxTx *)> reindexAll;
    // Checks (or creates) a table of the data folder with exactly these fields.
    std::function<void(const QString &fileName, const std::vector<std::string> &specs)> checkTable;
    // Skips the reindex at the end (the benchmark times scan and swap only).
    bool skipReindex = false;
};

// Fault injection for tests: asked before every rename ("rename", from, to), removal ("remove",
// path, "") and the reindex ("reindex", "", ""); false makes the step fail. Also told after each
// table is opened for the run ("opened", path, ""; the answer is not used).
using TArchiveFileHook = std::function<bool(const char *operation, const QString &from, const QString &to)>;
void SetArchiveFileHook(TArchiveFileHook hook);

// The run for BACKUP¦POSDATA¦days: progress lines on the connection and the success line. Errors are
// raised (their message is answered after the handler's prefix); on an error the live and archive
// tables are as they were before the run.
void ArchiveOldSales(TSvrRxTx &connection, int days, const TArchiveEnv &env);

// "05 Mar 2026": English month abbreviations whatever the locale.
QByteArray ArchiveDateText(int year, int month, int day);

} // namespace norvik
