/*
 * Builds the callbacks through which sale documents fetch shopper, department, group, layby and
 * clerk data, and calls them behind empty defaults. Standard() reads nothing itself: it stores
 * lambdas that hold references to its arguments, so each later call through a wrapper such as
 * departments() sees the values of that moment.
 */
#include "ReceiptSources.h"

#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/customers/KavShopper.h"

namespace norvik {

namespace {

// Pairs by position and stops at the shorter list, so a surplus name or number is dropped. A
// number text that is no integer becomes 0.
QList<QPair<int, QString>> pairs(const QStringList &names, const QStringList &numbers)
{
    QList<QPair<int, QString>> out;
    for (qsizetype i = 0; i < names.size() && i < numbers.size(); ++i)
        out.append({numbers[i].toInt(), names[i].trimmed()});
    return out;
}

} // namespace

TReceiptSources TReceiptSources::Standard(TillDataModules &Data, TPosClerk &Clerk, TPosShopper &Shopper)
{
    TReceiptSources s;
    s.Shopper = [&Shopper] {
        TReceiptShopper shopper;
        shopper.Account = Shopper.TrimmedAccount;
        shopper.Name = Shopper.Name;
        shopper.Phone = Shopper.PHONE;
        shopper.ADDR1 = Shopper.ADDR1;
        shopper.ADDR2 = Shopper.ADDR2;
        shopper.CITY = Shopper.CITY;
        shopper.DELIVERY = Shopper.DELIVERY;
        shopper.LST_PU_NUM = QString::number(Shopper.LST_PU_NUM);
        shopper.DOLLAVAIL = Shopper.DOLLAVAIL;
        shopper.TTL_PU_AMT = Shopper.TTL_PU_AMT;
        shopper.CLUBPTS = Shopper.CLUBPTS != 0;
        return shopper;
    };
    s.Departments = [&Data] {
        QStringList names, numbers;
        // The data module is asked for on each call, since it may be null; both lists then stay
        // empty and so does the answer.
        if (TDM *dm = Data.DataModule())
            dm->AddDepartments(names, &numbers);
        return pairs(names, numbers);
    };
    s.Groups = [&Data] {
        QStringList names, numbers;
        if (TDM *dm = Data.DataModule())
            dm->AddGroups(names, &numbers);
        return pairs(names, numbers);
    };
    s.LaybyConditions = [&Data] {
        QStringList lines;
        TDM *dm = Data.DataModule();
        if (!dm)
            return lines;
        TDbfDataSet &setup = dm->tPosSetup;
        // Open stands before the try, so the catch closes only a table whose opening succeeded.
        setup.Open();
        try {
            setup.First();
            // Only the first row counts. An existing row gives eight entries, blank ones included,
            // so index 0 is LBYCOFSAL1; an empty table gives none.
            if (!setup.Eof())
                for (int n = 1; n <= 8; ++n)
                    lines << setup.AsString(QStringLiteral("LBYCOFSAL%1").arg(n));
        } catch (...) {
            setup.Close();
            throw;
        }
        setup.Close();
        return lines;
    };
    s.ClerkName = [&Data, &Clerk](const QString &Code) {
        return Data.DataModule() ? Clerk.GetClerkName(Code) : Code.trimmed();
    };
    return s;
}

TReceiptShopper TReceiptSources::shopper() const
{
    return Shopper ? Shopper() : TReceiptShopper();
}

QList<QPair<int, QString>> TReceiptSources::departments() const
{
    return Departments ? Departments() : QList<QPair<int, QString>>();
}

QList<QPair<int, QString>> TReceiptSources::groups() const
{
    return Groups ? Groups() : QList<QPair<int, QString>>();
}

QStringList TReceiptSources::laybyConditions() const
{
    return LaybyConditions ? LaybyConditions() : QStringList();
}

QString TReceiptSources::clerkName(const QString &Code) const
{
    return ClerkName ? ClerkName(Code) : Code.trimmed();
}

} // namespace norvik
