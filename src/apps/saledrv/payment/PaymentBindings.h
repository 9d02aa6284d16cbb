#pragma once

#include <functional>

namespace norvik {

class DriverOutlets;
class DriverTill;
class SaleDriver;
class TTableActions;
class TMenuActions;

// TCheckout, the checkout of the started till (the object the sales and payment forms drive) over
// the controller, whose permission gate OnClerkPassword answers the rights; PaymentSession (the
// payment's rules over the tender totals) on the checkout's session; the tender totals by catalogue
// entry (TPosMoney.Amount/SetAmount/Surcharge/Total). Tenders are named by their catalogue key.
// Answers the opening of the sales screen: the checkout's ResetSale, run where the window runs it.
// The controller's held sales (outlets) reopen through the checkout.
std::function<void()> BindPaymentSession(SaleDriver &driver, DriverTill &till, TTableActions &tables,
                                         TMenuActions &menus, DriverOutlets &outlets);

} // namespace norvik
