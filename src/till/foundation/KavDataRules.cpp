// The rules the data module's datasets keep whoever edits them, and the small dataset utilities:
// seek by date, display name, a server data block into a new table, text into a memo field.
#include "KavData.h"

#include "till/foundation/base/ChatWire.h"
#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/base/MiniAwk.h"
#include "till/foundation/base/DebtorAccount.h"
#include "KavStore.h"
#include "schema/FieldValues.h"
#include "TillServer.h"
#include "till/foundation/base/TillUi.h"
#include "VardoBI.h"

#include <QRegularExpression>
#include <limits>

namespace norvik {

namespace {

const QString StoreMaskText = QStringLiteral("Store must be 3 chracters long, eg\r\n"
                                             "     100 - for store 100 \r\n"
                                             "     10? - for store 100 to 109 \r\n"
                                             "     ??? - for any store.");

// Blank dates sort before every real date.
qint64 dayOf(const QDate &date)
{
    // An invalid QDate stands for a blank field. The smallest qint64 lies below every Julian day,
    // so SeekDate treats such a row as earlier than any real target.
    return date.isValid() ? date.toJulianDay() : std::numeric_limits<qint64>::min();
}

// A value of a data block for a field: dates also as the server sends them, "dd/mm/yyyy".
QByteArray fieldValue(const dbf::DbfField &field, const QByteArray &value)
{
    if (field.type != 'D')
        return value;
    // One-digit days and months match too: "5/3/2024" is captured as 5, 3 and 2024 and becomes 5
    // March. Text of another shape goes on unchanged.
    static const QRegularExpression dayFirst(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})\\s*$"));
    const auto m = dayFirst.match(QString::fromLatin1(value));
    if (!m.hasMatch())
        return value;
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    // Digits that form no date, such as "31/02/2024", are passed on as received; LoadDataReply
    // logs the field if the table refuses them.
    return date.isValid() ? fields::dateText(date).toLatin1() : value;
}

} // namespace

// Hooks the handlers below onto the datasets. They capture this, so the TDM must outlive the
// datasets' events. A rule refuses an operation by throwing SilentAbort after its message, while
// the AfterPost and AfterDelete handlers pass on a change that is already made.
void TDM::attachRules()
{
    using namespace std::placeholders;
    tDepartment.AfterInsert = [this](TDbfDataSet &ds) { tDepartmentAfterInsert(ds); };
    tGroup.AfterInsert = [this](TDbfDataSet &ds) { tGroupAfterInsert(ds); };
    tDepartment.BeforePost = [this](TDbfDataSet &ds) { tDepartmentBeforePost(ds); };
    // Groups share the department handler because both keep a five-character number in NUMBR.
    tGroup.BeforePost = [this](TDbfDataSet &ds) { tDepartmentBeforePost(ds); };
    tClub.AfterInsert = [this](TDbfDataSet &ds) { tClubAfterInsert(ds); };
    tTracker.AfterInsert = [this](TDbfDataSet &ds) { tTrackerAfterInsert(ds); };
    tDebtors.AfterInsert = [this](TDbfDataSet &ds) { tDebtorsAfterInsert(ds); };
    tDebtors.BeforeDelete = [this](TDbfDataSet &ds) { tDebtorsBeforeDelete(ds); };
    tEditPLU__.BeforePost = [this](TDbfDataSet &ds) { tEditPLU__BeforePost(ds); };
    tEditPLU__.BeforeDelete = [this](TDbfDataSet &ds) { tEditPLU__BeforeDelete(ds); };
    tEditPLU__.AfterPost = [this](TDbfDataSet &ds) { tEditPLU__AfterPost(ds); };
    tEditPLU__.AfterDelete = [this](TDbfDataSet &ds) { tEditPLU__AfterDelete(ds); };
    tSurcharge.OnNewRecord = [this](TDbfDataSet &ds) { tSurchargeNewRecord(ds); };
    tSurcharge.SetOnValidate(QStringLiteral("STORE"),
                             std::bind(&TDM::tSurchargeSTOREValidate, this, _1, _2, _3));
    tPosHead.AfterPost = [this](TDbfDataSet &ds) { tPosHeadAfterPost(ds); };
    tPosLine.AfterPost = [this](TDbfDataSet &ds) { tPosLineAfterPost(ds); };
    tPosHead.SetOnGetText(QStringLiteral("CLERK"), std::bind(&TDM::tPosHeadCLERKGetText, this, _1, _2, _3));
}

// ---- departments and groups ----

void TDM::tDepartmentAfterInsert(TDbfDataSet &DataSet)
{
    // CATEG tells the two kinds apart: 1 for a new department here, 8 for a new group below.
    DataSet.SetAsString(QStringLiteral("CATEG"), QStringLiteral("1"));
}

