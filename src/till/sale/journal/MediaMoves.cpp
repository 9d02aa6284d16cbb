// The journal's media change as an entry of the finalisation journal: the move is snapshotted
// (header, tenders, amounts, memo number, clerk) before anything is written, then each
// sales-summary booking, the header's tender fields, the memo header and the log line run as
// steps a resume completes once. A refused booking takes back the bookings made, also journalled.
#include "SaleFinalise.h"

#include "BookingWriter.h"
#include "KavCalcs.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"
#include "till/foundation/VardoBI.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

namespace norvik {

namespace {

const QString MoveNumberValue = QStringLiteral("mc.number");
const QString MoveRowValue = QStringLiteral("mc.row");
const QString MoveFromValue = QStringLiteral("mc.from");
const QString MoveToValue = QStringLiteral("mc.to");
const QString MoveOutValue = QStringLiteral("mc.out");
const QString MoveAmountValue = QStringLiteral("mc.amount");
const QString MoveMemoValue = QStringLiteral("mc.memo");
const QString MoveCommentValue = QStringLiteral("mc.comment");
const QString MoveLogValue = QStringLiteral("mc.log");
// Journalled once a booking was refused: the resume takes back instead of going on.
const QString MoveUndoValue = QStringLiteral("mc.undo");
const QString MoveFailureValue = QStringLiteral("mc.failure");

bool movable(const TenderEntry *Tender)
{
    return Tender && Tender->MediaRank != 0 && Tender->HeadAmount;
}

// The journal names a moved tender by its place in the media change's list (TenderCatalogue::InMediaOrder).
QString movedPlace(const TenderEntry *Tender)
{
    const std::vector<const TenderEntry *> tenders = TenderCatalogue::InMediaOrder();
    return QString::number(std::find(tenders.begin(), tenders.end(), Tender) - tenders.begin());
}

const TenderEntry *movedTender(const QString &Stored)
{
    bool number = false;
    const int index = Stored.toInt(&number);
    const std::vector<const TenderEntry *> tenders = TenderCatalogue::InMediaOrder();
    return number && index >= 0 && index < int(tenders.size()) ? tenders[size_t(index)] : nullptr;
}

} // namespace

std::vector<std::function<void(TCalc &, Currency)>> SaleFinaliser::MediaBookings(const TenderEntry &Tender)
{
    if (!movable(&Tender))
        throw std::logic_error(std::string("No media change for tender ") + Tender.Key);
    if (Tender.isCash())
        return {[](TCalc &C, Currency A) { C.AddCashSale(A); }, [](TCalc &C, Currency A) { C.AddCashInDrawer(A); }};
    const TenderEntry *tender = &Tender;
    // A card's "Credit Cards" row and its own row, one booking each.
    TenderEntry drawer = *tender, own = *tender;
    drawer.Own = TrSumEntry{};
    own.Drawer = TrSumEntry{};
    std::vector<std::function<void(TCalc &, Currency)>> out;
    for (const TenderEntry &row : {drawer, own})
        if (row.Drawer.categ || row.Own.categ)
            out.push_back([row](TCalc &C, Currency A) { C.AddTender(row, A); });
    return out;
}

SaleFinaliser::Result SaleFinaliser::FinaliseMediaMove(const MediaMove &M)
{
    Result result;
    if (!movable(M.From) || !movable(M.To) || M.From == M.To || M.Memo.trimmed().isEmpty() ||
        M.Number.trimmed().isEmpty() || M.Amount.isZero()) {
        result.Reason = QStringLiteral("A media change needs two tenders, an amount and a memo number");
        return result;
    }
    const BusyScope busy(m_busy);
    for (const QString &line : ResumePending())
        m_services.Ui.MessageOk(line, QStringLiteral("Sale Finalised"));
    SaleSnapshot::Fields f = snapshot(1);
    f.insert(QLatin1String(EntryField), EntryCode(EntryKind::MediaMove));
    f.insert(MoveNumberValue, M.Number);
    f.insert(MoveRowValue, QString::number(M.HeadRow));
    f.insert(MoveFromValue, movedPlace(M.From));
    f.insert(MoveToValue, movedPlace(M.To));
    f.insert(MoveOutValue, QString::number(M.Out.raw()));
    f.insert(MoveAmountValue, QString::number(M.Amount.raw()));
    f.insert(MoveMemoValue, M.Memo);
    f.insert(MoveCommentValue, M.Comment);
    f.insert(MoveLogValue, M.LogLine);

    const QString docket = m_sale->State().GetDocketNo();
    const QDateTime when = m_sale->State().GetSaleDateTime();
    const int number = createJournal(f, QStringLiteral("media change"), result);
    if (number == 0)
        return result;
    const int current = m_current;
    result = runEntry(number, f, false);
    m_current = current;
    // The sale on screen keeps its own number and time.
    m_sale->State().StampDocket(docket);
    m_sale->State().StampTime(when);
    return result;
}

SaleFinaliser::Result SaleFinaliser::runMediaMove(int Number, const SaleSnapshot::Fields &Snapshot, bool Resuming)
{
    Result result;
    result.Journal = Number;
    const QString headNumber = Snapshot.value(MoveNumberValue);
    const std::uint32_t headRow = Snapshot.value(MoveRowValue).toUInt();
    const TenderEntry *from = movedTender(Snapshot.value(MoveFromValue));
    const TenderEntry *to = movedTender(Snapshot.value(MoveToValue));
    const Currency out = Currency::fromRaw(Snapshot.value(MoveOutValue).toLongLong());
    const Currency amount = Currency::fromRaw(Snapshot.value(MoveAmountValue).toLongLong());
    const QString memo = Snapshot.value(MoveMemoValue);
    if (!movable(from) || !movable(to)) {
        m_journal.Close();
        m_journal.SetAside(Number);
        result.Reason = QStringLiteral("The journal names an unknown tender for the media change");
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + result.Reason);
        return result;
    }
    m_sale->State().StampDocket(memo);
    if (!Resuming || !m_sale->State().GetSaleDateTime().isValid()) {
        const QDateTime now = Clock ? Clock() : m_services.Clock.Now();
        m_sale->State().StampTime(now);
    }

