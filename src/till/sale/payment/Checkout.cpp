/*
 * Carries a till payment from choosing its mode to booking or abandoning it. A payment starts by
 * setting a mode and clearing the last payment's amounts; the mode then decides which tenders are
 * offered, what is prefilled and which checks apply. The amounts live in the shared money object
 * and the sale's flags in the shared state, so the steps here mostly order calls on those.
 * PayRefusal is the gate before money is taken, after which Close books the whole sale or
 * BookPartPay and EndPartPay book a part of it. The sale controller may be absent: most steps then
 * skip its recalculation, while steps() throws.
 */
#include "Checkout.h"

#include "core/base/KavMiscFuncs.h"
#include "dbf/DbfTestPoints.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/journal/MoneyFields.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/items/KavMain.h"
#include "core/base/Exceptions.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/journal/SaleSnapshot.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillUi.h"

#include <QStringList>

#include <stdexcept>
#include <utility>

namespace norvik {

using KavMiscFuncs::RoundCashPayment;

namespace {

// Read in both directions, by ModeName and ParseMode. A mode without a row here would have an
// empty name and could not be parsed.
const struct {
    TCheckout::Mode mode;
    const char *name;
} ModeNames[] = {{TCheckout::Mode::Sale, "Sale"},     {TCheckout::Mode::PartPay, "PartPay"},
                 {TCheckout::Mode::Layby, "Layby"},   {TCheckout::Mode::ShopperDeposit, "ShopperDeposit"},
                 {TCheckout::Mode::Refund, "Refund"}, {TCheckout::Mode::Debtor, "Debtor"}};

// The tenders the payment form gives a page of their own; the catalogue's others are listed after
// the voucher.
bool ownPage(const TenderEntry &e)
{
    // Entries are matched by address, not by key, so this relies on the catalogue handing out the
    // same object for a key each time. The addresses are looked up once, on the first call.
    static const TenderEntry *const own[] = {&TenderCatalogue::Get("CASH"), &TenderCatalogue::Get("CHEQUE"),
                                             &TenderCatalogue::Get("VOUCHER"),
                                             &TenderCatalogue::Get("SHOPPER"), &TenderCatalogue::Get("ROOM")};
    // A non-zero Card marks a card tender, which addCommon lists in its own loop by card number.
    if (e.Card != 0)
        return true;
    for (const TenderEntry *o : own)
        if (o == &e)
            return true;
    return false;
}

} // namespace

QString TCheckout::ModeName(Mode M)
{
    // A mode missing from the table gives an empty string, not an error.
    for (const auto &m : ModeNames)
        if (m.mode == M)
            return QLatin1String(m.name);
    return QString();
}

bool TCheckout::ParseMode(const QString &Text, Mode &M)
{
    // Case and surrounding blanks are ignored, so " layby " gives Mode::Layby. When nothing
    // matches, M keeps the value the caller put there.
    for (const auto &m : ModeNames)
        if (Text.trimmed().compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0) {
            M = m.mode;
            return true;
        }
    return false;
}

TCheckout::TCheckout(const TParts &Parts, const TRightGate &Gate, std::unique_ptr<TSeams> Seams)
    : m_parts(Parts), m_gate(Gate), m_seams(std::move(Seams)), m_session(Parts.Money, Parts.Ini, Parts.Store)
{
    // Tests the member and not the parameter, which is empty once it has been moved from. Later
    // calls use m_seams without a null check, so construction has to fail here.
    if (!m_seams)
        throw AssertionFailure("TCheckout", "made without its seams");
}

TPaymentChecks TCheckout::Checks(std::function<void()> SelectDebtor) const
{
    return m_seams->Checks(std::move(SelectDebtor));
}

const TCheckout::TSaleSteps &TCheckout::steps(const char *User) const
{
    // For steps that cannot do without the controller; User begins the exception's text. Methods
    // that can go on without it test m_parts.Steps themselves.
    if (!m_parts.Steps)
        throw AssertionFailure("TCheckout", std::string(User) + " without the sale controller");
    return *m_parts.Steps;
}

TTableActions &TCheckout::tables() const
{
    return steps("A table step").Tables;
}

TPosMenu *TCheckout::menus() const
{
    return m_parts.Menus.Get();
}

// ---- The payment and its mode -------------------------------------------------------------------

void TCheckout::Begin(Mode M)
{
    // The mode comes first and everything an earlier payment left is wiped, so a caller must set
    // its own payment amount, total and prefill after Begin, never before it.
    m_mode = M;
    m_parts.Money.ClearTenders();
    m_parts.Money.SetCashOut(Currency());
    // An amount fixed by a payment of another mode begun before (a layby deposit) goes with it.
    m_parts.Money.SetPaymentAmount(Currency());
    m_parts.Money.FixedPayment = false;
    // A part payment or a refund leaves both the sale type and the surcharge as they stand. Only a
    // sale resets the type, and laybys, deposits and debtor payments drop the surcharge.
    if (M == Mode::Sale)
        m_parts.State.SetSaleType(QStringLiteral("PUR"));
    else if (M == Mode::Layby || M == Mode::ShopperDeposit || M == Mode::Debtor)
        m_parts.State.ApplySurchargeOn(false);
}

bool TCheckout::OfferSurcharge()
{
    // Switched on exactly when a percentage is set: 1.5 turns it on, 0 turns it off. The answer is
    // read back from the state and not taken from the percentage.
    m_parts.State.ApplySurchargeOn(!m_parts.State.GetSurchargePercent().isZero());
    return m_parts.State.AppliesSurcharge();
}

void TCheckout::EndRefund()
{
    m_parts.Calc.ToggleRefund();
}

int TCheckout::ReceiptCopies() const
{
    return m_session.ReceiptCopies(m_parts.State.GetSaleType());
}

// ---- Tenders offered ----------------------------------------------------------------------------

void TCheckout::addCommon(QList<const TenderEntry *> &List, bool Cheques) const
{
    // The order of appending is the order the clerk is offered: cheque, cards by number, voucher,
    // then the rest of the catalogue. Cash and the mode's special tenders are added by Offered.
    if (Cheques)
        List << &TenderCatalogue::Get("CHEQUE");
    // Card numbers count from 1. A card whose configured name is blank is left out, which is how a
    // shop hides it.
    for (int n = 1; n <= TenderCatalogue::CardCount; ++n) {
        const TenderEntry &card = *TenderCatalogue::ByCard(n);
        if (!card.ListName(m_parts.Ini).trimmed().isEmpty())
            List << &card;
    }
    if (m_parts.Ini.VouchDoll.GetValue())
        List << &TenderCatalogue::Get("VOUCHER");
    // ownPage keeps out what is listed elsewhere. It also counts the voucher, so one switched off
    // just above does not come back through this loop. A FormCode of 0 keeps an entry off the list
    // altogether.
    for (const TenderEntry &e : TenderCatalogue::All())
        if (e.FormCode != 0 && !ownPage(e))
            List << &e;
}

QList<const TenderEntry *> TCheckout::Offered() const
{
    // Cash heads the list in every mode; the switch only decides what follows it.
    QList<const TenderEntry *> list{&TenderCatalogue::Cash()};
    const TenderEntry *shopper = &TenderCatalogue::Get("SHOPPER");
    switch (m_mode) {
    case Mode::Sale:
        // The industry is tested first, so a shop with industry 0 never opens the setup table for
        // this. A refund asks for the room-charge system alone.
        if (m_parts.Store.GetIndustry() != 0 && RoomChargeSystem())
            list << &TenderCatalogue::Get("ROOM");
        addCommon(list, m_parts.Ini.AcceptCheques.GetValue());
        if (ShopperListed())
            list << shopper;
        break;
    case Mode::Refund:
        if (RoomChargeSystem())
            list << &TenderCatalogue::Get("ROOM");
        addCommon(list, true);
        // A refund tests only for a shopper and not for a balance as ShopperListed does, because
        // money is going back: a shopper with 0.00 available can still be refunded this way.
        if (m_parts.Ini.FreqDoll.GetValue() && HasShopper())
            list << shopper;
        break;
    case Mode::Layby:
        addCommon(list, true);
        if (ShopperListed())
            list << shopper;
        break;
    case Mode::PartPay:
    case Mode::ShopperDeposit:
    case Mode::Debtor:
        addCommon(list, true);
        break;
    }
    return list;
}

QString TCheckout::OfferedKeys() const
{
    QStringList keys;
    for (const TenderEntry *e : Offered())
        keys << QLatin1String(e->Key);
    return keys.join(u',');
}

bool TCheckout::Offers(const TenderEntry &Tender) const
{
    // Compares addresses, so Tender must be the catalogue's own entry; a copy of it would not be
    // found. The list is built afresh on each call and so follows the mode and settings of the
    // moment.
    return Offered().contains(&Tender);
}

bool TCheckout::OffersPartPay(bool SplitShown) const
{
    return m_mode == Mode::Sale && partPayAllowed(SplitShown);
}

bool TCheckout::partPayAllowed(bool SplitShown) const
{
    // Once a sale has a part payment, further ones stay possible even when the split is not shown;
    // the setting must be on in either case.
    return m_parts.Ini.AllowPartPay.GetValue() && (m_parts.Sell.PartPayCount > 0 || SplitShown);
}

QString TCheckout::PartPayRefusal() const
{
    // Uses the remembered m_splitShown, where OffersPartPay is told by its caller. An empty string
    // means part pay is allowed.
    if (partPayAllowed(m_splitShown))
        return QString();
    return QStringLiteral("Refused: ") + QLatin1String(PartPayNotAllowed);
}

QString TCheckout::SplitRefusal() const
{
    // Not being offered is reported ahead of not being shown, so when both hold the clerk gets the
    // first reason.
    if (!m_splitOffered)
        return QStringLiteral("Refused: ") + QLatin1String(SplitNotOffered);
    if (!m_splitShown)
        return QStringLiteral("Refused: ") + QLatin1String(SplitSalesOff);
    return QString();
}

bool TCheckout::HasShopper() const
{
    return m_parts.Shopper && !m_parts.Shopper->TrimmedAccount.isEmpty();
}

Currency TCheckout::ShopperAvailable() const
{
    // No shopper counts as zero available, which keeps ShopperListed false and caps a typed amount
    // at zero.
    return m_parts.Shopper ? m_parts.Shopper->DOLLAVAIL : Currency();
}

QString TCheckout::ShopperName() const
{
    return m_parts.Shopper ? m_parts.Shopper->Name : QString();
}

bool TCheckout::ShopperListed() const
{
    return m_parts.Ini.FreqDoll.GetValue() && HasShopper() && ShopperAvailable() > Currency();
}

bool TCheckout::RoomChargeSystem() const
{
    // Any non-blank ROOMCHTYPE in the first row of the setup table means there is such a system. A
    // missing data module, an empty table or a failed read all answer no.
    TDM *dm = m_parts.Dm.Get();
    if (!dm)
        return false;
    TDbfDataSet &setup = dm->tPosSetup;
    QString type;
    try {
        setup.Open();
        setup.First();
        if (!setup.Eof())
            type = setup.AsString(QStringLiteral("ROOMCHTYPE")).trimmed();
    } catch (const std::exception &) {
        // Without the table there is no room-charge system.
        type.clear();
    }
    // Stands after the catch so that the table is closed whether the read worked or threw.
    setup.Close();
    return !type.isEmpty();
}

// ---- Amounts ------------------------------------------------------------------------------------

Currency TCheckout::Amount(const TenderEntry &Tender) const
{
    return m_parts.Money.Amount(Tender);
}

bool TCheckout::shopperCapped() const
{
    // Only these modes hold the shopper tender to the balance. A refund pays into the account, so
    // the balance sets no limit there.
    return m_mode == Mode::Sale || m_mode == Mode::Layby;
}

TCheckout::Typed TCheckout::SetAmount(const TenderEntry &Tender, Currency Value)
{
    // A tender the current mode does not list is turned away before anything is stored.
    if (!Offers(Tender))
        return Typed::NotOffered;
    Typed typed = Typed::Taken;
    // The excess is cut, not refused: with 20.00 available, 25.00 typed is stored as 20.00 and
    // answered with Capped, so the caller can tell the clerk.
    if (&Tender == &TenderCatalogue::Get("SHOPPER") && shopperCapped() && Value > ShopperAvailable()) {
        Value = ShopperAvailable();
        typed = Typed::Capped;
    }
    try {
        m_parts.Money.SetAmount(Tender, Value);
    } catch (const std::overflow_error &) {
        // What was stored stays.
        return Typed::OutOfRange;
    }
    return typed;
}

QString TCheckout::BalanceText() const
{
    // Gives texts such as "owing 5.00" or "change 2.00 ok". When nothing is owing, the last word
    // tells an acceptable balance from an over-tendered one, and anything else reads "under".
    const PaymentBalance b = Balance();
    const QString amount = QString::fromStdString(b.Amount.toFixed(2));
    if (b.Owing)
        return QStringLiteral("owing ") + amount;
    return QStringLiteral("change ") + amount +
           (b.Ok             ? QStringLiteral(" ok")
            : b.OverTendered ? QStringLiteral(" over")
                             : QStringLiteral(" under"));
}

bool TCheckout::CompulsoryTender() const
{
    return m_parts.Clerk.Has(TClerkRight::CompulsoryTender);
}

void TCheckout::PrefillCash()
{
    m_session.PrefillCash(m_mode == Mode::Sale, CompulsoryTender());
}

void TCheckout::PrefillShopperDollars()
{
    // In a refund the session is given no balance at all, which differs from a balance of zero.
    m_session.PrefillShopperDollars(IsRefund() ? std::nullopt : std::optional<Currency>(ShopperAvailable()));
}

void TCheckout::SetChequeDetail(ChequeDetail Detail, const QString &Text)
{
    // The whole cheque record is fetched, one field changed and the record stored again, so
    // details entered earlier survive. Each text is cut to its field's own length, for instance 12
    // characters for the number.
    SaleState::Cheque c = m_parts.State.GetCheque();
    switch (Detail) {
    case ChequeDetail::Number:
        c.No = Text.left(12);
        break;
    case ChequeDetail::Name:
        c.Name = Text.left(35);
        break;
    case ChequeDetail::Bank:
        c.Bank = Text.left(10);
        break;
    case ChequeDetail::Branch:
        c.Branch = Text.left(20);
        break;
    }
    m_parts.State.RecordCheque(c);
}

void TCheckout::SetCardNumber(int Card, const QString &Text)
{
    // A card number outside 1 to CardCount is ignored silently. Longer text keeps its first 16
    // characters.
    if (Card >= 1 && Card <= TenderCatalogue::CardCount)
        m_parts.State.RecordCardNumber(Card, Text.left(16));
}

// ---- Amounts of the modes -----------------------------------------------------------------------

Currency TCheckout::StartLaybyDeposit()
{
    // Only proposes the deposit: the type becomes LBY and the amount is set, but the mode stays as
    // it was until TakeLaybyDeposit. ResumeSale is the way back if the clerk gives up.
    m_parts.State.SetSaleType(QStringLiteral("LBY"));
    m_parts.Money.SetPaymentAmount(m_session.LaybyDeposit());
    return m_parts.Money.GetPaymentAmount();
}

bool TCheckout::TakeLaybyDeposit()
{
    // Does by hand what is needed of Begin, because Begin would wipe the payment amount that
    // StartLaybyDeposit or SetPaymentAmount has just set. The answer is false when that amount is
    // zero.
    TPosMoney &m = m_parts.Money;
    m.ClearTenders();
    m.SetCashOut(Currency());
    m.FixedPayment = true;
    m_mode = Mode::Layby;
    return !m.GetPaymentAmount().isZero();
}

void TCheckout::BackToSale()
{
    m_parts.Money.SetPaymentAmount(Currency());
    m_parts.Money.FixedPayment = false;
    m_mode = Mode::Sale;
}

void TCheckout::ResumeSale()
{
    // Begin also puts the sale type back to PUR after StartLaybyDeposit made it LBY. The total has
    // to be set again before the cash is prefilled.
    BackToSale();
    Begin(Mode::Sale);
    TotalFromItems();
    PrefillCash();
}

Currency TCheckout::StartLaybyPayment()
{
    m_parts.Money.SetPaymentAmount(RoundCashPayment(m_parts.Money.GetAmountDue()));
    return m_parts.Money.GetPaymentAmount();
}

void TCheckout::SetPaymentAmount(Currency Amount)
{
    m_parts.Money.SetPaymentAmount(Amount);
}

void TCheckout::FixPayment()
{
    m_parts.Money.FixedPayment = true;
}

QString TCheckout::TakeShopperDeposit(Currency Amount)
{
    // The amount is zeroed before the check, so a refused deposit leaves no payment amount behind,
    // not even an earlier one.
    m_parts.Money.SetPaymentAmount(Currency());
    const QString refusal = m_session.ShopperDepositRefusal(Amount);
    if (refusal.isEmpty())
        m_parts.Money.SetPaymentAmount(Amount);
    return refusal;
}

bool TCheckout::DropTipForPartPay()
{
    m_parts.Money.SetCashOut(Currency());
    return m_session.DropTipForPartPay();
}

PaymentSession::PartPay TCheckout::TakePartPay(Currency Amount)
{
    // The amount is stored only on Take; for the other answers the payment amount stays as it was
    // and the caller explains why.
    const PaymentSession::PartPay check = m_session.CheckPartPay(Amount);
    if (check == PaymentSession::PartPay::Take)
        m_parts.Money.SetPaymentAmount(Amount);
    return check;
}

void TCheckout::StartDebtor(Currency Amount)
{
    // The debt stands as a sale total with no separate payment amount, and is at once covered by
    // cash: for 50.00 both the total and the cash tender become 50.00.
    TPosMoney &m = m_parts.Money;
    m.SetPaymentAmount(Currency());
    m.SetSaleTotal(Amount);
    m.SetAmount(TenderCatalogue::Cash(), Amount);
}

// ---- VIP and surcharge --------------------------------------------------------------------------

void TCheckout::OfferVip()
{
    SaleState &state = m_parts.State;
    TPosOffer *offers = m_parts.Offers.Get();
    // The question is skipped when VIP sales are off, the sale is VIP already, it was asked
    // before, or no VIP offer has been seen. A surcharge above zero also stops it unless the store
    // allows VIP together with a surcharge.
    if (!m_parts.Ini.VIPSales.GetValue() || state.IsVIPSale() || state.VIPAsked() || !offers ||
        !offers->VIPOfferSeen || (state.GetSurchargePercent() > Currency() && !m_parts.Store.GetVIPSurch()))
        return;
    // Once a sale: a No stands for the sale's later totals.
    state.MarkVIPAsked();
    if (m_parts.Ui.MessageYesNo(QStringLiteral("Is this a VIP customer ?"), QStringLiteral("VIP")))
        state.MarkVIP(true);
}

bool TCheckout::SetVip(bool On)
{
    // True means the flag really changed, so the caller knows that prices need working out again.
    // These modes refuse any change.
    if (m_mode == Mode::PartPay || m_mode == Mode::Layby || m_mode == Mode::ShopperDeposit)
        return false;
    if (On == m_parts.State.IsVIPSale())
        return false;
    m_parts.State.MarkVIP(On);
    return true;
}

bool TCheckout::Vip() const
{
    return m_parts.State.IsVIPSale();
}

void TCheckout::SetSurcharge(bool On)
{
    m_parts.State.ApplySurchargeOn(On);
}

void TCheckout::Recalculate(bool WithOffers)
{
    // Offers change the lines, so they are applied before the totals are added up.
    if (WithOffers && m_parts.Offers)
        m_parts.Offers->ApplyOffers();
    if (m_parts.Steps)
        m_parts.Steps->Main.CalcTotals();
}

void TCheckout::TotalFromItems()
{
    m_parts.Money.SetSaleTotal(m_parts.Money.GetItemsTotal());
}

// ---- Total, part pay, drawer and close ----------------------------------------------------------

void TCheckout::BeginTotal()
{
    // Remembers whether refund mode was on when the total was begun, since RefundIfNegative may
    // toggle it later.
    m_refundAllowed = m_parts.State.InRefundMode();
}

bool TCheckout::RefundIfNegative()
{
    if (m_parts.Money.GetItemsTotal() >= Currency())
        return true;
    // Negative lines pay money out: refund mode needs its right unless F8 gave it.
    if (!m_parts.State.InRefundMode() && !m_refundAllowed) {
        if (!m_gate.Allow(&m_parts.Clerk, TClerkRight::RefundMode))
            return false;
        // Remembered so that another pass in the same total does not ask for the right again;
        // BeginTotal sets it afresh.
        m_refundAllowed = true;
    }
    m_parts.Calc.ToggleRefund();
    return true;
}

bool TCheckout::SplitOffered(bool Bistro) const
{
    return !m_parts.State.InRefundMode() && !Bistro && m_parts.Money.PartPaidAmount() <= Currency();
}

bool TCheckout::NeedsPaymentForm()
{
    TPosMoney &m = m_parts.Money;
    // With items of 18.00 and quick cash of 20.00, cash becomes 20.00 and no form is needed. With
    // quick cash of 10.00 the items exceed it and the form must open. The cash tender is
    // overwritten in both cases.
    const Currency quick = RoundCashPayment(m.GetQuickCash());
    m.SetAmount(TenderCatalogue::Cash(), quick);
    // Quick cash pays a sale, never a refund.
    return m.GetItemsTotal() > quick || m_parts.State.InRefundMode();
}

void TCheckout::PaymentCancelled()
{
    // The tenders go first so that the totals are worked out without them.
    m_parts.Money.ClearTenders();
    if (m_parts.Steps)
        m_parts.Steps->Main.CalcTotals();
}

void TCheckout::UndoRefund(bool RefundAtStart)
{
    // Toggles only if the mode differs from the one at the start, because a toggle on an unchanged
    // mode would itself switch it.
    if (m_parts.State.InRefundMode() == RefundAtStart)
        return;
    m_parts.Calc.ToggleRefund();
    if (m_parts.Steps)
        m_parts.Steps->Main.CalcTotals();
}

TCheckout::Amounts TCheckout::PaidAmounts() const
{
    const TPosMoney &m = m_parts.Money;
    return {m.GetAmountDue() - m.CashOutAmount(), m.GetTotalTendered(), m.GetChange()};
}

void TCheckout::movePartPay()
{
    // The tenders are copied into the part payments before they are cleared; the other way round
    // the money taken would be lost. The hold comes last so that it records the new totals.
    m_parts.Sell.TendersToPartPays();
    // The tenders now stand in the part payments.
    m_parts.Money.ClearTenders();
    if (m_parts.Steps)
        m_parts.Steps->Main.CalcTotals();
    // Kept until the sale's journal takes it: a till stopped now has the sale open again.
    m_parts.Finaliser().HoldPartPaid();
}

TCheckout::Amounts TCheckout::BookPartPay(int Copies)
{
    TPosMoney &m = m_parts.Money;
    // The money is taken: the sale as this part payment leaves it is held first, so that a till
    // stopped from here on has it open again with the part payment, once. The payment then stands
    // as it was for the shopper's credit, the drawer and the docket, which read it; EndPartPay
    // makes it the sale's for good (the same hold written again).
    const SaleSnapshot::Fields paying = SaleSnapshot::CaptureTenders(m, m_parts.Sell);
    movePartPay();
    SaleSnapshot::RestoreTenders(paying, m, m_parts.Sell);
    // The sale's own value, without cash handed out: 120.00 due with 20.00 cash out gives 100.00.
    // It is read after the restore, since movePartPay cleared the tenders.
    const Currency sale = m.GetAmountDue() - m.CashOutAmount();
    // Unless the setting lets them accrue, shopper dollars earn no new credit: a sale of 100.00
    // with 30.00 paid in them counts as 70.00.
    if (TPosShopper *s = m_parts.Shopper.Get())
        s->UpdateAfterSale(Config().FreqShopCredAccrue ? sale : sale - m.Amount(TenderCatalogue::Get("SHOPPER")));
    if (m_parts.Ini.OpnDrw.GetValue())
        m_seams->OpenDrawer();
    dbf::testPoint("pp.drawer");
    m_seams->PrintPartPayment(m_parts.State.GetDocketNo(), Copies);
    return {sale, m.GetTotalTendered(), m.GetChange()};
}

void TCheckout::EndPartPay(bool Taken)
{
    TPosMoney &m = m_parts.Money;
    // BookPartPay put the tenders back after its hold, so they are moved here once more. The
    // payment amount and cash out are zeroed whether or not the payment was taken.
    if (Taken)
        movePartPay();
    m.SetPaymentAmount(Currency());
    m.SetCashOut(Currency());
}

bool TCheckout::OpensDrawer(Currency ItemsTotal) const
{
    // The type is trimmed before it is compared, so padding does not matter. A clerk in training,
    // a CHG or EXCH sale, the drawer setting being off or an items total of zero each keep the
    // drawer shut.
    const QString type = m_parts.State.GetSaleType().trimmed();
    return !m_parts.Clerk.Has(TClerkRight::Training) && type != QLatin1String("CHG") &&
           type != QLatin1String("EXCH") &&
           m_parts.Ini.OpnDrw.GetValue() && !ItemsTotal.isZero();
}

bool TCheckout::Close(int Copies)
{
    // Kitchen items left unsent (the server was away when they were sent) go out before the sale
    // is booked; what still could not go is kept once it is booked, never lost with the sale.
    const bool kitchen = m_parts.Steps && !m_parts.Steps->Tables.BistroTable();
    if (kitchen)
        m_parts.Steps->Tables.SendUnsentKitchen();
    // Booked and Pending both count as closed and return true. Failed leaves the switch and goes
    // on to the message below, with the tenders cleared and the sale still open.
    const SaleFinaliser::Result r = m_parts.Finaliser().FinaliseSale(Copies);
    switch (r.Answer) {
    case SaleFinaliser::Outcome::Booked:
        m_lastOutcome = QStringLiteral("Booked");
        if (kitchen)
            m_parts.Steps->Tables.KeepUnsentKitchen();
        return true;
    // Kept in the journal and booked later; the finaliser has told the clerk.
    case SaleFinaliser::Outcome::Pending:
        m_lastOutcome = QStringLiteral("Pending: ") + r.Reason;
        if (kitchen)
            m_parts.Steps->Tables.KeepUnsentKitchen();
        return true;
    case SaleFinaliser::Outcome::Failed:
        break;
    }
    m_lastOutcome = QStringLiteral("Failed: ") + r.Reason;
    // Nothing was booked: the sale stays on screen to be paid again.
    m_parts.Ui.MessageOk(QStringLiteral("The sale was not finalised and is still open.\r\n") + r.Reason,
                         QStringLiteral("Sale Not Finalised"));
    PaymentCancelled();
    return false;
}

// ---- Quick cash ---------------------------------------------------------------------------------

bool TCheckout::QuickPayOpen(bool InTotal) const
{
    return !InTotal && !m_parts.State.InRefundMode() && m_parts.Money.GetAmountDue() > Currency();
}

bool TCheckout::SetQuickCash(Currency Amount)
{
    TPosMoney &m = m_parts.Money;
    // Cash is stored only once the quick cash covers the amount due. For 17.50 due, 10.00 answers
    // false and a total of 20.00 is taken as cash and answers true.
    m.SetQuickCash(Amount);
    if (m.GetAmountDue() > m.GetQuickCash())
        return false;
    m.SetAmount(TenderCatalogue::Cash(), m.GetQuickCash());
    return true;
}

bool TCheckout::AddQuickCash(int Dollars)
{
    // Adds to what was tapped before, so two taps of 10 make 20.00. NewSale sets the running sum
    // back to zero.
    return SetQuickCash(m_parts.Money.GetQuickCash() + Currency::fromInt(Dollars));
}

bool TCheckout::QuickCashDue()
{
    // A clerk who must enter the tender may not use the exact-amount shortcut.
    if (CompulsoryTender())
        return false;
    return SetQuickCash(m_parts.Money.GetAmountDue());
}

int TCheckout::QuickCopies() const
{
    return ReceiptCopies();
}

void TCheckout::NewSale()
{
    m_parts.Money.SetQuickCash(Currency());
}

bool TCheckout::ResetSale()
{
    if (m_parts.Steps)
        m_parts.Steps->Main.ResetForNewSale();
    return ReopenHeld();
}

bool TCheckout::ReopenHeld()
{
    if (!m_parts.Dm)
        return false;
    // An empty report means there was nothing to tell and the answer is false. Otherwise the
    // totals and the blank entry row are made ready before the message appears.
    const QStringList report = m_parts.Finaliser().RestoreHeld();
    if (report.isEmpty())
        return false;
    if (m_parts.Steps) {
        m_parts.Steps->Main.CalcTotals();
        m_parts.Steps->Main.AppendBlankRow();
    }
    m_parts.Ui.MessageOk(report.join(u'\n'), QStringLiteral("Part Paid Sale"));
    return true;
}

// ---- Cancel -------------------------------------------------------------------------------------

TCheckout::Cancel TCheckout::CancelSale()
{
    SaleState &state = m_parts.State;
    TSell &sale = m_parts.Sell;
    TPosMain *main = m_parts.Steps ? &m_parts.Steps->Main : nullptr;
    if (sale.LineCount() == 0)
        return Cancel::Nothing;
    // Money has already been taken, whether shown by the count of part payments or by their
    // amount, so nothing may be cancelled, not even the newest items.
    if (sale.PartPayCount > 0 || !m_parts.Money.PartPaidAmount().isZero()) {
        m_parts.Ui.MessageOk(QStringLiteral("A Part Paid sale may NOT be cancelled."),
                             QStringLiteral("Sorry"));
        return Cancel::PartPaid;
    }
    // Offered only when the last line is not suspended, that is, when something was added since
    // the sale was last parked. A No goes on to cancelling the whole sale.
    if (!sale.GetItem(sale.LineCount()).Suspended &&
        m_parts.Ui.MessageYesNo(QStringLiteral("Cancel only the most recently added items?\r\n"
                                               "Answer NO to cancel the whole sale."),
                                QStringLiteral("Cancel Sale Option"))) {
        // Asked once for all the lines.
        const std::optional<TRightGrant> grant =
            m_gate.Grant(&m_parts.Clerk, TClerkRight::ItemDeleteBeforeSuspend);
        if (!grant)
            return Cancel::Refused;
        for (int i = sale.LineCount(); i >= 1; --i) {
            // One deletion may take away more than one line. If five lines shrink to three, i
            // arrives here as 4 and is pulled back to 3, so GetItem is not asked for a line that
            // is gone.
            if (i > sale.LineCount())
                i = sale.LineCount();
            if (i >= 1 && !sale.GetItem(i).Suspended && main)
                main->DeleteItem(i, false, &*grant);
        }
        if (main)
            main->FocusSellGrid(true);
        return Cancel::RecentItems;
    }
    if (!m_gate.Allow(&m_parts.Clerk, TClerkRight::CancelSale))
        return Cancel::Refused;
    if (!m_parts.Ui.MessageYesNo(QStringLiteral("Cancel the Current Sale?"),
                                 QStringLiteral("Are you sure?"))) {
        if (main)
            main->FocusSellGrid(true);
        return Cancel::Declined;
    }

    if (main)
        main->CalcTotals();
    // Has to run while the lines still exist. The quantity is passed negated, so a line of 3
    // reduces the count by -3 and so gives the items back.
    if (TPosMenu *countDown = menus()) {
        bool counted = false;
        for (int i = 1; i <= sale.LineCount(); ++i) {
            const TISell &line = sale.GetItem(i);
            if (countDown->IsCountDownItem(line.CODE)) {
                countDown->ReduceCountDown(line.CODE, -line.QTY);
                counted = true;
            }
        }
        if (counted)
            countDown->RefreshCountDown();
    }
    m_parts.Calc.CancelSale();
    int resumed = 0;
    // Counts the unbroken run of suspended lines at the top. With two suspended lines and one new
    // one it is 2: the first two stay with quantity zero for the kitchen dockets, and the third is
    // deleted.
    while (resumed < sale.LineCount() && sale.GetItem(resumed + 1).Suspended)
        ++resumed;
    for (int i = 1; i <= resumed; ++i)
        sale.GetItem(i).QTY = Currency();
    // Deletes from the end, so the kept lines retain their positions.
    while (sale.LineCount() > resumed)
        sale.DeleteItem(sale.LineCount());
    if (sale.LineCount() > 0 && main)
        main->Collaborators().PrintKitchenDockets(sale, false);

    const bool explain = m_parts.Store.GetCancelExplain();
    if (explain)
        m_seams->CancelReason(m_parts.Money.GetItemsTotal());
    if (!state.GetTableName().trimmed().isEmpty()) {
        // The memo is written only when no reason was asked for, so a cancelled table leaves one
        // record or the other.
        if (!explain && m_parts.Store.IsTableService())
            m_parts.Calc.AddMemoHead(QStringLiteral("SALE CANCELED"), state.GetTableName());
        if (main && !tables().BistroTable())
            tables().ClearTable();
    }
    if (main) {
        main->FocusSellGrid(true);
        main->Cancelled = true;
        tables().HospitalityDone(QStringLiteral("TfMain.CancelSale"));
    }
    return Cancel::Sale;
}

QString TCheckout::CancelName(Cancel C)
{
    switch (C) {
    case Cancel::Nothing:
        return QStringLiteral("Nothing");
    case Cancel::PartPaid:
        return QStringLiteral("PartPaid");
    case Cancel::Refused:
        return QStringLiteral("Refused");
    case Cancel::Declined:
        return QStringLiteral("Declined");
    case Cancel::RecentItems:
        return QStringLiteral("RecentItems");
    // Shares the return after the switch, which also gives every path of the function a value.
    case Cancel::Sale:
        break;
    }
    return QStringLiteral("Sale");
}

// ---- Whole steps --------------------------------------------------------------------------------

QString TCheckout::RefuseTenderMisfit() const
{
    // Other modes are not checked and get the empty string, which means no misfit.
    if (m_mode != Mode::Sale && m_mode != Mode::Refund && m_mode != Mode::PartPay)
        return {};
    const QString misfit = SaleMoneyMisfit(m_parts.Sell, m_parts.Money, m_parts.State, true);
    if (!misfit.isEmpty())
        m_parts.Ui.MessageOk(misfit, QStringLiteral("Price Too Large"));
    return misfit;
}

bool TCheckout::RefuseEmpty() const
{
    // Only sales and refunds need lines; deposits, layby, debtor and part payments pass here
    // without any. True means refused and the clerk already told.
    if ((m_mode != Mode::Sale && m_mode != Mode::Refund) || m_parts.Sell.LineCount() > 0)
        return false;
    m_parts.Ui.MessageOk(QLatin1String(NoItems), QStringLiteral("Sorry"));
    return true;
}

void TCheckout::BeginSalePayment()
{
    Begin(Mode::Sale);
    OfferSurcharge();
    // Begin has already cleared the payment, so a refund only switches the mode. Calling Begin
    // again with Refund would do nothing for it that is not done.
    if (m_session.NeedsRefund(m_parts.State.InRefundMode())) {
        m_mode = Mode::Refund;
        m_parts.Money.SetCashOut(Currency());
        PrefillCash();
        if (m_parts.Ini.FreqDoll.GetValue() && HasShopper()) {
            PrefillShopperDollars();
            m_parts.Money.SetAmount(TenderCatalogue::Cash(), Currency());
        }
        return;
    }
    TotalFromItems();
    PrefillCash();
    if (ShopperListed()) {
        PrefillShopperDollars();
        // The shopper's dollars take the place of the cash prefilled just before. Without this
        // line both amounts would stand in the payment together.
        m_parts.Money.SetAmount(TenderCatalogue::Cash(), Currency());
    }
}

QString TCheckout::StartAmount(Mode M, Currency Amount)
{
    // Checked before Begin, so a refused part payment leaves the current payment untouched.
    if (M == Mode::PartPay) {
        if (QString refusal = PartPayRefusal(); !refusal.isEmpty())
            return refusal;
    }
    TPosMoney &m = m_parts.Money;
    // Layby has two meanings here. From an open sale it is a first deposit and needs a shopper;
    // otherwise it is a payment on a layby and takes the branch below.
    if (M == Mode::Layby && m_mode == Mode::Sale && !m.FixedPayment) {
        // A layby deposit taken from the sale's payment.
        StartLaybyDeposit();
        SetPaymentAmount(Amount);
        if (!HasShopper()) {
            // Back to the sale's payment, as the payment form goes back to it.
            ResumeSale();
            return QLatin1String(LaybyNeedsShopper);
        }
        TakeLaybyDeposit();
    } else {
        Begin(M);
        switch (M) {
        case Mode::PartPay: {
            if (DropTipForPartPay())
                m_parts.Ui.MessageOk(PaymentSession::TipCancelled,
                                     QLatin1String(PaymentSession::PartPayCaption));
            const PaymentSession::PartPay check = TakePartPay(Amount);
            if (check == PaymentSession::PartPay::Nothing)
                return QStringLiteral("Nothing to part pay");
            if (check == PaymentSession::PartPay::TooMuch) {
                m_parts.Ui.MessageOk(PaymentSession::PartPayTooMuch,
                                     QLatin1String(PaymentSession::PartPayCaption));
                return PaymentSession::PartPayTooMuch;
            }
            break;
        }
        case Mode::Layby:
            StartLaybyPayment();
            // Zero keeps the rounded amount due that StartLaybyPayment proposed; any other amount
            // replaces it.
            if (!Amount.isZero())
                SetPaymentAmount(Amount);
            FixPayment();
            break;
        case Mode::ShopperDeposit: {
            const QString refusal = TakeShopperDeposit(Amount);
            if (!refusal.isEmpty()) {
                m_parts.Ui.MessageOk(refusal, QLatin1String(PaymentSession::LimitCaption));
                return refusal;
            }
            break;
        }
        case Mode::Debtor:
            StartDebtor(Amount);
            // Leaves early because StartDebtor has already set the cash tender, which the shared
            // prefill at the end would work out again.
            return QString();
        case Mode::Sale:
        case Mode::Refund:
            return QStringLiteral("A Total begins a sale or refund");
        }
    }
    m.SetCashOut(Currency());
    PrefillCash();
    if (m_mode == Mode::Layby && ShopperListed()) {
        PrefillShopperDollars();
        m.SetAmount(TenderCatalogue::Cash(), Currency());
    }
    return QString();
}

QString TCheckout::PayRefusal()
{
    return PayRefusal([this](bool Refund) { return Checks().ConfirmOK(Refund, false); });
}

QString TCheckout::PayRefusal(const std::function<bool(bool Refund)> &Confirm)
{
    // The checks run from the cheapest to the one that may involve the clerk, and the first
    // failure decides the text. An empty result means the payment may go ahead.
    if (RefuseEmpty())
        return QStringLiteral("Refused: ") + QLatin1String(NoItems);
    const PaymentBalance b = Balance();
    if (!b.Ok) {
        if (b.Owing)
            return QStringLiteral("Refused: Amount Due ") + QString::fromStdString(b.Amount.toFixed(2));
        if (b.OverTendered)
            return QStringLiteral("Refused: Over Tendering NOT Allowed");
        return QStringLiteral("Refused: Under Tendered on ") +
               m_parts.Ini.CardName(b.UnderTenderedCard).GetValue();
    }
    // What the rows could not hold is refused before a card is charged or the drawer opens.
    if (const QString misfit = RefuseTenderMisfit(); !misfit.isEmpty())
        return QStringLiteral("Refused: ") + misfit;
    // An empty Confirm skips this step. It comes last so that nobody is asked to confirm a payment
    // the earlier checks would refuse.
    if (Confirm && !Confirm(IsRefund()))
        return QStringLiteral("Refused: Not confirmed");
    return {};
}

} // namespace norvik
