#include "SaleFinalise.h"

#include "MoneyFields.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/AtomicFile.h"
#include "core/ExportFile.h"
#include "core/UnixFile.h"
#include "dbf/DbfScan.h"
#include "dbf/DbfTestPoints.h"
#include "InvoiceNumbers.h"
#include "KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "RowClaims.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/TillUi.h"
#include "till/foundation/VardoBI.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QFileInfo>

#include <fcntl.h>
#include <limits>
#include <string>
#include <unistd.h>
#include <optional>

#include <algorithm>
#include <set>

namespace norvik {

namespace {

// True when the export file at Path holds Line past At (what a cut-off export wrote): the file read
// as a shared-folder name is, a regular file only, one sale's tail at most.
bool exportHolds(const QString &Path, qint64 At, const QByteArray &Line)
{
    constexpr std::size_t tailLimit = 16 * 1024 * 1024;
    UniqueFd fd(OpenRegularFile(QFile::encodeName(Path).constData(), O_RDONLY));
    std::string tail;
    return fd.valid() && ReadWholeFile(fd.get(), tail, tailLimit, off_t(At)) &&
           QByteArray::fromStdString(tail).contains(Line);
}

using Record = FinaliseJournal::Record;

// A journal that could not be written: the sale stays pending.
class JournalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString money(Currency c)
{
    return QString::number(c.raw());
}

// The tender totals and part payments after the fold of step 7, and a row already exported.
const char *const FoldedKind = "folded";
const char *const ExportedKind = "exported";
// The export files' lengths before a row's lines are appended to them.
const char *const ExportingKind = "exporting";

} // namespace

SaleFinaliser::SaleFinaliser(TCalc &Calc, TDM &Dm, const SaleServices &Services, TPosClerk &Clerk, TPosMoney &Money,
                             TSell &Sell, TStore &Store, const QString &StateFolder)
    : m_calc(Calc), m_dm(Dm), m_services(Services), m_live{m_services, Clerk, Money, Sell}, m_store(Store),
      m_journal(StateFolder)
{
}

SaleFinaliser::SaleScope::SaleScope(SaleFinaliser &F, const SaleView &Sale)
    : m_f(F), m_was(F.m_sale), m_services(F.m_calc.Services), m_clerk(F.m_calc.Clerk), m_money(F.m_calc.Money),
      m_sell(F.m_calc.Sell)
{
    m_f.m_sale = &Sale;
    m_f.m_calc.Services = &Sale.Services;
    m_f.m_calc.Clerk = &Sale.Clerk;
    m_f.m_calc.Money = &Sale.Money;
    m_f.m_calc.Sell = &Sale.Sell;
    if (m_f.BookingSale)
        m_f.BookingSale(Sale);
}

SaleFinaliser::SaleScope::~SaleScope()
{
    m_f.m_sale = m_was;
    m_f.m_calc.Services = m_services;
    m_f.m_calc.Clerk = m_clerk;
    m_f.m_calc.Money = m_money;
    m_f.m_calc.Sell = m_sell;
    if (m_f.BookingSale) {
        try {
            m_f.BookingSale(*m_was);
        } catch (...) {
            // Pointing objects back at a sale throws nothing the run could answer.
        }
    }
}

void SaleFinaliser::record(const Record &R, bool Sync)
{
    QString why;
    bool ok = false;
    if (m_deferred.empty()) {
        ok = m_journal.Append(R, Sync, &why);
    } else {
        m_deferred.push_back(R);
        ok = m_journal.Append(m_deferred, Sync, &why);
        m_deferred.clear();
    }
    if (!ok)
        throw JournalError(why.toStdString());
}

void SaleFinaliser::flushDeferred() noexcept
{
    if (m_deferred.empty())
        return;
    try {
        m_journal.Append(m_deferred);
    } catch (...) {
        // The step is failing already; its own error is the one reported.
    }
    m_deferred.clear();
}

void SaleFinaliser::value(const QString &Name, const QString &Text, bool Sync)
{
    record({QLatin1String(FinaliseJournal::ValueKind), {Name, Text}}, Sync);
}

void SaleFinaliser::note(const QString &Text, const QString &Caption)
{
    m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + Text);
    if (!m_quiet)
        m_services.Ui.MessageOk(Text, Caption);
}

namespace {

bool stepBegun(const std::vector<FinaliseJournal::Record> &Records, const QString &Step)
{
    return std::any_of(Records.begin(), Records.end(), [&](const FinaliseJournal::Record &r) {
        return r.Kind == QLatin1String(FinaliseJournal::BeginKind) && !r.Fields.isEmpty() && r.Fields.front() == Step;
    });
}

QString docketOf(const std::vector<FinaliseJournal::Record> &Records)
{
    return FinaliseJournal::Values(Records).value(QStringLiteral("docket")).trimmed();
}

} // namespace

bool SaleFinaliser::headerBooked(const QString &Terminal, const QString &Docket, const QDateTime &When)
{
    TDbfDataSet &head = m_dm.tPosHead;
    const bool open = head.Active();
    if (!open)
        head.Open();
    bool found = false;
    try {
        dbf::DbfScan scan(head.Table().table());
        const int number = scan.column("NUMBER"), terminal = scan.column("TERMINAL"), date = scan.column("INVDATE"),
                  time = scan.column("TRN_TIME");
        const QByteArray n = Cp1252::fromUnicode(Docket.trimmed()), t = Cp1252::fromUnicode(Terminal.trimmed()),
                         d = When.date().toString(QStringLiteral("yyyyMMdd")).toLatin1(),
                         m = When.toString(QStringLiteral("hh:mm")).toLatin1();
        const auto view = [](const QByteArray &b) { return std::string_view(b.constData(), std::size_t(b.size())); };
        // The time too: a server whose counter was set back hands a docket out again.
        while (!found && scan.next())
            found = scan.trimmed(number) == view(n) && scan.trimmed(terminal) == view(t) &&
                    (!When.isValid() || (scan.trimmed(date) == view(d) && scan.trimmed(time) == view(m)));
    } catch (...) {
        if (!open)
            head.Close();
        throw;
    }
    if (!open)
        head.Close();
    return found;
}

QString SaleFinaliser::bookedElsewhere(bool IsEntry)
{
    const QString docket = docketOf(m_records);
    if (docket.isEmpty() || m_dm.tTrSum.FilePath().isEmpty())
        return {};
    const QString terminal = m_services.Paths.TermID;
    const QString sale = RowClaims::OwnerOf(terminal, docket);
    const QDateTime when = QDateTime::fromString(FinaliseJournal::Values(m_records).value(QStringLiteral("datetime")),
                                                 Qt::ISODateWithMs);
    // Only a record written after this sale was made is of it (a docket may be handed out again);
    // an hour allowed for a till's clock ahead of the folder's.
    QDateTime retiredAt;
    const std::optional<QString> retired =
        m_calc.TrSumMarks().RetiredBooking(m_dm.tTrSum.TableName, sale, &retiredAt);
    if (retired && (!when.isValid() || when <= retiredAt.addSecs(3600)))
        return QStringLiteral("Sale %1 of terminal %2 was closed without the rest of its booking (%3): its journal "
                              "was set aside and nothing more is booked")
            .arg(docket, terminal, *retired);
    // Its header is the sale's last row: there while this journal's booking is begun (step 10)
    // and that step is not, another copy of this till's folder booked the sale. (Before its
    // booking began a journal is not told from another sale that got the same docket.)
    if (!IsEntry && stepBegun(m_records, QStringLiteral("10")) && !stepBegun(m_records, QStringLiteral("27")) &&
        headerBooked(terminal, docket, when))
        return QStringLiteral("Sale %1 of terminal %2 is booked already (by another copy of this till's folder): "
                              "its journal was set aside and nothing is booked twice")
            .arg(docket, terminal);
    return {};
}

QStringList SaleFinaliser::retireUnfinishable(const QString &Why)
{
    QStringList lines;
    if (m_dm.tTrSum.FilePath().isEmpty())
        return lines;
    // The dockets the pending journals here can still finish.
    QSet<QString> claimed;
    for (int n : m_journal.Pending()) {
        const auto contents = FinaliseJournal::Read(m_journal.PathOf(n));
        if (!contents.Unreadable)
            claimed.insert(docketOf(contents.Records));
    }
    const QString terminal = RowClaims::OwnerOf(m_services.Paths.TermID, QString()).chopped(1);
    const RowClaims marks = m_calc.TrSumMarks();
    const QString table = m_dm.tTrSum.TableName;
    for (const QString &sale : marks.Bookings(table)) {
        const QString docket = RowClaims::DocketOf(sale);
        // Another till of this terminal (a replacement machine) finishing its own sale keeps it.
        if (RowClaims::TerminalOf(sale) != terminal || claimed.contains(docket) || marks.BookingHeld(table, sale))
            continue;
        QString error;
        if (!marks.RetireBooking(table, sale, Why, &error)) {
            m_dm.Log(QStringLiteral("TCalc.FinaliseSale - the half booking of sale %1 could not be retired: %2")
                         .arg(docket, error));
            continue;
        }
        lines << QStringLiteral("Sale %1 of terminal %2 was half booked and cannot be finished (%3): the day's Z "
                                "lists it as not closed")
                     .arg(docket, RowClaims::TerminalOf(sale), Why);
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + lines.last());
    }
    return lines;
}

