/*
 * Keeps the clerks of a till: lists them, edits one at a time and deletes them. A clerk is a row
 * of the sales summary table with category "5", while its report and option rights are strings of
 * 0 and 1 held through the settings under a key made from store number and code. New or Edit fills
 * the editing state, the setters change it in memory, and Save checks it and writes rights and
 * row. Table access opens a cursor per operation and closes it again before returning.
 */
#include "ClerkSetup.h"

#include "core/base/ClerkRights.h"
#include "till/backoffice/data/cursor/StoredText.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "core/base/Currency.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/RightGate.h"

#include <stdexcept>

namespace norvik {

namespace {

// Fields of the sales summary table; its rows are shared between categories, so every search here
// has to test CATEG as well as NUMBR.
const QString TrsumCateg = QStringLiteral("CATEG");
const QString TrsumNumbr = QStringLiteral("NUMBR");
const QString TrsumDescrip = QStringLiteral("DESCRIP");
const QString TrsumActiveField = QStringLiteral("ACTIVE");
const QString TrsumP4 = QStringLiteral("P4");
const QString TrsumClerkCateg = QStringLiteral("5");

// The figures the reports have not cleared yet: a clerk holding any of them is not deleted.
const char *const TrsumUnreported[] = {"QYES", "DYES", "QWTD", "DWTD", "QMTD", "DMTD", "QYTD", "DYTD"};

// Accepts the four spellings of a true logical field; a blank or anything else counts as false.
bool isTrue(const QString &Logical)
{
    return Logical == u"T" || Logical == u"Y" || Logical == u"t" || Logical == u"y";
}

// The clerk rows of the sales summary in table order, on the first whose code (without blanks) is
// Code; false when there is none.
bool findClerk(TTableCursor &Sum, const QString &Code)
{
    return Sum.Locate([Code](const TTableCursor::RowReader &Row) {
        return Row(TrsumCateg).trimmed() == TrsumClerkCateg && Row(TrsumNumbr).trimmed() == Code;
    });
}

void openSum(TDM &DM, TTableCursor &Sum, const QString &Caller)
{
    DM.CheckTrSum(Caller);
    Sum.Open(DM.tTrSum);
    // The empty order drops any index order, which gives the table order findClerk relies on.
    Sum.SetOrder(QString());
}

// Returns the string unchanged when it has exactly Count characters, all 0 or 1, and throws
// otherwise.
QString ticks(const QString &Ticks, int Count, const char *What)
{
    if (Ticks.size() != Count)
        throw std::invalid_argument(std::string(What) + " need " + std::to_string(Count) + " characters 0 or 1");
    for (QChar c : Ticks)
        if (c != u'0' && c != u'1')
            throw std::invalid_argument(std::string(What) + " are characters 0 or 1");
    return Ticks;
}

} // namespace

const QStringList &TClerkSetup::ReportNames()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const QStringList names = [] {
        QStringList list;
        for (const ClerkRights::ReportRight &r : ClerkRights::Reports)
            list << QString::fromLatin1(r.Caption);
        return list;
    }();
    return names;
}

const QStringList &TClerkSetup::OptionNames()
{
    return ClerkOptionCaptions();
}

TClerkSetup::TClerkSetup(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, std::function<QStringList()> Printers)
    : m_dm(DM)
    , m_ini(Ini)
    , m_store(Store)
    , m_ui(Ui)
    , m_printers(std::move(Printers))
{
    // The object starts as a blank new clerk. New reads the starting rights through m_ini, so the
    // settings must be usable at construction.
    New();
}

// Gives the code without blanks, or an empty string when it is not a number from 1 to 99999. "1 2"
// becomes "12", "007" stays "007", and "0" or "100000" give an empty string.
QString TClerkSetup::ValidCode(const QString &Text)
{
    QString code = Text;
    code.remove(u' ');
    bool ok = false;
    const int n = code.toInt(&ok);
    if (!ok || n < 1 || n > 99999)
        return {};
    // toInt also accepts a sign, so "+5" passes the range test and is turned away here.
    for (QChar c : code)
        if (!c.isDigit())
            return {};
    return code;
}

QString TClerkSetup::RightsKey(const QString &Code)
{
    return ClerkRights::Key(m_store.GetStoreNumber(), Code);
}

