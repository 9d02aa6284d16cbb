#pragma once

// What the report benchmarks share: the server's answers a report run needs, a report host that
// shows nothing, and the plain read they are measured against.

#include "till/backoffice/reports/ReportRun.h"
#include "till/foundation/TillServer.h"

#include <QString>
#include <cstddef>

namespace norvik::bench {

// Transaction numbers and print jobs as the site server answers them (a job file is made in the
// print folder as the spooler does); every other request is answered OK.
class ReportSiteServer : public TillServer {
public:
    explicit ReportSiteServer(QString printFolder) : m_print(std::move(printFolder)) {}
    bool SendQuery(TRxTx &rx, int) override;
    bool Tx(const QString &, int, bool) override { return true; }
    bool ServerConnected() override { return true; }
    TPosChat *MainLink() override { return nullptr; }
    TPosChat *ShopperLink() override { return nullptr; }

private:
    QString m_print;
    int m_number = 0;
    int m_job = 0;
};

// A report host that shows nothing and cancels the date page.
class QuietReportHost : public TReportHost {
public:
    void ClearPreview() override {}
    void ShowBuilding() override {}
    void HideForm() override {}
    bool AskDates(QDate &, QDate &) override { return false; }
    void ShowFinished() override {}
    void Progress(const QString &) override {}
};

// Reads the whole file with plain 64 KiB reads; the bytes read (0 when it does not open).
std::size_t readWhole(const QString &path);

} // namespace norvik::bench
