/*
 * Lets the driver work the current sale's tender totals and the sale controller by name, and lets
 * the controller's own callbacks reach the driver. Commands come in as text, are parsed, run
 * through a member pointer or a lambda, and answer as text. In the other direction DriverSalesView
 * turns the controller's callbacks into printed event lines or into questions, and the password
 * handlers ask the driver too. The tender totals are looked up through the till at each call,
 * whereas the controller is held by pointer and must outlive its table. The grid commands need the
 * controller's view to be a TTextSalesView, which DriverSalesView is.
 */
#include "ControllerBindings.h"

#include "apps/saledrv/driver/ItemEntryBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/menus/MenuItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/TextSalesView.h"

#include <stdexcept>
#include <string>

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

// Looked up for each call rather than kept, so an operation works on the engine the till holds at
// that moment. Without an engine Need gets a null pointer and the message, and Money() is not
// called.
TPosMoney &money(const DriverTill &till)
{
    SaleModules *sale = till.Sale();
    return DriverTill::Need(sale ? &sale->Money() : nullptr, "there are no tender totals (TPosMoney)");
}

Currency amountArg(const QString &text)
{
    return DriverValue::parse<Currency>(text);
}

// An operation of TPosMoney without arguments that answers an amount.
Operation moneyGetter(const DriverTill *d, Currency (TPosMoney::*get)() const)
{
    // The getter is chosen at binding time but applied to the TPosMoney found at call time; its
    // amount is turned into text for the answer.
    return {{}, [d, get](const QStringList &) { return DriverValue::text((money(*d).*get)()); }};
}

// An operation of TPosMoney that takes one amount.
Operation moneySetter(const DriverTill *d, void (TPosMoney::*set)(Currency))
{
    return {{QStringLiteral("Value")}, [d, set](const QStringList &a) {
                (money(*d).*set)(amountArg(a[0]));
                return QString();
            }};
}

// For methods that neither take nor return anything, such as Reset or Negate; the driver gets an
// empty answer.
Operation moneyCall(const DriverTill *d, void (TPosMoney::*call)())
{
    return {{}, [d, call](const QStringList &) {
                (money(*d).*call)();
                return QString();
            }};
}

// The tender of card 1-6; other numbers throw std::out_of_range.
const TenderEntry &cardArg(const QString &text)
{
    const int n = DriverValue::parse<int>(text);
    // The range is tested before the catalogue is asked, so 0 or 7 does not reach ByCard, and a
    // number in range without an entry ends in the same throw. For 7 the message reads "Card
    // number 7 is not 1 to 6".
    const TenderEntry *card = n >= 1 && n <= TenderCatalogue::CardCount ? TenderCatalogue::ByCard(n) : nullptr;
    if (!card)
        throw std::out_of_range("Card number " + std::to_string(n) + " is not 1 to 6");
    return *card;
}

// Card number first, then for setters an amount.
Operation cardGetter(const DriverTill *d, Currency (TPosMoney::*get)(const TenderEntry &) const)
{
    // The TPosMoney methods want the catalogue entry, not the number, so cardArg first turns "3"
    // into the tender of card 3 or throws.
    return {{QStringLiteral("Card")},
            [d, get](const QStringList &a) { return DriverValue::text((money(*d).*get)(cardArg(a[0]))); }};
}

} // namespace

