/*
 * Books a sale into the till's tables: the sales summary, the transaction header and lines, item
 * and stock statistics and warranty rows. Rows are written through one shared BookingWriter.
 * Summary bookings work on the current row of an open table: FindOrAddTrSum moves to the row, the
 * adding call that follows changes whatever row is current, and WithTrSum opens the table around
 * them under the booking gate. UpdatePurchaseItemHistory feeds the sale's lines through
 * UpdateItemStatistics, which also books departments, groups, discounts and offers, and writes the
 * sale lines last.
 */
#include "KavCalcs.h"

#include "core/base/Cp1252.h"
#include "core/base/KavMiscFuncs.h"
#include "core/LockRetry.h"
#include "core/UnixFile.h"
#include "dbf/DbfTable.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/IniCacheObject.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavSQL_PLU.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillTrace.h"

#include <QFileInfo>
#include <QHash>
#include <array>
#include <optional>
#include <stdexcept>

namespace norvik {


namespace {

const QString CATEG = QStringLiteral("CATEG");
const QString NUMBR = QStringLiteral("NUMBR");
const QString DESCRIP = QStringLiteral("DESCRIP");


QString twoDigits(int N) { return QString::number(N).rightJustified(2, u'0'); }

// True when the current row's text field holds Text exactly as setting it would store it (cut to
// the field and padded with blanks), so that writing it would change nothing.
bool holdsText(const TDbfDataSet &Table, const QString &Field, const QString &Text)
{
    const dbf::DbfTable &t = Table.Table().table();
    const QByteArray name = Field.toLatin1();
    const std::string_view nameView(name.constData(), size_t(name.size()));
    // A missing field or one that is not a character field answers false, which sends the caller
    // on to the write.
    if (t.fieldIndex(nameView) < 0 || t.field(nameView).type != 'C')
        return false;
    const std::string_view stored = t.raw(nameView);
    // Cut and padded as code page bytes, because the field's width counts bytes and the comparison
    // is with the raw field.
    QByteArray wanted = Cp1252::fromUnicode(Text).left(qsizetype(stored.size()));
    wanted.append(qsizetype(stored.size()) - wanted.size(), ' ');
    return stored == std::string_view(wanted.constData(), size_t(wanted.size()));
}

} // namespace

TCalc::TCalc(SaleDataSource data, TIni &ini) : m_data(data), m_ini(ini) {}

TCalc::~TCalc() = default;

// Throws instead of handing back null, so the methods here can use the reference without a check.
TDM &TCalc::DataModule() const
{
    TDM *d = m_data.DataModule();
    if (!d)
        throw AssertionFailure(Module, "TCalc used without a data module");
    return *d;
}

TIni &TCalc::Ini() const { return m_ini; }

// Gives one amount to four fields, the prefix followed by YTD, MTD, WTD and YES: "Q" yields QYTD,
// QMTD, QWTD and QYES. The names are kept per prefix, so the strings are put together once and not
// again for each line of a sale.
BookingWriter::Amounts TCalc::periods(const QString &Prefix, Currency Amount) const
{
    auto it = m_periodNames.constFind(Prefix);
    if (it == m_periodNames.constEnd()) {
        std::array<QString, 4> made;
        int i = 0;
        for (const char *p : {"YTD", "MTD", "WTD", "YES"})
            made[size_t(i++)] = Prefix + QLatin1String(p);
        it = m_periodNames.insert(Prefix, made);
    }
    BookingWriter::Amounts out;
    out.reserve(4);
    for (const QString &name : *it)
        out.emplace_back(name, Amount);
    return out;
}

const SaleServices &TCalc::UsedServices() const
{
    return Wired(Services, Module, "TCalc used", "the services");
}
TStore &TCalc::UsedStore() const { return Wired(Store, Module, "TCalc used", "the store settings"); }
TPosClerk &TCalc::UsedClerk() const { return Wired(Clerk, Module, "TCalc used", "a clerk"); }
TPosMoney &TCalc::UsedMoney() const { return Wired(Money, Module, "TCalc used", "the tender totals"); }
TSell &TCalc::UsedSale() const { return Wired(Sell, Module, "TCalc used", "a sale"); }
// The engine's one clock: the seam, else the clock service's (the machine's when there is no hub).
QDateTime TCalc::Now() const
{
    if (Clock)
        return Clock();
    if (Services)
        return Services->Clock.Now();
    return QDateTime::currentDateTime();
}

// Made on first use and then reused, so a Docket that writeHead or WritePosLines sets on it stays
// in force for later rows until it is set again.
BookingWriter &TCalc::Writer()
{
    if (!m_writer)
        m_writer = std::make_unique<BookingWriter>(DataModule());
    return *m_writer;
}

// Runs Work with the summary table open and the gate held. The order is fixed: gate, then mark,
// then table. A refused gate or a mark that cannot be placed throws before the table is opened, so
// nothing has been booked at that point. The gate is declared before the marks and therefore
// outlives them.
void TCalc::WithTrSum(const QString &Caller, const std::function<void()> &Work)
{
    TDM &d = DataModule();
    d.CheckTrSum(Caller);
    // The booking is whole before or after a report's cut of the summary.
    dbf::DbfBookingGate gate;
    const LockRetry &wait = LockRetry::ReportCut;
    const std::string path = LocalPath(d.tTrSum.FilePath());
    if (!gate.acquire(path, dbf::DbfBookingGate::Mode::Booking, wait.tries, wait.gap))
        throw BookingError("The sales summary is being read for a report at another terminal");
    // A sale's booking is marked under way while it holds the gate: a mark the cut finds is of a
    // booking that died midway. A booking that fails keeps its mark until its resume ends it.
    const QString sale = m_trSumDepth == 0 ? RowClaims::SaleOf(Writer().Owner) : QString();
    // Stays empty in a nested call, whose outermost call has already dealt with the mark, and when
    // the writer's owner yields no sale. Nothing is then placed, held or removed below.
    std::optional<RowClaims> marks;
    if (!sale.isEmpty()) {
        marks.emplace(QFileInfo(QString::fromStdString(path)).absolutePath());
        QString why;
        if (!marks->PlaceBooking(d.tTrSum.TableName, sale, &why))
            throw BookingError(
                ("The booking of the sales summary could not be marked: " + why).toStdString());
    }
    ++m_trSumDepth;
    d.tTrSum.Open();
    try {
        Work();
    } catch (...) {
        --m_trSumDepth;
        d.tTrSum.Close();
        // This till goes on and finishes the booking itself: a report is told so.
        if (marks)
            if (std::unique_ptr<UniqueFd> held = marks->HoldBooking(d.tTrSum.TableName, sale))
                m_heldMarks[sale] = std::move(held);
        // The mark is left in place on this path. A later successful WithTrSum for the same sale,
        // or EndTrSumBooking, takes it away.
        throw;
    }
    --m_trSumDepth;
    d.tTrSum.Close();
    if (marks) {
        // A handle kept from an earlier failed try is let go first, then the mark itself is
        // removed.
        m_heldMarks.erase(sale);
        marks->RemoveBooking(d.tTrSum.TableName, sale);
    }
}

// Ends the mark of a sale's booking without booking anything, for a sale whose earlier WithTrSum
// failed and left it standing. Without a sale or a summary path there is no mark to look for.
void TCalc::EndTrSumBooking(const QString &Sale)
{
    TDM &d = DataModule();
    if (Sale.isEmpty() || d.tTrSum.FilePath().isEmpty())
        return;
    m_heldMarks.erase(Sale);
    TrSumMarks().RemoveBooking(d.tTrSum.TableName, Sale);
}

// The marks lie in the folder of the summary table. This must resolve to the same folder as in
// WithTrSum, or a mark placed there would not be found here.
RowClaims TCalc::TrSumMarks() const
{
    return RowClaims(QFileInfo(QString::fromStdString(LocalPath(DataModule().tTrSum.FilePath()))).absolutePath());
}

// Builds the key of a summary row: the category, then the number padded on the left to five.
// FindOrAddTrSum stores the part behind the category in NUMBR, padding included, so that
// currentKey gets the same key back by joining the two raw fields.
QString TCalc::TrSumKey(const QString &Categ, const QString &Numbr)
{
    return Categ + Cp1252::toUnicode(KavMiscFuncs::PadLeft(Cp1252::fromUnicode(Numbr), 5));
}

// Raw text is needed here, since trimming would drop the padding that is part of the key.
QString TCalc::currentKey() const
{
    const TDbfDataSet &t = DataModule().tTrSum;
    return t.RawText(CATEG) + t.RawText(NUMBR);
}

// Puts the table on the row for this category and number, appending it when it is missing. True
// means the row was there already or was appended with a description; false means it was appended
// without one. addNumbered relies on that false to supply its caption. An empty Descrip leaves an
// existing row's description alone.
bool TCalc::FindOrAddTrSum(const QString &Categ, const QString &Numbr, const QString &Descrip)
{
    TDbfDataSet &t = DataModule().tTrSum;
    const QString key = TrSumKey(Categ, Numbr);
    auto describe = [&] {
        // A row that reads so already is left alone: the same bytes need no lock and no write.
        if (!Descrip.trimmed().isEmpty() && !holdsText(t, DESCRIP, Descrip))
            Writer().AddToRow(t, key, {}, {BookingWriter::Text(DESCRIP, Descrip)});
        return true;
    };
    if (t.FindKey(key))
        return describe();
    // Another till may be adding the same row: look again with the append byte held.
    bool found = false;
    {
        std::optional<dbf::DbfTable::AppendHold> hold;
        try {
            hold.emplace(t.Table().table());
        } catch (const dbf::DbfLockError &e) {
            // A refused append lock is logged with table and key and then raised as a
            // BookingError, the type WithTrSum uses for its own refusals.
            const QString text = QStringLiteral("Could not append %1 row %2: %3")
                                     .arg(t.TableName, key, QString::fromLocal8Bit(e.what()));
            DataModule().Log(QStringLiteral("BookingWriter - ") + text);
            throw BookingError(text.toStdString());
        }
        Writer().CompleteCutAppend(t);
        // This answer decides about the append, not the first lookup's: a row added by another
        // till between the two would otherwise exist twice under one key.
        found = t.FindKey(key);
        if (!found)
            Writer().AppendRow(t, key,
                               {BookingWriter::Text(CATEG, Categ),
                                BookingWriter::Text(NUMBR, key.mid(Categ.size())),
                                BookingWriter::Text(DESCRIP, Descrip)});
    }
    // Done after the block, so that the append hold has ended before the row of the other till is
    // written to.
    if (found)
        return describe();
    return !Descrip.isEmpty();
}

// Adds to the row the table stands on, so the row must have been found just before. Qty goes to
// the four Q fields, Amount to the four D fields and Tax to the four GST fields, all in one
// AddToRow. A zero tax leaves the GST fields out, and an empty Descrip keeps the stored
// description.
void TCalc::AddToTrSum(const QString &Descrip, Currency Tax, Currency Amount, Currency Qty)
{
    TDbfDataSet &t = DataModule().tTrSum;
    BookingWriter::Amounts add = periods(QStringLiteral("Q"), Qty);
    for (auto &a : periods(QStringLiteral("D"), Amount))
        add.push_back(a);
    if (!Tax.isZero())
        for (auto &a : periods(QStringLiteral("GST"), Tax))
            add.push_back(a);
    BookingWriter::Values set;
    if (!Descrip.isEmpty())
        set.push_back(BookingWriter::Text(DESCRIP, Descrip));
    Writer().AddToRow(t, currentKey(), add, set);
}

// True when the exact key exists. Otherwise the table is walked from its first row and left on the
// first one whose category and number are both at or past those wanted, or at the end, and the
// answer is false. The comparison is by trimmed text, not by value.
bool TCalc::LocateTrSum(const QString &Categ, const QString &Numbr)
{
    TDbfDataSet &t = DataModule().tTrSum;
    if (t.FindKey(TrSumKey(Categ, Numbr)))
        return true;
    const QString categ = Categ.trimmed();
    const QString numbr = Numbr.trimmed();
    for (t.First(); !t.Eof(); t.Next()) {
        if (t.AsString(CATEG).trimmed() >= categ && t.AsString(NUMBR).trimmed() >= numbr)
            break;
    }
    return false;
}

// A zero Amount books nothing at all: no row is made and Qty is not counted either.
void TCalc::addFixed(const QString &Categ, const QString &Numbr, const QString &Descrip, Currency Amount,
                     Currency Qty)
{
    if (Amount.isZero())
        return;
    FindOrAddTrSum(Categ, Numbr, Descrip);
    AddTrSum(Amount, Qty);
}

void TCalc::AddCashSale(Currency Amount) { addCounted(trsum::CashSale, Amount); }
void TCalc::AddCashInDrawer(Currency Amount) { addCounted(trsum::CashInDrawer, Amount); }

namespace {

// Key must be one the catalogue holds, because the pointer ByKey returns is used unchecked. A new
// caller has to pass a key known there.
const TenderEntry &catalogueTender(const char *Key)
{
    return *TenderCatalogue::ByKey(QString::fromLatin1(Key));
}

} // namespace

// A tender can have two summary rows, one for the drawer and one of its own, and a null categ
// means it lacks that row. Where both exist, both get the whole amount, so adding the two together
// would count the money twice. The row of its own is described by the tender's receipt name from
// the settings.
void TCalc::AddTender(const TenderEntry &Tender, Currency Amount)
{
    if (Amount.isZero())
        return;
    if (Tender.Drawer.categ)
        addCounted(Tender.Drawer, Amount);
    if (Tender.Own.categ)
        addCounted(Tender.Own.categ, Tender.Own.numbr, Tender.ReceiptName(Ini()), Amount);
}

void TCalc::AddCard(int N, Currency Amount)
{
    if (N < 1 || N > TenderCatalogue::CardCount)
        throw AssertionFailure(Module, "Card number out of range: " + std::to_string(N));
    AddTender(*TenderCatalogue::ByCard(N), Amount);
}

void TCalc::AddChequeInDrawer(Currency Amount) { AddTender(catalogueTender("CHEQUE"), Amount); }
void TCalc::AddRoomCharge(Currency Amount) { AddTender(catalogueTender("ROOM"), Amount); }
void TCalc::AddFSDollarsUsed(Currency Amount) { AddTender(catalogueTender("SHOPPER"), Amount); }
void TCalc::AddVouchersSold(Currency Amount) { addCounted(trsum::VouchersSold, Amount); }
void TCalc::AddVouchersRedeemed(Currency Amount) { AddTender(catalogueTender("VOUCHER"), Amount); }
void TCalc::AddCashOut(Currency Amount) { addCounted(trsum::CashOut, Amount); }
void TCalc::AddMediaChange(Currency Amount) { addCounted(trsum::MediaChange, Amount); }
void TCalc::AddLaybyPayments(Currency Amount) { addCounted(trsum::LaybyPayments, Amount); }
void TCalc::AddShopperDeposits(Currency Amount) { addCounted(trsum::ShopperDeposits, Amount); }

void TCalc::AddGST(const GstAmounts &Amounts)
{
    addCounted(trsum::GstCollected, Amounts.Tax);
    addCounted(trsum::GstApplied, Amounts.TaxedExTax);
    // The count follows the sign of the amount: a tax-free sale of 20.00 counts 1, a refund of
    // -20.00 counts -1 and so takes the sale's count back.
    addFixed(trsum::GstExempt.categ, trsum::GstExempt.numbr, trsum::GstExempt.descrip, Amounts.TaxFree,
             Currency::fromInt(Amounts.TaxFree < Currency() ? -1 : 1));
}

// Takes the signed tax and books it only when negative, turned positive: -1.50 adds 1.50 to the
// returns row. Zero or positive tax leaves the row alone.
void TCalc::AddGSTReturns(Currency Tax)
{
    if (Tax >= Currency())
        return;
    addCounted(trsum::GstReturns, -Tax);
}

// Looks the row up with an empty description, so FindOrAddTrSum answers false for a row it has
// just made. The caption then goes in with the amounts in the same write: department 7 becomes
// "Department 07". A row that already has a description keeps it.
void TCalc::addNumbered(const QString &Categ, int Number, const QString &Caption, Currency Tax,
                        Currency Amount, Currency Qty)
{
    const QString number = twoDigits(Number);
    // A row found without a description (its append was cut short) takes the caption as a new one.
    const bool described =
        FindOrAddTrSum(Categ, number, QString())
        && !DataModule().tTrSum.AsString(DESCRIP).trimmed().isEmpty();
    AddToTrSum(described ? QString() : Caption + number, Tax, Amount, Qty);
}

void TCalc::AddDepartmentSale(int Dept, Currency Tax, Currency Amount, Currency Qty)
{
    addNumbered(trsum::Department, Dept, QStringLiteral("Department "), Tax, Amount, Qty);
}

void TCalc::AddGroupSale(int Group, Currency Tax, Currency Amount, Currency Qty)
{
    addNumbered(trsum::Group, Group, QStringLiteral("Group "), Tax, Amount, Qty);
}

// Maps a discount rate to its number among the summary's counts: 0 gives 89, 1 to 5 give 189 to
// 589, 6 to 10 give 789 to 1189. The step of one from 6 on leaves 689 free for rates outside 0 to
// 10.
int TCalc::DiscountNumber(int DiscRate)
{
    if (DiscRate == 0)
        return 89;
    if (DiscRate >= 1 && DiscRate <= 5)
        return DiscRate * 100 + 89;
    if (DiscRate >= 6 && DiscRate <= 10)
        return (DiscRate + 1) * 100 + 89;
    return 689;
}

// DiscRate selects one of the discounts in the settings and is not a percentage. Rates 1 to 10
// take their description from the settings; 0 and rates out of range have fixed texts and do not
// ask the settings.
void TCalc::AddDiscount(int DiscRate, Currency Discount, Currency Qty)
{
    const QString number = QString::number(DiscountNumber(DiscRate));
    if (DiscRate == 0) {
        FindOrAddTrSum(trsum::Counts, number, QStringLiteral("% Discount"));
        // The row keeps its own description once it has one.
        AddTrSum(Discount, Qty);
        return;
    }
    if (DiscRate < 0 || DiscRate > 10) {
        FindOrAddTrSum(trsum::Counts, number, QStringLiteral("Unknown Discount"));
        AddTrSum(Discount, Qty);
        return;
    }
    const QString name = Ini().Discounts(DiscRate).GetName();
    FindOrAddTrSum(trsum::Counts, number, QStringLiteral("ps_disc%1De").arg(DiscRate));
    AddTrSumDescr(name, Discount, Qty);
}

// Reads the first two code page bytes as one number: "A" gives 65 and "AB" gives 256 * 65 + 66 =
// 16706. Later characters are ignored, so "AB1" and "AB2" share a row. The largest result, 65535,
// still fits the five places of a summary number.
int TCalc::OfferNumber(const QString &OfferID)
{
    const QByteArray id = Cp1252::fromUnicode(OfferID);
    if (id.isEmpty())
        return 0;
    if (id.size() == 1)
        return quint8(id[0]);
    return 256 * quint8(id[0]) + quint8(id[1]);
}

// Counts 1 per call, whatever quantity the line has. An offer without an ID or without a discount
// makes no row.
void TCalc::AddOffer(const QString &OfferID, const QString &Name, Currency OfferDiscount)
{
    if (OfferID.isEmpty() || OfferDiscount.isZero())
        return;
    FindOrAddTrSum(trsum::Offers, QString::number(OfferNumber(OfferID)), Name);
    AddTrSum(OfferDiscount, Currency::fromInt(1));
}

// Rows are numbered from 1, so hour 0 is row 01 and hour 23 is row 24. The empty category makes
// TrSumKey return just the padded number.
QString TCalc::TimeNumber(int Hour)
{
    if (Hour < 0 || Hour > 23)
        throw AssertionFailure(Module, "Hour out of range: " + std::to_string(Hour));
    return TrSumKey(QString(), twoDigits(Hour + 1));
}

QString TCalc::TimeDescription(int Hour)
{
    if (Hour < 0 || Hour > 23)
        throw AssertionFailure(Module, "Hour out of range: " + std::to_string(Hour));
    // Needs its own text, because the rule below would turn the closing hour 24 into 12pm.
    if (Hour == 23)
        return QStringLiteral("23pm to 0am");
    // A twelve-hour clock: 0 reads 12am, 13 reads 1pm.
    auto part = [](int h) { return QString::number(h % 12 == 0 ? 12 : h % 12) + (h < 12 ? "am " : "pm "); };
    return part(Hour) + "to " + part(Hour + 1);
}

void TCalc::AddTimeOfDay(int Hour, Currency Amount, Currency Qty)
{
    FindOrAddTrSum(trsum::TimeOfDay, TimeNumber(Hour), TimeDescription(Hour));
    AddTrSum(Amount, Qty);
}

// OnRow says the summary table already stands on this clerk's row, which saves the lookup. Passed
// wrongly, it books the amounts to whatever row is current. The discount goes separately into the
// four DISCD fields, and only when there is one.
void TCalc::AddClerkSale(const QString &ClerkCode, Currency Amount, Currency Qty, Currency Discount,
                         bool OnRow)
{
    if (!OnRow)
        FindOrAddTrSum(trsum::ClerkSales, ClerkCode, QString());
    AddTrSum(Amount, Qty);
    if (!Discount.isZero())
        Writer().AddToRow(DataModule().tTrSum, currentKey(), periods(QStringLiteral("DISCD"), Discount));
}

// ---- transaction headers and lines ----

namespace {

using V = BookingWriter;

QString hhnn(const QDateTime &When) { return When.toString(QStringLiteral("hh:mm")); }

} // namespace

// Keeps the length and shows the last four characters: sixteen digits become twelve stars and four
// digits. Four characters or fewer come back unchanged.
QString TCalc::MaskedCardNumber(const QString &Number)
{
    if (Number.size() <= 4)
        return Number;
    return QString(Number.size() - 4, u'*') + Number.right(4);
}

// Closes the table on either way out and passes an exception on, so Work needs no closing of its
// own.
void TCalc::WithTable(TDbfDataSet &Table, const std::function<void()> &Work)
{
    Table.Open();
    try {
        Work();
    } catch (...) {
        Table.Close();
        throw;
    }
    Table.Close();
}

// Finds the docket among the fields and uses it both as the writer's Docket and as the row's key,
// so Fields must contain NUMBER. The tenders go in through a callback given to AppendRow:
// WritePosHeadTenders reads the docket from the current row and therefore counts on the table
// standing on the new header.
void TCalc::writeHead(const BookingWriter::Values &Fields, bool WithTenders)
{
    TDbfDataSet &t = DataModule().tPosHead;
    QString docket;
    for (const auto &f : Fields)
        if (f.Field == QLatin1String("NUMBER"))
            docket = f.Text;
    Writer().Docket = docket;
    WithTable(t, [&] {
        Writer().AppendRow(t, docket.trimmed(), Fields, [&] {
            if (WithTenders)
                WritePosHeadTenders();
        });
    });
}

QString TCalc::ClerkDrawerFromTrSum()
{
    return DataModule().ClerkDrawerFromOpenTrSum(UsedClerk().Number.trimmed(), true);
}

// Collects the header from the sale's state, the clerk, the store and the tender totals, then adds
// the fields that depend on the sale's type. The clerk is asked for the drawer only when the
// caller passes none. DebtorAccount and Shopper are optional callbacks; unset, their fields are
// left out.
void TCalc::WritePosHead(const QString &LaybyAcc, const QString &Comment, const std::optional<QString> &Drawer)
{
    const SaleServices &h = UsedServices();
    TPosClerk &c = UsedClerk();
    const QString drawer = Drawer ? *Drawer : c.GetDrawer();
    BookingWriter::Values v = {
        V::Text("NUMBER", h.State.GetDocketNo()),
        V::Text("SALE_ID", h.State.GetTableName()),
        V::Money("INVTOTAL", UsedMoney().GetSaleTotal()),
        V::Text("TR_TYPE", h.State.GetSaleType()),
        V::Text("TERMINAL", h.Paths.TermID),
        V::Text("STORNUM", UsedStore().GetStoreNumber()),
        V::Text("ORDERNO", h.State.GetOrderRef()),
        V::Text("TRN_TIME", hhnn(h.State.GetSaleDateTime())),
        V::Text("INVDATE", h.State.GetSaleDateTime().date().toString(QStringLiteral("yyyyMMdd"))),
        V::Text("CLERK", c.GetClerkNumber()),
        V::Text("DRAWER", drawer),
        V::Text("USERDEF1", h.State.GetHeaderUserText()),
    };
    if (h.State.GetSaleType() == QLatin1String("CHG") && DebtorAccount)
        v.push_back(V::Text("DEBTOR_ACC", DebtorAccount()));
    // This type of sale uses the debtor field for the room, cut to six characters.
    if (h.State.GetSaleType() == QLatin1String("RCH"))
        v.push_back(V::Text("DEBTOR_ACC", h.State.GetRoomNo().left(6)));
    if (Shopper) {
        const auto [account, name] = Shopper();
        if (!account.isEmpty()) {
            v.push_back(V::Text("CUSTOMER", account));
            v.push_back(V::Text("COMMENT", name));
        }
    }
    if (h.State.GetSaleType() == QLatin1String("LBY") || h.State.GetSaleType() == QLatin1String("LPY")) {
        v.push_back(V::Text("LAYBY_ACC", LaybyAcc));
        v.push_back(V::Text("COMMENT", Comment));
    }
    writeHead(v, true);
}

// Fills in the money fields of the header that is the table's current row. Zero amounts are left
// out of the write, and a tender without an amount does not get its cheque or card number written
// either.
void TCalc::WritePosHeadTenders()
{
    TPosMoney &m = UsedMoney();
    const SaleServices &h = UsedServices();
    BookingWriter::Values v;
    auto amount = [&v](const char *field, Currency a) {
        if (!a.isZero())
            v.push_back(V::Money(field, a));
    };
    amount("CASHOUT", m.CashOutAmount());
    const Currency change = m.GetChange();
    // GetChange includes the cash paid out, which has its own field: change of 25.00 with 20.00
    // cash out is stored as CASHOUT 20.00 and CHANGE_AMT 5.00.
    if (!change.isZero())
        v.push_back(V::Money("CHANGE_AMT", change - m.CashOutAmount()));
    amount("SURCH_AMT", h.State.GetTotals().Surcharge);
    amount("TIP_AMT", m.TipAmount());
    for (const TenderEntry &t : TenderCatalogue::All()) {
        if (!t.HeadAmount || m.Amount(t).isZero())
            continue;
        v.push_back(V::Money(t.HeadAmount, m.Amount(t)));
        // The cheque's number, or the card's number masked.
        if (t.HeadNumber)
            v.push_back(V::Text(t.HeadNumber,
                                t.Card != 0 ? MaskedCardNumber(h.State.GetCardNumber(t.Card).left(16))
                                            : h.State.GetCheque().No.left(12)));
    }
    TDbfDataSet &t = DataModule().tPosHead;
    Writer().SetValues(t, t.AsString(QStringLiteral("NUMBER")).trimmed(), v);
}

// Appends a row per sale line with a code, then one per part payment, marked "PP" and carrying an
// amount but no quantity or line total. It reads the sale itself, not the copy that
// UpdatePurchaseItemHistory may have made for a set menu.
void TCalc::WritePosLines()
{
    TDbfDataSet &t = DataModule().tPosLine;
    TSell &s = UsedSale();
    const QString docket = UsedServices().State.GetDocketNo();
    const QString storeNumber = UsedStore().GetStoreNumber();
    const QString terminal = UsedServices().Paths.TermID;
    Writer().Docket = docket;
    auto flag = [](bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); };
    WithTable(t, [&] {
        for (int i = 1; i <= s.LineCount(); ++i) {
            const TISell &l = s.GetItem(i);
            if (l.CODE.isEmpty())
                continue;
            // Two lines with the same code get the same key, so it does not identify a line by
            // itself.
            const QString key = docket.trimmed() + " " + l.CODE.trimmed();
            Writer().AppendRow(t, key,
                               {V::Text("CODE", l.CODE),
                                V::Text("TRSNUM", docket),
                                V::Text("DESC", l.DESCR),
                                V::Money("QTY", l.QTY),
                                V::Money("PRICE", l.LCALC ? l.ValueUnitPrice : l.GetPrice(0)),
                                V::Text("DISCOUNT", QString::fromStdString(l.DISCOUNT.toPlain())),
                                V::Text("STORENUM", storeNumber),
                                V::Text("TERMINAL", terminal),
                                V::Money("LINETOT", l.LINETOT),
                                V::Text("STAX", QString::number(l.TAX)),
                                V::Text("CLERK", l.CLERK),
                                V::Text("TIME", l.TIME),
                                V::Text("DISCRATE", QString::number(l.DISCRATE)),
                                V::Text("DEPT", QString::number(l.DEPT)),
                                V::Text("GROUP", QString::number(l.GROUP)),
                                V::Text("PRTPRICE", flag(l.PRTPRICE)),
                                V::Text("LCOND", flag(l.LCOND)),
                                V::Text("LPREP", flag(l.LPREP)),
                                V::Text("LRED", flag(l.LRED)),
                                V::Text("LEVEL", QString::number(l.LEVEL)),
                                V::Text("PSTATUS", l.PSTATUS)});
        }
        for (int i = 1; i <= s.PartPayCount; ++i) {
            const TIPartPay &p = s.GetPartPay(i);
            Writer().AppendRow(t, docket.trimmed() + " " + p.CODE,
                               {V::Text("CODE", p.CODE), V::Text("TRSNUM", docket), V::Text("DESC", p.DESCR),
                                V::Money("PRICE", p.Amount), V::Text("STORENUM", storeNumber),
                                V::Text("TERMINAL", terminal), V::Text("CLERK", p.CLERK),
                                V::Text("TIME", p.TIME), V::Text("PSTATUS", "PP")});
        }
    });
}