bool SaleFinaliser::cutShort(const FinaliseJournal::Contents &C)
{
    // Only a file that lost its end (a torn last record: a copy or a disk cut short, never a
    // process stopped between records) of a sale whose booking was under way.
    if (C.Records.empty() || C.Problems.filter(QStringLiteral("torn last record")).isEmpty() ||
        m_dm.tTrSum.FilePath().isEmpty() ||
        !SaleSnapshot::FromTexts(C.Records.front().Fields).value(QLatin1String(EntryField)).isEmpty())
        return false;
    const RowClaims marks = m_calc.TrSumMarks();
    const QString table = m_dm.tTrSum.TableName;
    const QString docket = docketOf(C.Records);
    if (!docket.isEmpty())
        return !stepBegun(C.Records, QStringLiteral("10")) &&
               marks.Bookings(table).contains(RowClaims::OwnerOf(m_services.Paths.TermID, docket));
    // Its docket lost: a mark of this terminal that no other journal here names is its booking.
    QSet<QString> claimed;
    for (int n : m_journal.Pending()) {
        const auto other = FinaliseJournal::Read(m_journal.PathOf(n));
        if (!other.Unreadable)
            claimed.insert(docketOf(other.Records));
    }
    const QString terminal = RowClaims::OwnerOf(m_services.Paths.TermID, QString()).chopped(1);
    const QStringList left = marks.Bookings(table);
    return std::any_of(left.begin(), left.end(), [&](const QString &sale) {
        return RowClaims::TerminalOf(sale) == terminal && !claimed.contains(RowClaims::DocketOf(sale)) &&
               !marks.BookingHeld(table, sale);
    });
}

QStringList SaleFinaliser::RetryPending()
{
    const bool quiet = m_quiet;
    m_quiet = true;
    QStringList reports;
    try {
        reports = ResumePending();
    } catch (...) {
        m_quiet = quiet;
        throw;
    }
    m_quiet = quiet;
    return reports;
}

void SaleFinaliser::step(const QString &name, const std::function<void()> &Work, bool DoneWithNext)
{
    if (m_resuming && FinaliseJournal::StepDone(m_records, name))
        return;
    // A step cut off midway: its journalled changes, in order, each marked written once a wrote
    // record of its row follows; the others are decided from the rows' claims.
    m_replay.clear();
    for (const Record &r : m_records) {
        QString step;
        BookingWriter::Change c;
        if (FinaliseJournal::ParseChange(r, step, c) && step == name) {
            m_replay.push_back({c, r.Fields.value(7), false});
        } else if (r.Kind == QLatin1String(FinaliseJournal::WroteKind) && r.Fields.size() == 3 &&
                   r.Fields[0] == name) {
            for (Replay &j : m_replay)
                if (j.C.Table == r.Fields[1] && QString::number(j.C.RecNo) == r.Fields[2])
                    j.Written = true;
        }
    }
    m_stepName = name;
    // Sales-summary rows appended before the stop get the index entries they may lack, so that
    // they are found again, never appended twice.
    if (m_resuming && m_dm.tTrSum.Active())
        rowsOf(m_dm.tTrSum, QString(), QString(), nullptr);
    const QByteArray point = m_prefix + "." + name.toLatin1();
    // The begin record goes out with the step's first record (a step that writes nothing shares
    // one write with its done record); a resume reads only done records, changes and values.
    m_deferred.push_back({QLatin1String(FinaliseJournal::BeginKind), {name}});
    const qint64 before = m_journal.Size();
    try {
        dbf::testPoint(QByteArray(point + ".begin").constData());
        Work();
        dbf::testPoint(QByteArray(point + ".written").constData());
    } catch (...) {
        flushDeferred();
        throw;
    }
    // A step that wrote nothing did nothing a resume could make twice (every effect is journalled
    // first): its done record, like its begin, goes out with the next write.
    if (DoneWithNext || m_journal.Size() == before)
        m_deferred.push_back({QLatin1String(FinaliseJournal::DoneKind), {name}});
    else
        record({QLatin1String(FinaliseJournal::DoneKind), {name}});
    dbf::testPoint(QByteArray(point + ".done").constData());
}

RowClaims::Outcome SaleFinaliser::settled(const std::vector<BookingWriter::Change> &Changes,
                                          const QString &Token)
{
    const BookingWriter::Change &c = Changes.front();
    const RowClaims claims(m_calc.Writer().ClaimFolder());
    // This sale's claim, from this change or a later try of it, is still on the row: nobody has
    // written the row since, its values tell exactly. An older claim of the sale is no evidence.
    if (const auto mine = claims.Find(c.Table, c.RecNo);
        mine && RowClaims::SaleOf(mine->Owner) == m_owner &&
        RowClaims::TokenOf(mine->Owner).toLongLong() >= Token.toLongLong()) {
        return RowClaims::Judge(*mine, [&](const QString &Field) {
            for (const BookingWriter::Change &k : Changes)
                if (k.Field == Field)
                    return k.Before;
            return Currency::fromRaw(std::numeric_limits<qint64>::min());
        });
    }
    // Settled by the next terminal that locked the row; with no outcome, the claim was never made.
    const RowClaims::Outcome o = claims.OutcomeOf(m_owner + u'#' + Token, c.Table, c.RecNo);
    return o == RowClaims::Outcome::None ? RowClaims::Outcome::NotWritten : o;
}

std::vector<bool> SaleFinaliser::journalChanges(const std::vector<BookingWriter::Change> &Changes)
{
    std::vector<bool> make;
    make.reserve(Changes.size());
    // The change records, after the records deferred so far, go out in one write; the journal's
    // length before it tells this row's claim from the sale's other claims.
    const QString token = QString::number(m_journal.Size());
    QByteArray records;
    // Room for the usual records of a row, so that encoding them does not grow the buffer piecemeal.
    records.reserve(256 + 128 * qsizetype(Changes.size()));
    int changes = 0;
    bool settledHere = false;
    const QString step = m_stepName;
    std::optional<RowClaims::Outcome> outcome;
    for (const BookingWriter::Change &c : Changes) {
        auto it = std::find_if(m_replay.begin(), m_replay.end(), [&](const Replay &j) {
            return j.C.Table == c.Table && j.C.RecNo == c.RecNo && j.C.Field == c.Field;
        });
        bool makeIt = true;
        if (it != m_replay.end()) {
            const Replay was = *it;
            m_replay.erase(it);
            if (!outcome && !was.Written)
                outcome = settled(Changes, was.Token);
            makeIt = !was.Written && *outcome == RowClaims::Outcome::NotWritten;
            if (!was.Written && *outcome == RowClaims::Outcome::Conflict) {
                const QString text =
                    QStringLiteral("Docket %1: %2 row %3 field %4 not booked (%5), changed at another terminal")
                        .arg(m_sale->State().GetDocketNo().trimmed(), was.C.Table, was.C.Key, was.C.Field,
                             QString::fromStdString(was.C.Amount.toFixed(2)));
                m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + text);
                m_reports << text;
            }
            settledHere = settledHere || (!was.Written && !makeIt);
        }
        make.push_back(makeIt);
        if (!makeIt)
            continue;
        if (changes++ == 0) {
            for (const Record &r : m_deferred)
                FinaliseJournal::EncodeInto(records, r);
        }
        FinaliseJournal::EncodeChangeInto(records, step, c, token);
    }
    // A row found written (or not to be booked) is noted so, once.
    if (settledHere) {
        if (changes++ == 0) {
            for (const Record &r : m_deferred)
                FinaliseJournal::EncodeInto(records, r);
        }
        FinaliseJournal::EncodeInto(records,
                                    FinaliseJournal::WroteRecord(step, Changes.front().Table, Changes.front().RecNo));
    }
    if (changes > 0) {
        m_deferred.clear();
        QString why;
        if (!m_journal.AppendEncoded(records, false, &why))
            throw JournalError(why.toStdString());
    }
    // A claim of this sale that told what became of the row has served.
    if (settledHere && !std::count(make.begin(), make.end(), true))
        if (const RowClaims claims(m_calc.Writer().ClaimFolder());
            claims.Find(Changes.front().Table, Changes.front().RecNo).has_value())
            claims.Remove(Changes.front().Table, Changes.front().RecNo);
    m_calc.Writer().Owner = m_owner + u'#' + token;
    return make;
}

