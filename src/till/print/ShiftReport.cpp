/*
 * Positions the header table after the last cleared report, sums the rows from there into one
 * Totals per drawer, prints them and appends the report's own row. All of this runs inside the
 * frame's callback, with HeadsInUse guarding the table there and CounterWrite living outside it in
 * Print, so the table is closed before the counter is written. Two sets of lists run in step:
 * drawers with totals, and tenders with fTenders and each Totals::Tenders. The scan must finish
 * before the new row is appended, or the report would take its own number as the last one.
 */
#include "ShiftReport.h"

#include "core/base/Cp1252.h"
#include "DocumentFrames.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/tables/TableQueries.h"

#include <algorithm>
#include <stdexcept>

namespace norvik {

namespace {

const QString ReportsSection = QStringLiteral("Reports");

// The table's order and state put back, and the table closed, however the report ends.
class HeadsInUse {
public:
    // The index name is noted before the table is closed and reopened, since the report changes it
    // while scanning.
    explicit HeadsInUse(TDbfDataSet &heads) : m_heads(heads), m_index(heads.IndexName())
    {
        m_heads.Close();
        m_heads.Open();
    }
    ~HeadsInUse()
    {
        // An exception leaving a destructor would end the program, so a failed close is swallowed
        // and the index name is still put back.
        try {
            m_heads.Close();
        } catch (...) {
        }
        m_heads.SetIndexName(m_index);
    }
    HeadsInUse(const HeadsInUse &) = delete;
    HeadsInUse &operator=(const HeadsInUse &) = delete;

private:
    TDbfDataSet &m_heads;
    QString m_index;
};

// The shift counter written however the report ends.
struct CounterWrite {
    TIni &ini;
    QString key;
    int value;
    // Writes whatever value holds when Print is left, by return or by exception. A failed write is
    // swallowed, because a throw from here during another exception would end the program.
    ~CounterWrite()
    {
        try {
            ini.WriteInteger(ReportsSection, key, value);
        } catch (...) {
        }
    }
};

// Looks a field up once by name so the scan can use its position. A missing field stops the report
// with the field's name instead of reading a wrong column.
int headField(const dbf::DbfTable &t, const char *name)
{
    const int at = t.fieldIndex(name);
    if (at < 0)
        throw std::runtime_error(std::string("POSHEAD.DBF has no field ") + name);
    return at;
}

QByteArray headText(const dbf::DbfTable &t, int field)
{
    const std::string_view raw = t.raw(field);
    return QByteArray(raw.data(), qsizetype(raw.size())).trimmed();
}

Currency headAmount(const dbf::DbfTable &t, int field)
{
    return Currency::fromRaw(t.number(field).scaled(4));
}

// Pads on the left to the width; a longer number is kept whole and not cut.
QByteArray shiftCount(qint64 n, int width)
{
    return QByteArray::number(n).rightJustified(width, ' ');
}

} // namespace

void TShiftReport::Totals::Add(const Totals &Other)
{
    NetSales += Other.NetSales;
    Customers += Other.Customers;
    Charge += Other.Charge;
    // The longer of the two tender lists sets the size, so the loop below stays in range even when
    // this side started empty.
    Tenders.resize(std::max(Tenders.size(), Other.Tenders.size()));
    for (size_t n = 0; n < Other.Tenders.size(); ++n)
        Tenders[n] += Other.Tenders[n];
    PaidOut += Other.PaidOut;
}

void TShiftReport::Print()
{
    TPosPrinter &p = m_printer;
    FoundationModules &f = p.Foundation();
    SaleModules &sale = p.Sale();
    // This check stands ahead of the counter guard, so without a data module the counter is not
    // written at all.
    TDM *dm = f.Data().DataModule();
    if (!dm)
        throw std::runtime_error("The shift report needs the data module");
    TIni &ini = f.Ini();
    const QString term = f.Paths().TermID;
    const QByteArray termBytes = Cp1252::fromUnicode(term).trimmed();
    const QByteArray storeBytes = Cp1252::fromUnicode(f.Store().GetStoreNumber()).trimmed();

    // Declared before the frame so that it outlives it. Until the row is posted it holds the value
    // just read, so a report that fails part way writes the old count back.
    CounterWrite counter{ini, QStringLiteral("zRepShftNo") + term, 0};
    counter.value = ini.ReadInteger(ReportsSection, counter.key, 0);
    const QString lastKey = QStringLiteral("zRepLastTr") + term;
    const QByteArray start = Cp1252::fromUnicode(ini.ReadString(ReportsSection, lastKey, QString()).trimmed());
    // Nine characters wide, blanks on the left, as the index search below needs it: "1234" becomes
    // five blanks and "1234". The same text is printed at the end as the start of the range.
    const QByteArray startText = start.rightJustified(9, ' ');

    DocumentFrames::Document(p, m_host, [&] {
        p.PrintHeader(false);
        TDbfDataSet &heads = dm->tPosHead;
        HeadsInUse inUse(heads);
        dbf::NtxTable &nt = heads.Table();
        const dbf::DbfTable &t = nt.table();

        // Where the scan begins.
        if (start.isEmpty()) {
            // No earlier cleared report is recorded, so the scan covers the whole table in record
            // order.
            heads.SetIndexName(QString());
            nt.goTop();
        } else {
            heads.SetIndexName(QStringLiteral("POSNUMHD"));
            // The index serves just to find the row. Its record number is kept, the order is
            // switched to record order and the row is found again by that number, so the scan
            // follows the order of the records. The single skip leaves out the row of the last
            // cleared report.
            if (nt.seek(std::string_view(startText.constData(), size_t(startText.size())))) {
                const std::uint32_t found = nt.recNo();
                heads.SetIndexName(QString());
                nt.goTo(found);
                nt.skip(1);
            } else {
                const QDate from = m_host.AskStartDate();
                if (from.isValid()) {
                    // Still in transaction number order, this walks back from the end while rows
                    // are dated on or after the start date. It stops on the first earlier row and
                    // steps forward once. With rows of 1, 2 and 3 May and a start of 2 May it
                    // stops on 1 May and begins at 2 May. Running off the front means no earlier
                    // row was met, so the scan begins at the top.
                    nt.goBottom();
                    while (!nt.eof() && !nt.bof() && heads.AsDate(QStringLiteral("INVDATE")) >= from)
                        nt.skip(-1);
                    if (nt.bof())
                        nt.goTop();
                    else if (!nt.eof())
                        nt.skip(1);
                } else {
                    // No valid date was given, so everything is scanned.
                    nt.goTop();
                }
            }
        }

        const int fTerminal = headField(t, "TERMINAL"), fStore = headField(t, "STORNUM"),
                  fDrawer = headField(t, "DRAWER"), fNumber = headField(t, "NUMBER"),
                  fTotal = headField(t, "INVTOTAL"), fType = headField(t, "TR_TYPE"),
                  fCash = headField(t, TenderCatalogue::Cash().HeadAmount),
                  fChange = headField(t, "CHANGE_AMT"), fCashOut = headField(t, "CASHOUT");
        // The tenders of the report's lines and their fields.
        const std::vector<const TenderEntry *> tenders = TenderCatalogue::InShiftOrder();
        std::vector<int> fTenders;
        for (const TenderEntry *e : tenders)
            fTenders.push_back(headField(t, e->HeadAmount));
        // The template for a new drawer. Its tender list already has one zero per tender, which
        // the scan relies on when it adds by index.
        const Totals none{{}, 0, {}, std::vector<Currency>(tenders.size()), {}};

        // The first entry is the "default" drawer, present even when no row falls in it, so the
        // report has at least one block.
        QList<QByteArray> drawers{"default"};
        QList<Totals> totals{none};
        // If no row matches, the closing line shows the same number at both ends of the range.
        QByteArray last = startText;
        for (; !nt.eof(); nt.skip(1)) {
            if (headText(t, fTerminal) != termBytes || headText(t, fStore) != storeBytes)
                continue;
            const std::string_view number = t.raw(fNumber);
            // Taken before the type is tested, so the number of an earlier X or Z row also counts
            // as the end of the range.
            last = QByteArray(number.data(), qsizetype(number.size()));
            const QByteArray type = headText(t, fType);
            if (type == "Z" || type == "X")
                continue;
            QByteArray drawer = headText(t, fDrawer);
            if (drawer.isEmpty())
                drawer = "default";
            // Drawers are numbered in the order they first turn up, and a blank drawer field
            // counts as "default".
            qsizetype at = drawers.indexOf(drawer);
            if (at < 0) {
                at = drawers.size();
                drawers << drawer;
                totals.append(none);
            }
            // The reference is taken after the append above, because growing the list may move its
            // elements.
            Totals &d = totals[at];
            const Currency total = headAmount(t, fTotal);
            // As the day report: a debtor payment, pay-out, no-sale, cancel or memo is no sale;
            // a debtor payment's money is in the drawer. A sale counts after its cash rounding.
            const bool payment = type == "PAY";
            if (!payment && type != "PO" && type != "NS" && type != "C" && type != "M")
                d.NetSales += TPosMoney::RoundedTotal(total, headAmount(t, fCash));
            if (payment || type == "PUR" || type == "DPY" || type.startsWith('L')) {
                if (!payment)
                    d.Customers += 1;
                // The row's tenders go to the drawer. A payment row adds no customer and skips the
                // tenders that are not marked for payments in the shift report.
                for (size_t n = 0; n < tenders.size(); ++n) {
                    const TenderEntry &e = *tenders[n];
                    if (payment && !e.PaymentInShift)
                        continue;
                    Currency amount = headAmount(t, fTenders[n]);
                    // Cash less change, and for a sale less its cash out.
                    if (e.isCash())
                        amount -= headAmount(t, fChange) + (payment ? Currency() : headAmount(t, fCashOut));
                    d.Tenders[n] += amount;
                }
            } else if (type == "CHG") {
                // A "CHG" row has already gone into NetSales above; here its total is shown as
                // charge as well, and no tender is touched.
                d.Customers += 1;
                d.Charge += total;
            } else if (type == "PO") {
                // Money paid out leaves the cash: 30.00 raises PaidOut by 30.00 and lowers the
                // cash tender by the same. A negative amount works the other way round.
                const Currency paid = headAmount(t, fCash);
                d.PaidOut += paid;
                for (size_t n = 0; n < tenders.size(); ++n)
                    if (tenders[n]->isCash())
                        d.Tenders[n] -= paid;
            }
        }

        // The number is requested after the scan, and an error here ends the report before the row
        // is appended. Number and time are each fetched once, so the printed head and the journal
        // row agree.
        const QString newNumber = dm->GetTransactionNumber();
        const QDateTime now = f.Clock().Now();
        const TPosClerk &clerk = sale.Clerk();
        p.WriteLn();
        p.WriteLn("*********  SHIFT REPORT  ************");
        p.WriteLn();
        p.WriteLn("Trans No." + PrintMarkup::plain(newNumber) + "  "
                  + now.toString(QStringLiteral("dd/MM/yyyy hh:mm")).toLatin1());
        p.WriteLn("Clerk   : " + PrintMarkup::plain(clerk.Name));
        p.WriteLn("TILL    : " + PrintMarkup::plain(term));
        p.WriteLn("STORE   : " + PrintMarkup::plain(storeBytes) + "  "
                  + PrintMarkup::plain(f.Paths().StoreID));

        QStringList cardNames;
        for (int n = 1; n <= TenderCatalogue::CardCount; ++n)
            cardNames << ini.CardName(n).GetValue();
        // Prints one set of totals, for a drawer or for the summary. The tenders ranked below
        // PaidOutRank come before the paid-out and charge lines and the rest after them, each
        // group in the order of the tenders list.
        const auto block = [&](const Totals &d) {
            using DocumentFrames::MoneyLine;
            p.WriteLn("Number of Cust.          " + shiftCount(d.Customers, 9));
            MoneyLine(p, "Net Sales", true, d.NetSales);
            const auto lines = [&](bool BeforePaidOut) {
                for (size_t n = 0; n < tenders.size(); ++n)
                    if ((tenders[n]->ShiftRank < TenderCatalogue::PaidOutRank) == BeforePaidOut)
                        MoneyLine(p, PrintMarkup::plain(tenders[n]->ShiftName(cardNames)), true,
                                  d.Tenders[n]);
            };
            lines(true);
            MoneyLine(p, "Paid out of Drawer", true, d.PaidOut);
            MoneyLine(p, "Charge Sales", true, d.Charge);
            lines(false);
        };
        for (qsizetype n = 0; n < drawers.size(); ++n) {
            p.WriteLn();
            p.WriteLn("DRAWER  : " + QByteArray::number(n) + ", " + PrintMarkup::plain(drawers[n]));
            p.WriteLn();
            block(totals[n]);
            // The first drawer's totals double as the grand total. This works because its own
            // block has been printed by then: drawers of 100, 40 and 25 leave 165 in totals[0] for
            // the summary.
            if (n > 0)
                totals[0].Add(totals[n]);
        }
        // With one drawer the summary would repeat its block, so it is left out.
        if (drawers.size() > 1) {
            p.WriteLn();
            p.WriteLn("SUMMARY");
            p.WriteLn();
            block(totals[0]);
        }

        QStringList tables;
        TableQueries::GetTableNames(f, tables);
        if (!tables.isEmpty()) {
            p.WriteLn(DocumentFrames::RuleLine);
            Currency value;
            int covers = 0;
            for (const QString &name : std::as_const(tables)) {
                Currency one;
                int tableCovers = 0;
                TableQueries::GetTableValue(f, name, one, tableCovers);
                value += one;
                // A zero or negative cover count is passed over, and the covers line appears when
                // the sum is above 0.
                if (tableCovers > 0)
                    covers += tableCovers;
            }
            DocumentFrames::MoneyLine(p, QByteArray::number(tables.size()) + " - Open Sale(s)", true, value);
            if (covers > 0)
                p.WriteLn("    with " + QByteArray::number(covers) + " cover(s)");
        }
        p.WriteLn(DocumentFrames::RuleLine);
        p.WriteLn("Report for Trans." + startText + " to " + last);

        // Asked after the totals are written and before the row is made, because the answer
        // decides the row's type and the end of the print.
        const bool clear = f.Ui().MessageYesNo(QStringLiteral("Clear the Sales Journal ?"),
                                               QStringLiteral("Are you Sure ?"));
        heads.Append();
        heads.SetAsString(QStringLiteral("STORNUM"), f.Store().GetStoreNumber());
        heads.SetAsString(QStringLiteral("TERMINAL"), term);
        heads.SetAsString(QStringLiteral("NUMBER"), newNumber);
        heads.SetAsString(QStringLiteral("CLERK"), clerk.GetClerkNumber());
        heads.SetAsDate(QStringLiteral("INVDATE"), now.date());
        heads.SetAsString(QStringLiteral("TRN_TIME"), now.toString(QStringLiteral("hh:mm")));
        heads.SetAsString(QStringLiteral("TR_TYPE"), clear ? QStringLiteral("Z") : QStringLiteral("X"));
        heads.Post();
        // Raised after the post, so a report whose row could not be saved is not counted.
        counter.value += 1;
        if (clear)
            ini.WriteString(ReportsSection, lastKey, newNumber.trimmed());
        else
            p.WriteLn("X  Report");
        p.WriteLn(DocumentFrames::RuleLine);
        for (int i = 0; i < 4; ++i)
            p.WriteLn();
        p.CutPaper();
        p.OpenDrawer();
    });
}

} // namespace norvik
