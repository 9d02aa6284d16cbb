// The electronic journal over the bench site (100,000 headers, 500,000 lines): opening at the last
// header with its lines (median of 20, under 30 ms; also with a grid's screenful read, which must
// not walk the headers), go to date (median of 200 random days) and the
// reprint of a 5-line sale into a print component without a receipt port (median of 200 random
// sales), each against the same records found with plain I/O (open, then a binary search with
// pread by NUMBER over POSHEAD and by TRSNUM over POSLINE), in the same process; target ratio 3.
#include "BenchTiming.h"
#include "reports/ReportBench.h"
#include "site/SiteGenerator.h"
#include "till/backoffice/data/cursor/DbfTableModel.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/backoffice/reports/JournalBrowser.h"
#include "till/backoffice/reports/JournalReprint.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/DocumentFrames.h"
#include "till/print/printer/KavInvoice.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PreviewRecorder.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/modules/SaleModules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

using namespace norvik;
using namespace norvik::bench;

namespace {

class NoHost : public TDocumentHost {
public:
    void PreviewCleared() override {}
    void PreviewShown() override {}
    void PreviewShownModally() override {}
    QDate AskStartDate() override { return {}; }
};

// A DBF file read with pread: record count, header and record length, field offsets.
class PlainDbf {
public:
    explicit PlainDbf(const QString &path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY))
    {
        unsigned char head[32];
        if (m_fd < 0 || ::pread(m_fd, head, 32, 0) != 32)
            return;
        std::memcpy(&m_count, head + 4, 4);
        m_header = head[8] | (head[9] << 8);
        m_length = head[10] | (head[11] << 8);
        int offset = 1;
        for (int pos = 32; pos + 32 <= m_header; pos += 32) {
            unsigned char field[32];
            if (::pread(m_fd, field, 32, pos) != 32 || field[0] == 0x0D)
                break;
            m_fields.push_back({std::string(reinterpret_cast<char *>(field), strnlen(reinterpret_cast<char *>(field), 11)),
                                offset, field[16]});
            offset += field[16];
        }
    }
    ~PlainDbf()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PlainDbf(const PlainDbf &) = delete;
    PlainDbf &operator=(const PlainDbf &) = delete;