void SaleFinaliser::rowWritten(const QString &Table, std::uint32_t RecNo)
{
    record(FinaliseJournal::WroteRecord(m_stepName, Table, RecNo));
}

QMap<QString, QString> SaleFinaliser::stampRun(bool Resuming)
{
    QMap<QString, QString> values;
    if (Resuming) {
        values = FinaliseJournal::Values(m_records);
        m_sale->State().StampDocket(values.value(QStringLiteral("docket")));
        m_sale->State().StampTime(
            QDateTime::fromString(values.value(QStringLiteral("datetime")), Qt::ISODateWithMs));
    }
    if (!m_sale->State().GetSaleDateTime().isValid() || !Resuming) {
        const QDateTime now = Clock ? Clock() : m_services.Clock.Now();
        m_sale->State().StampTime(now);
        value(QStringLiteral("datetime"), now.toString(Qt::ISODateWithMs));
    }
    return values;
}

QString SaleFinaliser::takeDocket()
{
    for (;;) {
        try {
            const QString number = m_dm.GetTransactionNumber().right(9);
            m_serverAway = false;
            return number;
        } catch (const SilentAbort &) {
            if (!m_ask || !m_services.Ui.MessageYesNo(
                              QStringLiteral("No transaction number from the server. The sale is kept and "
                                             "will be booked when the server answers. Try again now?"),
                              QStringLiteral("Sale Not Finalised"))) {
                m_serverAway = true;
                throw;
            }
        }
    }
}

QStringList SaleFinaliser::CheckJournals(const QDateTime &Now)
{
    m_journal.PurgeDone(Now);
    if (const int removed = m_journal.RemoveTemporaries())
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - %1 temporary journal file(s) of stopped sales removed")
                     .arg(removed));
    QStringList setAside;
    const auto aside = [&](const QString &Text) {
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + Text);
        setAside << Text;
    };
    // Files that only look like journals are never booked.
    for (const QString &name : m_journal.Strays()) {
        QString why;
        m_journal.SetAsideFile(name, &why);
        aside(QStringLiteral("The file %1 is no journal of this till and was set aside%2")
                  .arg(name, why.isEmpty() ? QString() : QStringLiteral(" (") + why + QStringLiteral(")")));
    }
    // A journal is one sale: a second one of the same key (a state folder copied or restored over
    // this one) is a duplicate, of a pending journal or of one filed as booked.
    const QMap<QString, QString> filed = m_journal.Filed();
    QMap<QString, int> seen;
    bool unfinishable = false;
    for (int n : m_journal.Pending()) {
        const auto contents = FinaliseJournal::Read(m_journal.PathOf(n));
        for (const QString &p : contents.Problems)
            m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + p);
        QString reason;
        if (contents.Unreadable) {
            reason = QStringLiteral("could not be read");
        } else if (!contents.Problems.filter(QStringLiteral("bad checksum")).isEmpty()) {
            // A record lost inside the journal (not a torn last one) could book a step twice or half.
            reason = QStringLiteral("has damaged records");
        } else {
            const QString key = FinaliseJournal::KeyOf(contents.Records);
            if (key.isEmpty())
                continue;
            if (seen.contains(key))
                reason = QStringLiteral("repeats the %1 of pending sale %2").arg(key).arg(seen.value(key));
            else if (filed.contains(key))
                reason = QStringLiteral("repeats the %1 of booked sale %2").arg(key, filed.value(key).chopped(4));
            else
                seen.insert(key, n);
        }
        // Cut short: the mark of its booking is there, its records of that booking are not (a
        // resume would book those rows again). Never booked again, in part or as a new sale.
        if (reason.isEmpty() && cutShort(contents))
            reason = QStringLiteral("was cut short");
        if (reason.isEmpty())
            continue;
        if (!reason.startsWith(QLatin1String("repeats")))
            unfinishable = true;
        QString why;
        m_journal.SetAside(n, &why);
        aside(QStringLiteral("The journal of pending sale %1 %2 and was set aside%3")
                  .arg(n)
                  .arg(reason, why.isEmpty() ? QString() : QStringLiteral(" (") + why + QStringLiteral(")")));
        if (m_current == n)
            m_current = 0;
    }
    // Half bookings of this terminal no journal left here can finish are retired: the Z is not
    // blocked by them and lists their sales as not closed.
    if (unfinishable)
        setAside << retireUnfinishable(
            QStringLiteral("its journal on terminal %1 was set aside").arg(m_services.Paths.TermID));
    // A flood of them is one line; the log names each.
    if (setAside.size() > 3)
        return {QStringLiteral("%1 journal files were set aside in the folder \"bad\" (the log names each)")
                    .arg(setAside.size())};
    return setAside;
}

void SaleFinaliser::finish(int Number, const SaleSnapshot::Fields &Sale)
{
    QString why;
    if (m_journal.Finish(Number, &why,
                         FinaliseJournal::KeyOf(Sale.value(QStringLiteral("journal")), m_sale->State().GetDocketNo())))
        return;
    // Booked, and its journal says so: a resume books nothing. Seen, not hidden.
    const QString text =
        QStringLiteral("The journal of sale %1 was booked but could not be filed: %2").arg(Number).arg(why);
    m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + text);
    m_reports << text;
}

void SaleFinaliser::printReceipt(int Copies)
{
    // Noted before the printer starts: a resume after a stop from here on never prints it again.
    value(QStringLiteral("printing"), QStringLiteral("1"));
    bool printed = false;
    try {
        printed = Print && Print(*m_sale, m_sale->State().GetDocketNo(), Copies);
        if (!printed)
            m_dm.Log(QStringLiteral("TCalc.FinaliseSale - no printer: receipt of docket %1 to be reprinted")
                         .arg(m_sale->State().GetDocketNo().trimmed()));
    } catch (const std::exception &e) {
        note(QStringLiteral("The receipt was not printed: ") + QString::fromLocal8Bit(e.what()),
             QStringLiteral("Printer"));
    }
    value(QStringLiteral("reprint"), printed ? QStringLiteral("0") : QStringLiteral("1"));
}

Currency SaleFinaliser::nonSaleTotal() const
{
    Currency total;
    for (int i = 1; i <= m_sale->Sell.LineCount(); ++i) {
        const TISell &line = m_sale->Sell.GetItem(i);
        if (line.PSTATUS.contains(u'N'))
            total += line.LINETOT;
    }
    return total;
}

void SaleFinaliser::bookTraining()
{
    m_services.Ui.MessageOk(QStringLiteral("Draw just opened."), QStringLiteral("Training Mode"));
    m_calc.WithTrSum(QStringLiteral("ProcessTraining"), [&] {
        m_calc.FindOrAddTrSum(trsum::TrainingSales);
        m_calc.AddTrSum(m_sale->Money.GetRoundedTotal(), Currency::fromInt(1));
    });
}

QString SaleFinaliser::heldPath() const
{
    return QDir(m_journal.Folder()).filePath(QStringLiteral("held.sale"));
}

void SaleFinaliser::heldIdentity(SaleSnapshot::Fields &Sale) const
{
    if (!m_heldId.isEmpty() && m_heldSale == m_live.Sell.Identity())
        Sale.insert(QStringLiteral("journal"), m_heldId);
}

void SaleFinaliser::releaseHold(const SaleSnapshot::Fields &Sale)
{
    if (m_heldId.isEmpty() || Sale.value(QStringLiteral("journal")) != m_heldId)
        return;
    QFile::remove(heldPath());
    m_heldId.clear();
    m_heldSale = 0;
}

