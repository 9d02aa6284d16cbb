// Hospitality table status through the server, and the pick lists of departments, groups, offer

#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "TillServer.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/TillUi.h"

// groups and clerk names.
#include "KavData.h"

#include "till/foundation/base/ChatWire.h"
#include "core/base/Cp1252.h"
#include "dbf/DbfScan.h"
#include "KavStore.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace norvik {

namespace {

// The table ID of a sale without a table. Both status methods compare it with the trimmed ID and
// answer at once, so no TABLE command is sent for it.
const QString OverTheCounter = QStringLiteral("OTC");

// commandLine hands back this marker in place of a command when it will not encode one of the
// values, so its result has to be tested before anything is sent.
bool refused(const QString &line)
{
    return line == QLatin1String(RefusedCommand);
}

QString statText(TRxTx &rx)
{
    return Cp1252::toUnicode(rx.GetStat());
}

// NUMBR of a sales-summary row as a whole number; false when it is none.
bool rowNumber(const TDbfDataSet &ds, qint64 &number)
{
    bool ok = false;
    // The whole trimmed text must be a number: " 12 " gives 12, while "12A" fails and leaves 0 in
    // number. Callers therefore look at the result before they use number.
    number = ds.AsString(QStringLiteral("NUMBR")).trimmed().toLongLong(&ok);
    return ok;
}

// With Numbers the two lists grow together, so one index names the same row in both. Without it a
// row becomes one entry such as "12=Coffee".
void addTrSumName(qint64 number, const QString &name, QStringList &Names, QStringList *Numbers)
{
    if (Numbers) {
        *Numbers << QString::number(number);
        Names << name;
    } else {
        Names << QString::number(number) + u'=' + name;
    }
}

// The result is a view into the caller's bytes and is valid only as long as they are. Only blanks
// at the end are cut; leading ones stay.
std::string_view rightTrimmed(std::string_view raw)
{
    while (!raw.empty() && raw.back() == ' ')
        raw.remove_suffix(1);
    return raw;
}

// The category's rows of the open sales summary in the CATEG + NUMBR order, read in one pass over
// the table's bytes: the rows whose one-byte CATEG is the category, by number text, equal numbers
// by record number, as the index holds them. False (nothing read) when the table's fields are not
// the character fields of that order, for the keyed walk to read them.
bool scanTrSumNames(dbf::DbfTable &t, char category, bool skipMinusOne, QStringList &Names, QStringList *Numbers)
{
    const int categ = t.fieldIndex("CATEG"), numbr = t.fieldIndex("NUMBR"), descrip = t.fieldIndex("DESCRIP");
    if (categ < 0 || numbr < 0 || descrip < 0)
        return false;
    const std::vector<dbf::DbfField> &fields = t.fields();
    auto character = [&fields](int at) { return fields[std::size_t(at)].type == 'C'; };
    // A one-byte CATEG lets the scan compare a single byte, and character fields make a comparison
    // of the stored bytes give the order described above.
    if (!character(categ) || fields[std::size_t(categ)].length != 1 || !character(numbr) || !character(descrip))
        return false;
    struct Row {
        std::string number, name; // stored, without trailing blanks
    };
    std::vector<Row> rows;
    dbf::DbfScan scan(t);
    // The scan takes over the table's own setting for deleted records, so that they are shown or
    // skipped here as they are for the table.
    scan.setShowDeleted(t.showDeleted());
    // The field bytes are copied into strings of their own, so the rows stay valid after the scan
    // has moved on.
    while (scan.next())
        if (scan.raw(categ)[0] == category)
            rows.push_back({std::string(scan.raw(numbr)), std::string(rightTrimmed(scan.raw(descrip)))});
    // Numbers are compared as stored text, blanks included: " 9" comes before "10", but "10" comes
    // before "9 ". The stable sort leaves rows with equal numbers in the record order in which the
    // scan met them.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.number < b.number; });
    for (const Row &row : rows) {
        bool ok = false;
        const qint64 number = Cp1252::toUnicode(QByteArrayView(rightTrimmed(row.number))).trimmed().toLongLong(&ok);
        if (ok && !(skipMinusOne && number == -1))
            addTrSumName(number, Cp1252::toUnicode(QByteArrayView(row.name)), Names, Numbers);
    }
    return true;
}

// The sales-summary rows of one category as "number=name", or names and numbers apart; rows whose
// number does not read (and -1 when asked) are left out. On the CATEG + NUMBR order the category's
// rows are read in that order from one pass over the table; on another order the walk visits every
// row.
void addTrSumNames(TDbfDataSet &trSum, const QString &category, bool skipMinusOne, QStringList &Names,
                   QStringList *Numbers)
{
    // Open is matched by a Close on both ways out: the handler below closes the table before it
    // passes the error on.
    trSum.Open();
    try {
        Names.clear();
        if (Numbers)
            Numbers->clear();
        // A prefix seek by category works only when the current index begins with CATEG and the
        // category is a single character.
        const bool keyed = trSum.IndexName().startsWith(QLatin1String("TRNUM"), Qt::CaseInsensitive) &&
                           category.size() == 1;
        // The raw scan knows nothing of a dataset filter, so a filtered table takes the walk
        // below. Below 0x80 a character is the same single byte in Cp1252, which the byte
        // comparison needs. A scan that returns false has added nothing, so the walk starts with
        // empty lists.
        const bool scanned =
            keyed && !trSum.Filtered() && category.at(0).unicode() < 0x80 &&
            scanTrSumNames(trSum.Table().table(), char(category.at(0).unicode()), skipMinusOne, Names, Numbers);
        if (!scanned) {
            if (keyed)
                trSum.Table().seek(Cp1252::fromUnicode(category).toStdString(), dbf::NtxTable::SeekMode::Prefix);
            else
                trSum.First();
            for (; !trSum.Eof(); trSum.Next()) {
                qint64 number = 0;
                const bool inCategory = trSum.AsString(QStringLiteral("CATEG")).trimmed() == category;
                // In index order the rows of one category lie together, so the first row of
                // another category ends the walk. In any other order matching rows may still
                // follow, and the walk goes on.
                if (keyed && !inCategory)
                    break;
                // rowNumber fills in number, so it has to stand before the comparison with -1.
                if (!inCategory || !rowNumber(trSum, number) || (skipMinusOne && number == -1))
                    continue;
                addTrSumName(number, trSum.AsString(QStringLiteral("DESCRIP")), Names, Numbers);
            }
        }
    } catch (...) {
        trSum.Close();
        throw;
    }
    trSum.Close();
}

} // namespace

