/*
 * Connects payment hooks to the forms that serve them: a tip dialog, a part-payments page and a
 * misc payment menu. Each hook builds its form on the stack when it fires, so the form lives for
 * that one call. The misc menu gets further hooks for layby and invoice payments, which work on
 * the same payment form. Pay, Payment and the Ui are held by plain pointer and must outlive the
 * hooks.
 */
#include "PayoutForms.h"

#include "DebtorPayment.h"
#include "Layby.h"
#include "MainPay.h"
#include "PayMisc.h"
#include "Payment.h"
#include "R_PartPay.h"
#include "Tip.h"
#include "till/foundation/KavIni.h"
#include "till/print/forms/Printer.h"
#include "till/print/forms/TfRearDisplay.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/journal/SaleFinalise.h"

#include <QPointer>

namespace norvik {

void InstallPayoutForms(TMainPay &Pay, TfPayment &Payment, const TSalesParts &Parts, QWidget *Parent,
                        std::function<void(const QString &Top, const QString &Bottom)> RearDisplay,
                        std::function<TfPrinter *()> PrinterForm)
{
    // Turns null if the window is destroyed first; a form opened after that has no parent.
    QPointer<QWidget> parent(Parent);
    TillUi *ui = &Parts.Ui;
    Payment.Hooks.Tip = [ui, parent](Currency Due, Currency Tip) {
        TfTip tip(*ui, parent);
        return tip.Execute(Due, Tip);
    };
    Pay.Hooks.ShowPartPayments = [parent](const QStringList &Lines) {
        TfR_PartPay page(parent);
        page.SetLines(Lines);
        page.ShowChild();
    };
    TfPayment *payment = &Payment;
    TMainPay *pay = &Pay;
    Pay.Hooks.PayMisc = [Parts, parent, payment, pay, RearDisplay, PrinterForm] {
        TfPayMisc menu(Parts, *payment, parent);
        // Read when the menu opens, so a hook set on Payment after the install still counts.
        menu.Hooks.SelectShopper = payment->Hooks.SelectShopper;
        menu.Hooks.ShowLastAmounts = [pay] { pay->ShowPaymentAmounts(); };
        if (Parts.Shopper && Parts.Dm)
            menu.Hooks.PayLayby = [Parts, parent, payment, pay, RearDisplay, PrinterForm] {
                TfLayby form(Parts, *payment, parent);
                form.Hooks.RearDisplay = RearDisplay;
                form.Hooks.ShowChange = [pay] { pay->ShowPaymentAmounts(); };
                form.Hooks.RefundGate = [Parts] { return AllowedAtGate(Parts, TClerkRight::RefundMode); };
                // The refund slip is printed through the print form, when the till has one.
                if (TfPrinter *printer = PrinterForm ? PrinterForm() : nullptr) {
                    // Turns null if the print form is destroyed while the layby form is open; the
                    // slip is then skipped.
                    QPointer<TfPrinter> print(printer);
                    form.Hooks.PrintRefund = [print](Currency Paid) {
                        if (print)
                            print->PrintLaybyRefund(1, Paid);
                    };
                }
                form.ShowShopperLaybys();
            };
        // Without a debtor chooser on the payment form PayInvoice stays unset.
        if (payment->Hooks.SelectDebtor)
            menu.Hooks.PayInvoice = [Parts, parent, payment] {
                TfrmDebtorPayment form(Parts, *payment, parent);
                form.Hooks.SelectDebtor = payment->Hooks.SelectDebtor;
                return form.TakePayment();
            };
        return menu.Execute();
    };
}

} // namespace norvik