void TDM::tGroupAfterInsert(TDbfDataSet &DataSet)
{
    DataSet.SetAsString(QStringLiteral("CATEG"), QStringLiteral("8"));
}

// Right-aligns the number in five characters: "12" and "12   " both become "   12". A number whose
// fifth character is not blank already fills the width and stays as it is. An empty number becomes
// five blanks.
void TDM::tDepartmentBeforePost(TDbfDataSet &DataSet)
{
    const QString number = DataSet.AsString(QStringLiteral("NUMBR"));
    if (number.size() >= 5 && number.at(4) != u' ')
        return;
    DataSet.SetAsString(QStringLiteral("NUMBR"), number.trimmed().rightJustified(5, u' '));
}

// ---- shoppers, clubs and debtors ----

void TDM::tClubAfterInsert(TDbfDataSet &DataSet)
{
    // NewClub, like NewAccountNumber in the next two handlers, must be set before the insert,
    // because the event carries no key of its own.
    DataSet.SetAsString(QStringLiteral("CLUB"), NewClub);
}

void TDM::tTrackerAfterInsert(TDbfDataSet &DataSet)
{
    DataSet.SetAsString(QStringLiteral("ACCOUNTNUM"), NewAccountNumber);
    DataSet.SetAsDate(QStringLiteral("SINCE"), QDate::currentDate());
}

void TDM::tDebtorsAfterInsert(TDbfDataSet &DataSet)
{
    // The account number is stored in its padded form, while the short name starts as the number
    // without that padding.
    DataSet.SetAsString(QStringLiteral("ACCOUNTNUM"), DebtorAccount::Padded(NewAccountNumber));
    DataSet.SetAsString(QStringLiteral("SHRTNAME"), NewAccountNumber);
}

void TDM::tDebtorsBeforeDelete(TDbfDataSet &DataSet)
{
    // Only a zero balance lets the delete go on; an amount in the debtor's favour blocks it just
    // as a debt does.
    if (DataSet.AsCurrency(QStringLiteral("CURRENTBAL")).isZero())
        return;
    m_services.Ui.MessageOk(QStringLiteral("Can't delete a debtor that has a current balance"),
                    QStringLiteral("Error"));
    throw SilentAbort();
}

// ---- items ----

void TDM::tEditPLU__BeforePost(TDbfDataSet &DataSet)
{
    // Kept in the member because sendItemNotice needs the number once the post is done. It is set
    // before the checks, so a refused post changes it as well.
    EditPLUNumber = DataSet.AsString(QStringLiteral("PLU_NUM")).trimmed();
    if (EditPLUNumber.isEmpty()) {
        m_services.Ui.MessageOk(QStringLiteral("A Valid PLU number is required before saving the PLU details"),
                        QStringLiteral("Enter Valid PLU Number"));
        // The user has already seen the message; the exception only stops the post.
        throw SilentAbort();
    }
    if (DataSet.AsString(QStringLiteral("CAPTION")).trimmed().isEmpty()) {
        m_services.Ui.MessageOk(QStringLiteral("A Valid Caption is required before saving the PLU details"),
                        QStringLiteral("Enter Valid Caption"));
        throw SilentAbort();
    }
}

void TDM::tEditPLU__BeforeDelete(TDbfDataSet &DataSet)
{
    // Taken before the delete, since afterwards the dataset no longer stands on this item and
    // tEditPLU__AfterDelete still has to name it.
    EditPLUNumber = DataSet.AsString(QStringLiteral("PLU_NUM")).trimmed();
    bool onMenu = false;
    // The menu table is closed again only if this method opened it, so a screen that is using it
    // keeps it open.
    const bool wasOpen = tTLEXMenu.Active();
    if (!wasOpen)
        tTLEXMenu.Open();
    try {
        // Stops at the first hit. A menu row counts only if its ITEM_NO is not "000", its L_PLU
        // flag is set and its trimmed number equals the item's.
        for (tTLEXMenu.First(); !tTLEXMenu.Eof() && !onMenu; tTLEXMenu.Next())
            onMenu = tTLEXMenu.AsString(QStringLiteral("ITEM_NO")) != QLatin1String("000") &&
                     tTLEXMenu.AsBoolean(QStringLiteral("L_PLU")) &&
                     tTLEXMenu.AsString(QStringLiteral("PLU_NUM")).trimmed() == EditPLUNumber;
    } catch (...) {
        if (!wasOpen)
            tTLEXMenu.Close();
        throw;
    }
    if (!wasOpen)
        tTLEXMenu.Close();
    // Use in a menu does not forbid the delete; it only changes the question. The menu rows
    // themselves are left alone.
    const bool yes =
        onMenu ? m_services.Ui.MessageYesNo(QStringLiteral("The PLU to be deleted is used in the menus. Are you "
                                                   "sure you want to delete this item? You will need to "
                                                   "be manually remove it from the menu system."),
                                    QStringLiteral("Warning . . . Are you Sure ?"))
               : m_services.Ui.MessageYesNo(QStringLiteral("Are you sure you want to delete the PLU item."),
                                    QStringLiteral("Are you Sure ?"));
    if (!yes)
        throw SilentAbort();
}

