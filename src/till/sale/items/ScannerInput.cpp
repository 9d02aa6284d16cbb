/*
 * Turns scanner bytes into sales by filling the entry row's cells and running the Enter hook.
 * Receive cuts the bytes into lines, and handleLine tries each as a price barcode, then as the
 * "Total" line, then as a pump line, and otherwise enters it as a plain code. A price read from a
 * barcode or the pump queue reaches item entry through the controller's PendingPrice and
 * PendingPriceOn, which must be set before Enter runs. An unfinished line waits in the Code cell
 * between blocks, while pump lines wait in m_queue.
 */
#include "ScannerInput.h"

#include "KavMain.h"
#include "till/sale/values/KavSellItem.h"
#include "core/base/Currency.h"
#include "core/base/Exceptions.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/TillUi.h"

#include <cstdlib>

namespace norvik {

namespace {

// Accepts ASCII 0 to 9 only, where QChar::isDigit would also take digits of other scripts. Empty
// text gives false, which readNumber relies on to refuse "." or "-".
bool allDigits(const QString &Text)
{
    if (Text.isEmpty())
        return false;
    for (QChar c : Text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool readNumber(const QString &Text, Currency &Out)
{
    // "." in any locale; a text with no digit is no number.
    return allDigits(QString(Text).remove(u'.').remove(u'-')) && Currency::tryParse(Text.toStdString(), Out);
}

const QString PumpMismatch = QStringLiteral(
    "The total price from the fuel pump is not the same as the amount purchased multiplied by the "
    "purchase price. Do you still want it?");

} // namespace

// Main, Sale, Ini and Ui are kept as references and must outlive this object.
TScannerInput::TScannerInput(TPosMain &Main, TSell &Sale, TIni &Ini, TillUi &Ui, THooks Hooks)
    : m_main(Main), m_sale(Sale), m_ini(Ini), m_ui(Ui), m_hooks(std::move(Hooks))
{
}

void TScannerInput::Reset()
{
    m_queue.clear();
    m_ini.LoadFuelPumps();
}

// The entry row is the one after the last sale line: with 3 lines, row 4.
bool TScannerInput::onEntryCell() const
{
    if (!m_hooks.IsActiveForm || !m_hooks.IsActiveForm())
        return false;
    const TSalesView &view = m_main.View;
    return view.CurrentCol() == view.GridColumns().Code && view.CurrentRow() == m_sale.LineCount() + 1;
}

void TScannerInput::setCodeCell(const QString &Text)
{
    TSalesView &view = m_main.View;
    view.SetCell(view.GridColumns().Code, view.CurrentRow(), Text);
}

// Starts from the text already in the Code cell, so a code split over two blocks is joined. The
// cell is checked once per block, not before each line. CR LF ends a line twice; the second, empty
// one enters nothing.
void TScannerInput::Receive(const QByteArray &Bytes)
{
    if (!onEntryCell())
        return;
    TSalesView &view = m_main.View;
    QString text = view.Cell(view.GridColumns().Code, view.CurrentRow());
    for (char byte : Bytes) {
        if (byte != '\r' && byte != '\n') {
            // Through uchar, a byte above 127 becomes the character of the same value instead of a
            // negative number.
            text += QChar(uchar(byte));
            continue;
        }
        handleLine(text);
        text.clear();
    }
    setCodeCell(text);
}

// The price barcode is tried first because it rewrites Line to the item code, which is then
// entered like any other.
void TScannerInput::handleLine(QString Line)
{
    const bool marked = priceBarcode(Line);
    if (!marked) {
        if (Line.startsWith(QLatin1String("Total"))) {
            sellQueue();
            setCodeCell(QString());
            return;
        }
        if (pumpLine(Line)) {
            setCodeCell(QString());
            return;
        }
    }
    setCodeCell(Line);
    if (!Line.trimmed().isEmpty())
        enterCode(marked);
}

// False leaves Line and the pending price alone. With prefix "21", PLU at 3 and price at 8, both 5
// long, 2112345012349 gives item 12345 and price digits 01234, that is 12.34.
bool TScannerInput::priceBarcode(QString &Line)
{
    if (Line.size() != 13)
        return false;
    const QString prefix = m_ini.ReadString(Setting::PEPrefix);
    const QString prefix2 = m_ini.ReadString(Setting::PEPrefix2);
    // A prefix setting that is not exactly two characters long matches nothing, so a blank one
    // does not turn every 13-character line into a price barcode.
    if (!((prefix.size() == 2 && Line.startsWith(prefix)) || (prefix2.size() == 2 && Line.startsWith(prefix2))))
        return false;
    const int priceStart = m_ini.ReadInteger(Setting::PriceStart);
    const int priceLength = m_ini.ReadInteger(Setting::PriceLength);
    const int pluStart = m_ini.ReadInteger(Setting::PLUStart);
    const int pluLength = m_ini.ReadInteger(Setting::PLULength);
    // Price characters wholly inside the line and all digits; otherwise the line is a plain code.
    if (priceStart < 1 || priceLength < 1 || priceStart - 1 + priceLength > Line.size() || pluStart < 1 ||
        pluLength < 1)
        return false;
    const QString digits = Line.mid(priceStart - 1, priceLength);
    if (!allDigits(digits) || digits.size() > 15)
        return false;
    // The digits count hundredths, so they are scaled from hundredths to raw units without going
    // through floating point.
    m_main.PendingPrice = Currency::fromRaw(digits.toLongLong() * (Currency::Scale / 100));
    m_main.PendingPriceOn = true;
    Line = Line.mid(pluStart - 1, pluLength);
    return true;
}

void TScannerInput::enterCode(bool ClearMark)
{
    try {
        m_hooks.Enter();
    } catch (const ConversionError &) {
        // Item entry could not read the code (a 13-digit code with a price prefix but no price):
        // refused like an unknown code.
        m_ui.BadBeep();
        setCodeCell(QString());
    }
    // Left on, the mark would carry this line's price over to the next code entered.
    if (ClearMark) {
        m_main.PendingPriceOn = false;
        m_main.PendingPrice = Currency();
    }
}

void TScannerInput::sellQueue()
{
    // Copied and emptied before the first sale, so no entry can be sold again by a later "Total"
    // line.
    const QStringList queue = m_queue;
    m_queue.clear();
    TSalesView &view = m_main.View;
    for (const QString &entry : queue) {
        const QStringList parts = entry.split(u';');
        // Quantity, price and code must all be in place before Enter. The row is asked for anew
        // for each entry, since a sale may move it. The queued total is not used here.
        view.SetCell(view.GridColumns().Qty, view.CurrentRow(), parts.value(2));
        m_main.PendingPriceOn = true;
        m_main.PendingPrice = Currency::parse(parts.value(1).toStdString());
        setCodeCell(parts.value(0));
        enterCode(true);
    }
}

// "P01 a b c @$1.459/L 20.00L $29.18" gives id 01, unit 1.459, quantity 20.00 and total 29.18: one
// character is cut before and two after the unit, one after the quantity, one before the total. A
// line without "@" or with too short numbers still counts as a pump line, with NumbersRead false.
TScannerInput::TPumpLine TScannerInput::ParsePumpLine(const QString &Line)
{
    TPumpLine pump;
    if (Line.trimmed().isEmpty())
        return pump;
    const QStringList fields = Line.split(u' ');
    if (fields.size() <= 4 || !fields[0].startsWith(u'P'))
        return pump;
    pump.IsPumpLine = true;
    pump.Id = fields[0].mid(1, 2);
    const qsizetype at = Line.indexOf(u'@');
    if (at < 0)
        return pump;
    const QStringList numbers = Line.mid(at + 1).simplified().split(u' ', Qt::SkipEmptyParts);
    if (numbers.size() < 3 || numbers[0].size() < 4 || numbers[1].size() < 2 || numbers[2].size() < 2)
        return pump;
    pump.Unit = numbers[0].mid(1, numbers[0].size() - 3);
    pump.Qty = numbers[1].chopped(1);
    pump.Total = numbers[2].mid(1);
    Currency value;
    pump.NumbersRead = readNumber(pump.Unit, value) && readNumber(pump.Qty, value) && readNumber(pump.Total, value);
    return pump;
}

// Entries read "id=item" and the first match wins. Ids are compared as text, so "1" does not find
// "01". No match and a blank item both give an empty string.
QString TScannerInput::pumpItem(const QString &Id) const
{
    for (const QString &entry : m_ini.FuelPumps) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq >= 0 && entry.left(eq).trimmed() == Id)
            return entry.mid(eq + 1).trimmed();
    }
    return QString();
}

bool TScannerInput::pumpLine(const QString &Line)
{
    const TPumpLine pump = ParsePumpLine(Line);
    if (!pump.IsPumpLine)
        return false;
    QString plu = pumpItem(pump.Id);
    if (plu.isEmpty()) {
        m_ui.MessageOk(QStringLiteral("Sorry, but Pump with ID \"") + pump.Id +
                           QStringLiteral("\" does not have a PLU entry."),
                       QStringLiteral("Sorry"));
        // Setup pages need a manager's ID.
        if (m_hooks.EditFuelPumps &&
            m_main.Gate.Allow(nullptr, TClerkRight::Manager, TAsk::Manager)) {
            m_hooks.EditFuelPumps();
            // The list is reread after the setup page closes, so that the second lookup sees an
            // entry just added.
            m_ini.LoadFuelPumps();
            plu = pumpItem(pump.Id);
        }
        if (plu.isEmpty())
            return false;
    }
    // Tested before the three parse calls, which rely on these texts having been read as numbers
    // already.
    if (!pump.NumbersRead)
        return false;
    const Currency unit = Currency::parse(pump.Unit.toStdString());
    const Currency qty = Currency::parse(pump.Qty.toStdString());
    const Currency total = Currency::parse(pump.Total.toStdString());
    const Currency product = Currency::mul(unit, qty);
    // A raw difference of up to 100 raises no question, which leaves room for rounding. 1.459
    // times 20.00 is 29.18, so a total of 29.18 passes.
    if (std::llabs((total - product).raw()) > 100 && !m_ui.MessageYesNo(PumpMismatch, QStringLiteral("Help . . .")))
        return false;
    // sellQueue splits this by position: item, unit price, quantity, total.
    m_queue << (plu + u';' + pump.Unit + u';' + pump.Qty + u';' + pump.Total);
    return true;
}

} // namespace norvik