void TCalc::AddMemoHead(const QString &Comment, const QString &Customer)
{
    AddMemoHead(Comment, Customer, DataModule().GetTransactionNumber());
}

// Stamps the number into the sale's state before writing, so the state and the header carry the
// same docket. The time is taken once, which keeps date and time of the row from straddling
// midnight.
void TCalc::AddMemoHead(const QString &Comment, const QString &Customer, const QString &number)
{
    UsedServices().State.StampDocket(number);
    const QDateTime when = Now();
    writeHead({V::Text("TR_TYPE", "M"), V::Text("INVDATE", when.date().toString(QStringLiteral("yyyyMMdd"))),
               V::Text("STORNUM", UsedStore().GetStoreNumber()),
               V::Text("TERMINAL", UsedServices().Paths.TermID),
               V::Text("TRN_TIME", hhnn(when)), V::Text("COMMENT", Comment), V::Text("CUSTOMER", Customer),
               V::Text("NUMBER", number), V::Text("CLERK", UsedClerk().GetClerkNumber())},
              false);
}

// Draws a transaction number of its own and, unlike AddMemoHead, does not stamp it into the sale's
// state. The cash field is written explicitly as zero.
void TCalc::WriteOpenDrawerHead()
{
    const QString number = DataModule().GetTransactionNumber();
    const QDateTime when = Now();
    writeHead({V::Text("TERMINAL", UsedServices().Paths.TermID),
               V::Text("CLERK", UsedClerk().GetClerkNumber()),
               V::Text("TR_TYPE", "NS"), V::Text("COMMENT", QString()),
               V::Money(TenderCatalogue::Cash().HeadAmount, Currency()),
               V::Text("INVDATE", when.date().toString(QStringLiteral("yyyyMMdd"))), V::Text("TRN_TIME", hhnn(when)),
               V::Text("STORNUM", UsedStore().GetStoreNumber()), V::Text("NUMBER", number)},
              false);
}