    // The bookings in order: From's rows, To's rows, then "Media Change".
    struct MoveBooking {
        std::function<void(TCalc &, Currency)> Book;
        Currency Amount;
    };
    std::vector<MoveBooking> bookings;
    for (auto &b : MediaBookings(*from))
        bookings.push_back({std::move(b), out});
    for (auto &b : MediaBookings(*to))
        bookings.push_back({std::move(b), -out});
    bookings.push_back({[](TCalc &C, Currency A) { C.AddMediaChange(A); }, amount});

    const auto values = FinaliseJournal::Values(m_records);
    bool undoing = values.value(MoveUndoValue) == QLatin1String("1");
    QString failure = values.value(MoveFailureValue);
    std::set<int> booked;
    for (int i = 0; i < int(bookings.size()); ++i)
        if (Resuming && FinaliseJournal::StepDone(m_records, QStringLiteral("b%1").arg(i)))
            booked.insert(i);

    // The bookings, the header, the memo header and an undo all under one take of the summary's
    // booking gate, marked as one: a report's cut takes the whole move or none of it.
    const auto steps = [&] {
        if (!undoing) {
            try {
                for (int i = 0; i < int(bookings.size()); ++i) {
                    step(QStringLiteral("b%1").arg(i), [&] { bookings[size_t(i)].Book(m_calc, bookings[size_t(i)].Amount); });
                    booked.insert(i);
                }
                // The header's tenders once every booking is made, under its row lock.
                step(QStringLiteral("h"), [&] {
                    TDbfDataSet &t = m_dm.tPosHead;
                    const bool wasOpen = t.Active();
                    if (!wasOpen)
                        t.Open();
                    try {
                        if (headRow == 0 || headRow > t.Table().table().recordCount())
                            throw BookingError(QStringLiteral("The transaction header %1 is not in %2")
                                                   .arg(headNumber.trimmed(), t.TableName)
                                                   .toStdString());
                        t.Table().goTo(headRow);
                        if (t.AsString(QStringLiteral("NUMBER")).trimmed() != headNumber.trimmed())
                            throw BookingError(QStringLiteral("The transaction header %1 is not in %2")
                                                   .arg(headNumber.trimmed(), t.TableName)
                                                   .toStdString());
                        m_calc.Writer().AddToRow(t, headNumber.trimmed(),
                                                 {{QLatin1String(from->HeadAmount), out},
                                                  {QLatin1String(to->HeadAmount), -out}});
                    } catch (...) {
                        if (!wasOpen)
                            t.Close();
                        throw;
                    }
                    if (!wasOpen)
                        t.Close();
                });
            } catch (const BookingError &e) {
                failure = QString::fromLocal8Bit(e.what());
                undoing = true;
                value(MoveFailureValue, failure);
                value(MoveUndoValue, QStringLiteral("1"), true);
            }
        }
        if (undoing) {
            // The bookings made are taken back, last first; the header was never changed.
            for (auto it = booked.rbegin(); it != booked.rend(); ++it) {
                const MoveBooking &b = bookings[size_t(*it)];
                step(QStringLiteral("u%1").arg(*it), [&] { b.Book(m_calc, -b.Amount); });
            }
            return;
        }
        step(QStringLiteral("m"), [&] {
            if (m_resuming && rowsOf(m_dm.tPosHead, QStringLiteral("NUMBER"), memo, &VardoBI::ExportPosHead) > 0)
                return;
            m_calc.AddMemoHead(Snapshot.value(MoveCommentValue), QString(headNumber).remove(u' '), memo);
        });
    };

    JournalledRun run;
    run.Prefix = EntryCode(EntryKind::MediaMove).toLatin1();
    run.FailureCaption = QStringLiteral("Not Recorded");
    run.Steps = [&] {
        bool entered = false;
        try {
            m_calc.WithTrSum(QStringLiteral("Journal.CM_MoveClick"), [&] {
                entered = true;
                steps();
            });
        } catch (const BookingError &e) {
            // A gate or mark not had by a move that booked nothing yet: the move is not made. One
            // with bookings made, or being taken back, stays pending for its resume.
            if (entered || undoing || !booked.empty())
                throw;
            failure = QString::fromLocal8Bit(e.what());
            undoing = true;
            value(MoveFailureValue, failure);
            value(MoveUndoValue, QStringLiteral("1"), true);
        }
        if (!undoing)
            step(QStringLiteral("l"), [&] { TillLog(Snapshot.value(MoveLogValue)); });
    };
    result = runJournalled(Number, Snapshot, Resuming, run);
    if (result.Answer == Outcome::Booked && undoing) {
        m_dm.Log(QStringLiteral("Media change %1 taken back: %2").arg(headNumber.trimmed(), failure));
        result.Answer = Outcome::Failed;
        result.Reason = failure;
    }
    return result;
}

} // namespace norvik
