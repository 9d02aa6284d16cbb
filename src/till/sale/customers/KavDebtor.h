#pragma once

#include "core/base/Currency.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/values/SaleDataSource.h"

#include <QString>
#include <optional>

namespace norvik {

class TDM;
class TPosClerk;
class TillUi;

// The charge-account customer of the current sale: a copy of one row of DEBTORS.DBF, found by
// account number or short name. Texts are cut to their widths. Main thread only.
class TPosDebtors {
public:
    static constexpr const char *Module = "Client\\PosBPL\\KavDebtor";

    // The accounts are read from the data module once it is open.
    explicit TPosDebtors(SaleDataSource data) : m_data(data) {}

    QString Account;
    QString SHRTNAME;
    QString ACCOUNTNUM;
    QString CONTACT;
    QString CNAME;
    QString TNAME;
    QString COMMENT;
    QString COMMENTS3;
    QString ADDR1;
    QString ADDR2;
    QString CITY;
    QString PCODE;
    QString PHONE;
    QString FAX;
    QString ShortContact;
    QString INVNAME;
    int PRICELVL = 1;
    Currency DISC;
    Currency CURRENTBAL;
    Currency LIMIT;
    bool STOPCREDIT = false;
    QString TERMS;

    void SetAccount(const QString &Key) { Load(Key, true); }
    void SetShortName(const QString &Key) { Load(Key, false); }
    // Selects the row whose trimmed ACCOUNTNUM (or SHRTNAME) equals the trimmed key, exactly; the
    // current row of an open table is taken without a walk. A blank key, or one no row has, clears
    // the customer (price level 1); false then for a key that was not blank.
    bool Load(const QString &Key, bool ByAccount);
    void Clear();

    // The level and discount line pricing applies; none while no customer is selected.
    std::optional<TCustomerPrice> CustomerPrice() const;

    // Opening a new account or deleting one from the debtor pages needs Clerk's "Allow Create
    // Account" right, asked once at Gate, How. MayDeleteAccount: whether the deletion may go on.
    // NewAccountNumber then asks the number on the keyboard ("Enter Unique A/C Number", 16
    // characters), trimmed and upper-cased; empty when refused or nothing was typed.
    static bool MayDeleteAccount(const TRightGate &Gate, const TPosClerk &Clerk, TAsk How = TAsk::Holder);
    static QString NewAccountNumber(const TRightGate &Gate, const TPosClerk &Clerk, TillUi &Ui,
                                    TAsk How = TAsk::Holder);

private:
    TDM &dm() const;
    void copyRow();

    SaleDataSource m_data;
};

// The program's charge-account customer while the hub lives; null otherwise.

// The selected frequent shopper as the layby bookings need it: trimmed account and name. It stands
// in for the shopper object until that exists; an empty account means no shopper.
class TShopperCard {
public:
    QString TrimmedAccount;
    QString Name;
};


} // namespace norvik