// ---- item and stock statistics ----

namespace {

const QString PSTATUS = QStringLiteral("PSTATUS");
const QString STOKCODE = QStringLiteral("STOKCODE");
const QString PLU_NUM = QStringLiteral("PLU_NUM");

// Both keys are sixteen wide, but only the item key is trimmed and upper-cased. The stock key
// keeps the code as it stands, because it is compared with the raw field.
QString itemKey(const QString &Code) { return Code.trimmed().leftJustified(16, u' ').toUpper(); }
QString stockKey(const QString &Code) { return Code.leftJustified(16, u' '); }
QString ymd(const QDate &Day) { return Day.toString(QStringLiteral("yyyyMMdd")); }

void addAll(BookingWriter::Amounts &To, const BookingWriter::Amounts &From)
{
    To.insert(To.end(), From.begin(), From.end());
}

// The week of the month a day falls in: 1 from the first Sunday, 0 before it.
int weekOfMonth(const QDate &Day)
{
    // Qt counts Monday as 1 and Sunday as 7; this makes Sunday 1 and Saturday 7. In a month whose
    // 7th is a Sunday, the 6th gives (6 + 7 - 7) / 7 = 0, the 7th gives 13 / 7 = 1 and the 14th
    // gives 20 / 7 = 2.
    const int weekday = Day.dayOfWeek() % 7 + 1; // 1 Sunday .. 7 Saturday
    return (Day.day() + 7 - weekday) / 7;
}

// Parts of stock field names, picked by month less one: March gives NSOLDMART. Spelling and order
// must match the table.
const char *const monthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                  "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

} // namespace