bool SaleFinaliser::HoldPartPaid()
{
    if (m_heldId.isEmpty() || m_heldSale != m_live.Sell.Identity()) {
        // A hold still there is another sale's (not opened again here): kept in "bad", never replaced.
        if (QFile::exists(heldPath())) {
            QString why;
            m_journal.SetAsideFile(QFileInfo(heldPath()).fileName(), &why);
            m_dm.Log(QStringLiteral("TCalc.FinaliseSale - the part-paid sale kept before was set aside in "
                                    "the folder \"bad\"") +
                     (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
        }
        m_heldId = QString::number(QRandomGenerator::system()->generate64(), 16);
        m_heldSale = m_live.Sell.Identity();
    }
    SaleSnapshot::Fields f = SaleSnapshot::Capture(m_services.State, m_services.Paths, m_live.Clerk,
                                                   m_live.Money, m_live.Sell, true);
    f.insert(QStringLiteral("journal"), m_heldId);
    f.insert(QStringLiteral("store"), m_store.GetStoreNumber());
    QByteArray encoded;
    FinaliseJournal::EncodeNamedInto(encoded, QLatin1String(FinaliseJournal::SnapshotKind), f);
    QString why;
    if (!QDir().mkpath(m_journal.Folder()) || !writeFileAtomically(heldPath(), encoded, &why)) {
        const QString text = QStringLiteral("The part payment could not be stored: ") + why;
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + text);
        m_services.Ui.MessageOk(text, QStringLiteral("Part Payment"));
        return false;
    }
    dbf::testPoint("pp.held");
    return true;
}

void SaleFinaliser::SaleParked(quint64 Identity)
{
    if (m_heldId.isEmpty() || Identity != m_heldSale)
        return;
    QFile::remove(heldPath());
    m_heldId.clear();
    m_heldSale = 0;
}

QStringList SaleFinaliser::RestoreHeld()
{
    if (!QFile::exists(heldPath()) || (!m_heldId.isEmpty() && m_heldSale == m_live.Sell.Identity()))
        return {};
    const FinaliseJournal::Contents held = FinaliseJournal::Read(heldPath());
    // A hold is one record written whole: anything more, or a record torn or not whole, is damage.
    if (held.Unreadable || held.Records.size() != 1 || !held.Problems.isEmpty()) {
        // Kept for a look in "bad": a later part payment's hold never writes over it.
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - the part-paid sale kept could not be read: ") +
                 held.Problems.join(QStringLiteral("; ")));
        QString why;
        m_journal.SetAsideFile(QFileInfo(heldPath()).fileName(), &why);
        const QString text = QStringLiteral("A sale part paid before the till stopped could not be read and "
                                            "was set aside in the folder \"bad\"%1: check its part payments")
                                 .arg(why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')');
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + text);
        return {text};
    }
    const SaleSnapshot::Fields sale = SaleSnapshot::FromTexts(held.Records.front().Fields);
    const QString id = sale.value(QStringLiteral("journal"));
    const QString key = FinaliseJournal::KeyOf(id, QString());
    // A journal of it exists: it was finalised or cancelled after its last part payment.
    bool journalled = m_journal.Filed().contains(key);
    for (int n : m_journal.Pending())
        journalled =
            journalled || FinaliseJournal::KeyOf(FinaliseJournal::Read(m_journal.PathOf(n)).Records) == key;
    if (journalled || id.isEmpty()) {
        QFile::remove(heldPath());
        m_heldId.clear();
        m_heldSale = 0;
        return {};
    }
    if (m_live.Sell.LineCount() > 0 || m_live.Sell.PartPayCount > 0 ||
        sale.value(QStringLiteral("store")) != m_store.GetStoreNumber())
        return {};
    restore(sale);
    m_heldId = id;
    m_heldSale = m_live.Sell.Identity();
    return {QStringLiteral("A sale part paid before the till stopped is open again: %1 of it is paid.")
                .arg(QString::fromStdString(m_live.Money.PartPaidAmount().toFixed(2)))};
}

SaleFinaliser::Result SaleFinaliser::FinaliseSale(int Copies)
{
    const BusyScope busy(m_busy);
    SaleSnapshot::Fields sale = snapshot(Copies);
    heldIdentity(sale);
    // The others first, the sale on screen left out only while it is the pending one.
    for (const QString &line : ResumePending())
        m_services.Ui.MessageOk(line, QStringLiteral("Sale Finalised"));
    // The same sale again (left pending and still on screen): its journal is resumed, it is never
    // booked twice.
    if (m_current != 0)
        return resume(m_current);

    Result result;
    // A figure its rows could not hold would be booked without it: refused, nothing booked.
    if (const QString misfit = SaleMoneyMisfit(m_live.Sell, m_live.Money, m_live.State(), true);
        !misfit.isEmpty()) {
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + misfit);
        m_services.Ui.MessageOk(misfit, QStringLiteral("Price Too Large"));
        result.Reason = misfit;
        return result;
    }
    const int number = createJournal(sale, QStringLiteral("sale"), result);
    if (number == 0)
        return result;
    setCurrent(number);
    return run(number, sale, false);
}

void SaleFinaliser::setCurrent(int Number)
{
    m_current = Number;
    m_currentSale = m_live.Sell.Identity();
}

void SaleFinaliser::restore(const SaleSnapshot::Fields &Sale)
{
    // The lines are replaced in place: the sale on screen keeps its identity.
    SaleSnapshot::Restore(Sale, m_services.State, m_services.Paths, m_live.Clerk, m_live.Money, m_live.Sell);
}

SaleSnapshot::Fields SaleFinaliser::snapshot(int Copies)
{
    SaleSnapshot::Fields f =
        SaleSnapshot::Capture(m_services.State, m_services.Paths, m_live.Clerk, m_live.Money, m_live.Sell, true);
    f.insert(QStringLiteral("copies"), QString::number(Copies));
    // The journal's identity: a copy of the journal under another number is the same sale.
    f.insert(QStringLiteral("journal"), QString::number(QRandomGenerator::system()->generate64(), 16));
    f.insert(QStringLiteral("store"), m_store.GetStoreNumber());
    f.insert(QStringLiteral("training"),
             m_live.Clerk.Has(TClerkRight::Training) ? QStringLiteral("1") : QStringLiteral("0"));
    const ShopperInfo shopper = Shopper ? Shopper() : ShopperInfo{};
    f.insert(QStringLiteral("shopper.account"), shopper.Account);
    f.insert(QStringLiteral("shopper.club"), shopper.Club);
    f.insert(QStringLiteral("shopper.clubrecno"), QString::number(shopper.ClubRecNo));
    f.insert(QStringLiteral("shopper.clubdesc"), shopper.ClubDesc);
    f.insert(QStringLiteral("shopper.used"), money(shopper.DollarsUsed));
    if (m_calc.Shopper) {
        const auto [account, name] = m_calc.Shopper();
        f.insert(QStringLiteral("header.shopper"), account);
        f.insert(QStringLiteral("header.shoppername"), name);
    }
    if (m_calc.DebtorAccount)
        f.insert(QStringLiteral("header.debtor"), m_calc.DebtorAccount());
    return f;
}

QStringList SaleFinaliser::ResumePending()
{
    const BusyScope busy(m_busy);
    QStringList reports;
    // A pending sale is the screen's only while that sale is still there: once it was cleared or
    // another took its place, it is resumed with the others.
    if (m_current != 0 && (m_currentSale != m_live.Sell.Identity() || !m_journal.Pending().contains(m_current)))
        m_current = 0;
    QList<int> waiting = m_journal.Pending();
    waiting.removeAll(m_current);
    if (waiting.isEmpty())
        return reports;
    // Each is rebuilt from its journal as a sale of its own; the sale on screen is not touched.
    const int current = m_current;
    const quint64 currentSale = m_currentSale;
    const bool away = m_serverAway;
    const bool ask = m_ask;
    m_ask = false;
    for (int n : waiting) {
        Result r;
        try {
            r = resume(n);
        } catch (...) {
            m_ask = ask;
            throw;
        }
        // Without a number from the server the later sales wait behind this one, unasked.
        const bool noNumber = r.Answer == Outcome::Pending && r.Reason == NoNumberReason();
        if (r.Answer != Outcome::Booked && (!noNumber || !away))
            reports << QStringLiteral("Pending sale %1 was not booked: %2").arg(n).arg(r.Reason);
        reports << m_reports;
        m_reports.clear();
        if (noNumber)
            break;
    }
    m_ask = ask;
    m_current = current;
    m_currentSale = currentSale;
    return reports;
}

QStringList SaleFinaliser::ServerBack()
{
    m_serverAway = false;
    if (Busy())
        return {};
    return ResumePending();
}

