// The cancel of a layby.
#include "LaybyPayments.h"

#include "till/sale/customers/ChargeBookings.h"
#include "till/sale/journal/KavCalcs.h"

#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/TillUi.h"

namespace norvik {

bool CancelLayby(TChargeBookings &Bookings, const QString &Number, const TLaybyCancel &Hooks)
{
    TCalc &calc = Bookings.Calc();
    TDM &d = calc.DataModule();
    const SaleServices &h = calc.UsedServices();
    // Asked before a table is opened, so a refusal has nothing to close.
    if (Hooks.Gate && !Hooks.Gate())
        return false;
    TDbfDataSet &layby = d.tLaybyHead;
    TDbfDataSet &lines = d.tPosLine;
    const QString failed = QStringLiteral("Delete Failed");
    layby.SetIndexName(QString());
    layby.Open();
    // Each exit after the tables are opened runs this. It comes before the result messages, so the
    // tables are not held open while the clerk reads them.
    const auto end = [&] {
        lines.Close();
        lines.SetIndexName(QString());
        layby.Close();
    };
    try {
        if (!TCalc::FindLayby(layby, Number)) {
            end();
            h.Ui.MessageOk(QStringLiteral("Layby %1 was not found.").arg(Number.trimmed()), failed);
            return false;
        }
        if (layby.AsCurrency(QStringLiteral("OWING")) <= Currency()) {
            end();
            h.Ui.MessageOk(
                QStringLiteral("Can't delete a completed layby from here. Use Utilities button on opening menu."),
                QStringLiteral("Sorry . . ."));
            return false;
        }
        // Copied out untrimmed: the messages need it after the table is closed, and its full width
        // is used to build the line key below.
        const QString number = layby.AsString(QStringLiteral("NUMBER"));
        if (!h.Ui.MessageYesNo(QStringLiteral("DELETE this Layby: # ") + number + QStringLiteral(" ?"),
                               QStringLiteral("Are you sure ?"))) {
            end();
            return false;
        }
        // Locked only after the clerk has said Yes, so the row is not held during the question.
        if (!d.RLock(layby)) {
            end();
            h.Ui.MessageOk(TCalc::LaybyInUse(number), failed);
            return false;
        }
        // Worked out under the lock and before the reversal and the delete: INVTOTAL 200.00 with
        // OWING 150.00 refunds 50.00.
        const Currency paid = layby.AsCurrency(QStringLiteral("INVTOTAL")) - layby.AsCurrency(QStringLiteral("OWING"));
        // The layby's item rows, from its first.
        lines.SetIndexName(QStringLiteral("POSNUMLN"));
        lines.Open();
        // The number is right-aligned in its own field width, then padded to 12. A six-character
        // value holding 123 gives three blanks, 123 and six blanks.
        lines.FindKey(number.trimmed().rightJustified(number.size(), u' ').leftJustified(12, u' '));
        // A false result leaves the header row in place and prints no refund.
        if (!Bookings.DeleteLayby()) {
            end();
            return false;
        }
        if (Hooks.PrintRefund)
            Hooks.PrintRefund(number.trimmed(), paid);
        // Deleted last, so a throw from the reversal or the receipt leaves the row undeleted.
        layby.Delete();
    } catch (...) {
        end();
        throw;
    }
    end();
    h.Ui.MessageOk(QStringLiteral("Layby Cancelled. Correct the Stock on hand as required"),
                   QStringLiteral("Layby Cancelled"));
    return true;
}

} // namespace norvik
