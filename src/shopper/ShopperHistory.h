#pragma once
// Which purchase-log rows a shopper's history shows: the rows of the account's last dockets of
// TRACKLOG.DBF, in log order. One rule for the till's local history and the shopper server's
// history reply.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace norvik::dbf {
class NtxTable;
}

namespace norvik::shopper {

// The most dockets a history takes; a count of 0 ("all") means this many.
inline constexpr int AllDockets = 65535;

// Given the DOCKET of each of an account's rows in log order, the index of the first row of the
// oldest of the last count dockets (0: all). A docket is a run of consecutive rows with the same
// DOCKET. No rows: 0.
std::size_t firstHistoryRow(const std::vector<QByteArray> &dockets, int count);

// True when a stored ACCOUNTNUM names the account: both upper-cased as the xBase engine does,
// trailing blanks ignored (the account is taken without leading and trailing blanks).
bool sameAccount(const QByteArray &stored, const QByteArray &account);

// The record numbers of the account's rows in the open purchase log, in log order, limited to
// the last count dockets (0: all). Found through the log's controlling index on
// UPPER(ACCOUNTNUM) when it has one (the rows are checked again), otherwise by a walk. The log's
// order, range and filter are left as found; its current record moves.
std::vector<std::uint32_t> historyRecords(dbf::NtxTable &log, const QByteArray &account, int count);

// Opens TRACKLOG.DBF of a data folder read-only with its TRACKLOG.NTX index (when the file is
// there) as the controlling order. A missing log throws naming it.
void openPurchaseLog(dbf::NtxTable &log, const QString &dataFolder);

} // namespace norvik::shopper