// ---- table status ----

QChar TDM::GetTableStatus(const QString &TableID)
{
    // The answer is the first character of the server's status, a blank for an empty status, or
    // '!' when no status could be had. '!' is also the fixed answer for OTC.
    const QString id = TableID.trimmed();
    if (id == OverTheCounter)
        return u'!';
    const QString storeNumber = store().GetStoreNumber();
    const QString get = commandLine({QStringLiteral("TABLE"), storeNumber, QStringLiteral("GET"), id});
    if (refused(get)) {
        Log(QStringLiteral("TDM.GetTableStatus - table name not sent: ") + QuotedForLog(id));
        return u'!';
    }
    // Request is a member that carries the query out and the reply back. It is cleared first so
    // that no line of an earlier exchange goes out with this one.
    Request.Clear();
    Request.AddLine(Cp1252::fromUnicode(get));
    if (m_services.Server.SendQuery(Request, 3)) {
        Request.CurrentIndex = 0;
        Request.ParseLine();
        // The reply has the table number in field 5 and the status in field 6, the places they
        // take in the SET command when TABLE is counted as 1.
        const QByteArray stat = Request.Field(6);
        return stat.isEmpty() ? QChar(u' ') : QChar::fromLatin1(stat.at(0));
    }
    // This branch follows any failed query, whatever the cause. The table counts as free only if
    // the NEW command succeeds; otherwise the answer is '!'.
    if (store().GetIndustry() == 2) {
        // Clerk Interrupt: a table the server does not know is made free.
        const QString make = commandLine({QStringLiteral("TABLE"), storeNumber, QStringLiteral("NEW"), id,
                                          QStringLiteral("9999"), QStringLiteral(" "), QStringLiteral(" "),
                                          QString(), QStringLiteral("0"), QString()});
        return m_services.Server.Tx(make, 3, true) ? QChar(u' ') : QChar(u'!');
    }
    m_services.Ui.BugTrack(statText(Request));
    return u'!';
}

