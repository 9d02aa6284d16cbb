/*
 * Finds clerks by scanning the sales-summary table and answers whether they hold a right. SetClerk
 * looks the code up through FindClerk, which leaves the name in FoundName, then loads both rights
 * strings from the settings; from then on Has reads only those loaded strings. IsManagerCode reads
 * the asked clerk's string from the settings instead and leaves the current clerk as it is, apart
 * from FoundName, which FindClerk rewrites at each call.
 */
#include "KavClerk.h"

#include "core/base/ClerkRights.h"
#include "core/base/Exceptions.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/base/TillLog.h"

namespace norvik {


namespace {

const QString clerkCategory = QStringLiteral("5");

// Closes the sales-summary table however the scan ends.
struct TrSumScan {
    // The table stays open for as long as the scan object lives, so a found row must be read
    // before the scan goes out of scope.
    explicit TrSumScan(TDbfDataSet &table) : t(table) { t.Open(); }
    ~TrSumScan() { t.Close(); }
    TrSumScan(const TrSumScan &) = delete;
    TrSumScan &operator=(const TrSumScan &) = delete;
    // First clerk row whose trimmed NUMBR equals code; false when none.
    bool find(const QString &code)
    {
        for (t.First(); !t.Eof(); t.Next())
            if (t.AsString(QStringLiteral("CATEG")) == clerkCategory &&
                t.AsString(QStringLiteral("NUMBR")).trimmed() == code)
                return true;
        return false;
    }
    TDbfDataSet &t;
};

} // namespace

TPosClerk::TPosClerk(SaleDataSource data, TIni &ini, TStore &store) : m_data(data), m_ini(&ini), m_store(&store) {}

TDM &TPosClerk::dm() const
{
    TDM *d = m_data.DataModule();
    if (!d)
        throw AssertionFailure(Module, "no data module");
    return *d;
}

TIni &TPosClerk::ini() const { return *m_ini; }

TStore &TPosClerk::store() const { return *m_store; }

void TPosClerk::SetClerk(const QString &Code)
{
    if (Code.trimmed().isEmpty()) {
        Number.clear();
        ShortNumber.clear();
        Name.clear();
        SetLogClerkName(QString());
        return;
    }
    const QString code = ClerkRights::PaddedCode(Code);
    if (!FindClerk(code))
        throw EClerk(("Clerk " + code.trimmed() + " does not exist !").toStdString());
    // The lookup and both settings reads come before the first field is set, so a failure here
    // leaves the previous clerk current with matching rights.
    const QString key = ClerkRights::Key(store().GetStoreNumber(), code);
    const QString options = ini().GetClerkOptions(key);
    const QString reports = ini().GetClerkReports(key);
    OptionRights = options;
    ReportRights = reports;
    Number = code;
    ShortNumber = code;
    Name = FoundName.left(40);
    m_hadClerk = true;
    // The same clerk signing on again still gets a new turn number.
    ++m_turns;
    SetLogClerkName(Name.trimmed());
}

QString TPosClerk::GetClerkNumber() const
{
    return Number.trimmed().isEmpty() ? QString() : ClerkRights::PaddedCode(Number);
}

QString TPosClerk::GetClerkName(const QString &Code)
{
    TDM &d = dm();
    d.CheckTrSum(QStringLiteral("GetClerkName"));
    TrSumScan scan(d.tTrSum);
    return scan.find(Code.trimmed().toUpper()) ? scan.t.AsString(QStringLiteral("DESCRIP")) : QString();
}

bool TPosClerk::FindClerk(const QString &Code)
{
    TDM &d = dm();
    d.CheckTrSum(QStringLiteral("FindClerk"));
    FoundName.clear();
    TrSumScan scan(d.tTrSum);
    // A padded code is trimmed first, so "    7" finds the row holding "7".
    if (!scan.find(Code.trimmed()))
        return false;
    FoundName = scan.t.AsString(QStringLiteral("DESCRIP"));
    return true;
}

bool TPosClerk::IsManagerCode(const QString &Code)
{
    if (!FindClerk(Code))
        return false;
    return rightAt(ini().GetClerkOptions(ClerkRights::Key(store().GetStoreNumber(), Code)),
                   ClerkRights::ManagerOption);
}

QString TPosClerk::GetDrawer()
{
    QString drawer;
    dm().GetClerkDrawer(Number.trimmed(), true, drawer);
    return drawer;
}

bool TPosClerk::rightAt(const QString &Rights, int N) const
{
    // Positions count from 1: in "010" position 2 is held, while position 4 lies beyond the string
    // and gives false.
    return N >= 1 && N <= Rights.size() && Rights.at(N - 1) == u'1';
}

bool TPosClerk::Has(TClerkRight Right) const
{
    if (Right == TClerkRight::Confirm)
        return true;
    return m_hadClerk && rightAt(OptionRights, ClerkRights::Option(Right).Position);
}

bool TPosClerk::Has(TReportRight Right) const
{
    const int n = ClerkRights::Report(Right).Position;
    // With a report string of 10 characters, position 12 is granted and position 3 depends on its
    // own character.
    return m_hadClerk && (ReportRights.size() < n || rightAt(ReportRights, n));
}

bool TPosClerk::SimpleClerk() const
{
    return ini().SimpleClerk.GetValue();
}

} // namespace norvik
