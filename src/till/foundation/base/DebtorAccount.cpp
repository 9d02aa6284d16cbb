/*
 * Matches and finds customer account numbers whichever side their blanks are on, by trimming both
 * ends before comparing and by trying both padded spellings in an index search.
 */
#include "DebtorAccount.h"

#include "DbfDataSet.h"
#include "dbf/DbfScan.h"

namespace norvik {

namespace {

constexpr int Width = 16;

std::string_view trimmed(std::string_view Text)
{
    return dbf::withoutLeadingBlanks(dbf::withoutTrailingBlanks(Text));
}

} // namespace

QString DebtorAccount::Padded(const QString &Account)
{
    return Account.trimmed().rightJustified(Width, u' ');
}

bool DebtorAccount::Names(std::string_view Stored, std::string_view Account)
{
    return trimmed(Stored) == trimmed(Account);
}

bool DebtorAccount::Seek(TDbfDataSet &Debtors, const QString &Account)
{
    const QString number = Account.trimmed().toUpper();
    if (number.isEmpty())
        return false;
    // Justifying only adds blanks, so a number longer than 16 is searched uncut. The second search
    // runs only when the first finds nothing.
    return Debtors.FindKey(number.rightJustified(Width, u' '))
           || Debtors.FindKey(number.leftJustified(Width, u' '));
}

} // namespace norvik
