#include "TenderCatalogue.h"

#include "KavIni.h"

namespace norvik {

namespace {

template <typename Match>
const TenderEntry *findTender(Match match)
{
    for (const TenderEntry &e : TenderCatalogue::Entries)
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

namespace TenderCatalogue {

std::span<const TenderEntry> All()
{
    return Entries;
}

const TenderEntry *ByKey(const QString &Key)
{
    return findTender([&Key](const TenderEntry &e) { return Key == QLatin1String(e.Key); });
}

const TenderEntry *ByFormCode(int Code)
{
    return Code == 0 ? nullptr : findTender([Code](const TenderEntry &e) { return e.FormCode == Code; });
}

const TenderEntry *ByCard(int Card)
{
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

std::vector<const TenderEntry *> rankedBy(int TenderEntry::*rank)
{
    std::vector<const TenderEntry *> ranked;
    for (const TenderEntry &e : Entries)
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

const TenderEntry &Cash()
{
    return Entries[0];
}

} // namespace TenderCatalogue

} // namespace norvik