void BindTenderTotals(SaleDriver &driver, DriverTill &till)
{
    // The operations and fields keep this pointer, so the till must live as long as the driver's
    // table is used.
    const DriverTill *d = &till;
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosMoney"));
    const std::pair<const char *, void (TPosMoney::*)()> calls[] = {
        {"ClearTotals", &TPosMoney::ClearTotals},
        {"ClearTenders", &TPosMoney::ClearTenders},
        {"Reset", &TPosMoney::Reset},
        {"Negate", &TPosMoney::Negate},
    };
    for (const auto &[name, call] : calls)
        t.operations[QLatin1String(name)] = moneyCall(d, call);
    const std::pair<const char *, void (TPosMoney::*)(Currency)> setters[] = {
        {"SetItemsTotal", &TPosMoney::SetItemsTotal},
        {"AddToItemsTotal", &TPosMoney::AddToItemsTotal},
        {"SetSaleTotal", &TPosMoney::SetSaleTotal},
        {"SetCash", &TPosMoney::SetCash},
        {"SetCashOut", &TPosMoney::SetCashOut},
        {"SetPaymentAmount", &TPosMoney::SetPaymentAmount},
        {"SetPartPaid", &TPosMoney::SetPartPaid},
        {"SetQuickCash", &TPosMoney::SetQuickCash},
        {"SetTip", &TPosMoney::SetTip},
    };
    for (const auto &[name, set] : setters)
        t.operations[QLatin1String(name)] = moneySetter(d, set);
    const std::pair<const char *, Currency (TPosMoney::*)() const> getters[] = {
        {"GetItemsTotal", &TPosMoney::GetItemsTotal},
        {"GetSaleTotal", &TPosMoney::GetSaleTotal},
        {"GetTotalTendered", &TPosMoney::GetTotalTendered},
        {"GetRoundedTotal", &TPosMoney::GetRoundedTotal},
        {"GetAmountDue", &TPosMoney::GetAmountDue},
        {"GetRounding", &TPosMoney::GetRounding},
        {"GetChange", &TPosMoney::GetChange},
    };
    for (const auto &[name, get] : getters)
        t.operations[QLatin1String(name)] = moneyGetter(d, get);
    // The cards by number (the other tenders by catalogue key: Amount, SetAmount, Surcharge, Total).
    t.operations[QStringLiteral("GetTender")] = cardGetter(d, &TPosMoney::Amount);
    t.operations[QStringLiteral("SetTender")] = {{QStringLiteral("Card"), QStringLiteral("Value")},
                                                 [d](const QStringList &a) {
                                                     // Both texts are converted before SetAmount runs, so
                                                     // a wrong card number or an unreadable amount leaves
                                                     // the tender as it was.
                                                     money(*d).SetAmount(cardArg(a[0]), amountArg(a[1]));
                                                     return QString();
                                                 }};
    t.operations[QStringLiteral("GetCardSurcharge")] = cardGetter(d, &TPosMoney::Surcharge);
    t.operations[QStringLiteral("GetCardTotal")] = cardGetter(d, &TPosMoney::Total);

    // Fields as they stand; amounts are written through the operations (they round).
    const std::pair<const char *, Currency (TPosMoney::*)() const> values[] = {
        {"ItemsTotal", &TPosMoney::GetItemsTotal},
        {"SaleTotal", &TPosMoney::GetSaleTotal},
        {"Cash", &TPosMoney::CashAmount},
        {"CashOut", &TPosMoney::CashOutAmount},
        {"PaymentAmount", &TPosMoney::GetPaymentAmount},
        {"PartPaid", &TPosMoney::PartPaidAmount},
        {"QuickCash", &TPosMoney::GetQuickCash},
        {"Tip", &TPosMoney::TipAmount},
    };
    // The pair is unpacked by hand because the lambda has to capture the getter, and before C++20
    // a structured binding cannot be captured. The amounts come back by value, so a field gives no
    // way to write past the rounding operations.
    for (const auto &value : values) {
        const auto get = value.second;
        t.members[QLatin1String(value.first)] =
            SaleDriver::readOnlyField<Currency>([d, get] { return (money(*d).*get)(); });
    }
    // The only writable field of this class. The lambda returns a reference to the live member, so
    // a write lands in the current TPosMoney directly; returning a plain bool would hand out a
    // copy.
    t.members[QStringLiteral("FixedPayment")] =
        SaleDriver::valueField<bool>([d]() -> bool & { return money(*d).FixedPayment; });
}