// Announces the item in EditPLUNumber, which the matching Before handler must have set. Caller
// names the event for the log and for OnItemNotice.
void TDM::sendItemNotice(const QString &Caller)
{
    const QString line = commandLine(
        {QStringLiteral("STORE"), store().GetStoreNumber(), QStringLiteral("PLU"), QStringLiteral("ONE"),
         EditPLUNumber});
    // A separator or line end inside the number would break the command line apart, so the notice
    // is dropped and logged. The post or delete stays done.
    if (line == QLatin1String(RefusedCommand)) {
        Log(Caller +
            QStringLiteral(" - item notice not sent, the item number holds a broken bar, CR or LF: ") +
            QuotedForLog(EditPLUNumber));
        return;
    }
    // An installed OnItemNotice takes over the sending completely; the direct request below is
    // then skipped.
    if (OnItemNotice) {
        OnItemNotice(EditPLUNumber, Caller);
        return;
    }
    m_services.Server.Tx(line, 3, false);
}

void TDM::tEditPLU__AfterPost(TDbfDataSet &)
{
    sendItemNotice(QStringLiteral("TDM.tEditPLU__AfterPost"));
}

void TDM::tEditPLU__AfterDelete(TDbfDataSet &)
{
    sendItemNotice(QStringLiteral("TDM.tEditPLU__AfterDelete"));
}

// ---- surcharge days ----

void TDM::tSurchargeNewRecord(TDbfDataSet &DataSet)
{
    DataSet.SetAsString(QStringLiteral("STORE"), QStringLiteral("???"));
    DataSet.SetAsDate(QStringLiteral("DATE"), QDate::currentDate());
}

void TDM::tSurchargeSTOREValidate(TDbfDataSet &, const QString &, const QString &Value)
{
    // Checks the length only: "100" and "10?" pass, "10" and a blank value are refused.
    if (Value.trimmed().size() == 3)
        return;
    m_services.Ui.MessageOk(StoreMaskText, QStringLiteral("Please enter store mask"));
    throw SilentAbort();
}

// ---- business-intelligence export ----

void TDM::tPosHeadAfterPost(TDbfDataSet &DataSet)
{
    VardoBI::ExportPosHead(DataSet.Table().table());
}

void TDM::tPosLineAfterPost(TDbfDataSet &DataSet)
{
    VardoBI::ExportPosLine(DataSet.Table().table());
}

// ---- utilities ----

QString TDM::tTrackerNameGetText(TDbfDataSet &DataSet, const QString &, const QString &)
{
    return GetFullName(DataSet);
}

// Gives "Smith, Ann" when both names are filled, the one name without a comma when the other is
// blank, and an empty text when both are. Trimming serves the blank test only; the stored text is
// used as it is.
QString TDM::GetFullName(TDbfDataSet &DataSet)
{
    QString name;
    const QString surname = DataSet.AsString(QStringLiteral("SURNAME"));
    if (!surname.trimmed().isEmpty())
        name = surname;
    const QString first = DataSet.AsString(QStringLiteral("FIRSTNAME"));
    if (!first.trimmed().isEmpty()) {
        if (!name.isEmpty())
            name += QStringLiteral(", ");
        name += first;
    }
    return name;
}

// Moves to the first row dated on or after When, by steps that halve. The rows must be in
// ascending order of FieldName. With days 10, 20, 30, 40, 50 and target 35, step 3 reaches 40 and
// goes back to 10, step 2 reaches 30 and stays, step 1 reaches 40: true. When no row is late
// enough the result is false, with the table at its end.
bool TDM::SeekDate(TDbfDataSet &Table, const QString &FieldName, const QDateTime &When)
{
    // The time of day is ignored. An invalid When becomes the smallest value, so the first row
    // already satisfies it.
    const qint64 day = dayOf(When.date());
    auto current = [&] { return dayOf(Table.AsDate(FieldName)); };
    // Moves by n rows and stays on the last row when that runs past the end.
    auto move = [&](qint64 n) {
        Table.Table().skip(n);
        if (Table.Eof())
            Table.Last();
    };
    // Rounded up, so that the step is zero only for a table without records.
    qint64 step = (qint64(Table.Table().table().recordCount()) + 1) / 2;
    if (step == 0)
        return false;
    Table.First();
    if (Table.Eof())
        return false;
    while (current() < day) {
        move(step);
        // Halving with rounding up keeps 1 at 1, so the loop has to end here. The row is now the
        // wanted one or the one just before it.
        if (step == 1)
            break;
        // An overshoot is taken back, so each round starts again from a row that is too early.
        if (current() >= day)
            move(-step);
        step = (step + 1) / 2;
    }
    if (current() >= day)
        return true;
    // Still too early: the next row, if there is one, is the answer.
    Table.Next();
    return !Table.Eof();
}