std::vector<TClerkSetup::Clerk> TClerkSetup::List()
{
    std::vector<Clerk> clerks;
    TTableCursor sum(m_dm, m_ui);
    openSum(m_dm, sum, QStringLiteral("FillClerkList"));
    for (std::uint32_t rec : sum.RecNos()) {
        if (sum.FieldOf(rec, TrsumCateg).trimmed() != TrsumClerkCateg)
            continue;
        const QString code = sum.FieldOf(rec, TrsumNumbr).trimmed();
        // Rows whose code Edit and Save could not handle are left out. The empty test is needed
        // because ValidCode returns an empty string for an empty code, which would compare equal.
        if (ValidCode(code) != code || code.isEmpty())
            continue;
        clerks.push_back({code, sum.FieldOf(rec, TrsumDescrip), isTrue(sum.FieldOf(rec, TrsumActiveField))});
    }
    sum.Close();
    return clerks;
}

QStringList TClerkSetup::DrawerList() const
{
    QStringList list{QStringLiteral("Default")};
    // The printer callback may be unset, and then "Default" is the only choice. Names beginning
    // with a capital S are not offered.
    if (m_printers)
        for (const QString &p : m_printers())
            if (!p.startsWith(u'S'))
                list << p;
    return list;
}

QStringList TClerkSetup::ReportEntries()
{
    QStringList entries = ReportNames();
    TTableCursor reports(m_dm, m_ui);
    reports.Open(m_dm.tReports);
    reports.SetOrder(QString());
    // Entry 0 keeps its built-in caption. The first six rows of the reports table replace entries
    // 1 to 6; with four rows, entries 5 and 6 keep theirs, and a seventh row is ignored.
    int n = 1;
    for (std::uint32_t rec : reports.RecNos()) {
        if (n > 6)
            break;
        entries[n++] = reports.FieldOf(rec, QStringLiteral("RNAME"));
    }
    reports.Close();
    return entries;
}

void TClerkSetup::loadRights(const QString &Code, bool Fresh)
{
    // A new clerk starts from the rights an older version gave; a clerk without rights rows has none.
    const QString key = RightsKey(Code);
    // Cut to the number of captions, so stored rights longer than the list never yield more ticks
    // than there are names.
    m_reports = (Fresh ? m_ini.UpgradeClerkReports(QString::fromLatin1(ClerkRights::OlderReports))
                       : m_ini.GetClerkReports(key))
                    .left(ReportNames().size());
    m_options = (Fresh ? m_ini.UpgradeClerkOptions(QString::fromLatin1(ClerkRights::OlderOptions))
                       : m_ini.GetClerkOptions(key))
                    .left(OptionNames().size());
    // A new clerk is no manager until a manager ticks it.
    if (Fresh && m_options.size() >= ManagerRight)
        m_options[ManagerRight - 1] = u'0';
}

void TClerkSetup::New()
{
    // An empty m_editing marks a new clerk; Save decides by it between inserting a row and
    // changing one.
    m_editing.clear();
    m_code.clear();
    m_name.clear();
    m_active = true;
    loadRights(QString(), true);
    m_drawer = QStringLiteral("Default");
}

bool TClerkSetup::Edit(const QString &Code)
{
    const QString code = Code.trimmed();
    // The clerk is looked up through List, so only rows with a valid code can be edited. When none
    // matches, the editing state stays as it was.
    for (const Clerk &c : List()) {
        if (c.Code != code)
            continue;
        m_editing = c.Code;
        m_code = c.Code;
        m_name = c.Name;
        m_active = c.Active;
        loadRights(c.Code, false);
        QString drawer;
        m_dm.GetClerkDrawer(c.Code, false, drawer);
        drawer = drawer.trimmed();
        m_drawer = QStringLiteral("Default");
        // Save stores only the first word of a drawer entry, so the full entry is found again by
        // its beginning. A stored drawer that no present entry matches shows as "Default".
        if (!drawer.isEmpty())
            for (const QString &e : DrawerList())
                if (e.startsWith(drawer)) {
                    m_drawer = e;
                    break;
                }
        return true;
    }
    return false;
}

void TClerkSetup::SetCode(const QString &Text)
{
    // Invalid text empties the code instead of throwing; Save then refuses with the invalid-entry
    // box.
    m_code = ValidCode(Text.toUpper());
}

void TClerkSetup::SetName(const QString &Text)
{
    if (Text.size() > NameLength)
        throw std::invalid_argument("a clerk name holds at most 20 characters");
    m_name = Text;
}

void TClerkSetup::SetDrawer(const QString &Entry)
{
    // The list is asked for again here, so the entry must match one available now, to the letter.
    if (!DrawerList().contains(Entry))
        throw std::invalid_argument("no such drawer: " + Entry.toStdString());
    m_drawer = Entry;
}

