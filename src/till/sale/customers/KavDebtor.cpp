/*
 * Keeps the sale's copy of one debtor row and answers questions from that copy, so the table need
 * not stay open. Load finds the row, then fills the fields through copyRow or empties them through
 * Clear; CustomerPrice afterwards reads only the fields. The two account helpers are static and
 * touch no customer: they put the question to the gate and, for a new number, to the keyboard.
 */
#include "KavDebtor.h"

#include "core/base/Exceptions.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/RightGate.h"

namespace norvik {


TDM &TPosDebtors::dm() const
{
    TDM *d = m_data.DataModule();
    if (!d)
        throw AssertionFailure(Module, "TPosDebtors used without a data module");
    return *d;
}

void TPosDebtors::Clear()
{
    for (QString *text : {&Account, &SHRTNAME, &ACCOUNTNUM, &CONTACT, &CNAME, &TNAME, &COMMENT, &COMMENTS3,
                          &ADDR1, &ADDR2, &CITY, &PCODE, &PHONE, &FAX, &ShortContact, &INVNAME, &TERMS})
        text->clear();
    PRICELVL = 1;
    DISC = Currency();
    CURRENTBAL = Currency();
    LIMIT = Currency();
    STOPCREDIT = false;
}

// Reads whichever row the table stands on, so Load calls it only right after a match. ACCOUNTNUM
// and CONTACT each fill two fields.
void TPosDebtors::copyRow()
{
    const TDbfDataSet &t = dm().tDebtors;
    auto text = [&t](const char *field, int width) { return t.AsString(QLatin1String(field)).left(width); };
    Account = text("ACCOUNTNUM", 16);
    SHRTNAME = text("SHRTNAME", 16);
    ACCOUNTNUM = text("ACCOUNTNUM", 16);
    CONTACT = text("CONTACT", 50);
    CNAME = text("CNAME", 25);
    TNAME = text("TNAME", 25);
    COMMENT = text("COMMENT", 60);
    COMMENTS3 = text("COMMENTS3", 30);
    ADDR1 = text("ADDR1", 25);
    ADDR2 = text("ADDR2", 25);
    CITY = text("CITY", 14);
    PCODE = text("PCODE", 4);
    PHONE = text("PHONE", 13);
    FAX = text("FAX", 13);
    ShortContact = text("CONTACT", 25);
    INVNAME = text("INVNAME", 20);
    bool ok = false;
    const int level = t.AsString(QStringLiteral("PRICELVL")).trimmed().toInt(&ok);
    // A blank or non-numeric level falls back to 1, the same value Clear sets.
    PRICELVL = ok ? level : 1;
    DISC = t.AsCurrency(QStringLiteral("DISC"));
    CURRENTBAL = t.AsCurrency(QStringLiteral("CURRENTBAL"));
    LIMIT = Currency::fromInt(t.AsInteger(QStringLiteral("LIMIT")));
    STOPCREDIT = t.AsBoolean(QStringLiteral("STOPCREDIT"));
    TERMS = text("TERMS", 2);
}

bool TPosDebtors::Load(const QString &Key, bool ByAccount)
{
    const QString key = Key.trimmed();
    if (key.isEmpty()) {
        Clear();
        return true;
    }
    TDbfDataSet &t = dm().tDebtors;
    // Load closes the table only if it opened it. A table that was already open stays open, but
    // its current row may have moved.
    const bool opened = !t.Active();
    if (opened)
        t.Open();
    const QString field = ByAccount ? QStringLiteral("ACCOUNTNUM") : QStringLiteral("SHRTNAME");
    auto matches = [&] { return !t.Eof() && t.AsString(field).trimmed() == key; };
    bool found = false;
    try {
        found = matches();
        // The assignment in the condition ends the walk before Next runs, so copyRow still stands
        // on the matching row.
        if (!found)
            for (t.First(); !t.Eof() && !(found = matches()); t.Next()) {
            }
        if (found)
            copyRow();
        else
            Clear();
    } catch (...) {
        if (opened)
            t.Close();
        throw;
    }
    if (opened)
        t.Close();
    return found;
}

std::optional<TCustomerPrice> TPosDebtors::CustomerPrice() const
{
    // Clear empties Account, so after a failed or blank Load no customer pricing is returned.
    if (Account.isEmpty())
        return std::nullopt;
    return TCustomerPrice{PRICELVL, DISC};
}

bool TPosDebtors::MayDeleteAccount(const TRightGate &Gate, const TPosClerk &Clerk, TAsk How)
{
    return Gate.Allow(&Clerk, TClerkRight::CreateAccount, How);
}

QString TPosDebtors::NewAccountNumber(const TRightGate &Gate, const TPosClerk &Clerk, TillUi &Ui, TAsk How)
{
    if (!Gate.Allow(&Clerk, TClerkRight::CreateAccount, How))
        return {};
    return Ui.KeyBoardText(QString(), 16, QStringLiteral("Enter Unique A/C Number")).trimmed().toUpper();
}

} // namespace norvik