// A cache set on this object goes before the data source's. Null is a normal answer, and the
// caller then works without a cache.
TSQL_PLU *TCalc::itemCache() const
{
    if (ItemCache)
        return ItemCache;
    TDMS *cache = m_data.ItemCache();
    return cache ? cache->SQL_PLU() : nullptr;
}

// Books the statistics of the sale's lines with the item and stock tables open, then writes the
// lines. Set menu prices are spread on a copy, so the sale and the rows WritePosLines makes from
// it keep the prices as sold.
void TCalc::UpdatePurchaseItemHistory()
{
    TDM &d = DataModule();
    TSell &s = UsedSale();
    // A set menu's price is spread over its parts on a copy of the sale; other sales are read as
    // they stand.
    std::unique_ptr<TSell> spread;
    if (s.HasSetMenu()) {
        spread = std::make_unique<TSell>();
        spread->Tenders = s.Tenders;
        spread->Clerk = s.Clerk;
        spread->Ini = s.Ini;
        spread->Store = s.Store;
        spread->Services = s.Services;
        spread->Data = s.Data;
        spread->Clock = s.Clock;
        s.CopyTo(*spread);
        spread->SpreadSetPrices();
    }
    TSell &work = spread ? *spread : s;
    TSQL_PLU *cache = itemCache();
    // Used by both ways out, so the cache leaves update mode and the tables are closed after a
    // failure too.
    auto finish = [&] {
        if (cache)
            cache->SetUpdateMode(false);
        d.tStock.Close();
        d.tPLU_.Close();
    };
    try {
        UsedServices().Trace.TracePoint(QStringLiteral("prepare - UpdatePurchaseItemHistory"));
        d.tPLU_.Open();
        d.tStock.SetIndexName(QStringLiteral("STCOD") + StockText(UsedStore().GetStoreNumber()));
        d.tStock.Open();
        if (cache)
            cache->SetUpdateMode(true);
        UsedServices().Trace.TracePoint(QStringLiteral("loop - UpdatePurchaseItemHistory"));
        for (int i = 1; i <= work.LineCount(); ++i) {
            const TISell &line = work.GetItem(i);
            const Currency discount = LineDiscount(line);
            // Added before the statistics, so a line whose item is not found still counts in the
            // sale's discount total.
            UsedServices().State.AddToDiscountTotal(discount);
            UpdateItemStatistics(line, line.CODE, discount);
        }
    } catch (...) {
        finish();
        throw;
    }
    UsedServices().Trace.TracePoint(QStringLiteral("ending - UpdatePurchaseItemHistory"));
    finish();
    // Comes after the loop, so when a line's statistics throw, no sale lines are written.
    WritePosLines();
}

