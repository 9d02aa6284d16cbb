// The table services of DataType: record-lock retry and safe pack.
#include "server/protocol/DataType.h"

#include "core/LockRetry.h"
#include "dbf/DbfTable.h"
#include "server/protocol/ServerUi.h"

#include <QFile>
#include <algorithm>
#include <QFileInfo>

namespace norvik {

namespace {

// Keeps just the last name of the path, so messages built from it show no folder.
QByteArray fileName(const std::string &path)
{
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName().toLocal8Bit();
}

} // namespace

bool LockRecord(dbf::DbfTable &table)
{
    if (LockRetry::Server.run([&table] { return table.tryLockRecord(); }))
        return true;
    throw EKAVServer::LockFailed(fileName(table.path()));
}

bool LockRecord(dbf::DbfTable &table, TSvrRxTx *request)
{
    const QByteArray name = fileName(table.path());
    // Number of tries that fill about one second: a gap of 100 ms gives 10. The inner max keeps a
    // gap of 0 from dividing by zero; the outer one lifts the 0 that a gap above 1000 ms gives to
    // 1, because it is the divisor of the remainder below.
    const int perSecond = std::max(1, int(1000 / std::max<long long>(1, LockRetry::Server.gap.count())));
    int attempt = 0;
    const bool locked = LockRetry::Server.run([&] {
        if (table.tryLockRecord())
            return true;
        // Only failed tries are counted, so a lock won before perSecond failures sends no progress
        // line.
        if (++attempt % perSecond == 0)
            ReportProgress(request, "Waiting for " + name);
        return false;
    });
    if (locked)
        return true;
    throw EKAVServer::LockFailed(name);
}

bool SafePack(dbf::DbfTable &table, const QString &path, bool keepOneRecord)
{
    const std::string native = QFile::encodeName(path).toStdString();
    const QByteArray name = fileName(native);
    // A table the caller holds open is left as it is, because the pack opens and closes the object
    // itself.
    if (table.isOpen()) {
        ServerMessage("Open table can not be packed - Table " + name, "Safe Pack Failed");
        return false;
    }
    try {
        table.open(native, dbf::DbfTable::OpenMode::Exclusive);
        table.pack();
        // The count is taken after the pack, when it shows what is really left.
        if (keepOneRecord && table.recordCount() == 0) {
            table.append();
            table.post();
        }
        table.close();
        return true;
    } catch (const dbf::DbfLockError &) {
        // Caught apart from other failures, so that a table in use elsewhere is reported as that.
        table.close();
        ServerMessage("Could not get exclusive access to " + name, "Safe Pack Failed");
        return false;
    } catch (const std::exception &e) {
        // A full disk or another failure of the pack itself: its own cause.
        table.close();
        ServerMessage("Could not pack " + name + " : " + QByteArray(e.what()), "Safe Pack Failed");
        return false;
    }
}

} // namespace norvik
