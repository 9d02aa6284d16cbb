/*
 * Splits a sale by moving text rows between two lists and then rebuilding the sale from one of
 * them. FillLists copies the sale and writes one row per line of the copy. Moving rows changes
 * only the lists; applying a list looks up each row's line in the copy by its index and takes the
 * quantity from the rows. The copy must therefore keep its order as long as the rows exist. A row
 * split by quantity leaves the same index in both lists.
 */
#include "SplitLists.h"

#include "KavSellItem.h"
#include "core/base/Exceptions.h"

#include "till/foundation/base/MoneyText.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"

#include <utility>

namespace norvik {

namespace {

constexpr QChar Tab = u'\t';

Currency absolute(Currency Value)
{
    return Value < Currency() ? -Value : Value;
}

// The raw value counts units of 1/Scale, so a whole number leaves no remainder, while 1.5 leaves
// half of Scale.
bool isWhole(Currency Value)
{
    return Value.raw() % Currency::Scale == 0;
}

} // namespace

TSplitLists::TSplitLists(TSell &Sale) : m_sale(Sale), m_copy(std::make_unique<TSell>()) {}

// Defined here because the header only forward-declares TSell, and unique_ptr needs the full type
// to delete it.
TSplitLists::~TSplitLists() = default;

// Pads short rows, so callers may read fields 0 to 4 unchecked; an empty row gives five empty
// fields.
QStringList TSplitLists::Fields(const QString &Row)
{
    QStringList fields = Row.split(Tab);
    while (fields.size() < 5)
        fields << QString();
    return fields;
}

bool TSplitLists::IsMainRow(const QString &Row)
{
    return Fields(Row).at(0) == QLatin1String("0");
}

QString TSplitLists::QuantityText(Currency Qty)
{
    return QString::fromStdString(Qty.toPlain());
}

// Blank text returns before Qty is touched, so a caller that ignores the result keeps the value it
// started with.
bool TSplitLists::ParseQuantity(const QString &Text, Currency &Qty)
{
    const QByteArray text = Text.trimmed().toLatin1();
    if (text.isEmpty())
        return false;
    return Currency::tryParse(std::string_view(text.constData(), size_t(text.size())), Qty);
}

void TSplitLists::FillLists(bool AllNow)
{
    rows(TSide::Now).clear();
    rows(TSide::Later).clear();
    m_selected = {{-1, -1}};
    m_panelShown = false;
    TSell &copy = *m_copy;
    // These are set before CopyTo and OrderBy, so they are in place while the lines are copied and
    // sorted.
    copy.Clerk = m_sale.Clerk;
    copy.Ini = m_sale.Ini;
    copy.Store = m_sale.Store;
    copy.Services = m_sale.Services;
    copy.Data = m_sale.Data;
    copy.Clock = m_sale.Clock;
    m_sale.CopyTo(copy);
    // Sorting must come before the rows are written: each row stores its line's position in the
    // sorted copy, and a later sort would make it point at another line.
    copy.OrderBy(1);
    QStringList &target = rows(AllNow ? TSide::Now : TSide::Later);
    for (int n = 1; n <= copy.LineCount(); ++n) {
        const TISell &line = copy.GetItem(n);
        target << QStringList{line.GetItemKind() == 0 ? QStringLiteral("0") : QStringLiteral("1"),
                              QuantityText(line.QTY), line.DESCR, line.SEAT.left(3), QString::number(n)}
                      .join(Tab);
    }
}

void TSplitLists::SplitItems(bool TableService)
{
    // The mode matters after filling too: ApplyNowList holds back the covers only in a split.
    m_mode = TMode::Split;
    FillLists(false);
    m_headings = {QStringLiteral("Pay Now"), QStringLiteral("Pay Later")};
    m_caption = QStringLiteral("Split Items from Bill");
    m_seatButtons = TableService;
    m_selectedButtons = true;
    m_takesDrops = true;
}

void TSplitLists::TransferItems(const QString &From, const QString &To, bool TableService, bool PartPaid)
{
    m_mode = TMode::Transfer;
    FillLists(true);
    m_headings = {QStringLiteral("Transfer to ") + To, QStringLiteral("Leave on ") + From};
    m_caption = QStringLiteral("Transfer Table Items");
    m_selectedButtons = !PartPaid;
    m_seatButtons = !PartPaid && TableService;
    // A part-paid table moves whole: its payments go with its parked rows only.
    m_takesDrops = !PartPaid;
}

void TSplitLists::Select(TSide Side, int Row)
{
    const QStringList &list = Rows(Side);
    if (Row < 0 || Row >= list.size()) {
        m_selected[size_t(Side)] = -1;
        return;
    }
    // With a main row at 4 and sub-rows at 5 and 6, selecting 6 ends at 4.
    while (Row > 0 && !IsMainRow(list.at(Row)))
        --Row;
    m_selected[size_t(Side)] = Row;
}

// Counts the row at Index itself, then the sub-rows up to the next main row or the end: a main row
// with two sub-rows gives 3. Index must be valid.
int TSplitLists::groupSize(TSide Side, int Index) const
{
    const QStringList &list = Rows(Side);
    int n = 1;
    while (Index + n < list.size() && !IsMainRow(list.at(Index + n)))
        ++n;
    return n;
}

bool TSplitLists::Drop(TSide From)
{
    m_panelShown = false;
    if (!m_takesDrops)
        return false;
    const int row = SelectedRow(From);
    if (row < 0)
        return false;
    // Kept for Move, which takes its source side from here when a panel button calls it later.
    m_dragFrom = From;
    Currency qty;
    ParseQuantity(Fields(Rows(From).at(row)).at(1), qty);
    const Currency whole = absolute(qty);
    // With SplitOne off, a quantity of 3 or -3 opens the panel, while 1, 0.5 and 2.5 move whole at
    // once. False is returned for such a move too, so it does not mean that nothing moved.
    if (!SplitOne && (!isWhole(whole) || whole <= Currency::fromInt(1))) {
        Move(TMove::All);
        return false;
    }
    m_panelShown = true;
    m_panelNumber = QStringLiteral("1");
    return true;
}

void TSplitLists::Move(TMove How, const QString &Number)
{
    m_panelShown = false;
    if (How == TMove::None)
        return;
    const TSide from = m_dragFrom;
    const TSide to = other(from);
    // The selection is read again, as it may have changed since the panel was opened.
    const int row = SelectedRow(from);
    if (row < 0 || row >= Rows(from).size())
        return;
    QStringList fields = Fields(Rows(from).at(row));
    Currency qty;
    ParseQuantity(fields.at(1), qty);
    const bool negative = qty < Currency();
    Currency amount;
    switch (How) {
    case TMove::All:
        amount = qty;
        break;
    case TMove::One:
        amount = Currency::fromInt(negative ? -1 : 1);
        break;
    case TMove::Count: {
        Currency typed;
        // An amount of 0 or no number moves nothing.
        if (!ParseQuantity(Number, typed) || typed == Currency())
            return;
        // The sign comes from the row, not from the typed text: 2 or -2 typed for a row of -3 both
        // move -2.
        amount = negative ? -absolute(typed) : absolute(typed);
        break;
    }
    case TMove::None:
        return;
    }
    // This also stops One on a row of 0.5, since 1 is more than the row holds.
    if (absolute(amount) > absolute(qty))
        return;
    const int size = groupSize(from, row);
    QStringList &source = rows(from);
    QStringList &target = rows(to);
    fields[1] = QuantityText(amount);
    target << fields.join(Tab);
    // Sub-rows go along with their text unchanged; applyList gives them the main row's quantity,
    // so only the main row needs the new amount.
    for (int i = 1; i < size; ++i)
        target << source.at(row + i);
    if (amount == qty) {
        source.erase(source.begin() + row, source.begin() + row + size);
        m_selected[size_t(from)] = -1;
    } else {
        // Moving 2 of 5 leaves 3 here. The sub-rows stay as well, so both parts are complete
        // groups, and the row remains selected.
        QStringList rest = Fields(source.at(row));
        if (!m_sale.Services)
            throw AssertionFailure("TSplitLists", "the sale has no services");
        rest[1] = FormatQuantity(m_sale.Services->Settings, qty - amount);
        source[row] = rest.join(Tab);
    }
}

void TSplitLists::AllItems(TSide To)
{
    // The sale may hold only one part after a list was applied. Restoring comes first because
    // FillLists takes its new copy from the sale.
    RestoreSale();
    FillLists(To == TSide::Now);
}

void TSplitLists::SelectedTo(TSide To)
{
    const TSide from = other(To);
    if (Rows(from).isEmpty() || SelectedRow(from) < 0)
        return;
    // Going through Drop means this can open the split panel instead of moving the row.
    Drop(from);
}

void TSplitLists::BySeat(TSide To)
{
    if (!Seams.AskSeat)
        return;
    MoveSeat(To, Seams.AskSeat());
}

void TSplitLists::MoveSeat(TSide To, const QString &Seat)
{
    if (Seat.trimmed().isEmpty())
        return;
    // Both sides are padded on the left to three characters, so a typed "2" matches a seat stored
    // as "2" or "  2".
    const QString seat = Seat.rightJustified(3, u' ');
    const TSide from = other(To);
    // Runs from the end because removing a group shifts only the rows below it, which were already
    // visited. The moved groups therefore land on the other side last first.
    for (int i = int(Rows(from).size()) - 1; i >= 0; --i) {
        const QStringList fields = Fields(Rows(from).at(i));
        // Sub-rows are passed over here; they move with their main row, whatever their own seat.
        if (fields.at(0) != QLatin1String("0"))
            continue;
        bool ok = false;
        const int index = fields.at(4).toInt(&ok);
        if (!ok || index < 1 || index > m_copy->LineCount())
            continue;
        if (m_copy->GetItem(index).SEAT.rightJustified(3, u' ') == seat)
            moveGroup(from, i, To);
    }
    // Rows below a removed group have moved up, so an old selection could name a different row.
    m_selected = {{-1, -1}};
}

void TSplitLists::MoveRow(TSide From, int Index)
{
    if (Index < 0 || Index >= Rows(From).size() || !IsMainRow(Rows(From).at(Index)))
        return;
    moveGroup(From, Index, other(From));
    m_selected = {{-1, -1}};
}

// From and To must differ, and Index must be a main row, or a group would be torn apart. The rows
// are appended before the erase because they are read from the source.
void TSplitLists::moveGroup(TSide From, int Index, TSide To)
{
    const int size = groupSize(From, Index);
    QStringList &source = rows(From);
    for (int i = 0; i < size; ++i)
        rows(To) << source.at(Index + i);
    source.erase(source.begin() + Index, source.begin() + Index + size);
}

void TSplitLists::applyList(TSide Side)
{
    m_copy->Rewind();
    m_sale.ClearItems();
    QString mainQty;
    for (const QString &row : Rows(Side)) {
        const QStringList fields = Fields(row);
        bool ok = false;
        const int index = fields.at(4).toInt(&ok);
        if (!ok || index < 1 || index > m_copy->LineCount())
            continue;
        const TISell &source = m_copy->GetItem(index);
        const bool main = source.GetItemKind() == 0;
        // Sub-lines take the quantity of the main row before them: after a main row is cut from 3
        // to 1, its sub-rows still saying 3 are applied as 1. A sub-row with no quantity before it
        // uses its own.
        if (main || mainQty.isEmpty())
            mainQty = fields.at(1);
        Currency qty;
        // A quantity that cannot be read falls back to the one in the copy.
        if (!ParseQuantity(mainQty, qty))
            qty = source.QTY;
        TISell &line = m_sale.GetItem(m_sale.AddItem(source));
        line.SetQty(qty);
        // Lines already sent to the kitchen are not sent again for the part that moved.
        if (line.KPQTY != Currency())
            line.KPQTY = line.QTY;
    }
}

void TSplitLists::setCovers(int Covers) const
{
    if (m_sale.Services)
        m_sale.Services->State.SetCovers(Covers);
}

void TSplitLists::ApplyNowList()
{
    if (Seams.ResetPayments)
        Seams.ResetPayments();
    // Each part of the bill is a sale of its own; the covers go with the part paid last.
    m_sale.Renew();
    applyList(TSide::Now);
    if (m_mode == TMode::Split && !Rows(TSide::Later).isEmpty() && m_sale.Services) {
        // Only the first call reads the covers. With 4 covers, a second call would otherwise read
        // the 0 set below and lose the 4.
        if (m_covers < 0)
            m_covers = m_sale.Services->State.GetCovers();
        setCovers(0);
    }
}

void TSplitLists::ApplyLaterList()
{
    if (Seams.ResetPayments)
        Seams.ResetPayments();
    m_sale.Renew();
    applyList(TSide::Later);
    // The exchange also marks the covers as no longer held, so they are put back once and the next
    // split reads them afresh.
    if (m_covers >= 0)
        setCovers(std::exchange(m_covers, -1));
}

// Brings back the sale as it was when the lists were last filled; the lists themselves stay as
// they are.
void TSplitLists::RestoreSale()
{
    if (Seams.ResetPayments)
        Seams.ResetPayments();
    m_sale.Renew();
    m_copy->CopyTo(m_sale);
    if (m_covers >= 0)
        setCovers(std::exchange(m_covers, -1));
}

void TSplitLists::PrintBill()
{
    // Applied without Renew or ResetPayments, unlike ApplyNowList. The sale then holds only these
    // rows until another list is applied or the sale is restored.
    applyList(TSide::Now);
    if (Seams.PrintBill)
        Seams.PrintBill();
}

int TSplitLists::AcceptResult() const
{
    // Tested first, so two empty lists give Cancel.
    if (Rows(TSide::Now).isEmpty())
        return ResultCancel;
    if (Rows(TSide::Later).isEmpty())
        return ResultAllNow;
    return ResultOK;
}

} // namespace norvik
