/*
 * Finds, names and orders the rows of the tender table. The lookups and lists go through All(),
 * which gives the constant Entries or, while an ExtraRows lives, a vector holding a copy of them
 * with the added rows behind. The pointers handed out lead into that storage, so one taken while
 * an ExtraRows lives must not be used after it is gone.
 */
#include "TenderCatalogue.h"

#include "KavIni.h"

#include <iterator>
#include <stdexcept>

namespace norvik {

namespace {

// Entries and a test's extra rows; empty: Entries alone.
std::vector<TenderEntry> withExtraRows;

template <typename Match>
const TenderEntry *findTender(Match match)
{
    for (const TenderEntry &e : TenderCatalogue::All())
        if (match(e))
            return &e;
    return nullptr;
}

} // namespace

QString TenderEntry::ListName(TIni &ini) const
{
    return Card != 0 ? ini.CardName(Card).GetValue() : QString::fromLatin1(ListCaption);
}

QString TenderEntry::ReceiptName(TIni &ini) const
{
    return Card != 0 ? ini.CardName(Card).GetValue() : QString::fromLatin1(ReceiptCaption);
}

QString TenderEntry::HeadName(const QStringList &CardNames) const
{
    if (Card == 0)
        return QString::fromLatin1(HeadCaption);
    // Card 1 is at index 0. value() gives an empty string past the end, so with two names card 3
    // becomes "C/Card 3".
    const QString name = CardNames.value(Card - 1).trimmed();
    return name.isEmpty() ? QStringLiteral("C/Card %1").arg(Card) : name;
}

QString TenderEntry::ShiftName(const QStringList &CardNames) const
{
    if (Card == 0)
        return QString::fromLatin1(ShiftCaption);
    const QString name = CardNames.value(Card - 1);
    // Trimmed only for the test: unlike HeadName(), the name keeps its outer blanks.
    return name.trimmed().isEmpty() ? QStringLiteral("Card %1").arg(Card) : name;
}

namespace TenderCatalogue {

std::span<const TenderEntry> All()
{
    if (withExtraRows.empty())
        return Entries;
    return withExtraRows;
}

ExtraRows::ExtraRows(std::span<const TenderEntry> Rows)
{
    // A second set would replace the first one's rows, and whichever ended first would clear them
    // for both.
    if (!withExtraRows.empty())
        throw std::logic_error("The tender catalogue has extra rows already");
    withExtraRows.assign(std::begin(Entries), std::end(Entries));
    withExtraRows.insert(withExtraRows.end(), Rows.begin(), Rows.end());
}

ExtraRows::~ExtraRows()
{
    withExtraRows.clear();
}

const TenderEntry *ByKey(const QString &Key)
{
    return findTender([&Key](const TenderEntry &e) { return Key == QLatin1String(e.Key); });
}

const TenderEntry *ByFormCode(int Code)
{
    // 0 marks a tender the form never lists; searching for it would find CHARGE.
    return Code == 0 ? nullptr : findTender([Code](const TenderEntry &e) { return e.FormCode == Code; });
}

const TenderEntry *ByCard(int Card)
{
    // Rows that are no card hold 0, so searching for it would return CASH.
    return Card == 0 ? nullptr : findTender([Card](const TenderEntry &e) { return e.Card == Card; });
}

const TenderEntry *BySlot(int Slot)
{
    return findTender([Slot](const TenderEntry &e) { return e.Slot == Slot; });
}

const TenderEntry *ByPartPayCode(const QString &Code)
{
    return findTender([&Code](const TenderEntry &e) { return Code == QLatin1String(e.PartPayCode); });
}

namespace {

// Leaves out rank 0 and keeps catalogue order among equal ranks. By PartPayRank, CHARGE (9) comes
// before VOUCHER (10), SHOPPER (11) and ROOM (12), though it is the last of Entries.
std::vector<const TenderEntry *> rankedBy(int TenderEntry::*rank)
{
    std::vector<const TenderEntry *> ranked;
    for (const TenderEntry &e : All())
        if (e.*rank != 0)
            ranked.push_back(&e);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [rank](const TenderEntry *a, const TenderEntry *b) { return a->*rank < b->*rank; });
    return ranked;
}

} // namespace

std::vector<const TenderEntry *> InPartPayOrder()
{
    return rankedBy(&TenderEntry::PartPayRank);
}

std::vector<const TenderEntry *> InDrawerOrder()
{
    return rankedBy(&TenderEntry::DrawerRank);
}

std::vector<const TenderEntry *> InJournalOrder()
{
    return rankedBy(&TenderEntry::JournalRank);
}

std::vector<const TenderEntry *> InMediaOrder()
{
    return rankedBy(&TenderEntry::MediaRank);
}

std::vector<const TenderEntry *> InShiftOrder()
{
    return rankedBy(&TenderEntry::ShiftRank);
}

std::vector<const TenderEntry *> InExportOrder()
{
    std::vector<const TenderEntry *> out;
    for (const TenderEntry &e : All())
        if (e.ExportKind >= 0)
            out.push_back(&e);
    std::stable_sort(out.begin(), out.end(),
                     [](const TenderEntry *a, const TenderEntry *b) { return a->ExportKind < b->ExportKind; });
    return out;
}

std::vector<const TenderEntry *> InHead()
{
    std::vector<const TenderEntry *> out;
    for (const TenderEntry &e : All())
        if (e.HeadAmount)
            out.push_back(&e);
    return out;
}

const TenderEntry &Cash()
{
    // Relies on CASH being the first of Entries; extra rows go behind it.
    return All().front();
}

} // namespace TenderCatalogue

} // namespace norvik
