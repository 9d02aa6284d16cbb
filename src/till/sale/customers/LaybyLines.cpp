/*
 * Builds the printed text for laybys in two layers. Static functions lay out lines from plain
 * structs, while the member functions fill those structs from the data module's tables. HistoryOf
 * finds one layby, collects its deposit and payment headers through two indexes and hands them to
 * History. OutstandingReport installs a shopper lookup, lets OutstandingRows gather and sort the
 * laybys with money owing, and passes the rows to Outstanding. The layout relies on that sort
 * order for its customer grouping.
 */
#include "LaybyLines.h"

#include "KavShopper.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/TenderCatalogue.h"

#include <algorithm>

namespace norvik {

namespace {

const QString Rule40 = QString(40, u'-');

// The widths add up to 40 columns, the same as Rule40: 24 for the label, 4 for the spaces and
// dollar sign, 12 for the amount. Justifying pads but doesn't cut, so a longer label pushes its
// amount to the right.
QString moneyLine(const QString &Label, Currency Amount)
{
    return Label.rightJustified(24, u' ') + QStringLiteral("   $") +
           QString::fromStdString(Amount.toFixed(2)).rightJustified(12, u' ');
}

// Gives 12 columns, dollar sign included. A report row is then 12 (date) + 12 + 3 + 12 = 39 wide,
// and a summary row 27 + 12 = 39, which keeps both under the same right edge.
QString dollars(Currency Amount)
{
    return u'$' + QString::fromStdString(Amount.toFixed(2)).rightJustified(11, u' ');
}

void tenderLines(QStringList &Out, const LaybyLines::Tenders &T, const QStringList &CardNames)
{
    Out << QStringLiteral("Payment Date : ") + T.Date.toString(QStringLiteral("dd/MM/yyyy"));
    auto line = [&](const QString &Label, Currency Amount) {
        // Zero and negative amounts get no line, so cash of 20.00 with 20.00 change prints
        // nothing.
        if (Amount > Currency())
            Out << moneyLine(Label, Amount);
    };
    // Cards by their name, the others as the receipt names them.
    for (const TenderEntry *e : TenderCatalogue::InHead()) {
        const auto amount = T.Amounts.find(e);
        // Card counts from 1 and the list from 0, hence the minus one. QStringList::value gives an
        // empty string past the end, so a card without a configured name prints a blank label.
        if (amount != T.Amounts.end())
            line(e->Card != 0 ? CardNames.value(e->Card - 1)
                              : QString::fromLatin1(e->ReceiptCaption) + QStringLiteral(" Tendered"),
                 amount->second);
    }
}

} // namespace

QStringList LaybyLines::History(const Layby &L, const QString &ShopperName, const std::optional<Tenders> &Deposit,
                                const std::vector<Tenders> &Payments, const QStringList &CardNames)
{
    QStringList out;
    out << QStringLiteral("Layby Number : ") + L.Number.trimmed();
    out << QStringLiteral("Layby Account: ") + ShopperName;
    out << QStringLiteral("Sale Date    : ") + L.Start.toString(QStringLiteral("dd/MM/yyyy"));
    out << moneyLine(QStringLiteral("Original Layby Amount"), L.Total);
    out << moneyLine(QStringLiteral("Amount Still Owing"), L.Owing);
    if (Deposit) {
        out << Rule40 << QStringLiteral("D E P O S I T") << QStringLiteral("-------------");
        tenderLines(out, *Deposit, CardNames);
    }
    for (const Tenders &t : Payments) {
        out << Rule40 << QStringLiteral("P A Y M E N T") << QStringLiteral("-------------");
        tenderLines(out, t, CardNames);
    }
    return out;
}

QStringList LaybyLines::Outstanding(const std::vector<Owed> &Rows, const QString &Terminal, const QString &Store,
                                    const QString &Clerk, const QDateTime &Now)
{
    if (Rows.empty())
        return {};
    QStringList out;
    out << QStringLiteral("Outstanding Laybys") << QStringLiteral("------------------")
        << QStringLiteral("Terminal : ") + Terminal + QStringLiteral("   Store : ") + Store
        << QStringLiteral("Printed : ") + Now.toString(QStringLiteral("dd/MM/yy hh:mm:ss"))
        << QStringLiteral("Clerk : ") + Clerk << Rule40 << QStringLiteral("Layby#      Customer")
        << QStringLiteral("Start Date  Layby Amt      Outstanding") << Rule40;
    Currency buckets[4];
    QString previous;
    bool first = true;
    for (const Owed &o : Rows) {
        // A blank line separates customers, and the first flag keeps one from appearing above the
        // first customer. Rows must arrive grouped by customer, or the same customer would show up
        // as several groups.
        if (first || o.L.Customer != previous) {
            if (!first)
                out << QString();
            previous = o.L.Customer;
            first = false;
        }
        out << o.L.Number.trimmed().leftJustified(12, u' ') + o.ShopperName.value_or(QStringLiteral("Unknown Shopper"));
        out << o.L.Start.toString(QStringLiteral("dd/MM/yyyy  ")) + dollars(o.L.Total) + QStringLiteral("   ") +
                   dollars(o.L.Owing);
        // Age in seconds against whole days: above 30 days is the second month.
        QDateTime start = Now;
        // The start is midnight of the layby's date while Now keeps its time of day, so the hours
        // count. A layby of 1 March is exactly 30 days old at 00:00 on 31 March and stays in the
        // first bucket; at 10:00 that day it is past 30 days and moves to the second. An invalid
        // date yields 0 seconds and so the first bucket.
        start.setDate(o.L.Start);
        start.setTime(QTime(0, 0));
        const qint64 age = start.secsTo(Now);
        const qint64 day = 86400;
        const int bucket = age > 90 * day ? 3 : age > 60 * day ? 2 : age > 30 * day ? 1 : 0;
        buckets[bucket] += o.L.Owing;
    }
    const char *const names[] = {"Amount in First Month", "Amount in Second Month", "Amount in Third Month",
                                 "Remainder"};
    out << Rule40;
    Currency total;
    // The total is summed from the four buckets, so it agrees with the figures printed above it.
    for (int i = 0; i < 4; ++i) {
        out << QString::fromLatin1(names[i]).leftJustified(27, u' ') + dollars(buckets[i]);
        total += buckets[i];
    }
    out << QStringLiteral("------------").rightJustified(39, u' ');
    out << QStringLiteral("Total Outstanding").leftJustified(27, u' ') + dollars(total);
    out << QStringLiteral("------------").rightJustified(39, u' ');
    return out;
}

// Reads the row Head stands on and doesn't move it; the caller positions the table first.
LaybyLines::Tenders LaybyLines::tendersOf(TDbfDataSet &Head)
{
    Tenders t;
    t.Date = Head.AsDate(QStringLiteral("INVDATE"));
    for (const TenderEntry *e : TenderCatalogue::InHead()) {
        Currency amount = Head.AsCurrency(QLatin1String(e->HeadAmount));
        // Change is taken off cash alone: 50.00 handed over with 12.50 change counts as 37.50.
        if (e->isCash())
            amount = amount - Head.AsCurrency(QStringLiteral("CHANGE_AMT"));
        t.Amounts[e] = amount;
    }
    return t;
}

QStringList LaybyLines::HistoryOf(const QString &Number)
{
    TDbfDataSet &layby = m_dm.tLaybyHead;
    const QString wanted = Number.trimmed();
    std::optional<Layby> found;
    layby.Open();
    // The fields are copied into found before the loop steps on, so the table can be closed
    // straight afterwards.
    for (layby.First(); !layby.Eof() && !found; layby.Next())
        if (layby.AsString(QStringLiteral("NUMBER")).trimmed() == wanted)
            found = Layby{layby.AsString(QStringLiteral("NUMBER")), layby.AsString(QStringLiteral("CUSTOMER")),
                          layby.AsCurrency(QStringLiteral("INVTOTAL")), layby.AsCurrency(QStringLiteral("OWING")),
                          layby.AsDate(QStringLiteral("INVDATE"))};
    layby.Close();
    if (!found)
        return {};
    // The layby's own header is the deposit; rows naming it in LAYBY_ACC are its payments.
    std::optional<Tenders> deposit;
    std::vector<Tenders> payments;
    TDbfDataSet &heads = m_dm.tPosHead;
    const QString key = NumberKey(wanted);
    heads.SetIndexName(QStringLiteral("POSNUMHD"));
    heads.Open();
    try {
        // Remembers which record was the deposit. If that header also carries the layby's number
        // in LAYBY_ACC, the loop below skips it instead of printing it again as a payment.
        std::uint32_t depositRec = 0;
        if (heads.FindKey(key)) {
            deposit = tendersOf(heads);
            depositRec = heads.Table().recNo();
        }
        heads.SetIndexName(QStringLiteral("LAYBYACC"));
        // FindKey lands on the first row of the key, and the index order keeps its rows together,
        // so the walk ends at the first different LAYBY_ACC.
        if (heads.FindKey(key))
            for (; !heads.Eof() && heads.AsString(QStringLiteral("LAYBY_ACC")).trimmed() == wanted; heads.Next())
                if (heads.Table().recNo() != depositRec)
                    payments.push_back(tendersOf(heads));
    } catch (...) {
        // The table belongs to the data module, so it is closed and its index name cleared on
        // failure just as on the normal path.
        heads.Close();
        heads.SetIndexName(QString());
        throw;
    }
    heads.Close();
    heads.SetIndexName(QString());
    // Calling an unset std::function would throw, hence the test. A missing name prints as empty
    // here, unlike the report's "Unknown Shopper".
    const std::optional<QString> name = ShopperName ? ShopperName(found->Customer.trimmed()) : std::nullopt;
    return History(*found, name.value_or(QString()), deposit, payments, CardNames);
}

// "1234" becomes five spaces followed by 1234. A number longer than 9 characters is returned
// whole.
QString LaybyLines::NumberKey(const QString &Number)
{
    return Number.trimmed().rightJustified(9, u' ');
}

std::vector<LaybyLines::Owed> LaybyLines::OutstandingRows()
{
    std::vector<Owed> rows;
    TDbfDataSet &layby = m_dm.tLaybyHead;
    layby.Open();
    for (layby.First(); !layby.Eof(); layby.Next()) {
        const Currency owing = layby.AsCurrency(QStringLiteral("OWING"));
        if (owing <= Currency())
            continue;
        rows.push_back({Layby{layby.AsString(QStringLiteral("NUMBER")), layby.AsString(QStringLiteral("CUSTOMER")),
                              layby.AsCurrency(QStringLiteral("INVTOTAL")), owing,
                              layby.AsDate(QStringLiteral("INVDATE"))},
                        std::nullopt});
    }
    layby.Close();
    // The index LYBDATE1's order: customer, then start date.
    std::stable_sort(rows.begin(), rows.end(), [](const Owed &a, const Owed &b) {
        // Customer is compared untrimmed, as in Outstanding's grouping. Laybys with equal customer
        // and date keep their table order because the sort is stable.
        return a.L.Customer != b.L.Customer ? a.L.Customer < b.L.Customer : a.L.Start < b.L.Start;
    });
    // Names are looked up after sorting, so one customer's rows come in succession and the lookup
    // can reuse the current shopper.
    for (Owed &o : rows)
        o.ShopperName = ShopperName ? ShopperName(o.L.Customer.trimmed()) : std::nullopt;
    return rows;
}

QStringList LaybyLines::OutstandingReport(TPosShopper &Shopper, const QString &Terminal, const QString &Store,
                                          const QString &Clerk, const QDateTime &Now)
{
    TPosShopper *shopper = &Shopper;
    // The lookup stays installed after the report and replaces any earlier one. It holds a
    // pointer, so Shopper must outlive later calls of HistoryOf or OutstandingRows on this object.
    ShopperName = [shopper](const QString &Account) -> std::optional<QString> {
        // The account is set again only when it differs from the current one; a blank account is
        // set every time.
        if (shopper->TrimmedAccount.trimmed() != Account.trimmed() || Account.trimmed().isEmpty())
            shopper->SetAccount(Account);
        if (!shopper->Selected())
            return std::nullopt;
        return shopper->Name;
    };
    return Outstanding(OutstandingRows(), Terminal, Store, Clerk, Now);
}

} // namespace norvik