SaleFinaliser::Result SaleFinaliser::resume(int Number)
{
    Result result;
    result.Journal = Number;
    QString why;
    const auto contents = FinaliseJournal::Read(m_journal.PathOf(Number));
    for (const QString &p : contents.Problems)
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + p);
    if (contents.Unreadable || !m_journal.Open(Number, &why)) {
        m_journal.SetAside(Number);
        if (m_current == Number)
            m_current = 0;
        result.Reason = QStringLiteral("The journal of the sale could not be read: ") +
                        (why.isEmpty() ? contents.Problems.join(QStringLiteral("; ")) : why);
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + result.Reason);
        m_reports << retireUnfinishable(
            QStringLiteral("its journal on terminal %1 was set aside").arg(m_services.Paths.TermID));
        return result;
    }
    m_records = contents.Records;
    const SaleSnapshot::Fields sale = SaleSnapshot::FromTexts(m_records.front().Fields);
    const QString store = sale.value(QStringLiteral("store"));
    if (store != m_store.GetStoreNumber()) {
        m_journal.Close();
        result.Answer = Outcome::Pending;
        result.Reason = QStringLiteral("The sale belongs to store %1 and is booked only there").arg(store);
        return result;
    }
    const bool entry = !sale.value(QLatin1String(EntryField)).isEmpty();
    // A sale is booked once whatever copies of this till's folder exist.
    if (const QString booked = bookedElsewhere(entry); !booked.isEmpty()) {
        m_journal.Close();
        m_journal.SetAside(Number);
        if (m_current == Number)
            m_current = 0;
        result.Reason = booked;
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - pending sale %1: ").arg(Number) + booked);
        return result;
    }
    // The sale on screen left pending is that sale: it is made its journal's again and booked
    // there. Any other is booked from a sale of its own, built from its journal alone.
    const bool screen = !entry && Number == m_current && m_currentSale == m_live.Sell.Identity();
    std::optional<SaleValue> value;
    std::optional<SaleView> valueView;
    std::optional<SaleScope> on;
    if (screen) {
        restore(sale);
    } else {
        value.emplace(m_live, sale);
        valueView.emplace(value->View());
        on.emplace(*this, *valueView);
    }
    const SaleView &view = valueView ? *valueView : m_live;
    // Drawer entries (pay-outs, no-sales, cancelled sales, deposits) run their own steps.
    if (entry)
        return runEntry(Number, sale, true);
    // The fold of part payments, once made, is what the later steps read.
    if (FinaliseJournal::StepDone(m_records, QStringLiteral("7"))) {
        for (const Record &r : m_records)
            if (r.Kind == QLatin1String(FoldedKind))
                SaleSnapshot::RestoreTenders(SaleSnapshot::FromTexts(r.Fields), view.Money, view.Sell);
    }
    return run(Number, sale, true);
}

int SaleFinaliser::rowsOf(TDbfDataSet &Table, const QString &Field, const QString &Key,
                          void (*Export)(const dbf::DbfTable &))
{
    // The rows this step appended are after the journalled count. No append journalled: none made.
    const std::optional<std::uint32_t> from = appendedFrom(Table.TableName);
    if (!from)
        return 0;
    std::set<QString> exported;
    for (const Record &r : m_records)
        if (r.Kind == QLatin1String(ExportedKind) && r.Fields.size() >= 2 && r.Fields[0] == Table.TableName)
            exported.insert(r.Fields[1]);
    const bool open = Table.Active();
    if (!open)
        Table.Open();
    dbf::NtxTable &ntx = Table.Table();
    dbf::DbfTable &t = ntx.table();
    int rows = 0;
    try {
        QByteArray key;
        if (!Field.isEmpty()) {
            const int width = t.field(Field.toStdString()).length;
            key = Cp1252::fromUnicode(Key).left(width);
            key.append(width - key.size(), ' ');
        }
        // Held while looking: no live appender is between its record and its index entries.
        const dbf::DbfTable::AppendHold hold(t);
        for (std::uint32_t n = *from + 1, count = t.recordCount(); n <= count; ++n) {
            ntx.indexRecord(n);
            const std::string_view wanted(key.constData(), size_t(key.size()));
            if (key.isEmpty() || t.raw(Field.toStdString()) != wanted)
                continue;
            ++rows;
            const QString row = QString::number(n);
            if (Export && !exported.count(row))
                exportOnce(Table.TableName, n, [&] { Export(t); });
        }
    } catch (...) {
        if (!open)
            Table.Close();
        throw;
    }
    if (!open)
        Table.Close();
    return rows;
}

std::optional<std::uint32_t> SaleFinaliser::appendedFrom(const QString &Table) const
{
    std::optional<std::uint32_t> from;
    for (const Record &r : m_records) {
        QString step, table;
        std::uint32_t count = 0;
        if (FinaliseJournal::ParseAppend(r, step, table, count) && step == m_stepName && table == Table)
            from = std::min(from.value_or(count), count);
    }
    return from;
}

bool SaleFinaliser::appendLanded(TDbfDataSet &Table)
{
    const std::optional<std::uint32_t> from = appendedFrom(Table.TableName);
    if (!from)
        return false;
    const bool open = Table.Active();
    if (!open)
        Table.Open();
    bool landed = true;
    try {
        dbf::DbfTable &t = Table.Table().table();
        const dbf::DbfTable::AppendHold hold(t);
        const RowClaims claims(QFileInfo(QString::fromStdString(t.path())).absolutePath());
        const QString owner = BookingWriter::AppendOwner(m_owner, *from);
        if (claims.FindAppendOwner(Table.TableName) == owner) {
            // Nobody has appended since: the record count tells.
            landed = t.recordCount() > *from;
            m_calc.Writer().CompleteCutAppend(Table);
        } else {
            landed = claims.OutcomeOf(owner, Table.TableName, 0) != RowClaims::Outcome::NotWritten;
        }
        claims.ForgetOutcome(owner, Table.TableName, 0);
        for (std::uint32_t n = *from + 1, count = t.recordCount(); n <= count; ++n)
            Table.Table().indexRecord(n);
    } catch (...) {
        if (!open)
            Table.Close();
        throw;
    }
    if (!open)
        Table.Close();
    return landed;
}

void SaleFinaliser::dropOwnAppendClaims()
{
    QSet<QString> appended;
    for (const Record &r : m_records) {
        QString step, table;
        std::uint32_t count = 0;
        if (FinaliseJournal::ParseAppend(r, step, table, count))
            appended.insert(table);
    }
    for (TDbfDataSet *t : m_dm.DataSets()) {
        if (!appended.contains(t->TableName))
            continue;
        const bool open = t->Active();
        try {
            if (!open)
                t->Open();
            dbf::DbfTable &d = t->Table().table();
            const dbf::DbfTable::AppendHold hold(d);
            const RowClaims claims(QFileInfo(QString::fromStdString(d.path())).absolutePath());
            // The rows after the claim's count get the index entries they lack; the outcome the
            // claim leaves goes with the sale's others.
            if (RowClaims::SaleOf(claims.FindAppendOwner(t->TableName)) == m_owner)
                m_calc.Writer().CompleteCutAppend(*t);
        } catch (const std::exception &e) {
            m_dm.Log(QStringLiteral("TCalc.FinaliseSale - the append claim on %1 stays: %2")
                         .arg(t->TableName, QString::fromLocal8Bit(e.what())));
        }
        if (!open)
            t->Close();
    }
}

void SaleFinaliser::exportOnce(const QString &Table, std::uint32_t Row, const std::function<void()> &Export)
{
    // The lines the row makes, appended here: each file's length goes to the journal first, and a
    // resume finding the line after that length leaves it there, never appended twice.
    std::vector<std::pair<QString, QByteArray>> lines;
    VardoBI::SetLineSink([&](const QString &Path, const QByteArray &Line) { lines.emplace_back(Path, Line); });
    try {
        Export();
    } catch (...) {
        VardoBI::SetLineSink({});
        throw;
    }
    VardoBI::SetLineSink({});
    const QString row = QString::number(Row);
    if (!lines.empty()) {
        // Lengths journalled by an export cut off before: file, length.
        QMap<QString, qint64> before;
        for (const Record &r : m_records)
            if (r.Kind == QLatin1String(ExportingKind) && r.Fields.size() >= 2 && r.Fields[0] == Table &&
                r.Fields[1] == row)
                for (qsizetype i = 2; i + 1 < r.Fields.size(); i += 2)
                    before.insert(r.Fields[i], r.Fields[i + 1].toLongLong());
        QStringList fields{Table, row};
        for (const auto &[path, line] : lines)
            if (!fields.contains(path))
                fields << path << QString::number(QFileInfo(path).size());
        record({QLatin1String(ExportingKind), fields});
        for (const auto &[path, line] : lines) {
            if (before.contains(path) && exportHolds(path, before.value(path), line))
                continue;
            try {
                ExportFile::appendBytes(path, line);
                dbf::testPoint(QByteArray(m_prefix + ".export.appended").constData());
            } catch (const std::exception &e) {
                m_dm.Log(QStringLiteral("TCalc.FinaliseSale - the export line of %1 row %2 was not written: %3")
                             .arg(Table, row, QString::fromLocal8Bit(e.what())));
            }
        }
    }
    // With no line made there is nothing a resume could append twice: the note goes out with the
    // next write.
    if (lines.empty())
        m_deferred.push_back({QLatin1String(ExportedKind), {Table, row}});
    else
        record({QLatin1String(ExportedKind), {Table, row}});
}