bool TDM::LoadDataReply(TRxTx &RxTx, TDbfDataSet &Table)
{
    const QString where = QStringLiteral("TDM.LoadDataReply - ") + Table.Name + QStringLiteral(": ");
    const int start = RxTx.Find("DATA");
    if (start < 0)
        return false;
    const int specLine = start + 1;
    // The literal is split because a hex escape takes in every hex digit that follows, and the D
    // and A of DATA are hex digits.
    if (specLine >= RxTx.ReplyLines.size() || RxTx.ReplyLines[specLine].startsWith("\xA6" "DATA")) {
        Log(where + QStringLiteral("the data block is empty"));
        return false;
    }
    int end = specLine + 1;
    while (end < RxTx.ReplyLines.size() && !RxTx.ReplyLines[end].startsWith("\xA6" "DATA"))
        ++end;
    // A block without its closing line may be cut short, so it is refused before the table is
    // touched.
    if (end >= RxTx.ReplyLines.size()) {
        Log(where + QStringLiteral("the data block has no end"));
        return false;
    }

    QStringList specs;
    std::vector<dbf::DbfField> fields;
    // All specs are parsed before anything is created; one bad spec leaves the existing table as
    // it was.
    for (const QByteArray &spec : RxTx.ReplyLines[specLine].split(FieldSep)) {
        try {
            fields.push_back(dbf::parseFieldSpec(spec.toStdString()));
        } catch (const dbf::DbfError &e) {
            Log(where + Cp1252::toUnicode(QByteArray(e.what())));
            return false;
        }
        specs << Cp1252::toUnicode(spec);
    }

    try {
        Table.Close();
        tCreate.DataSet = &Table;
        tCreate.FieldSpecs = specs;
        tCreate.Execute();
        Table.Open();
        dbf::DbfTable &t = Table.Table().table();
        TAwkParser parser;
        parser.SetSeparator(QByteArray(1, FieldSep));
        for (int i = specLine + 1; i < end; ++i) {
            parser.Parse(RxTx.ReplyLines[i]);
            Table.Append();
            // Surplus values in a row are ignored, and fields without a value stay as Append left
            // them.
            const int count = std::min<int>(parser.Count(), int(fields.size()));
            for (int n = 1; n <= count; ++n) {
                // The parser counts fields from 1, the spec list and setText from 0.
                const QByteArray value = fieldValue(fields[size_t(n - 1)], parser.GetField(n));
                try {
                    t.setText(n - 1, value.toStdString());
                } catch (const dbf::DbfError &e) {
                    // One refused value does not lose the row: the other fields are still filled
                    // and the row is posted. Row numbers in the log start at 1, the line after the
                    // specs.
                    Log(where + QStringLiteral("row %1, field %2 left empty: ").arg(i - specLine).arg(n) +
                        Cp1252::toUnicode(QByteArray(e.what())));
                }
            }
            Table.Post();
        }
    } catch (const std::exception &e) {
        // Drops a half-filled row before closing. The table may already have been created anew by
        // then, so false does not mean that the old rows are still there.
        Table.Cancel();
        Table.Close();
        Log(where + Cp1252::toUnicode(QByteArray(e.what())));
        return false;
    }
    // The table is left closed on success; the caller opens it to read the rows.
    Table.Close();
    return true;
}

void TDM::SaveStringsToBlob(TDbfDataSet &Table, const QString &FieldName, const QStringList &Lines)
{
    if (!Table.Active())
        throw AssertionFailure(Module, ("SaveStringsToBlob on closed table " + Table.Name).toStdString());
    QString text;
    // Every line gets a CR LF, the last one too: "a" and "b" become "a\r\nb\r\n". An empty list
    // gives an empty text.
    for (const QString &line : Lines)
        text += line + QStringLiteral("\r\n");
    // Only sets the field; posting the row is left to the caller.
    Table.SetAsString(FieldName, text);
}

} // namespace norvik