// Works in three steps: check that the values can be sent, read the table's present number and
// status, then send SET. A status other than Expected is logged and noted but does not stop the
// SET, and neither does a failed GET, after which the table number goes out empty.
bool TDM::SetTableStatus(const QString &Caller, const QString &TableID, const QString &Expected,
                         const QString &NewStatus, const QString &NewStatusX)
{
    const QString id = TableID.trimmed();
    if (id == OverTheCounter)
        return true;
    const QString storeNumber = store().GetStoreNumber();
    // Used twice: first with an empty table number, just to test the caller's values, and later
    // with the number the server gave.
    auto setLine = [&](const QString &tableNumber) {
        return commandLine({QStringLiteral("TABLE"), storeNumber, QStringLiteral("SET"), id, tableNumber,
                            NewStatus, NewStatusX, QString(), QString(), QString()});
    };
    if (refused(setLine(QString()))) {
        Log(QStringLiteral("TDM.SetTableStatus - not sent, a value holds a broken bar, CR or LF: ") +
            QuotedForLog(id) + u' ' + QuotedForLog(NewStatus) + u' ' + QuotedForLog(NewStatusX));
        return false;
    }

    QString tableNumber;
    // "?" says that the caller expects no particular status. The GET is then skipped and the table
    // number stays empty.
    if (Expected != QLatin1String("?")) {
        Request.Clear();
        Request.AddLine(commandBytes({QStringLiteral("TABLE"), storeNumber, QStringLiteral("GET"), id}));
        if (m_services.Server.SendQuery(Request, 3)) {
            Request.CurrentIndex = 0;
            Request.ParseLine();
            tableNumber = Cp1252::toUnicode(Request.Field(5));
            QString stat = Cp1252::toUnicode(Request.Field(6));
            // An empty status counts as a blank, as in GetTableStatus, so an Expected of " "
            // matches a free table.
            if (stat.isEmpty())
                stat = QStringLiteral(" ");
            if (stat != Expected) {
                Log(QStringLiteral("SetTableStatus - TableID=") + id + QStringLiteral("  Expected=") +
                    Expected + QStringLiteral("  Got=") + stat + QStringLiteral("  Caller=") + Caller);
                NoteMismatch();
            }
        } else {
            Log(statText(Request));
        }
    }
    const QString set = setLine(tableNumber);
    // The table number came from the server after the first check, so the finished line is tested
    // again.
    if (refused(set)) {
        Log(QStringLiteral("TDM.SetTableStatus - not sent, the table number holds a broken bar: ") +
            QuotedForLog(tableNumber));
        return false;
    }
    return m_services.Server.Tx(set, 3, true);
}

// ---- name lists ----

void TDM::AddDepartments(QStringList &Names, QStringList *Numbers)
{
    CheckTrSum(QStringLiteral("AddDepartments"));
    addTrSumNames(tTrSum, QStringLiteral("1"), false, Names, Numbers);
}

// Unlike the departments, a group row numbered -1 is left out.
void TDM::AddGroups(QStringList &Names, QStringList *Numbers)
{
    CheckTrSum(QStringLiteral("AddGroups"));
    addTrSumNames(tTrSum, QStringLiteral("8"), true, Names, Numbers);
}

// Lists the offers in the table's current order. An ID need not be a number here, and a row with a
// blank ID or name is still added, so Names and Ids keep the same length.
void TDM::AddOfferNames(QStringList &Names, QStringList *Ids)
{
    tOfferNames.Open();
    try {
        Names.clear();
        if (Ids)
            Ids->clear();
        for (tOfferNames.First(); !tOfferNames.Eof(); tOfferNames.Next()) {
            const QString id = tOfferNames.AsString(QStringLiteral("MIXID")).trimmed();
            const QString name = tOfferNames.AsString(QStringLiteral("OFFERNAME")).trimmed();
            if (Ids) {
                *Ids << id;
                Names << name;
            } else {
                Names << id + u'=' + name;
            }
        }
    } catch (...) {
        tOfferNames.Close();
        throw;
    }
    tOfferNames.Close();
}

// Rebuilds the "number=name" list that tPosHeadCLERKGetText searches. That method does not look at
// the table itself, so changed clerk rows show up only after another call. The list is emptied
// first; an error on the way leaves it short or empty.
void TDM::RefreshClerks()
{
    CheckTrSum(QStringLiteral("RefreshClerks"));
    ClerkNames.clear();
    tTrSum.Open();
    try {
        for (tTrSum.First(); !tTrSum.Eof(); tTrSum.Next()) {
            if (tTrSum.AsString(QStringLiteral("CATEG")) == QLatin1String("5"))
                ClerkNames << tTrSum.AsString(QStringLiteral("NUMBR")).trimmed() + u'=' +
                                  tTrSum.AsString(QStringLiteral("DESCRIP"));
        }
    } catch (...) {
        tTrSum.Close();
        throw;
    }
    tTrSum.Close();
}

// Looks up the clerk number as text and returns what follows the first '='. With the entry
// "7=Day=Shift", the text " 7 " gives "Day=Shift", while "07" finds nothing and gives an empty
// string.
QString TDM::tPosHeadCLERKGetText(TDbfDataSet &, const QString &, const QString &Text)
{
    const QString clerk = Text.trimmed();
    for (const QString &entry : ClerkNames) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq >= 0 && entry.left(eq).compare(clerk, Qt::CaseInsensitive) == 0)
            return entry.mid(eq + 1);
    }
    return QString();
}

} // namespace norvik