void SaleFinaliser::updateShopper(const ShopperInfo &Info)
{
    const QString sent = QStringLiteral("shopper.sent");
    const QString answered = QStringLiteral("shopper.answered");
    const auto values = FinaliseJournal::Values(m_records);
    if (values.contains(sent) && !values.contains(answered)) {
        const QString text = QStringLiteral("Docket %1: the shopper update was sent and not answered; not sent again")
                                 .arg(m_sale->State().GetDocketNo().trimmed());
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + text);
        m_reports << text;
        return;
    }
    const Currency d = CreditAccrue ? Currency() : Info.DollarsUsed;
    const Currency amount = m_sale->State().GetSaleType() == QLatin1String("LBY")
                                ? m_sale->Money.GetTotalTendered() - d
                                : m_sale->Money.GetAmountDue() - m_sale->Money.CashOutAmount() - d;
    value(sent, money(amount), true);
    try {
        UpdateShopper(amount);
        value(answered, QStringLiteral("1"));
    } catch (const std::exception &e) {
        value(answered, QStringLiteral("0"));
        note(QStringLiteral("The shopper was not updated: ") + QString::fromLocal8Bit(e.what()),
             QStringLiteral("Frequent Shopper"));
    }
}

std::function<void()> SaleFinaliser::hookWriter(const SaleSnapshot::Fields &Sale)
{
    // What the header reads of shopper and customer is the journal's.
    const auto headerShopper = m_calc.Shopper;
    const auto headerDebtor = m_calc.DebtorAccount;
    if (Sale.contains(QStringLiteral("header.shopper")))
        m_calc.Shopper = [Sale] {
            return std::pair{Sale.value(QStringLiteral("header.shopper")),
                             Sale.value(QStringLiteral("header.shoppername"))};
        };
    if (Sale.contains(QStringLiteral("header.debtor")))
        m_calc.DebtorAccount = [Sale] { return Sale.value(QStringLiteral("header.debtor")); };
    m_calc.Writer().Docket = m_sale->State().GetDocketNo();
    m_owner = RowClaims::OwnerOf(m_sale->Services.Paths.TermID, m_sale->State().GetDocketNo());
    // Appends are claimed for the sale from the first (a change sets the token of its own claim).
    m_calc.Writer().Owner = m_owner + u'#';
    m_calc.Writer().OnChange = [this](const std::vector<BookingWriter::Change> &Changes) {
        return journalChanges(Changes);
    };
    m_calc.Writer().OnWritten = [this](const QString &Table, std::uint32_t RecNo) { rowWritten(Table, RecNo); };
    m_calc.Writer().BeforeAppend = [this](const QString &Table, std::uint32_t Count) {
        record(FinaliseJournal::AppendRecord(m_stepName, Table, Count));
    };
    // Headers and lines go to the business-intelligence export once their append is journalled, so
    // that a resume exports those the journal does not mark.
    const auto headExport = m_dm.tPosHead.AfterPost;
    const auto lineExport = m_dm.tPosLine.AfterPost;
    m_dm.tPosHead.AfterPost = nullptr;
    m_dm.tPosLine.AfterPost = nullptr;
    m_calc.Writer().OnAppend = [this, headExport, lineExport](const QString &Table, const QString &) {
        dbf::testPoint(QByteArray(m_prefix + "." + m_stepName.toLatin1() + ".written").constData());
        const bool head = Table == m_dm.tPosHead.TableName;
        if (!head && Table != m_dm.tPosLine.TableName)
            return;
        TDbfDataSet &t = head ? m_dm.tPosHead : m_dm.tPosLine;
        const auto &exportRow = head ? headExport : lineExport;
        exportOnce(Table, t.Table().recNo(), [&] {
            if (exportRow)
                exportRow(t);
        });
    };
    m_calc.Writer().SkipAppend = [this](const QString &Table) {
        auto it = m_skipAppends.find(Table);
        if (it == m_skipAppends.end() || it.value() <= 0)
            return false;
        --it.value();
        return true;
    };
    return [this, headerShopper, headerDebtor, headExport, lineExport] {
        m_calc.Writer().OnChange = {};
        m_calc.Writer().OnAppend = {};
        m_calc.Writer().OnWritten = {};
        m_calc.Writer().BeforeAppend = {};
        m_calc.Writer().Owner.clear();
        if (EndChargeSale)
            EndChargeSale();
        m_calc.Writer().SkipAppend = {};
        m_calc.Shopper = headerShopper;
        m_calc.DebtorAccount = headerDebtor;
        m_dm.tPosHead.AfterPost = headExport;
        m_dm.tPosLine.AfterPost = lineExport;
    };
}

int SaleFinaliser::createJournal(const SaleSnapshot::Fields &Sale, const QString &What, Result &Failure)
{
    const int number = m_journal.NextNumber();
    Failure.Journal = number;
    QByteArray encoded;
    FinaliseJournal::EncodeNamedInto(encoded, QLatin1String(FinaliseJournal::SnapshotKind), Sale);
    QString why;
    if (!m_journal.Create(number, encoded, &why)) {
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - the %1 could not be journalled: ").arg(What) + why);
        Failure.Reason =
            QStringLiteral("The %1 could not be stored: ")
                .arg(What == QLatin1String("sale") ? What : QStringLiteral("transaction")) +
            why;
        return 0;
    }
    m_records.clear();
    return number;
}

SaleFinaliser::Result SaleFinaliser::runJournalled(int Number, const SaleSnapshot::Fields &Sale, bool Resuming,
                                                   const JournalledRun &Run)
{
    Result result;
    result.Journal = Number;
    m_replay.clear();
    m_skipAppends.clear();
    m_resuming = Resuming;
    m_prefix = Run.Prefix;
    if (Run.Number)
        if (std::optional<Result> ended = Run.Number()) {
            ended->Journal = Number;
            // Kept pending, the journal holds the sale's part payments; dropped, the hold stays.
            if (ended->Answer == Outcome::Pending)
                releaseHold(Sale);
            return *ended;
        }
    const std::function<void()> unhook = hookWriter(Sale);
    try {
        Run.Steps();
        record({QLatin1String(FinaliseJournal::DoneKind), {QStringLiteral("end")}}, true);
    } catch (const Dropped &e) {
        m_deferred.clear();
        unhook();
        m_journal.Drop();
        if (Run.Screen)
            m_current = 0;
        result.Reason = QString::fromLocal8Bit(e.what());
        if (e.Show)
            m_services.Ui.MessageOk(result.Reason, Run.FailureCaption);
        return result;
    } catch (const std::exception &e) {
        flushDeferred();
        unhook();
        m_journal.Close();
        releaseHold(Sale);
        result.Answer = Outcome::Pending;
        result.Reason = QString::fromLocal8Bit(e.what());
        note(result.Reason, Run.FailureCaption);
        if (PendingLeft)
            PendingLeft();
        return result;
    }
    unhook();
    releaseHold(Sale);
    if (Resuming)
        dropOwnAppendClaims();
    // Outcomes other terminals stored for this run's claims are spent, also those of claims the
    // resume never met again (settled by another terminal before it, its writer may have
    // touched no table).
    if (Resuming) {
        QString folder = m_calc.Writer().ClaimFolder();
        if (folder.isEmpty() && !m_dm.tTrSum.FilePath().isEmpty())
            folder = QFileInfo(QString::fromStdString(LocalPath(m_dm.tTrSum.FilePath()))).absolutePath();
        if (!folder.isEmpty())
            RowClaims(folder).ForgetOwner(m_owner);
    }
    // A stop between its summary's last row and the mark's removal left the mark.
    if (Resuming)
        m_calc.EndTrSumBooking(m_owner);
    finish(Number, Sale);
    if (Run.Screen)
        m_current = 0;
    if (!Resuming) {
        if (!m_reports.isEmpty())
            m_services.Ui.MessageOk(m_reports.join(QStringLiteral("\n")), QStringLiteral("Sale Finalised"));
        m_reports.clear();
    }
    result.Answer = Outcome::Booked;
    return result;
}