// Books one line to the item row, to the component rows that follow it and to their stock rows,
// then to the summary, which must be open. "!" in PSTATUS marks an item made of components, "#" a
// component under the same PLU_NUM. A blank or unknown code returns before anything is booked,
// department and group included.
void TCalc::UpdateItemStatistics(const TISell &Line, const QString &Code, Currency Discount)
{
    TDM &d = DataModule();
    TDbfDataSet &plu = d.tPLU_;
    TDbfDataSet &stock = d.tStock;
    // The line as charged, to the cent: what the receipt printed for it.
    const Currency charged = Line.ChargedTotal();
    Currency q = Line.QTY;
    // A calculated line gets its quantity from its prices: 6.00 at a price 1 of 2.00 makes 3. With
    // price 1 at zero the line's QTY stands, which also avoids the division.
    if (Line.LCALC && !Line.GetPrice(1).isZero())
        q = Currency::div(Line.GetPrice(0), Line.GetPrice(1));

    const QString key = itemKey(Code);
    if (Code.trimmed().isEmpty())
        return;
    if (!plu.FindKey(key)) {
        d.Log(QStringLiteral("TCalc.UpdateItemStatistics - item %1 not found").arg(Code.trimmed()));
        return;
    }
    const QString itemNumber = plu.AsString(PLU_NUM).trimmed().toUpper();
    // Remembered because adding up the components moves the table off the item's row.
    const std::uint32_t itemRow = plu.Table().recNo();
    auto sameItem = [&] { return plu.AsString(PLU_NUM).trimmed().toUpper() == itemNumber; };
    auto stockMatches = [&](const QString &Stokcode) {
        return stock.FindKey(stockKey(Stokcode)) && stock.RawText(STOKCODE) == stockKey(Stokcode);
    };
    // A component's cost per unit sold: QTYPERSALE x AVGCOST, per stock unit when UNITSRATIO is set.
    auto componentCost = [&] {
        const Currency perSale = Currency::mul(plu.AsCurrency("QTYPERSALE"), stock.AsCurrency("AVGCOST"));
        const Currency ratio = stock.AsCurrency("UNITSRATIO");
        return ratio.isZero() ? perSale : Currency::div(perSale, ratio);
    };

    // Cost of the whole item from its components.
    Currency c;
    // Adds up the cost per unit sold of the components that have a stock row; others add nothing.
    // The sum stays zero for an item without "!", and the step back to the item's row lets the
    // loop below begin there.
    if (plu.AsString(PSTATUS).contains(u'!')) {
        for (plu.Next(); !plu.Eof() && sameItem(); plu.Next())
            if (plu.AsString(PSTATUS).contains(u'#') && stockMatches(plu.RawText(STOKCODE)))
                c += componentCost();
        plu.Table().goTo(itemRow);
    }

    // The sale's own time decides the week and month fields, so a booking finished later still
    // lands in the period of the sale. The clock steps in only when the sale has no valid time.
    const QDateTime &saleTime = UsedServices().State.GetSaleDateTime();
    const QDate saleDay = saleTime.isValid() ? saleTime.date() : Now().date();
    const int week = weekOfMonth(saleDay);
    // The first pass books the item's own row. After a row marked "!" or "#" the loop moves on
    // while the next row has the same number and is marked "#"; a plain item ends after one pass.
    for (;;) {
        const QString status = plu.AsString(PSTATUS);
        const QString stokcode = plu.RawText(STOKCODE);
        const bool matched = stockMatches(stokcode);
        const Currency perSale = plu.AsCurrency("QTYPERSALE");
        const Currency ratio = matched ? stock.AsCurrency("UNITSRATIO") : Currency();

        Currency k;
        BookingWriter::Amounts item;
        if (matched) {
            // Cost of the quantity sold: 2 per sale, 3 sold at an average cost of 6.00 is 36.00,
            // and a ratio of 12 brings it to 3.00.
            k = Currency::mul(Currency::mul(perSale, q), stock.AsCurrency("AVGCOST"));
            if (!ratio.isZero())
                k = Currency::div(k, ratio);
            addAll(item, periods("DCOSTP_", k));
        } else if (status.contains(u'!')) {
            addAll(item, periods("DCOSTP_", Currency::mul(c, q)));
        }
        Currency v = charged;
        // A component gets the share of the charged amount that its cost has in the total: a cost
        // of 2.00 out of 5.00 on a line of 10.00 gives 4.00. Without a stock row or a total cost
        // its share is zero, which also keeps the division away from zero.
        if (status.contains(u'#'))
            v = (c.isZero() || !matched) ? Currency() : Currency::mulDiv(componentCost(), charged, c);
        addAll(item, periods("DSALEP_", v));
        // Days before the month's first Sunday are week 0, which has no field.
        if (week > 0)
            item.emplace_back(QStringLiteral("DSALEP_WK%1").arg(week), v);
        addAll(item, periods("QSALEP_", q));
        if (!plu.AsBoolean("COUNTDOWN") && plu.AsCurrency("PQTYONHAND") > Currency())
            item.emplace_back("PQTYONHAND", -Line.QTY);
        Writer().AddToRow(plu, plu.AsString(PLU_NUM), item);

        if (!stokcode.trimmed().isEmpty() && matched) {
            BookingWriter::Amounts add;
            // "N" in STKSTATUS keeps the stock level as it is, while the sales, cost and quantity
            // figures below are still added.
            if (!stock.AsString("STKSTATUS").contains(u'N'))
                add.emplace_back("TOTALSTOCK", -Currency::mul(perSale, q));
            addAll(add, periods("DSALES_", charged));
            addAll(add, periods("DCOSTS_", k));
            // Converted to stock units: 2 per sale times 6 sold, over a ratio of 12, is 1. With no
            // ratio set the unit figures get zero.
            const Currency units =
                ratio.isZero() ? Currency() : Currency::div(Currency::mul(perSale, q), ratio);
            addAll(add, periods("QSALES_", units));
            add.emplace_back(QStringLiteral("NSOLD%1T").arg(monthNames[saleDay.month() - 1]), units);
            Writer().AddToRow(stock, stock.AsString(STOKCODE), add,
                              {BookingWriter::Text("LASTSOLD", ymd(Now().date()))});
        }

        if (!status.contains(u'!') && !status.contains(u'#'))
            break;
        plu.Next();
        if (plu.Eof() || !sameItem() || !plu.AsString(PSTATUS).contains(u'#'))
            break;
    }

    // "N" in the line's PSTATUS keeps it out of the department and group totals.
    if (!Line.PSTATUS.contains(u'N')) {
        const Currency hundred = Currency::fromInt(100);
        // Takes the tax out of a total that includes it: 115.00 at a rate of 15 gives 115 * 15 /
        // 115 = 15.00.
        const Currency tax = Currency::mulDiv(Line.LINETOT, Line.TaxRate, Line.TaxRate + hundred);
        AddDepartmentSale(Line.DEPT, tax, charged, q);
        AddGroupSale(Line.GROUP, tax, charged, q);
    }
    // Valued at price 0, before the line's discount. The sums run on over the lines; refunds keep
    // their negative sign, and a zero quantity falls to the refunds and adds nothing.
    const Currency value = Currency::mul(Line.GetPrice(0), q);
    if (q > Currency()) {
        SoldValue += value;
        SoldQty += q;
    } else {
        RefundValue += value;
        RefundQty += q;
    }
    if (Line.DISCOUNT > Currency())
        AddDiscount(Line.DISCRATE, Discount, q);
    // OfferName is optional. Without it the name is empty, which leaves the description of an
    // existing offer row untouched.
    if (Line.OfferDiscount > Currency())
        AddOffer(Line.OfferID, OfferName ? OfferName(Line.OfferID) : QString(), Line.ChargedOfferDiscount());
    // One filled warranty field is enough for a row.
    if (!Line.W_USER1.trimmed().isEmpty() || !Line.W_USER2.trimmed().isEmpty() ||
        !Line.W_PERIOD.trimmed().isEmpty())
        writeWarranty(Line);
}

