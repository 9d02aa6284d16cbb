#pragma once
// The frequent-shopper rules on TRACKER.DBF, CLUB.DBF and TRACKLOG.DBF of one data folder: purchase
// numbers, dollars and points, deposits, offer progress and the purchase log. Rows change only
// under their record lock, tried as the caller's policy says.
#include "core/base/Currency.h"
#include "core/LockRetry.h"
#include "dbf/DbfTable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

namespace norvik::shopper {

class ShopperError : public std::runtime_error {
public:
    enum Kind { NotFound, LockRefused, BadValue };
    ShopperError(Kind kind, const std::string &text) : std::runtime_error(text), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The rules of a shopper's club that dollars and points need.
struct ClubRules {
    qint64 pointsPer = 0;  // CLUBPTS: money per point (0: no points)
    qint64 pointsForReward = 0; // CLUBREWRD: points per reward (0: no rewards)
    Currency dollarsPerReward;  // CLUBDOLL
};

// One TRACKLOG row.
struct LogRow {
    QByteArray account;
    dbf::DbfDate saleDate;
    QByteArray docket;
    QByteArray prodCode;
    int group = 0;
    QByteArray description;
    Currency amount;
    Currency qty;
};

struct DollarsOutcome {
    bool bonus = false;
    Currency reward;    // dollars granted by the rewards
    Currency dollAvail; // DOLLAVAIL after the change
};

// The TRACKER index key of an account: trimmed, upper case, padded to 16.
QByteArray accountKey(const QByteArray &account);
// "$12.50", "-$3.00".
QByteArray dollarText(Currency amount);
// count × factor (a decimal such as "1.5" or "0.333333333333333"), rounded to an integer with
// halves to even, exactly. BadValue for a factor that is not a plain decimal number.
qint64 scaleCount(qint64 count, const QByteArray &factor);

class ShopperRules {
public:
    using Today = std::function<dbf::DbfDate()>;
    // Writes log rows; the default appends them to TRACKLOG.DBF with its indexes.
    using LogWriter = std::function<void(const std::vector<LogRow> &)>;

    ShopperRules(QString dataFolder, LockRetry retry);

    void setToday(Today today) { m_today = std::move(today); }
    void setLogWriter(LogWriter writer) { m_writer = std::move(writer); }
    dbf::DbfDate today() const;

    // LST_PU_NUM + 1, stored.
    qint64 nextPurchaseNo(const QByteArray &account);
    // The club of the shopper's CLUB code (compared without case); zero rules without one.
    ClubRules clubOf(const QByteArray &account);
    // Dollars and points of a sale: amount earns points, tendered is the shopper dollars paid
    // (negative: refunded, which appends a "REFUND" row), total the rounded sale total. A reward
    // appends a "BONUS" row.
    DollarsOutcome updateDollars(const QByteArray &account, const ClubRules &club, Currency amount,
                                 Currency tendered, Currency total, const QByteArray &docket);
    // DOLLAVAIL + amount and a "DEPOSIT" row; the new balance.
    Currency addDeposit(const QByteArray &account, Currency amount, const QByteArray &docket);
    // OFFRITEM + change.
    void offerSingle(const QByteArray &account, qint64 change);
    // OFFRITEM of every shopper to 0, or scaled by factor. Rows refused a lock are tried again after
    // the pass; the accounts still refused are answered.
    QList<QByteArray> resetOffers();
    QList<QByteArray> adjustOffers(const QByteArray &factor);

    void writeLog(const std::vector<LogRow> &rows);
    // Appends rows to TRACKLOG.DBF, entering them in its indexes.
    void appendLogRows(const std::vector<LogRow> &rows);

    QString tablePath(const QString &file) const;
    // Completes a change of the shopper's row cut off after its log row was written (nothing when
    // none is pending), under the row's lock.
    void finishPending(const QByteArray &account);

private:
    using Change = std::function<void(dbf::DbfTable &)>;
    using LogRows = std::function<std::vector<LogRow>()>;
    // Changes the shopper's row under its lock. With log rows (made after the change), the rows are
    // written first and the row's change only then, a journal TRK<record>.JNL beside the tables
    // covering the step between: a failure changes nothing, a kill is finished or dropped at the
    // next change of that shopper.
    void changeShopper(const QByteArray &account, const char *what, const Change &change,
                       const LogRows &logRows = {});
    void finishInterrupted(dbf::DbfTable &t);
    QString journalPath(std::uint32_t recNo) const;
    std::uint32_t logCount() const;
    QList<QByteArray> changeEvery(const Change &change);

    QString m_folder;
    LockRetry m_retry;
    Today m_today;
    LogWriter m_writer;
};

} // namespace norvik::shopper