SaleFinaliser::Result SaleFinaliser::run(int Number, const SaleSnapshot::Fields &Sale, bool Resuming)
{
    m_services.Trace.TraceStart(QStringLiteral("TCalc.FinaliseSale"));
    const int copies = Sale.value(QStringLiteral("copies")).toInt();
    ShopperInfo shopper;
    shopper.Account = Sale.value(QStringLiteral("shopper.account"));
    shopper.Club = Sale.value(QStringLiteral("shopper.club"));
    shopper.ClubRecNo = Sale.value(QStringLiteral("shopper.clubrecno")).toInt();
    shopper.ClubDesc = Sale.value(QStringLiteral("shopper.clubdesc"));
    shopper.DollarsUsed = Currency::fromRaw(Sale.value(QStringLiteral("shopper.used")).toLongLong());

    JournalledRun r;
    r.Prefix = "fin";
    r.FailureCaption = QStringLiteral("Sale Not Finalised");
    r.Screen = m_sale == &m_live;
    // Step 1: date, time and docket; a sale without a docket stays pending.
    r.Number = [&]() -> std::optional<Result> {
        Result ended;
        try {
            const QMap<QString, QString> values = stampRun(Resuming);
            if (values.contains(QStringLiteral("invoice")))
                m_sale->State().SetOrderRef(values.value(QStringLiteral("invoice")));
            if (m_sale->State().GetDocketNo().trimmed().isEmpty() || !Resuming) {
                m_sale->State().StampDocket(takeDocket());
                value(QStringLiteral("docket"), m_sale->State().GetDocketNo(), true);
            }
        } catch (const SilentAbort &) {
            ended.Answer = Outcome::Pending;
            ended.Reason = NoNumberReason();
            m_journal.Close();
            return ended;
        } catch (const JournalError &e) {
            m_journal.Drop();
            m_current = 0;
            ended.Reason = QString::fromLocal8Bit(e.what());
            return ended;
        }
        return std::nullopt;
    };
    r.Steps = [&] {
        if (Sale.value(QStringLiteral("training")) == QLatin1String("1")) {
            step(2, [&] { bookTraining(); });
            if (!Resuming)
                printReceipt(copies);
            return;
        }
        saleSteps(copies, shopper);
    };
    const Result result = runJournalled(Number, Sale, Resuming, r);
    if (result.Answer == Outcome::Booked)
        m_services.Trace.TraceStop(QStringLiteral("TCalc.FinaliseSale"));
    return result;
}

void SaleFinaliser::saleSteps(int copies, const ShopperInfo &shopper)
{
    step(3, [&] {
        if (m_sale->State().GetSaleType() != QLatin1String("LBY"))
            return;
        if (shopper.Account.isEmpty()) {
            m_services.Ui.MessageOk(QStringLiteral("Layby payment with no customer details - KavCalcs"),
                                    QStringLiteral("Program Logic Error - Contact Supplier"));
        } else if (NextPurchaseNo) {
            try {
                NextPurchaseNo();
            } catch (const SilentAbort &) {
                m_services.Ui.MessageOk(QStringLiteral("Layby payment with no customer details - KavCalcs"),
                                        QStringLiteral("Sorry!"));
            }
        }
    });
    step(4, [&] {
        if (m_sale->State().GetSaleType() != QLatin1String("CHG"))
            return;
        m_services.Trace.TraceStart(QStringLiteral("charge account"));
        if (PrepareChargeSale && !PrepareChargeSale())
            // Its message was shown.
            throw Dropped(QStringLiteral("The charge customer is missing or in use"), false);
        const InvoiceNumber invoice = [&] {
            try {
                return TakeInvoiceNumber(m_dm, m_services.Ui);
            } catch (const InvoiceNumberInUse &e) {
                throw Dropped(QString::fromLocal8Bit(e.what()), true);
            }
        }();
        m_sale->State().SetOrderRef(QString::number(invoice.Invoice));
        value(QStringLiteral("invoice"), m_sale->State().GetOrderRef(), true);
        m_services.Trace.TraceStop(QStringLiteral("charge account"));
    });
    step(5, [&] {
        if (!shopper.Account.isEmpty() && UpdateShopper)
            updateShopper(shopper);
    });
    m_services.Trace.TraceStart(QStringLiteral("print invoice"));
    step(6, [&] {
        // A resumed sale that never reached its printer (it waited for its number) prints now;
        // one whose printing had begun is marked for reprint, never printed twice.
        if (m_resuming && FinaliseJournal::Values(m_records).contains(QStringLiteral("printing")))
            value(QStringLiteral("reprint"), QStringLiteral("1"));
        else
            printReceipt(copies);
    });
    m_services.Trace.TraceStop(QStringLiteral("print invoice"));
    step(7, [&] {
        if (m_sale->Money.PartPaidAmount().isZero())
            return;
        m_sale->Sell.TendersToPartPays();
        const Currency items = m_sale->Money.GetItemsTotal();
        m_sale->Money.Reset();
        m_sale->Money.SetSaleTotal(items);
        m_sale->Sell.PartPaysToTenders();
        record({QLatin1String(FoldedKind),
                SaleSnapshot::ToTexts(SaleSnapshot::CaptureTenders(m_sale->Money, m_sale->Sell))});
    });
    step(8, [&] {
        m_calc.SoldValue = m_calc.SoldQty = m_calc.RefundValue = m_calc.RefundQty = Currency();
        m_sale->State().ClearDiscountTotal();
    });
    if (m_resuming && FinaliseJournal::StepDone(m_records, QStringLiteral("10"))) {
        // The accumulators of the lines as the statistics pass left them.
        const QStringList a =
            FinaliseJournal::Values(m_records).value(QStringLiteral("accumulators")).split(u' ');
        if (a.size() == 5) {
            Currency *into[] = {&m_calc.SoldValue, &m_calc.SoldQty, &m_calc.RefundValue, &m_calc.RefundQty};
            for (int i = 0; i < 4; ++i)
                *into[i] = Currency::fromRaw(a[i].toLongLong());
            m_sale->State().ClearDiscountTotal();
            m_sale->State().AddToDiscountTotal(Currency::fromRaw(a[4].toLongLong()));
        }
    }
    // The header's drawer is read while the summary table is open for the sale anyway.
    std::optional<QString> drawer;
    m_calc.WithTrSum(QStringLiteral("FinaliseSale"), [&] {
        bookSummary(shopper);
        if (!(m_resuming && FinaliseJournal::StepDone(m_records, QStringLiteral("27"))))
            drawer = m_calc.ClerkDrawerFromTrSum();
    });
    m_services.Trace.TraceStart(QStringLiteral("updateposhead"));
    step(
        27,
        [&] {
            if (m_resuming && rowsOf(m_dm.tPosHead, QStringLiteral("NUMBER"), m_sale->State().GetDocketNo(),
                                     &VardoBI::ExportPosHead) > 0)
                return;
            m_calc.WritePosHead(QString(), QString(), drawer);
        },
        true);
    m_services.Trace.TraceStop(QStringLiteral("updateposhead"));
}

