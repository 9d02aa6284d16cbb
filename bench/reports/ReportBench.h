#pragma once

// What the report benchmarks share: the server's answers a report run needs, a report host that
// shows nothing, the till opened over a site, and the plain read they are measured against.

#include "till/backoffice/reports/ReportRun.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PreviewRecorder.h"
#include "till/sale/modules/SaleModules.h"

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

// Writes prog's Halcyon.cfg with data as POSPATH and makes prog the program folder.
void useSiteFolder(const QString &prog, const QString &data);

// The till over a site's data folder: its data modules open, the site server's answers, and the
// printer's port 1 printing to "Printer" with every line recorded by preview.
class ReportTill {
public:
    explicit ReportTill(const QString &data);

    UnattendedUi ui;
    ReportSiteServer server;
    FoundationModules foundation;
    SaleModules sale;
    TPosPrinter printer;
    TPreviewRecorder preview;

private:
    // The site's print folder (made when missing), with a trailing "/".
    static QString printFolder(const QString &data);
    static FoundationModules &opened(FoundationModules &modules);
};

// Reads the whole file with plain 64 KiB reads; the bytes read (0 when it does not open).
std::size_t readWhole(const QString &path);

} // namespace norvik::bench