    std::uint32_t count() const { return m_count; }
    std::string record(std::uint32_t n) const
    {
        std::string r(m_length, ' ');
        if (::pread(m_fd, r.data(), m_length, m_header + off_t(n - 1) * m_length) != m_length)
            r.clear();
        return r;
    }
    // The field's text without blanks around.
    std::string field(const std::string &record, const char *name) const
    {
        for (const auto &f : m_fields)
            if (f.name == name && record.size() >= size_t(f.offset + f.width)) {
                std::string v = record.substr(size_t(f.offset), f.width);
                v.erase(0, v.find_first_not_of(' '));
                v.erase(v.find_last_not_of(' ') + 1);
                return v;
            }
        return {};
    }
    // The first record whose numeric key field is at least key (records in key order).
    std::uint32_t lowerBound(const char *name, long key) const
    {
        std::uint32_t lo = 1, hi = m_count + 1;
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (std::stol("0" + field(record(mid), name)) < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

private:
    struct Field {
        std::string name;
        int offset;
        int width;
    };
    int m_fd;
    std::uint32_t m_count = 0;
    int m_header = 0;
    int m_length = 0;
    std::vector<Field> m_fields;
};

// The plain reading of header Number and its lines.
std::size_t plainSale(const QString &data, long number)
{
    PlainDbf heads(data + "/POSHEAD.DBF");
    const std::string head = heads.record(heads.lowerBound("NUMBER", number));
    PlainDbf lines(data + "/POSLINE.DBF");
    std::size_t n = head.size();
    for (std::uint32_t r = lines.lowerBound("TRSNUM", number); r <= lines.count(); ++r) {
        const std::string line = lines.record(r);
        if (std::stol("0" + lines.field(line, "TRSNUM")) != number)
            break;
        n += line.size();
    }
    return n;
}

} // namespace

int main(int argc, char **argv)
try {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString data = dir.path() + "/data", prog = dir.path() + "/prog";
    QDir().mkpath(prog);
    const SiteSize site = siteSized();
    const double generated = timed([&] { writeSite(data, site); });
    std::printf("site written in %.1f s\n", generated);
    QFile cfg(prog + "/Halcyon.cfg");
    cfg.open(QIODevice::WriteOnly);
    cfg.write("[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "\r\n");
    cfg.close();
    SetProgramFolder(prog);
    bool ok = true;
    {
        UnattendedUi ui;
        ReportSiteServer server(data + "/Print/");
        QDir().mkpath(data + "/Print");
        FoundationModules foundation(data, server, ui);
        foundation.Data().OpenDataModules();
        SaleModules sale(foundation, false);
        TPosPrinter printer(foundation, sale);
        TPreviewRecorder preview;
        preview.Attach(printer);
        TInvoicePrinter invoice;
        printer.InvoiceBuilder = [&invoice](TPosPrinter &p, const QString &tr_no, bool docket, bool reprint, int copies) {
            return invoice.PrintSale(p, tr_no, docket, reprint, copies);
        };
        foundation.Store().SetPrintPort(1, QString());
        foundation.Store().SetPrintOutput(1, QStringLiteral("Printer"));
        TDM &dm = *foundation.Data().DataModule();
        // The till's clerk on duty.
        sale.Clerk().SetClerk(QStringLiteral("7"));
        NoHost host;
        std::size_t bytes = 0;

        // Opening at the last header with its lines.
        std::vector<double> engine, baseline;
        const long lastNumber = site.posHeadRows;
        alternate(
            2, sized(20, 2),
            [&] {
                engine.push_back(timed([&] {
                    JournalBrowser b(dm, ui);
                    b.Open();
                    bytes += b.ReadLines().rows.size();
                }));
            },
            [&] { baseline.push_back(timed([&] { bytes += plainSale(data, lastNumber); })); },
            [&] {
                engine.clear();
                baseline.clear();
            });
        const double open = median(engine);
        std::printf("open at the last header %8.3f ms (limit 30)\n", open * 1000);
        ok = goalMet(open < 0.030) && ok;
        ok = reportRatio("open", open, median(baseline), 3.0) && ok;

        // The grid's screenful at the last header: the model reads those rows only, no walk.
        engine.clear();
        bool screenOnly = true;
        for (int i = 0; i < sized(20, 2); ++i)
            engine.push_back(timed([&] {
                JournalBrowser b(dm, ui);
                b.Open();
                TDbfTableModel grid(b.Cursor());
                const int rows = grid.rowCount();
                for (int row = std::max(rows - 30, 0); row < rows; ++row)
                    for (int column = 0; column < grid.columnCount(); ++column)
                        bytes += size_t(grid.data(grid.index(row, column)).toString().size());
                screenOnly = screenOnly && b.Cursor().LazyList();
            }));
        std::printf("open with a grid screenful %8.3f ms (%s)\n", median(engine) * 1000,
                    screenOnly ? "no walk" : "the list was walked");
        ok = goalMet(screenOnly) && ok;

        JournalBrowser browser(dm, ui);
        browser.Open();
        std::mt19937 random(80);
        // Go to date: a random day of the site's year; the baseline finds a header by number.
        engine.clear();
        baseline.clear();
        const int picks = sized(200, 5);
        for (int i = 0; i < picks; ++i) {
            const QDate day = QDate(2024, 2, 1).addDays(-long(random() % 365));
            const long number = long(random() % unsigned(lastNumber)) + 1;
            engine.push_back(timed([&] { browser.GoToDate(day); }));
            baseline.push_back(timed([&] { bytes += plainSale(data, number); }));
        }
        std::printf("go to date %.3f ms, plain %.3f ms\n", median(engine) * 1000, median(baseline) * 1000);
        ok = reportRatio("gotodate", median(engine), median(baseline), 3.0) && ok;

        // Reprints of random 5-line sales.
        engine.clear();
        baseline.clear();
        JournalReprint reprint(printer, host);
        for (int i = 0; i < picks; ++i) {
            const long number = long(random() % unsigned(lastNumber)) + 1;
            browser.Cursor().GoTo(std::uint32_t(number));
            engine.push_back(timed([&] { reprint.ReprintSale(browser.Cursor().RecNo()); }));
            baseline.push_back(timed([&] { bytes += plainSale(data, number); }));
        }
        std::printf("lines of the last reprint %d\n", sale.Sale().LineCount());
        std::printf("reprint %.3f ms, plain %.3f ms\n", median(engine) * 1000, median(baseline) * 1000);
        ok = reportRatio("reprint", median(engine), median(baseline), 3.0) && ok;
        std::printf("(plain bytes %zu)\n", bytes);
    }
    FreeConfig();
    SetProgramFolder(QString());
    return ok ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