void SaleFinaliser::bookSummary(const ShopperInfo &shopper)
{
    const Currency one = Currency::fromInt(1);
    const Currency nonSale = nonSaleTotal();
    const Currency rounded = m_sale->Money.GetRoundedTotal();
    step(10, [&] {
        if (m_resuming) {
            // Rows appended before the stop are found under the docket, never appended again.
            const SaleState &state = m_sale->State();
            const QString invoice = state.GetOrderRef().trimmed().isEmpty() ? state.GetDocketNo() : state.GetOrderRef();
            m_skipAppends.insert(m_dm.tPosLine.TableName, rowsOf(m_dm.tPosLine, QStringLiteral("TRSNUM"),
                                                                 state.GetDocketNo(), &VardoBI::ExportPosLine));
            m_skipAppends.insert(m_dm.tSerials.TableName,
                                 rowsOf(m_dm.tSerials, QStringLiteral("INV_NUM"),
                                        invoice, nullptr));
        }
        m_calc.UpdatePurchaseItemHistory();
        // Goes out with the done record: it is read only once the step is done.
        m_deferred.push_back({QLatin1String(FinaliseJournal::ValueKind),
                              {QStringLiteral("accumulators"),
                               QStringList{money(m_calc.SoldValue), money(m_calc.SoldQty), money(m_calc.RefundValue),
                                           money(m_calc.RefundQty), money(m_sale->State().GetDiscountTotal())}
                                   .join(u' ')}});
        m_skipAppends.clear();
    });
    m_services.Trace.TraceStart(QStringLiteral("Track Gross sales"));
    step(11, [&] {
        // Each line at its price before discounts and offers, to the cent, as the discount and
        // offer rows take off from it.
        Currency gross;
        for (int i = 1; i <= m_sale->Sell.LineCount(); ++i) {
            const TISell &line = m_sale->Sell.GetItem(i);
            if (!line.PSTATUS.contains(u'N'))
                gross += line.ChargedListGross();
        }
        m_calc.FindOrAddTrSum(trsum::GrossSales);
        m_calc.AddTrSum(gross, m_calc.SoldQty + m_calc.RefundQty);
    });
    m_services.Trace.TraceStop(QStringLiteral("Track Gross sales"));
    m_services.Trace.TraceStart(QStringLiteral("record surcharge / discount"));
    step(12, [&] {
        if ((m_sale->State().GetSaleType() == QLatin1String("LBY") && m_store.GetGSTMethod() != 1) || rounded.isZero())
            return;
        const SaleState::Totals totals = m_sale->State().GetTotals();
        m_calc.AddGST({totals.Tax, totals.TaxedNoTax, totals.TaxFree});
    });
    step(13, [&] {
        if (m_sale->State().GetTotals().Tax < Currency())
            m_calc.AddGSTReturns(m_sale->State().GetTotals().Tax);
    });
    step(14, [&] {
        if (m_sale->State().GetTotals().Surcharge.isZero())
            return;
        const bool up = m_sale->State().GetTotals().Surcharge >= Currency();
        m_calc.FindOrAddTrSum(up ? trsum::Surcharge : trsum::SurchargeDiscount);
        m_calc.AddTrSum(m_sale->State().GetTotals().Surcharge, one);
    });
    m_services.Trace.TraceStop(QStringLiteral("record surcharge / discount"));
    m_services.Trace.TraceStart(QStringLiteral("Record Net Sales"));
    step(15, [&] {
        const Currency net = rounded - nonSale;
        // A refund counts -1 whichever way it was rung: in refund mode, or a negative total the
        // payment took as a refund (it left refund mode before the sale came here).
        const Currency qty = m_sale->State().InRefundMode() || net < Currency() ? -one : one;
        m_calc.FindOrAddTrSum(trsum::NetSales);
        m_calc.AddTrSum(net, qty);
        if (m_sale->State().GetTableName() == QLatin1String("OTC")) {
            m_calc.FindOrAddTrSum(trsum::OtcSales);
            m_calc.AddTrSum(net, qty);
        }
    });
    m_services.Trace.TraceStop(QStringLiteral("Record Net Sales"));
    m_services.Trace.TraceStart(QStringLiteral("Record Refunds"));
    step(16, [&] {
        if (m_calc.RefundQty.isZero())
            return;
        m_calc.FindOrAddTrSum(trsum::Refunds);
        m_calc.AddTrSum(-m_calc.RefundValue, -m_calc.RefundQty);
    });
    m_services.Trace.TraceStop(QStringLiteral("Record Refunds"));
    m_services.Trace.TraceStart(QStringLiteral("Count the number of customers going through the store "));
    step(17, [&] {
        m_calc.FindOrAddTrSum(trsum::Customers);
        m_calc.AddTrSum(Currency(), one);
        m_calc.FindOrAddTrSum(trsum::Covers);
        m_calc.AddTrSum(Currency(), Currency::fromInt(m_sale->State().GetCovers()));
    });
    m_services.Trace.TraceStop(QStringLiteral("Count the number of customers going through the store "));
    m_services.Trace.TraceStart(QStringLiteral("Process transfer of money "));
    step(18, [&] {
        // The tenders' drawer rows, the cash out and the vouchers sold in their booking order.
        const std::vector<const TenderEntry *> drawer = TenderCatalogue::InDrawerOrder();
        for (const TenderEntry *t : drawer)
            if (t->DrawerRank < TenderCatalogue::CashOutRank)
                m_calc.AddTender(*t, m_sale->Money.Total(*t));
        m_calc.AddCashOut(m_sale->Money.CashOutAmount());
        m_calc.AddVouchersSold(nonSale);
        for (const TenderEntry *t : drawer)
            if (t->DrawerRank > TenderCatalogue::CashOutRank)
                m_calc.AddTender(*t, m_sale->Money.Total(*t));
    });
    step(19, [&] {
        m_calc.FindOrAddTrSum(trsum::CardSurcharge);
        for (int n = 1; n <= 6; ++n) {
            const Currency s = m_sale->Money.Surcharge(*TenderCatalogue::ByCard(n));
            if (!s.isZero())
                m_calc.AddTrSum(s, one);
        }
    });
    step(20, [&] {
        if (m_sale->Money.TipAmount().isZero())
            return;
        m_calc.FindOrAddTrSum(trsum::TipsReceived);
        m_calc.AddTrSum(m_sale->Money.TipAmount(), one);
    });
    step(21, [&] {
        m_calc.AddCashInDrawer(m_sale->Money.CashAmount() - m_sale->Money.GetChange());
        const QString &type = m_sale->State().GetSaleType();
        if (type == QLatin1String("PUR") || type == QLatin1String("LBY"))
            m_calc.AddCashSale(m_sale->Money.CashAmount() + m_sale->Money.CashOutAmount() - m_sale->Money.GetChange());
    });
    m_services.Trace.TraceStop(QStringLiteral("Process transfer of money "));
    m_services.Trace.TraceStart(QStringLiteral("processchargesale/lby"));
    step(22, [&] {
        const bool charge = m_sale->State().GetSaleType() == QLatin1String("CHG") && ProcessChargeSale;
        const bool layby = !charge && m_sale->State().GetSaleType() == QLatin1String("LBY") && ProcessLaybySale;
        if (m_resuming && charge) {
            // Invoice rows appended before the stop are found under the invoice number.
            const QString invoice = m_sale->State().GetOrderRef().trimmed();
            m_skipAppends.insert(m_dm.tInvHead.TableName, rowsOf(m_dm.tInvHead, QStringLiteral("NUMBER"),
                                                                 invoice, nullptr));
            m_skipAppends.insert(m_dm.tInvLine.TableName, rowsOf(m_dm.tInvLine, QStringLiteral("INVNUM"),
                                                                 invoice, nullptr));
        } else if (m_resuming && layby) {
            m_skipAppends.insert(m_dm.tLaybyHead.TableName,
                                 rowsOf(m_dm.tLaybyHead, QStringLiteral("NUMBER"), m_sale->State().GetDocketNo(),
                                        nullptr));
        }
        if (charge)
            ProcessChargeSale();
        else if (layby)
            ProcessLaybySale();
        m_skipAppends.clear();
    });
    m_services.Trace.TraceStop(QStringLiteral("processchargesale/lby"));
    step(23, [&] {
        // Between the lines as the department rows book them (to the cent) and what was taken.
        const Currency r = m_sale->Money.GetChargedRounding(m_sale->Sell.ChargedRemainder());
        if (r.isZero())
            return;
        // The count is of roundings, up or down alike.
        m_calc.FindOrAddTrSum(trsum::Rounding);
        m_calc.AddTrSum(r, one);
    });
    m_services.Trace.TraceStart(QStringLiteral("Record sales made within a club"));
    step(24, [&] {
        if (shopper.Account.isEmpty() || shopper.Club.isEmpty())
            return;
        m_calc.FindOrAddTrSum(trsum::ClubSales);
        m_calc.AddTrSum(rounded, one);
        if (shopper.ClubRecNo >= 1)
            // Each club has its own row: the club's record number before the unknown club's number.
            m_calc.FindOrAddTrSum(
                trsum::Totals, QString::number(shopper.ClubRecNo) + QLatin1String(trsum::UnknownClub.numbr),
                shopper.ClubDesc);
        else
            m_calc.FindOrAddTrSum(trsum::UnknownClub);
        m_calc.AddTrSum(rounded, one);
    });
    m_services.Trace.TraceStop(QStringLiteral("Record sales made within a club"));
    step(25, [&] {
        m_services.Trace.TraceStart(QStringLiteral("Store Sales by Time"));
        int hour = -1;
        for (int i = 1; i <= m_sale->Sell.LineCount(); ++i) {
            const TISell &line = m_sale->Sell.GetItem(i);
            bool ok = false;
            const int h = line.TIME.left(2).toInt(&ok);
            if (line.PSTATUS.contains(u'N') || line.TIME.size() < 2 || !ok)
                continue;
            if (h != hour)
                m_calc.FindOrAddTrSum(trsum::TimeOfDay, TCalc::TimeNumber(h), TCalc::TimeDescription(h));
            hour = h;
            m_calc.AddTrSum(line.ChargedTotal(), line.QTY);
        }
        m_services.Trace.TraceStop(QStringLiteral("Store Sales by Time"));
        m_services.Trace.TraceStart(QStringLiteral("Store Sales by Clerk"));
        // Lines of the clerk booked last go to the row the summary is on, as the hours above do.
        std::optional<QString> clerk;
        for (int i = 1; i <= m_sale->Sell.LineCount(); ++i) {
            const TISell &line = m_sale->Sell.GetItem(i);
            if (line.PSTATUS.contains(u'N'))
                continue;
            const Currency discount = line.DISCRATE > 0 ? TCalc::LineDiscount(line) : Currency();
            m_calc.AddClerkSale(line.CLERK, line.ChargedTotal(), line.QTY, discount, clerk == line.CLERK);
            clerk = line.CLERK;
        }
        m_services.Trace.TraceStop(QStringLiteral("Store Sales by Clerk"));
    });
}

} // namespace norvik
