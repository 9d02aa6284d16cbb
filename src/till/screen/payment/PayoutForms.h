#pragma once

#include "SalesParts.h"

#include <QString>
#include <functional>

class QWidget;

namespace norvik {

class TfPayment;
class TfPrinter;
class TMainPay;

// Fills the payment side's hooks with the drawer-entry forms: the tip dialog of the payment form,
// the part-payments page and the misc payment menu of Total on an
// empty sale; and the finaliser's dockets and deposit receipts with the till's printer (the print
// form's, created at start-up). Parent owns the forms' windows while they show; the layby form
// shows its lines on the customer display through RearDisplay (unset: none) and prints a layby's
// refund slip through the print form PrinterForm answers (unset or null: the till has none, and
// no slip is printed).
void InstallPayoutForms(TMainPay &Pay, TfPayment &Payment, const TSalesParts &Parts, QWidget *Parent,
                        std::function<void(const QString &Top, const QString &Bottom)> RearDisplay,
                        std::function<TfPrinter *()> PrinterForm);

} // namespace norvik