// Files the warranty under the order reference, or under the docket when that is blank. It is one
// row per line, whatever the quantity.
void TCalc::writeWarranty(const TISell &Line)
{
    TDbfDataSet &t = DataModule().tSerials;
    const SaleState &state = UsedServices().State;
    const QString invoice =
        state.GetOrderRef().trimmed().isEmpty() ? state.GetDocketNo() : state.GetOrderRef();
    // Price 0 less the discount as a percentage: 80.00 with 10 gives 80 * 90 / 100 = 72.00.
    const Currency amount =
        Currency::mulDiv(Line.GetPrice(0), Currency::fromInt(100) - Line.DISCOUNT, Currency::fromInt(100));
    WithTable(t, [&] {
        Writer().AppendRow(t, invoice.trimmed() + " " + Line.CODE.trimmed(),
                           {V::Text("INV_NUM", invoice), V::Text("SER_DATE", ymd(Now().date())),
                            V::Text("USERDEF1", Line.W_USER1), V::Text("USERDEF2", Line.W_USER2),
                            V::Text("PRODCODE", Line.CODE), V::Text("PRODDESC", Line.DESCR),
                            V::Text("PERIOD", Line.W_PERIOD), V::Money("AMOUNT", amount)});
    });
}

Currency TCalc::LineDiscount(const TISell &Line)
{
    return Line.ChargedDiscount();
}

} // namespace norvik
