#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstddef>

namespace norvik {

// A clerk's option right, named; Confirm is no stored right: the clerk confirming who is signed on.
enum class TClerkRight {
    Confirm,
    Training,
    PriceChange,
    Discounts,
    SplitTender,
    CashPaidOut,
    CompulsoryTender,
    AccountOverride,
    CreateAccount,
    ModifySale,
    ItemDeleteBeforeSuspend,
    ItemDeleteAfterSuspend,
    CancelSale,
    ExitSaleScreen,
    RefundMode,
    Manager,
    OpenDrawer,
    DebtorFunctions,
    PriceLevelChange,
    DebtorSale,
    DebtorPayments,
};

// A clerk's report right, named, in stored order.
enum class TReportRight {
    EndOfShift,
    EndOfDay,
    EndOfWeek,
    EndOfMonth,
    EndOfYear,
    Custom5,
    DateToDate,
    BestWorst,
    PaidOut,
    PrintJournal,
    Plu,
    OutstandingLaybys,
    TimeInAttendance,
    ClerkReport,
};

// The two rights strings of a clerk, kept in the shared settings table under section ClerkR (report
// rights, 14 positions) and ClerkS (option rights, 20 positions), keyed by the store number and the
// clerk code padded on the left with blanks to 5 characters. Position n is "1" when the clerk has
// right n. Strings written by older versions are shorter; the upgrades bring them to full length.
namespace ClerkRights {

inline constexpr int ReportCount = 14;
inline constexpr int OptionCount = 20;

// An option right: its position in the option string (1-based) and its caption in the clerk editor.
struct OptionRight {
    TClerkRight Right;
    int Position;
    const char *Caption;
};

// The option rights in stored order; the clerk editor lists them in this order with these captions.
inline constexpr std::array<OptionRight, OptionCount> Options{{
    {TClerkRight::Training, 1, "Training Mode"},
    {TClerkRight::PriceChange, 2, "Allow Price Change"},
    {TClerkRight::Discounts, 3, "Allow Discounts"},
    {TClerkRight::SplitTender, 4, "Allow Split Tender"},
    {TClerkRight::CashPaidOut, 5, "Allow Cash Paid Out"},
    {TClerkRight::CompulsoryTender, 6, "Compulsory Tender"},
    {TClerkRight::AccountOverride, 7, "Allow Account override"},
    {TClerkRight::CreateAccount, 8, "Allow Create Account"},
    {TClerkRight::ModifySale, 9, "Allow Modify Sale"},
    {TClerkRight::ItemDeleteBeforeSuspend, 10, "Allow Item Delete Before Suspend"},
    {TClerkRight::ItemDeleteAfterSuspend, 11, "Allow Item Delete After Suspend"},
    {TClerkRight::CancelSale, 12, "Allow Cancel Sale"},
    {TClerkRight::ExitSaleScreen, 13, "Allow Exit Sale Screen"},
    {TClerkRight::RefundMode, 14, "Allow Refund Mode"},
    {TClerkRight::Manager, 15, "Manager"},
    {TClerkRight::OpenDrawer, 16, "Allow Open Drawer"},
    {TClerkRight::DebtorFunctions, 17, "Allow Debtor Functions"},
    {TClerkRight::PriceLevelChange, 18, "Allow Price Level change"},
    {TClerkRight::DebtorSale, 19, "Allow Debtor Sale"},
    {TClerkRight::DebtorPayments, 20, "Allow Debtor Payments"},
}};

// Entry n - 1 is position n and the enum runs in stored order after Confirm.
constexpr bool OptionsInOrder()
{
    for (int i = 0; i < OptionCount; ++i)
        if (Options[i].Position != i + 1 || int(Options[i].Right) != i + 1)
            return false;
    return true;
}
static_assert(OptionsInOrder(), "the option rights run 1..20 in stored order");

// The entry of an option right; Confirm is none (std::invalid_argument).
const OptionRight &Option(TClerkRight Right);

// A report right: its position in the report string (1-based) and its caption in the clerk editor.
struct ReportRight {
    TReportRight Right;
    int Position;
    const char *Caption;
};

// The report rights in stored order; the clerk editor lists them in this order with these captions.
// The report menus show report kind n (1..6) to a clerk holding entry n, position n + 1.
inline constexpr std::array<ReportRight, ReportCount> Reports{{
    {TReportRight::EndOfShift, 1, "End of Shift Report"},
    {TReportRight::EndOfDay, 2, "End of Day Report"},
    {TReportRight::EndOfWeek, 3, "End of Week Report"},
    {TReportRight::EndOfMonth, 4, "End of Month Report"},
    {TReportRight::EndOfYear, 5, "End of Year Report"},
    {TReportRight::Custom5, 6, "Custom Report 5"},
    {TReportRight::DateToDate, 7, "Date to Date Report"},
    {TReportRight::BestWorst, 8, "Best/Worst Report"},
    {TReportRight::PaidOut, 9, "Paid Out Report"},
    {TReportRight::PrintJournal, 10, "Print Journal"},
    {TReportRight::Plu, 11, "PLU Report"},
    {TReportRight::OutstandingLaybys, 12, "Outstanding Laybys"},
    {TReportRight::TimeInAttendance, 13, "Time in Attendance"},
    {TReportRight::ClerkReport, 14, "Clerk Report"},
}};

// Entry n - 1 is position n and the enum runs in stored order.
constexpr bool ReportsInOrder()
{
    for (int i = 0; i < ReportCount; ++i)
        if (Reports[i].Position != i + 1 || int(Reports[i].Right) != i)
            return false;
    return true;
}
static_assert(ReportsInOrder(), "the report rights run 1..14 in stored order");

// The entry of a report right.
inline constexpr const ReportRight &Report(TReportRight Right)
{
    return Reports[std::size_t(Right)];
}

// The option right "Manager".
inline constexpr int ManagerOption = Options[int(TClerkRight::Manager) - 1].Position;

// A clerk code as a clerk is given one: a whole number from 1 to 99999 without leading zeros.
bool IsCode(QByteArrayView Code);
// The first 5 characters of the trimmed code, padded on the left with blanks to 5.
QString PaddedCode(const QString &Code);
// The settings key of a clerk: store number (3 characters) and the padded code.
QString Key(const QString &Store, const QString &Code);
// The strings an older version started a clerk's rights from; a string stored shorter than these
// is replaced by them before it is brought up to date.
inline constexpr char OlderReports[] = "11111111";
inline constexpr char OlderOptions[] = "000000100111111";
// A stored report string brought up to 14 characters. No string (a clerk without a rights row) is
// no right at all: 14 "0".
QString UpgradeReports(const QString &Text);
// A stored option string brought up to 20 characters; a string without position 18 ("Allow Price
// Level change") takes it from the terminal's default. No string is no right at all: 20 "0".
QString UpgradeOptions(const QString &Text, bool AllowPriceLevelChange);

} // namespace ClerkRights

} // namespace norvik
