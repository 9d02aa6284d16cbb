/*
 * Moves a parked order, or chosen items of it, from one table to another through the site server,
 * and also serves the choice of a sale to resume and the manual unlocking of busy tables. A
 * transfer holds both tables, resumes the source into the till, copies it into the split lists and
 * lets a seam choose what moves. The server only moves what is parked on the source, so a partial
 * move parks the moving items there first and the staying ones afterwards. During that time the
 * lists are the copy from which the order is rebuilt. Table name, covers and bistro flag are
 * shared state and must be set before each suspend.
 */
#include "TableTransfer.h"
#include "core/FileResolver.h"
#include "TableActions.h"

#include "till/sale/journal/KavCalcs.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/ParkedNames.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/SaleOperations.h"
#include "till/sale/values/SplitLists.h"
#include "TableQueries.h"

#include "core/base/Cp1252.h"
#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"

#include <QFile>

namespace norvik {

namespace {

const QString TransferCaption = QStringLiteral("Transfer Table");

QString letter(QChar Stat)
{
    return QString(Stat);
}

} // namespace

TTableTransfer::TTableTransfer(const SaleServices &Services, TStore &Store, TTableActions &Tables,
                               TSell &Sale, TPosMoney &Money, TDM *Dm, TCalc *Calc, TSplitLists &Lists)
    : m_services(Services), m_store(Store), m_main(Tables.Main), m_tables(Tables), m_saleLines(Sale),
      m_money(Money), m_dm(Dm), m_calc(Calc), m_lists(Lists)
{
    // A handler already set is kept. The default captures the services and the money by pointer
    // instead of this object, so both must live as long as the lists may call it.
    if (!m_lists.Seams.ResetPayments) {
        const SaleServices *services = &m_services;
        TPosMoney *money = &m_money;
        m_lists.Seams.ResetPayments = [services, money] { SaleOperations::ResetPayments(services->State, money); };
    }
}

QString TTableTransfer::store() const
{
    return m_store.GetStoreNumber();
}

// False covers a refusal, a lost answer and a clash alike, so it does not prove that the server
// left the tables unchanged. Callers for whom that matters resume the table and look.
bool TTableTransfer::command(const QString &Verb, const QStringList &Names)
{
    TRxTx rx;
    rx.AddLine(commandBytes(QStringList{QStringLiteral("TABLE"), store(), Verb} + Names));
    bool ok = false;
    try {
        ok = m_services.Server.SendQuery(rx, 3);
    } catch (const EKAVServerClash &) {
        // A clash with another terminal counts as a refusal.
        return false;
    }
    if (!ok)
        TillLog(QStringLiteral("TfSuspend.TransferTable - ") + Verb + QStringLiteral(" ") +
                Cp1252::toUnicode(rx.GetStat()));
    return ok;
}

void TTableTransfer::dropResumed()
{
    // The server's copy of the order for this resume: the lists hold it now, nothing reads it again.
    m_tables.DropSuspendFile();
    m_main.ResetForNewSale();
}

void TTableTransfer::failed()
{
    m_services.Ui.MessageOk(QStringLiteral("The table transfer did not complete."), TransferCaption);
}

// Rebuilds the order from the split lists and parks it on From, either whole or only the staying
// part. Resume is true when From is not open at this till; a caller that has just resumed it
// passes false. The result is true only when the suspend succeeded.
bool TTableTransfer::parkOnFrom(const QString &From, bool Resume, bool WholeOrder, int Covers)
{
    // Kept across the resume, so that the order is parked with the flag that was set on entry.
    const bool bistro = m_tables.BistroTable();
    m_main.SetTableName(From);
    if (Resume && !m_tables.ResumeTable(false, false)) {
        // The order could not be opened again: it stays on screen as From's sale.
        m_tables.SetBistroTable(bistro);
        if (WholeOrder)
            m_lists.RestoreSale();
        else
            m_lists.ApplyLaterList();
        return false;
    }
    if (WholeOrder)
        m_lists.RestoreSale();
    else
        m_lists.ApplyLaterList();
    m_tables.SetBistroTable(bistro);
    m_services.State.SetCovers(Covers);
    return m_tables.SuspendTable();
}

// Runs in a fixed order: check the letters, HOLD, resume From, choose, move, UNHOLD. NotStarted
// and HoldRefused return before anything is resumed; each later return sends UNHOLD first.
TTableTransfer::TOutcome TTableTransfer::TransferTable(const QString &FromName, const QString &ToName)
{
    const QString from = FromName.trimmed();
    const QString to = ToName.trimmed();
    if (from.isEmpty() || to.isEmpty() || from == to)
        return TOutcome::NotStarted;
    TDM *dm = m_dm;
    if (!dm)
        return TOutcome::NotStarted;
    // To must be blank or carry the same letter as From: 'K' onto ' ' or 'K' goes ahead, 'K' onto
    // 'U' does not start. A busy To is ruled out as well, because From itself can't be 'B'.
    const QChar fromStat = dm->GetTableStatus(from);
    const QChar toStat = dm->GetTableStatus(to);
    // A source open at a terminal ("B") is not moved: were it parked there before the HOLD, its
    // letter written back below would leave it busy with nobody holding it.
    if (fromStat == u'!' || toStat == u'!' || fromStat == u'B' || (toStat != u' ' && toStat != fromStat))
        return TOutcome::NotStarted;
    const bool bistro = fromStat == u'K';

    m_tables.SetBistroTable(false);
    m_main.SetTableName(from);
    if (Seams.BeforeHold)
        Seams.BeforeHold(from, to);
    if (!command(QStringLiteral("HOLD"), {from, to}))
        return TOutcome::HoldRefused;

    // To's letter is left as the server stores it (an empty STAT field): another terminal may have
    // opened To since it was read.
    const QString keepTo;
    const QString blank = QStringLiteral(" ");
    const QString busy = QStringLiteral("B");
    // Stays Failed unless a branch below has evidence of a cancel or a completed move.
    TOutcome outcome = TOutcome::Failed;
    if (!m_tables.ResumeTable(false, false)) {
        dm->SetTableStatus(QStringLiteral("SusTxfr6"), to, busy, keepTo, blank);
    } else {
        // Read while the whole order is open, because the steps below set the covers anew for each
        // part.
        const int covers = m_services.State.GetCovers();
        m_lists.TransferItems(from, to, m_store.IsTableService(),
                              m_money.PartPaidAmount() != Currency());
        // With no chooser connected the result is a cancel, so nothing is moved.
        const int result =
            Seams.ChooseItems ? Seams.ChooseItems(m_lists, from, to) : int(TSplitLists::ResultCancel);
        if (result == TSplitLists::ResultCancel) {
            // From gets back the letter it had before the hold.
            dm->SetTableStatus(QStringLiteral("SusTxfr1"), from, busy, letter(fromStat), blank);
            dm->SetTableStatus(QStringLiteral("SusTxfr4"), to, busy, keepTo, blank);
            dropResumed();
            outcome = TOutcome::Cancelled;
        } else if (result == TSplitLists::ResultAllNow) {
            dm->SetTableStatus(QStringLiteral("SusTxfr2"), from, busy, letter(fromStat), blank);
            dm->SetTableStatus(QStringLiteral("SusTxfr5"), to, busy, keepTo, blank);
            // The whole order is still parked on the server, so the till gives up its own copy and
            // TRANSFER moves the parked one without any parking here.
            dropResumed();
            if (command(QStringLiteral("TRANSFER"), {from, to})) {
                if (!bistro && Seams.PrintTableMoved)
                    Seams.PrintTableMoved(from, to);
                if (m_calc)
                    m_calc->AddMemoHead(from, to);
                outcome = TOutcome::Moved;
            } else {
                // From still holds the order on the server unless a TRANSFER whose answer was lost
                // moved it (a refusal and a lost answer look alike to the link): its RESUME tells.
                m_main.SetTableName(from);
                if (m_tables.ResumeTable(false, false)) {
                    // No lines on From means the order did leave. The empty sale opened for this
                    // check is suspended again and the transfer counts as done.
                    if (m_saleLines.LineCount() == 0) {
                        m_tables.SuspendTable();
                        outcome = TOutcome::Moved;
                    } else {
                        // From has just been resumed, hence no second resume; the whole order is
                        // put back with its full covers.
                        parkOnFrom(from, false, true, covers);
                    }
                } else {
                    // From could not be opened to check, so the order is rebuilt in the till from
                    // the lists.
                    m_lists.RestoreSale();
                }
                if (outcome != TOutcome::Moved)
                    failed();
            }
        } else {
            // One cover goes with the moving items and the rest stay: 4 gives 1 and 3. A single
            // cover is not split: 1 gives 0 and 1.
            const int coversMove = covers > 1 ? 1 : 0;
            const int coversStay = covers > 1 ? covers - 1 : covers;
            bool ok = true;
            // The moving items are parked on From, then the server moves them onto To.
            m_main.SetTableName(from);
            m_tables.ClearTable();
            // ClearTable reports through the suspend file name: one that is still set means the
            // server refused.
            if (!m_tables.SuspendFileName().isEmpty()) {
                ok = false; // CLEAR refused: From's order is still parked as it was
                m_main.ResetForNewSale();
                m_tables.ForgetSuspendFile();
            }
            // Remembered apart from ok, which the next steps overwrite. Only a From that was
            // really cleared needs the whole order written back at the end; otherwise the server
            // still has it.
            bool cleared = ok;
            if (ok) {
                m_main.SetTableName(from);
                ok = m_tables.ResumeTable(false, false);
            }
            if (ok) {
                // Only the moving items may be on From at this point, because TRANSFER takes what
                // is parked there. The staying items are now held by the lists alone.
                m_lists.ApplyNowList();
                m_tables.SetBistroTable(bistro);
                m_services.State.SetCovers(coversMove);
                ok = m_tables.SuspendTable();
            }
            bool moved = false;
            if (ok) {
                dm->SetTableStatus(QStringLiteral("SusTxfr7"), to, busy, keepTo, blank);
                if (command(QStringLiteral("TRANSFER"), {from, to})) {
                    moved = true;
                    if (!bistro && Seams.PrintTableMoved)
                        Seams.PrintTableMoved(from, to);
                    if (m_calc)
                        m_calc->AddMemoHead(from, to);
                } else {
                    // Refused or unanswered (the link tells them apart by no sure sign): From's
                    // RESUME shows whether the moving items left.
                    m_main.SetTableName(from);
                    if (m_tables.ResumeTable(false, false)) {
                        // Must be read before the lists are applied, since they fill the same sale
                        // with lines.
                        const bool left = m_saleLines.LineCount() == 0;
                        m_tables.SetBistroTable(bistro);
                        if (left) {
                            m_lists.ApplyLaterList();
                            m_services.State.SetCovers(covers);
                            // The move counts as complete only once the staying items are parked
                            // again.
                            if (m_tables.SuspendTable())
                                outcome = TOutcome::Moved;
                        } else {
                            parkOnFrom(from, false, true, covers);
                        }
                    } else {
                        m_lists.RestoreSale();
                    }
                    if (outcome != TOutcome::Moved)
                        failed();
                    // This branch has already settled what From holds, so it releases the tables
                    // and returns here. Falling through with moved still false would resume From
                    // and park the whole order on it again, even after the items had reached To.
                    command(QStringLiteral("UNHOLD"), {from, to});
                    return outcome;
                }
            }
            if (moved) {
                // From was emptied by the transfer; it is resumed once more to take the staying
                // items and the remaining covers.
                m_main.SetTableName(from);
                if (m_tables.ResumeTable(false, false)) {
                    m_lists.ApplyLaterList();
                    m_tables.SetBistroTable(bistro);
                    m_services.State.SetCovers(coversStay);
                    if (m_tables.SuspendTable())
                        outcome = TOutcome::Moved;
                }
                if (outcome != TOutcome::Moved) {
                    // The staying items are stored nowhere else.
                    if (m_tables.SuspendFileName().isEmpty())
                        m_lists.ApplyLaterList();
                    failed();
                }
            } else {
                // Whatever failed, the whole order goes back onto From in place of the moving items.
                if (cleared) {
                    m_tables.SetBistroTable(bistro);
                    parkOnFrom(from, true, true, covers);
                }
                failed();
            }
        }
    }
    // The answer is not used, as the outcome is already decided.
    command(QStringLiteral("UNHOLD"), {from, to});
    return outcome;
}

// Gives the trimmed name of the sale to resume, or an empty text when there is none or no chooser
// is connected. A single parked sale is taken without asking. The chooser opens with the first
// sorted name previewed, and still opens with an empty item list if that preview fails.
QString TTableTransfer::SelectResumeSale()
{
    QStringList names;
    if (Seams.GetTableNames)
        Seams.GetTableNames(names);
    else
        TableQueries::GetTableNames(m_store, m_services.Server, names);
    names.sort();
    if (names.isEmpty())
        return QString();
    if (names.size() == 1)
        return names.first().trimmed();
    if (!Seams.ChooseResume)
        return QString();
    QStringList items;
    Preview(names.first(), items);
    return Seams.ChooseResume(names, items).trimmed();
}

// The server answers with the name of a table file, whose DESCR column gives the item lines; the
// file is removed once it has been read. False always comes with an empty Items.
bool TTableTransfer::Preview(const QString &Name, QStringList &Items)
{
    Items.clear();
    TRxTx rx;
    rx.AddLine(commandBytes({QStringLiteral("TABLE"), store(), QStringLiteral("PREVIEW"), Name.trimmed()}));
    if (!m_services.Server.SendQuery(rx, 3)) {
        TillLog(QStringLiteral("TfSuspend.ID_ResumeListClick - ") + Cp1252::toUnicode(rx.GetStat()));
        return false;
    }
    const QString file = Cp1252::toUnicode(rx.GetValue("RESUME")).trimmed();
    // Only a transfer file the server names, in the table folder, never through a link.
    if (!IsServerTransferName(file)) {
        TillLog(QStringLiteral("TfSuspend.ID_ResumeListClick - Invalid transfer file name : ") + file);
        return false;
    }
    const QString path = m_services.Paths.GetTablePath() + file;
    try {
        dbf::DbfTable t;
        t.open(QFile::encodeName(path).toStdString());
        for (t.goTop(); !t.eof(); t.skip())
            Items << Cp1252::toUnicode(QByteArray::fromStdString(t.text("DESCR"))).trimmed();
        // Closed before the removal below, so that the file is not still open when it is deleted.
        t.close();
    } catch (const std::exception &e) {
        TillLog(QStringLiteral("TfSuspend.ID_ResumeListClick - ") + file + QStringLiteral(" : ") +
                QString::fromLocal8Bit(e.what()));
        // Drops the lines read before the error, so that a partial order is not shown as the whole
        // one.
        Items.clear();
        return false;
    }
    FileResolver::removeInSubfolder(path);
    return true;
}

// Lists the tables whose letter is 'B' in the server's reply. The result is empty when none is
// busy, and also when the request failed or the reply has no DATA line.
QStringList TTableTransfer::BusyTables()
{
    QStringList busy;
    TRxTx rx;
    rx.AddLine(commandBytes({QStringLiteral("TABLE"), store(), QStringLiteral("ALL")}));
    if (!m_services.Server.SendQuery(rx, 3)) {
        TillLog(QStringLiteral("TfSuspend.UnlockTables - ") + Cp1252::toUnicode(rx.GetStat()));
        return busy;
    }
    const qsizetype begin = rx.ReplyLines.indexOf(QByteArray("DATA"));
    if (begin < 0)
        return busy;
    const qsizetype end = rx.ReplyLines.indexOf(QByteArray("\xA6" "DATA"), begin + 1);
    // Without a closing marker the lines are read to the end of the reply. In each, the second
    // field is the name and the third the letter, compared trimmed and in upper case: fields "1",
    // "T5" and " b " give T5. Lines with fewer than three fields are skipped.
    for (qsizetype i = begin + 1; i < (end < 0 ? rx.ReplyLines.size() : end); ++i) {
        const QList<QByteArray> fields = rx.ReplyLines.at(i).split('\xA6');
        if (fields.size() < 3)
            continue;
        if (Cp1252::toUnicode(fields.at(2)).trimmed().toUpper() == QLatin1String("B"))
            busy << Cp1252::toUnicode(fields.at(1));
    }
    return busy;
}

// Returns only the names whose UNLOCK the server accepted, which can be fewer than were ticked.
// With no tick dialog connected nothing is unlocked.
QStringList TTableTransfer::UnlockTables()
{
    const QStringList busy = BusyTables();
    QStringList unlocked;
    if (busy.isEmpty()) {
        m_services.Ui.MessageOk(
            QStringLiteral("There are no tables which require unlocking at the present time."),
            QStringLiteral("Nothing to do"));
        return unlocked;
    }
    const QStringList ticked = Seams.TickUnlock ? Seams.TickUnlock(busy) : QStringList();
    for (const QString &name : ticked) {
        // Only names the server listed go back to it.
        if (!busy.contains(name))
            continue;
        if (m_services.Server.Tx(commandLine({QStringLiteral("TABLE"), store(), QStringLiteral("UNLOCK"), name}),
                                        3, false)) {
            TillLog(QStringLiteral("Table unlocked manually : ") + name);
            unlocked << name;
        }
    }
    return unlocked;
}

} // namespace norvik