void TClerkSetup::SetReports(const QString &Ticks)
{
    // The check runs before the assignment, so a throw leaves the earlier rights in place.
    m_reports = ticks(Ticks, int(ReportNames().size()), "report rights");
}

void TClerkSetup::SetOptions(const QString &Ticks)
{
    m_options = ticks(Ticks, int(OptionNames().size()), "option rights");
}

bool TClerkSetup::codeUsed(const QString &Code)
{
    TTableCursor sum(m_dm, m_ui);
    openSum(m_dm, sum, QStringLiteral("CheckForClerk"));
    const bool used = findClerk(sum, Code);
    sum.Close();
    return used;
}

bool TClerkSetup::Save()
{
    if (m_code.isEmpty() || m_name.trimmed().isEmpty()) {
        m_ui.MessageOk(QString::fromLatin1(InvalidText), QString::fromLatin1(InvalidCaption));
        return false;
    }
    if (!StoredText::Allowed(m_name)) {
        m_ui.MessageOk(QString::fromUtf8(StoredText::RefusedText), QString::fromLatin1(StoredText::RefusedCaption));
        return false;
    }
    // The clerk's own row would match its unchanged code, so the search runs only for a new clerk
    // or a changed code.
    if ((m_editing.isEmpty() || m_code != m_editing) && codeUsed(m_code)) {
        m_ui.MessageOk(QString::fromLatin1(SameCodeText), QString::fromLatin1(SameCodeCaption));
        return false;
    }
    // "Default" is stored as blank, and an entry such as "AB 12" as "AB".
    const QString drawer = m_drawer == u"Default" ? QString() : m_drawer.section(u' ', 0, 0);
    // The rights first: a failure before the clerk row is posted leaves no clerk, never one whose
    // rights were not written.
    const QString key = RightsKey(m_code);
    m_ini.SetClerkReports(key, m_reports);
    m_ini.SetClerkOptions(key, m_options);
    TTableCursor sum(m_dm, m_ui);
    openSum(m_dm, sum, m_editing.isEmpty() ? QStringLiteral("CM_ChngOKClick:1") : QStringLiteral("CM_ChngOKClick:2"));
    bool row = true;
    if (m_editing.isEmpty())
        sum.Insert();
    else
        row = findClerk(sum, m_editing);
    // A clerk row gone meanwhile is not made again; its rights were written all the same.
    if (row) {
        sum.SetField(TrsumCateg, TrsumClerkCateg);
        sum.SetField(TrsumNumbr, ClerkRights::PaddedCode(m_code));
        sum.SetField(TrsumDescrip, m_name);
        sum.SetField(TrsumActiveField, m_active ? QStringLiteral("T") : QStringLiteral("F"));
        sum.SetField(TrsumP4, drawer);
        // A refused post drops the pending row and leaves m_editing alone, so a repeated Save
        // takes the same path again.
        if (!sum.Post()) {
            sum.Cancel();
            sum.Close();
            return false;
        }
    }
    sum.Close();
    // From here the clerk counts as existing: a second Save changes this row instead of inserting
    // another.
    m_editing = m_code;
    return true;
}

bool TClerkSetup::Delete(const QString &Code)
{
    TTableCursor sum(m_dm, m_ui);
    openSum(m_dm, sum, QStringLiteral("CM_SelKillClick"));
    if (!findClerk(sum, Code.trimmed())) {
        sum.Close();
        return false;
    }
    for (const char *field : TrsumUnreported) {
        Currency c;
        const QString text = sum.Field(QLatin1String(field)).trimmed();
        // Blank text passes as nothing outstanding. Text that cannot be read as an amount blocks
        // the deletion just like a real figure.
        if (!text.isEmpty() && (!Currency::tryParse(text.toStdString(), c) || c != Currency())) {
            // The table is closed before the box opens, so it is not held while the box waits for
            // an answer.
            sum.Close();
            m_ui.MessageOk(QString::fromLatin1(UnreportedText), QString::fromLatin1(UnreportedCaption));
            return false;
        }
    }
    // Deletes the row findClerk stopped on; the field reads in between do not move the cursor.
    const bool deleted = sum.Delete();
    sum.Close();
    // Its rights go with it: a clerk given the code later starts without them.
    if (deleted)
        m_ini.DeleteClerkRights(RightsKey(Code.trimmed()));
    return deleted;
}

} // namespace norvik
