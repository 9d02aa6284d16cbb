/*
 * Answers the receipt code's questions about shopper, departments, groups, conditions and clerk
 * names. Each method calls its installed callback if there is one, and otherwise falls back to the
 * global data objects, giving an empty or plain result when those are absent too.
 */
#include "ReceiptSources.h"

#include "KavData.h"
#include "KavClerk.h"
#include "KavDebtor.h"

namespace norvik {

namespace {

// Joins two parallel lists by position and stops at the shorter one. A number that is not numeric
// becomes 0.
QList<QPair<int, QString>> pairs(const QStringList &names, const QStringList &numbers)
{
    QList<QPair<int, QString>> out;
    for (qsizetype i = 0; i < names.size() && i < numbers.size(); ++i)
        out.append({numbers[i].toInt(), names[i].trimmed()});
    return out;
}

} // namespace

TReceiptSources &TReceiptSources::Current()
{
    // One instance for the whole program, created at the first call. Install replaces it whole, so
    // a callback left unset in the new value goes back to the fallback.
    static TReceiptSources sources;
    return sources;
}

void TReceiptSources::Install(TReceiptSources Sources)
{
    Current() = std::move(Sources);
}

TReceiptShopper TReceiptSources::shopper() const
{
    if (Shopper)
        return Shopper();
    // Until the shopper object exists the sale engine's card names the shopper.
    TReceiptShopper s;
    if (PosShopperCard) {
        s.Account = PosShopperCard->TrimmedAccount;
        s.Name = PosShopperCard->Name;
    }
    return s;
}

QList<QPair<int, QString>> TReceiptSources::departments() const
{
    if (Departments)
        return Departments();
    QStringList names, numbers;
    if (DM)
        DM->AddDepartments(names, &numbers);
    return pairs(names, numbers);
}

QList<QPair<int, QString>> TReceiptSources::groups() const
{
    if (Groups)
        return Groups();
    QStringList names, numbers;
    if (DM)
        DM->AddGroups(names, &numbers);
    return pairs(names, numbers);
}

QStringList TReceiptSources::laybyConditions() const
{
    if (LaybyConditions)
        return LaybyConditions();
    QStringList lines;
    if (!DM)
        return lines;
    TDbfDataSet &setup = DM->tPosSetup;
    setup.Open();
    // The table is closed on both ways out; an error is passed on after the close. An empty setup
    // table gives no lines, a filled one gives eight, blank ones included.
    try {
        setup.First();
        if (!setup.Eof())
            for (int n = 1; n <= 8; ++n)
                lines << setup.AsString(QStringLiteral("LBYCOFSAL%1").arg(n));
    } catch (...) {
        setup.Close();
        throw;
    }
    setup.Close();
    return lines;
}

QString TReceiptSources::clerkName(const QString &Code) const
{
    if (ClerkName)
        return ClerkName(Code);
    // Without the data module or the clerk object the trimmed code itself stands in for the name.
    if (DM && PosClerk)
        return PosClerk->GetClerkName(Code);
    return Code.trimmed();
}

} // namespace norvik
