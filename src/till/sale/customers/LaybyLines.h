#pragma once

#include "core/base/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace norvik {

class TDM;
class TPosShopper;
struct TenderEntry;

// The text of the layby form's payment history and of the outstanding-laybys report, built from
// LAYBYHED and the layby's POSHEAD rows. Reads only; the clock and the shopper names are given.
// Failure: a table that cannot be opened throws (the caller shows it); nothing is written.
class LaybyLines {
public:
    struct Layby {
        QString Number;
        QString Customer;
        Currency Total;
        Currency Owing;
        QDate Start;
    };
    // The tenders of one header row (the deposit or a payment).
    struct Tenders {
        QDate Date;
        // By tender of the catalogue's header tenders (TenderCatalogue::InHead); cash less change.
        std::map<const TenderEntry *, Currency> Amounts;
    };

    // The memo of the history page: the layby, then its deposit (absent: no block) and payments.
    static QStringList History(const Layby &L, const QString &ShopperName, const std::optional<Tenders> &Deposit,
                               const std::vector<Tenders> &Payments, const QStringList &CardNames);
    // One layby of the report with its shopper's name (absent: no such shopper).
    struct Owed {
        Layby L;
        std::optional<QString> ShopperName;
    };
    // The report: Rows in CUSTOMER then start-date order; an empty list gives no lines.
    static QStringList Outstanding(const std::vector<Owed> &Rows, const QString &Terminal, const QString &Store,
                                   const QString &Clerk, const QDateTime &Now);

    explicit LaybyLines(TDM &Dm) : m_dm(Dm) {}
    // The shopper's name of an account; nullopt: none.
    std::function<std::optional<QString>(const QString &Account)> ShopperName;
    // Credit:CardName1-6.
    QStringList CardNames;
    std::function<QDateTime()> Clock;

    // The history of layby Number from the tables; empty when the layby is not in LAYBYHED. The
    // deposit and payments are found through POSHEAD's indexes (POSNUMHD, LAYBYACC).
    QStringList HistoryOf(const QString &Number);
    // A layby (transaction) number as the journal's index keys hold it: right-aligned to 9.
    static QString NumberKey(const QString &Number);
    // The laybys with money owing, read in the report's order.
    std::vector<Owed> OutstandingRows();
    // The whole report from the tables, naming each customer by Shopper, which is made current
    // for each customer in turn (the last one stays current); empty when no layby owes money.
    QStringList OutstandingReport(TPosShopper &Shopper, const QString &Terminal, const QString &Store,
                                  const QString &Clerk, const QDateTime &Now);

private:
    static Tenders tendersOf(class TDbfDataSet &Head);
    TDM &m_dm;
};

} // namespace norvik
