/*
 * Gives the report benchmarks a till that runs without a real server, and a plain file read to
 * time it against. useSiteFolder must come first, so that the configuration names the data folder
 * when ReportTill opens its modules. During a run ReportSiteServer answers each request on the
 * spot and keeps two counters, for transaction numbers and print jobs.
 */
#include "ReportBench.h"

#include "core/base/RxTx.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace norvik::bench {

void useSiteFolder(const QString &prog, const QString &data)
{
    QFile cfg(prog + "/Halcyon.cfg");
    cfg.open(QIODevice::WriteOnly | QIODevice::Truncate);
    cfg.write("[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "\r\n");
    cfg.close();
    SetProgramFolder(prog);
}

// The initializers follow the member order: opened() opens the data modules after foundation
// exists and before sale is built on it.
ReportTill::ReportTill(const QString &data)
    : server(printFolder(data)), foundation(data, server, ui),
      sale(opened(foundation), false), printer(foundation, sale)
{
    preview.Attach(printer);
    foundation.Store().SetPrintPort(1, QString());
    foundation.Store().SetPrintOutput(1, QStringLiteral("Printer"));
}

QString ReportTill::printFolder(const QString &data)
{
    QDir().mkpath(data + "/Print");
    return data + "/Print/";
}

FoundationModules &ReportTill::opened(FoundationModules &modules)
{
    modules.Data().OpenDataModules();
    return modules;
}

bool ReportSiteServer::SendQuery(TRxTx &rx, int)
{
    const QList<QByteArray> fields = rx.RequestLines.value(0).split('\xA6');
    if (fields.value(0) == "GLOBAL" && fields.value(1) == "TRANS") {
        // The literal is split before "0" because a hex escape takes every hex digit after it;
        // joined, it would read as \xA60.
        rx.ReplyLines = {"NUMBER\xA6" + QByteArray::number(++m_number), "STAT\xA6OK\xA6" "0"};
        return true;
    }
    if (fields.value(0) == "PRINT" && fields.value(1) == "REQUEST") {
        // Job names run from .L00 to .L99 and then wrap, so job 100 overwrites .L00.
        const QByteArray name =
            fields.value(2).toUpper() + ".L" + QByteArray::number(m_job++ % 100).rightJustified(2, '0');
        QFile f(m_print + QString::fromLatin1(name));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("\xA6H");
        rx.ReplyLines = {"PRINT\xA6" + name, "STAT\xA6OK\xA6" "0"};
        return true;
    }
    rx.ReplyLines = {"STAT\xA6OK\xA6" "0"};
    return true;
}

std::size_t readWhole(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // One static buffer serves all calls, so two threads must not read at once.
    static char buffer[64 * 1024];
    std::size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        total += std::size_t(n);
    ::close(fd);
    return total;
}

} // namespace norvik::bench
