/*
 * Weigh asks the supplied callback for a weight, turns a negative answer away with a message and
 * prints the rest as a slip; Tare passes a keyed number to the sale state. The two share the
 * printer object, through which they reach the screen, clock and sale values.
 */
#include "TareWeight.h"

#include "core/base/Cp1252.h"
#include "till/print/printer/KavPrint.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/modules/SaleModules.h"

namespace norvik {

TareWeight::TareWeight(TPosPrinter &Printer, TGetCurrencyEvent GetWeight)
    : m_printer(Printer)
    , m_getWeight(std::move(GetWeight))
{
}

bool TareWeight::Weigh()
{
    // With no callback set the weight counts as 0, which passes the test below and prints a slip.
    const Currency weight = m_getWeight ? m_getWeight() : Currency();
    FoundationModules &hub = m_printer.Foundation();
    if (weight < Currency()) {
        hub.Ui().MessageOk(QStringLiteral("Item did not weigh correctly"), QStringLiteral("Try Again"));
        return false;
    }
    const QByteArray today = Cp1252::fromUnicode(hub.Clock().Now().date().toString(QStringLiteral("dd/MM/yyyy")));
    // The writers stop printing after the slip, whatever happened.
    struct PrintingOn {
        // Bound to this scope, so Printing is switched off even if a write throws. It is set to
        // false, not to its earlier value.
        TPosPrinter &printer;
        explicit PrintingOn(TPosPrinter &p) : printer(p) { printer.Printing = true; }
        ~PrintingOn() { printer.Printing = false; }
    } printing(m_printer);
    m_printer.OpenReceiptJob();
    m_printer.WriteLn("\xA6" "T1" + today + "\xA6" "T0");
    m_printer.WriteLn("\xA6" "T1Weight:" + Cp1252::fromUnicode(FormatQuantity(hub.Settings(), weight)) + "\xA6" "T0");
    m_printer.CutPaper();
    m_printer.CloseReceiptJob(1);
    return true;
}

void TareWeight::Tare()
{
    TillUi &ui = m_printer.Foundation().Ui();
    // The prompt starts from zero, and its answer is stored as given, without a check here.
    m_printer.Sale().State().SetTareWeight(ui.KeyBoardFloat(Currency(), false, QStringLiteral("Enter Tare")));
}

} // namespace norvik