void BindSaleController(SaleDriver &driver, TPosMain &main)
{
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosMain"));
    // The operations and fields below capture this address. Unlike the tender totals, the
    // controller is not looked up again, so the table must not be used after the controller is
    // gone.
    TPosMain *m = &main;
    // Fits only void methods without arguments. What such a call changes has to be read afterwards
    // through the fields or the grid.
    const auto call = [m](void (TPosMain::*op)()) { return SaleDriver::method(m, op); };
    t.operations[QStringLiteral("ResetForNewSale")] = call(&TPosMain::ResetForNewSale);
    t.operations[QStringLiteral("FrequentShopper")] = call(&TPosMain::FrequentShopper);
    t.operations[QStringLiteral("CalcTotals")] = call(&TPosMain::CalcTotals);
    t.operations[QStringLiteral("AppendBlankRow")] = call(&TPosMain::AppendBlankRow);
    t.operations[QStringLiteral("ClearLastRow")] = call(&TPosMain::ClearLastRow);
    t.operations[QStringLiteral("GetHappyHour")] = call(&TPosMain::GetHappyHour);
    t.operations[QStringLiteral("SetStatusMsg")] = {
        {QStringLiteral("Stat")}, [m](const QStringList &a) {
            const int stat = DriverValue::parse<int>(a[0]);
            // Checked before the cast, because converting an int to the enum does not itself test
            // for a matching enumerator. The check relies on msOK being the first message and
            // msNotZeroPrice the last; one added after it is refused until this bound moves.
            if (stat < int(TStatMsg::msOK) || stat > int(TStatMsg::msNotZeroPrice))
                throw DriverError(QStringLiteral("%1 is no status message (0 to %2)")
                                      .arg(a[0])
                                      .arg(int(TStatMsg::msNotZeroPrice)));
            m->SetStatusMsg(TStatMsg(stat));
            return QString();
        }};
    t.operations[QStringLiteral("DrawLine")] = {{QStringLiteral("I")}, [m](const QStringList &a) {
                                                    m->DrawLine(DriverValue::parse<int>(a[0]));
                                                    return QString();
                                                }};
    t.operations[QStringLiteral("LineChanged")] = {{QStringLiteral("I")}, [m](const QStringList &a) {
                                                       m->LineChanged(DriverValue::parse<int>(a[0]));
                                                       return QString();
                                                   }};
    t.operations[QStringLiteral("FocusSellGrid")] = {{QStringLiteral("ToEnd")}, [m](const QStringList &a) {
                                                         m->FocusSellGrid(DriverValue::parse<bool>(a[0]));
                                                         return QString();
                                                     }};
    t.operations[QStringLiteral("DeleteItem")] = {
        {QStringLiteral("Row"), QStringLiteral("Confirm")}, [m](const QStringList &a) {
            m->DeleteItem(DriverValue::parse<int>(a[0]), DriverValue::parse<bool>(a[1]));
            return QString();
        }};
    t.operations[QStringLiteral("RemoveLine")] = {{QStringLiteral("Row")}, [m](const QStringList &a) {
                                                      m->RemoveLine(DriverValue::parse<int>(a[0]));
                                                      return QString();
                                                  }};

    // The controller's state, read and written as it stands (the table state: BindParkedSales).
#define MAIN(type, name)                                                                                     \
    t.members[QStringLiteral(#name)] = SaleDriver::valueField<type>([m]() -> type & { return m->name; })
    // The macro uses the member's name as the driver's field name, so renaming a member also
    // renames the field that callers use. Each lambda returns a reference into the controller: a
    // write sets the member alone, and the binding runs no controller method such as CalcTotals
    // after it.
    MAIN(QString, CurrentMenu);
    MAIN(bool, HappyHourOn);
    MAIN(QString, HappyHourName);
    MAIN(int, HappyHourLevel);
    MAIN(QString, HappyHourMenu);
    MAIN(bool, HeldLevelOn);
    MAIN(int, HeldLevelScope);
    MAIN(int, HeldLevel);
    MAIN(bool, Cancelled);
    MAIN(QString, NoteText);
    MAIN(bool, Busy);
    MAIN(bool, SetInProgress);
    MAIN(bool, PendingPriceOn);
    MAIN(Currency, PendingPrice);
    MAIN(Currency, SaleDiscount);
    MAIN(QString, CurrentSeat);
    MAIN(bool, PriceEnquiryMode);
#undef MAIN
    // Read as the number that SetStatusMsg accepts. It is read-only, so a status is changed
    // through that operation and its range check.
    t.members[QStringLiteral("StatusMsg")] =
        SaleDriver::readOnlyField<int>([m] { return int(m->StatusMsg); });
    // The entries are joined by commas, so "A" and "B" read as "A,B" and an empty queue reads as
    // an empty string.
    t.members[QStringLiteral("PopupQueue")] =
        SaleDriver::readOnlyField<QString>([m] { return m->PopupQueue.join(u','); });
    t.members[QStringLiteral("QueuedRows")] =
        SaleDriver::readOnlyField<QString>([m] { return m->QueuedRows.join(u','); });

    // The sales view: row count, one row's cells joined by "|", the labels and fields.
    const auto view = [m]() -> TTextSalesView & {
        // The cast is made at each use, not at binding. A controller with another kind of view can
        // therefore still be bound, and only the entries that go through this lambda fail.
        auto *text = dynamic_cast<TTextSalesView *>(&m->View);
        if (!text)
            throw DriverError(QStringLiteral("the sale controller has no sales view"));
        return *text;
    };
    t.operations[QStringLiteral("GridRow")] = {
        {QStringLiteral("Row")}, [view](const QStringList &a) {
            const int row = DriverValue::parse<int>(a[0]);
            // Row 0, the title row, may be read: with two rows 0 and 1 pass, while -1 and 2 are
            // refused before RowText is called.
            if (row < 0 || row >= view().RowCount())
                throw DriverError(QStringLiteral("the grid has no row %1").arg(a[0]));
            return view().RowText(row);
        }};
    t.members[QStringLiteral("RowCount")] =
        SaleDriver::readOnlyField<int>([view] { return view().RowCount(); });
    t.members[QStringLiteral("CurrentRow")] = SaleDriver::readOnlyField<int>([view] { return view().Row; });
    t.members[QStringLiteral("CurrentCol")] = SaleDriver::readOnlyField<int>([view] { return view().Col; });
    t.members[QStringLiteral("TableNameText")] =
        SaleDriver::readOnlyField<QString>([view] { return view().TableName; });
    t.members[QStringLiteral("ChangeVisible")] =
        SaleDriver::readOnlyField<bool>([view] { return view().ChangeVisible; });
    t.members[QStringLiteral("TotalText")] =
        SaleDriver::readOnlyField<QString>([view] { return view().TotalText; });
    t.members[QStringLiteral("ItemCountText")] =
        SaleDriver::readOnlyField<QString>([view] { return view().ItemCountText; });
    t.members[QStringLiteral("VIPEnabled")] = SaleDriver::readOnlyField<bool>([view] { return view().VIP; });
    t.members[QStringLiteral("GridFocused")] =
        SaleDriver::readOnlyField<bool>([view] { return view().GridFocused; });

    // Cells of the sales view by the controller's column names, written as typing does (a code
    // "n*code" puts n into the quantity cell); the title row is not typed into.
    const auto column = [view](const QString &name) { return view().GridColumns()[SaleColumnNamed(name)]; };
    const auto row = [view](const QString &text, int first) {
        // The flag is needed because toInt also returns 0 for text that is no number, and 0 is a
        // real row. The lowest row comes from the caller, 1 for typing and 0 for reading: with two
        // rows " 1 " passes for both, "0" only for reading.
        bool ok = false;
        const int r = text.trimmed().toInt(&ok);
        const int last = view().RowCount() - 1;
        if (!ok || r < first || r > last)
            throw DriverError(QStringLiteral("the grid has no row \"%1\" (%2 to %3)").arg(text).arg(first).arg(last));
        return r;
    };
    // Every refusal comes before the first SetCell, so a command that is turned down leaves the
    // cells and the current position unchanged.
    driver.bindCommand(
        QStringLiteral("cell"),
        {QStringLiteral("cell|ROW|NAME=text"), [m, view, column, row](const QStringList &a) {
             if (a.size() != 2 || !a[1].contains(u'='))
                 throw DriverError(QStringLiteral("cell needs ROW and NAME=text"));
             const int r = row(a[0], 1);
             // The first "=" ends the column name, so the text may hold more of them: "NAME=a=b"
             // writes "a=b". The check above has made sure that there is one.
             const qsizetype eq = a[1].indexOf(u'=');
             const int col = column(a[1].left(eq));
             // As the sales grid: no typing while the controller is busy, none into the totals.
             if (m->Busy)
                 throw DriverError(QStringLiteral("the sale is busy (TPosMain.Busy): row %1 is not typed into")
                                       .arg(r));
             TTextSalesView &v = view();
             if (col == v.GridColumns().Total)
                 throw DriverError(QStringLiteral("the TOTAL column is not typed into"));
             QString text = a[1].mid(eq + 1);
             // The "*" key of the code cell: what was typed before it becomes the quantity.
             const qsizetype star = col == v.GridColumns().Code ? text.lastIndexOf(u'*') : -1;
             // For "3*ABC" in the code column star is 1: the quantity cell gets "3" and the code
             // becomes "ABC". The last star splits the text and earlier ones are dropped, so
             // "2*3*ABC" gives the quantity "23", and "*ABC" writes an empty quantity. In other
             // columns star is -1 and the text stays whole.
             if (star >= 0) {
                 v.SetCell(v.GridColumns().Qty, r, text.left(star).remove(u'*').trimmed());
                 text = text.mid(star + 1);
             }
             v.SetCell(col, r, text);
             // The position is set after the writing, to the cell that was named, even when the
             // quantity cell was filled as well.
             v.SetCurrentRow(r);
             v.SetCurrentCol(col);
             return QString();
         }});
    driver.bindCommand(QStringLiteral("cell?"),
                       {QStringLiteral("cell?|ROW|NAME"), [view, column, row](const QStringList &a) {
                            if (a.size() != 2)
                                throw DriverError(QStringLiteral("cell? takes ROW and NAME"));
                            // Reading is freer than typing: the 0 lets the title row in, and
                            // neither the Busy state nor the TOTAL column is refused.
                            const int r = row(a[0], 0);
                            return view().Cell(column(a[1]), r);
                        }});
}

void StartSalesView(TPosMain &, TTextSalesView &view)
{
    // As the sales form opens: the title row and the entry row, the code cell current.
    view.SetRowCount(2);
    // The row count is set before this, since row 1 has to exist before it can be made current or
    // get its line number "1". The controller passed in is not used.
    view.SetCurrentRow(1);
    view.SetCurrentCol(view.GridColumns().Code);
    view.SetCell(view.GridColumns().Line, 1, QStringLiteral("1"));
}

void DriverSalesView::event(QStringList fields)
{
    // The list is taken by value, so only this copy is changed. OnRearDisplay with two lines is
    // written as four fields: "event", "OnRearDisplay" and the two lines.
    fields.prepend(QStringLiteral("event"));
    m_driver.write(fields);
}

// The empty string is the fallback handed to the driver, so a question without an answer gives the
// controller an empty name, account or seat.
QString DriverSalesView::askText(const QString &name) { return m_driver.ask(name, QString()); }

QString DriverSalesView::OnGetGeneralResumedName() { return askText(QStringLiteral("OnGetGeneralResumedName")); }
QString DriverSalesView::OnSetGeneralSuspendName() { return askText(QStringLiteral("OnSetGeneralSuspendName")); }
QString DriverSalesView::OnGetFrequentShopper() { return askText(QStringLiteral("OnGetFrequentShopper")); }

void DriverSalesView::OnSetFrequentShopper(const QString &Account)
{
    event({QStringLiteral("OnSetFrequentShopper"), Account});
}

void DriverSalesView::OnNewFreqShopper() { event({QStringLiteral("OnNewFreqShopper")}); }

int DriverSalesView::OnGetCovers()
{
    bool ok = false;
    // The answer is trimmed, so " 4 " gives 4. Text that is no whole number, such as "four",
    // counts as 0, the same as the fallback.
    const int covers = m_driver.ask(QStringLiteral("OnGetCovers"), QStringLiteral("0")).trimmed().toInt(&ok);
    return ok ? covers : 0;
}

QString DriverSalesView::OnGetSeat() { return askText(QStringLiteral("OnGetSeat")); }
void DriverSalesView::OnChangeClerk() { event({QStringLiteral("OnChangeClerk")}); }

QString DriverSalesView::OnTableArrayResume(bool OTCMode)
{
    // The mode is part of the question's name, after a space, so the two modes are separate
    // questions to the driver and can be answered differently.
    return m_driver.ask(QStringLiteral("OnTableArrayResume ") + DriverValue::text(OTCMode), QString());
}

Currency DriverSalesView::OnGetWeight()
{
    Currency weight;
    const QString typed = m_driver.ask(QStringLiteral("OnGetWeight"), DriverValue::text(Currency()));
    // Text that tryParse refuses gives a default Currency, the same value that is offered as the
    // fallback, so a mistyped weight raises no error here.
    return Currency::tryParse(typed.toStdString(), weight) ? weight : Currency();
}

void DriverSalesView::OnShowProgress(int ProgMin, int ProgPos, int ProgMax)
{
    event({QStringLiteral("OnShowProgress"), DriverValue::text(ProgMin), DriverValue::text(ProgPos),
           DriverValue::text(ProgMax)});
}

void DriverSalesView::OnHideProgress() { event({QStringLiteral("OnHideProgress")}); }

void DriverSalesView::OnSetStatusMsgEvent(TStatMsg Stat)
{
    // The event carries the text of the status, while the StatusMsg field of TPosMain gives its
    // number.
    event({QStringLiteral("OnSetStatusMsgEvent"), StatMsgText(Stat)});
}

void DriverSalesView::OnCountDown() { event({QStringLiteral("OnCountDown")}); }
void DriverSalesView::OnShowItemInfo(const QString &Code) { event({QStringLiteral("OnShowItemInfo"), Code}); }
void DriverSalesView::OnSearchPLU(const QString &Text) { event({QStringLiteral("OnSearchPLU"), Text}); }
void DriverSalesView::OnRedrawMenu() { event({QStringLiteral("OnRedrawMenu")}); }

void DriverSalesView::OnShowPopupMenu()
{
    // The pointer is null until SetMenus is called and is not owned, so the menu actions must live
    // as long as popups can be shown. Without menus or a current popup the event is still written,
    // with an empty name.
    const TMyMenuItem *popup = m_menus ? m_menus->CurrentPopup() : nullptr;
    event({QStringLiteral("OnShowPopupMenu"), popup ? popup->MENU_NO : QString()});
}

void DriverSalesView::OnHidePopupMenu() { event({QStringLiteral("OnHidePopupMenu")}); }
void DriverSalesView::OnHospitalityDone() { event({QStringLiteral("OnHospitalityDone")}); }
void DriverSalesView::OnResetForNewSale() { event({QStringLiteral("OnResetForNewSale")}); }

void DriverSalesView::OnRearDisplay(const QString &Line1, const QString &Line2)
{
    event({QStringLiteral("OnRearDisplay"), Line1, Line2});
}

void DriverSalesView::OnPartPaidChanged(Currency Amount)
{
    event({QStringLiteral("OnPartPaidChanged"), DriverValue::text(Amount)});
}

void AssignControllerEvents(SaleDriver &driver, TPosMain &main)
{
    // Both handlers keep this pointer after the function has returned, so the driver must live as
    // long as the controller may ask for a password.
    SaleDriver *d = &driver;
    // The gate's questions, asked with whether the clerk holds the right; the gate decides when.
    main.OnClerkPassword = [d](const TRightRequest &R) -> TRightAnswer {
        // The fallback is the right the clerk holds, so without an answer that right decides. Case
        // and outer blanks do not matter: " Yes " grants, while "1" or an empty answer refuses.
        const QString a = d->ask(QStringLiteral("OnClerkPassword"), DriverValue::text(R.Held)).trimmed().toLower();
        return a == QLatin1String("true") || a == QLatin1String("yes");
    };
    // A manager's ID that no queued answer gives is no manager: refused, whatever the caller hoped.
    main.OnManagerPassword = [d](const TRightRequest &) -> TRightAnswer {
        // The request is left unnamed because nothing in it is used: unlike the clerk's question,
        // the fallback here does not depend on the right held. The accepted words are the same
        // two.
        const QString a = d->ask(QStringLiteral("OnManagerPassword"), DriverValue::text(false)).trimmed().toLower();
        return a == QLatin1String("true") || a == QLatin1String("yes");
    };
}

} // namespace norvik
