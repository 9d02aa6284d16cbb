#pragma once

#include "SalesParts.h"

class QWidget;

namespace norvik {

class TfPayment;
class TMainPay;

// Fills the payment side's hooks with the drawer-entry forms: the tip dialog of the payment form,
// the part-payments page, the cancelled sale's reason and the misc payment menu of Total on an
// empty sale; and the finaliser's dockets and deposit receipts with the till's printer (the print
// form's, created at start-up). Parent owns the forms' windows while they show.
void InstallPayoutForms(TMainPay &Pay, TfPayment &Payment, const TSalesParts &Parts, QWidget *Parent);

} // namespace norvik
