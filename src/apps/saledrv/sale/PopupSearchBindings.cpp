/*
 * Registers the item search and the barcode scanner with the driver as named operations that take
 * text and answer text. A search asks the till for its item cache on every call, while the
 * scanner's operations share one holder that builds the scanner on first use. Received text is
 * turned into bytes, fed to the scanner, and comes back through the hooks as an entry on the sales
 * view or an event line. Binding therefore needs no started till, but the driver, till and main
 * objects must outlive the bound operations.
 */
#include "PopupSearchBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/ItemEntryBindings.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavDataSQL.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/items/ScannerInput.h"

#include <memory>

namespace norvik {

namespace {

// The scanner, made once the till's sale engine exists.
class ScannerHolder {
public:
    ScannerHolder(SaleDriver &driver, DriverTill &till, TPosMain &main) : m_driver(driver), m_till(till), m_main(main) {}

    TScannerInput &scanner()
    {
        if (m_scanner)
            return *m_scanner;
        // The sale engine is asked for only here, at the first scanner operation. Nothing is
        // stored until construction succeeds, so a call that ends in an exception leaves the
        // holder empty and the next one tries again.
        SaleModules &sale = DriverTill::Need(m_till.Sale(), "the till is not started");
        FoundationModules &foundation = sale.Foundation();
        TPosMain *m = &m_main;
        SaleDriver *d = &m_driver;
        TScannerInput::THooks hooks;
        hooks.IsActiveForm = [] { return true; };
        // As the sales form's Enter: a sold entry row moves the grid on.
        hooks.Enter = [m] {
            // The cells are read when the hook fires, not when it is made, so the entry row is
            // taken as it stands then.
            if (m->EnterCode(EntryRowCell(*m, TSaleColumn::Code), EntryRowCell(*m, TSaleColumn::Qty)))
                m->AdvanceRow();
        };
        hooks.EditFuelPumps = [d] { d->write({QStringLiteral("event"), QStringLiteral("EditFuelPumps")}); };
        m_scanner = std::make_unique<TScannerInput>(m_main, sale.Sale(), foundation.Ini(), foundation.Ui(),
                                                    std::move(hooks));
        m_scanner->Reset();
        return *m_scanner;
    }

private:
    SaleDriver &m_driver;
    DriverTill &m_till;
    TPosMain &m_main;
    std::unique_ptr<TScannerInput> m_scanner;
};

// "\r", "\n" and "\\" as their bytes; other text as CP1252-free Latin-1 bytes.
QByteArray unescape(const QString &text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The four characters 12\r become three bytes: 1, 2 and a carriage return. A lone
        // backslash at the very end has no follower to read and passes through as itself.
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            if (next == u'r')
                bytes += '\r';
            else if (next == u'n')
                bytes += '\n';
            else if (next == u'\\')
                bytes += '\\';
            else
                throw DriverError(QStringLiteral("unknown escape \\%1 (\\r, \\n, \\\\)").arg(next));
            continue;
        }
        // Only the low eight bits survive, so U+00E9 becomes E9 but U+20AC becomes AC.
        bytes += char(c.unicode() & 0xFF);
    }
    return bytes;
}

} // namespace

void BindPopupSearch(SaleDriver &driver, DriverTill &till, TPosMain &main)
{
    DriverTill *tl = &till;
    SaleDriver::ClassTable &dms = driver.bind(QStringLiteral("TDMS"));
    dms.operations[QStringLiteral("SearchItems")] = {{QStringLiteral("Text")}, [tl](const QStringList &a) {
        SaleModules &sale = DriverTill::Need(tl->Sale(), "the till is not started");
        TDMS &cache = DriverTill::Need(sale.Foundation().Data().ItemCache(), "the item cache is not open");
        // A leading question mark is a switch, not part of the search: "?milk" looks for "milk"
        // with notes set to true.
        const bool notes = a[0].startsWith(u'?');
        QStringList out;
        for (const TDMS::TFoundItem &item : cache.SearchItems(notes ? a[0].mid(1) : a[0], notes))
            out << item.PLU + u'=' + item.Caption;
        return out.join(u';');
    }};

    // The lambdas copy this pointer and so work on the same scanner; bytes given to Receive, the
    // pump queue and a reset concern one object.
    auto holder = std::make_shared<ScannerHolder>(driver, till, main);
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TScannerInput"));
    t.operations[QStringLiteral("Receive")] = {{QStringLiteral("Bytes")}, [holder](const QStringList &a) {
                                                   holder->scanner().Receive(unescape(a[0]));
                                                   return QString();
                                               }};
    t.operations[QStringLiteral("PumpQueue")] = {
        {}, [holder](const QStringList &) { return holder->scanner().PumpQueue().join(u','); }};
    t.operations[QStringLiteral("Reset")] = {{}, [holder](const QStringList &) {
                                                 holder->scanner().Reset();
                                                 return QString();
                                             }};
}

} // namespace norvik
