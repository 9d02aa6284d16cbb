#pragma once

#include <functional>
#include <memory>

namespace norvik {

class DriverOutlets;
class DriverTill;
struct DriverSplit;
class SaleDriver;
class TTableActions;
class TMenuActions;

// TCheckout, the checkout of the started till (the object the sales and payment forms drive) over
// the controller, whose permission gate OnClerkPassword answers the rights; PaymentSession (the
// payment's rules over the tender totals) on the checkout's session; the tender totals by catalogue
// entry (TPosMoney.Amount/SetAmount/Surcharge/Total). Tenders are named by their catalogue key.
// Answers the opening of the sales screen: the checkout's ResetSale, run where the window runs it.
// The controller's held sales (outlets) reopen through the checkout. Split: the split lists of the
// TSplitLists commands, on which a payment's split step works. TPaymentChecks and TRoomCharges
// (PaymentCheckBindings.h) ask the checkout's closing checks.
std::function<void()> BindPaymentSession(SaleDriver &driver, DriverTill &till, TTableActions &tables,
                                         TMenuActions &menus, DriverOutlets &outlets,
                                         std::shared_ptr<DriverSplit> Split);

} // namespace norvik
