/*
 * Holds the till's DBF tables and leads them through start-up: the constructor finds the data
 * folder and points every table at it, then OpenStore turns the placeholder file names into one
 * store's, after the server's version and clock have been checked. The open test tries the tables
 * one by one and asks the server for a reindex when one fails. Server queries share the one
 * Request object, so an answer must be read before the next query. The rest writes money fields
 * with range checks, looks up clerk drawers and surcharges, and packs or locks tables.
 */
#include "KavData.h"

#include "till/foundation/base/ChatWire.h"
#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/FileResolver.h"
#include "core/Halcyon.h"
#include "core/base/KavMiscFuncs.h"
#include "core/LockRetry.h"
#include "KavDataSQL.h"
#include "KavIni.h"
#include "KavStore.h"
#include "schema/FieldValues.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "TillServer.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/TillUi.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace norvik {


namespace {

// The oldest server the till works with.
const QString NeededServer = QStringLiteral("07.06.01");

QStringList fileNames(const std::vector<std::string> &names)
{
    QStringList files;
    for (const std::string &name : names)
        files << QString::fromStdString(name);
    return files;
}

// The index files a per-store table needs, named for the placeholder store (renamed when it opens).
QStringList storeIndexes(std::span<const IndexSpec> specs, std::string_view suffix)
{
    return fileNames(IndexFileNames(specs, suffix, false));
}

// The index files of a general table.
QStringList generalIndexes(std::string_view table)
{
    return fileNames(GeneralIndexFilesOf(table));
}

QString withoutSlash(QString folder)
{
    // A lone "/" is kept, as the root folder has no shorter name.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

QByteArray trimmedValue(const QByteArray &value)
{
    return value.trimmed();
}

// A peer's text for a log line: CP1252, control characters shown as "?", at most 40 characters.
QString peerText(const QByteArray &value)
{
    QString text = Cp1252::toUnicode(value.left(40));
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    return text;
}

} // namespace

// Cuts the value to 60 characters and turns control characters into "?", so a line break inside a
// value cannot split the log line.
QString QuotedForLog(const QString &value)
{
    QString text = value.left(60);
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    return u'"' + text + u'"';
}

// ---- clock ----

QDateTime SystemClockSetter::Now() const
{
    return QDateTime::currentDateTime();
}

// Splits the milliseconds since the epoch into seconds and nanoseconds: 1500 ms becomes 1 s and
// 500000000 ns. A missing right to set the clock is told apart from other failures by EPERM.
ClockSetter::Result SystemClockSetter::SetLocalTime(const QDateTime &When)
{
    const qint64 ms = When.toMSecsSinceEpoch();
    timespec ts{};
    ts.tv_sec = time_t(ms / 1000);
    ts.tv_nsec = long(ms % 1000) * 1000000L;
    if (clock_settime(CLOCK_REALTIME, &ts) == 0)
        return Result::Set;
    return errno == EPERM ? Result::NotPermitted : Result::Failed;
}

// Takes day/month/year and a 24-hour time, two digits each and four for the year: "31/12/2024" and
// "23:59:00". Anything else, or a date that does not exist such as "31/02/2024", gives an invalid
// QDateTime, which the caller must test for.
QDateTime ParseServerNow(const QByteArray &Date, const QByteArray &Time)
{
    static const QRegularExpression datePattern(QStringLiteral("^(\\d\\d)/(\\d\\d)/(\\d\\d\\d\\d)$"));
    static const QRegularExpression timePattern(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)$"));
    const auto d = datePattern.match(QString::fromLatin1(Date));
    const auto t = timePattern.match(QString::fromLatin1(Time));
    if (!d.hasMatch() || !t.hasMatch())
        return {};
    const QDate date(d.captured(3).toInt(), d.captured(2).toInt(), d.captured(1).toInt());
    const QTime time(t.captured(1).toInt(), t.captured(2).toInt(), t.captured(3).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

// ---- names ----

bool ValidStoreNumber(const QString &Store)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z_-]{3}$"));
    return pattern.match(Store).hasMatch();
}

// Replaces the three characters before the first dot, or the last three where there is no dot.
// "PLU__100.DBF" with "205" gives "PLU__205.DBF", and the index name "PLNML100" gives "PLNML205".
// Since only that place counts, a name already changed for one store can be changed again for
// another.
QString StoreFileName(const QString &Name, const QString &StoreText)
{
    const qsizetype dot = Name.indexOf(u'.');
    const qsizetype end = dot < 0 ? Name.size() : dot;
    const qsizetype start = std::max<qsizetype>(0, end - 3);
    return Name.left(start) + StoreText + Name.mid(end);
}

// Stock files are named by the first two characters of the store: "205" gives "20_", so stores 205
// and 206 use the same stock table.
QString StockText(const QString &Store)
{
    return Store.left(2) + u'_';
}

// Creates the table's file from FieldSpecs at the path the data set points to. The data set is
// closed first, because its open handle would belong to the file being created anew.
void TTableCreator::Execute()
{
    if (!DataSet)
        throw AssertionFailure(TDM::Module, "Table creator without a table");
    if (DataSet->Active())
        DataSet->Close();
    std::vector<std::string> specs;
    for (const QString &spec : FieldSpecs)
        specs.push_back(spec.toStdString());
    dbf::DbfTable::create(LocalPath(DataSet->FilePath()), specs, true);
}

// ---- module ----

TDM::TDM(const TillServices &services, TStore *store, TIni *ini, TGetStringEvent openDialog)
    : tPLU_(QStringLiteral("tPLU_"), QStringLiteral("PLU__100.DBF"),
            storeIndexes(PluIndexes(), "100"),
            QStringLiteral("PLNML100"))
    , tEditPLU__(QStringLiteral("tEditPLU__"), QStringLiteral("PLU__100.DBF"), tPLU_.IndexFiles,
                 QStringLiteral("CAPTN100"))
    , tTrSum(QStringLiteral("tTrSum"), QStringLiteral("TRSUM100.DBF"), storeIndexes(TrSumIndexes(), "100"),
             QStringLiteral("TRNUM100"))
    , tDepartment(QStringLiteral("tDepartment"), QStringLiteral("TRSUM100.DBF"),
                  storeIndexes(TrSumIndexes(), "100"),
                  QStringLiteral("TRNUM100"))
    , tGroup(QStringLiteral("tGroup"), QStringLiteral("TRSUM100.DBF"), storeIndexes(TrSumIndexes(), "100"),
             QStringLiteral("TRNUM100"))
    , tTRSSA_(QStringLiteral("tTRSSA_"), QStringLiteral("Trssa100.dbf"))
    , tPLUSA_(QStringLiteral("tPLUSA_"), QStringLiteral("Plusa100.dbf"),
              storeIndexes(PluArchiveIndexes(), "100"),
              QStringLiteral("PLUSA100"))
    , tClerk(QStringLiteral("tClerk"), QStringLiteral("CLERK100.DBF"))
    , tSuspend(QStringLiteral("tSuspend"), QStringLiteral("SUSP_100.DBF"))
    , tStock(QStringLiteral("tStock"), QStringLiteral("STOCK10_.DBF"),
             storeIndexes(StockIndexes(), "10_"),
             QStringLiteral("STCOD10_"))
    , tSTLOG_(QStringLiteral("tSTLOG_"), QStringLiteral("Stlog10_.dbf"),
              storeIndexes(StockLogIndexes(), "10_"),
              QStringLiteral("STLOG10_"))
    , tPosHead(QStringLiteral("tPosHead"), QStringLiteral("POSHEAD.DBF"),
               generalIndexes("POSHEAD.DBF"))
    , tPosLine(QStringLiteral("tPosLine"), QStringLiteral("POSLINE.DBF"), generalIndexes("POSLINE.DBF"))
    , tejPosLine(QStringLiteral("tejPosLine"), QStringLiteral("POSLINE.DBF"), generalIndexes("POSLINE.DBF"))
    , tInvHead(QStringLiteral("tInvHead"), QStringLiteral("INVHEAD.DBF"),
               generalIndexes("INVHEAD.DBF"))
    , tInvLine(QStringLiteral("tInvLine"), QStringLiteral("INVLINE.DBF"), generalIndexes("INVLINE.DBF"),
               QStringLiteral("INVNUMLN"))
    , tLaybyHead(QStringLiteral("tLaybyHead"), QStringLiteral("LAYBYHED.DBF"),
                 generalIndexes("LAYBYHED.DBF"))
    , tDebtors(QStringLiteral("tDebtors"), QStringLiteral("DEBTORS.DBF"),
               generalIndexes("DEBTORS.DBF"), QStringLiteral("ACCTNUM"))
    , tPayLog(QStringLiteral("tPayLog"), QStringLiteral("ARPAYLOG.DBF"), generalIndexes("ARPAYLOG.DBF"))
    // ARPAYLOG.NTX indexes the payment log: attached here it would take the banking rows' keys.
    , tBanking(QStringLiteral("tBanking"), QStringLiteral("Banking.dbf"))
    , tStorList(QStringLiteral("tStorList"), QStringLiteral("STORLIST.DBF"))
    , tPosSetup(QStringLiteral("tPosSetup"), QStringLiteral("POSSETUP.DBF"))
    , tO7Setup(QStringLiteral("tO7Setup"), QStringLiteral("O7SETUP.DBF"))
    , tTLEXMenu(QStringLiteral("tTLEXMenu"), QStringLiteral("TLEXMENU.DBF"), generalIndexes("TLEXMENU.DBF"),
                QStringLiteral("TLEXMENU"))
    , tReports(QStringLiteral("tReports"), QStringLiteral("REPORTS.DBF"))
    , tRpConsec(QStringLiteral("tRpConsec"), QStringLiteral("RPCONSEC.DBF"))
    , tPrntPort(QStringLiteral("tPrntPort"), QStringLiteral("PRNTPORT.DBF"))
    , tPrntCode(QStringLiteral("tPrntCode"), QStringLiteral("PRNTCODE.DBF"))
    , tOffers(QStringLiteral("tOffers"), QStringLiteral("offers.dbf"))
    , tOfferNames(QStringLiteral("tOfferNames"), QStringLiteral("OFF_NAME.DBF"))
    , tClub(QStringLiteral("tClub"), QStringLiteral("CLUB.DBF"), generalIndexes("CLUB.DBF"),
            QStringLiteral("CLUB"))
    , tTracker(QStringLiteral("tTracker"), QStringLiteral("TRACKER.DBF"),
               generalIndexes("TRACKER.DBF"), QStringLiteral("TRAKNUM"))
    , tTrackLog(QStringLiteral("tTrackLog"), QStringLiteral("TRACKLOG.DBF"), generalIndexes("TRACKLOG.DBF"))
    , tSurcharge(QStringLiteral("tSurcharge"), QStringLiteral("SURCHRG.DBF"), generalIndexes("SURCHRG.DBF"))
    , tAutoText(QStringLiteral("tAutoText"), QStringLiteral("AUTOTEXT.DBF"))
    , tRepPLU(QStringLiteral("tRepPLU"), QStringLiteral("RepPLU.DBF"))
    , tRepTrSum(QStringLiteral("tRepTrSum"), QStringLiteral("RepTrSum.DBF"))
    , tBuyList(QStringLiteral("tBuyList"), QStringLiteral("BUYLIST.DBF"))
    , tHappyHour(QStringLiteral("tHappyHour"), QStringLiteral("HAP_HOUR.DBF"))
    , tSerials(QStringLiteral("tSerials"), QStringLiteral("SERIALS.DBF"),
               generalIndexes("SERIALS.DBF"))
    , tGeneric(QStringLiteral("tGeneric"))
    , m_services(services)
    , m_store(store)
    , m_ini(ini)
    , m_openDialog(std::move(openDialog))
{
    // Everything done to the tables as a whole goes through this list: setting the data folder,
    // finding one by name and closing at the end. A new table member that is missing here would
    // never be given its folder.
    m_dataSets = {&tPLU_,     &tEditPLU__,  &tTrSum,     &tDepartment, &tGroup,    &tTRSSA_,    &tPLUSA_,
                  &tClerk,    &tSuspend,    &tStock,     &tSTLOG_,     &tPosHead,  &tPosLine,   &tejPosLine,
                  &tInvHead,  &tInvLine,    &tLaybyHead, &tDebtors,    &tPayLog,   &tBanking,   &tStorList,
                  &tPosSetup, &tO7Setup,    &tTLEXMenu,  &tReports,    &tRpConsec, &tPrntPort,  &tPrntCode,
                  &tOffers,   &tOfferNames, &tClub,      &tTracker,    &tTrackLog, &tSurcharge, &tAutoText,
                  &tRepPLU,   &tRepTrSum,   &tBuyList,   &tHappyHour,  &tSerials,  &tGeneric};

    // The summary's description index is the server's; the till keeps it up to date where it is.
    for (TDbfDataSet *t : {&tTrSum, &tDepartment, &tGroup})
        t->OptionalIndexFiles = fileNames(OptionalIndexFileNames(TrSumIndexes(), "100"));
    // These three data sets are views of files that other members also open: the first leaves out
    // the PLU rows with status "#", the other two each show one category of the TRSUM rows.
    tEditPLU__.SetFilterText(QStringLiteral("PSTATUS<>'#'"));
    tEditPLU__.SetFiltered(true);
    tDepartment.SetFilterText(QStringLiteral("CATEG=\"1\""));
    tDepartment.SetFiltered(true);
    tGroup.SetFilterText(QStringLiteral("VAL(CATEG)=8"));
    tGroup.SetFiltered(true);
    attachRules();

    LocateData();
    // LocateData ends in SetDataPath, which opens this table. It stays open while the module runs,
    // and ReIndex relies on that to see whether others are using the data.
    if (!tPrntCode.Active())
        tPrntCode.Open();
    Log(QStringLiteral("+===========DM.CREATE===========+"));
}

TDM::~TDM()
{
    Log(QStringLiteral("+============DM.FREE============+"));
    ClerkNames.clear();
    Request.Clear();
    // Each table is closed in its own try, so one that fails neither keeps the rest open nor lets
    // an exception out of the destructor.
    for (TDbfDataSet *ds : m_dataSets) {
        try {
            ds->Close();
        } catch (...) {
        }
    }
}

// The way to the store settings for every method that needs them: a module made without settings
// can be built, but throws here as soon as a store's setting is asked for.
TStore &TDM::store() const
{
    if (!m_store)
        throw AssertionFailure(Module, "No store settings");
    return *m_store;
}

// Looks by the data set's own name, ignoring case, and not by file name, since tTrSum, tDepartment
// and tGroup share one file. Returns null when there is none.
TDbfDataSet *TDM::FindDataSet(const QString &Name) const
{
    for (TDbfDataSet *ds : m_dataSets)
        if (ds->Name.compare(Name, Qt::CaseInsensitive) == 0)
            return ds;
    return nullptr;
}

// ---- data folder ----

void TDM::LocateData()
{
    const QString programFolder = m_services.Paths.GetExePath();
    // Repeats until the stored path leads to a data folder. The only other ways out are
    // exceptions: a table that cannot be opened, or SilentAbort when there is no dialog or nothing
    // is chosen.
    for (;;) {
        const QString folder = Halcyon::readPosPath(programFolder);
        if (Halcyon::isDataFolder(folder)) {
            // Only this table gets the folder for now. Opening and closing it shows that the
            // tables there can be read, before SetDataPath moves all the others.
            tPosSetup.DatabaseName = folder;
            tPosSetup.Open();
            tPosSetup.Close();
            break;
        }
        if (m_services.Ui.MessageYesNo(QStringLiteral("Has the server machine been started?\r\n\r\n"
                                              "Press YES once the server has started.\r\n"
                                              "Press NO to enter a new path."),
                               QStringLiteral("Cannot find data path")))
            continue;
        const QString chosen = m_openDialog ? m_openDialog() : QString();
        if (chosen.isEmpty())
            throw SilentAbort();
        // The dialog answers with a file, and its folder is what counts: "/srv/data/POSSETUP.DBF"
        // gives "/srv/data/". The choice takes effect through the path file, which the next pass
        // reads; if it cannot be written, the old path is tried again.
        const QString chosenFolder = QFileInfo(chosen).absolutePath() + u'/';
        if (!Halcyon::writePosPath(programFolder, chosenFolder))
            Log(QStringLiteral("TDM.LocateData - cannot write ") + Halcyon::file(programFolder));
    }
    SetDataPath(Halcyon::readPosPath(programFolder));
}

void TDM::SetDataPath(const QString &Folder)
{
    // Normally the one table that is open at this point. Closed here, it does not set off the
    // warning in the loop below.
    if (tPrntCode.Active())
        tPrntCode.Close();
    m_services.Paths.SetDataPath(Folder);
    const QString data = m_services.Paths.DataPath;
    // The file name is appended without a separator, so DataPath has to end in a slash.
    if (m_ini)
        m_ini->SetFileName(data + QStringLiteral("Tillex.INI"));
    const QString programFolder = m_services.Paths.GetExePath();
    // Compared without trailing slashes, so that "/srv/data" and "/srv/data/" count as the same
    // folder and the path file is not rewritten for nothing.
    if (withoutSlash(Halcyon::readPosPath(programFolder)) != withoutSlash(data) &&
        !Halcyon::writePosPath(programFolder, data))
        Log(QStringLiteral("TDM.SetDataPath - cannot write ") + Halcyon::file(programFolder));
    for (TDbfDataSet *ds : m_dataSets) {
        // A table must be closed before its folder changes. One found open is reported and closed
        // rather than left on the old folder's file.
        if (ds->Active()) {
            m_services.Ui.MessageOk(QStringLiteral("Table unexpectedly found open : ") + ds->TableName,
                        QStringLiteral("SetDataPath in DATA.PAS"));
            ds->Close();
        }
        ds->DatabaseName = data;
    }
    tPrntCode.Open();
    // Called last, when all tables point to the new folder and the settings file has been
    // switched, so the callback can use both.
    if (OnDataFolderSet)
        OnDataFolderSet();
}

// ---- status log ----

void TDM::Log(const QString &Text)
{
    TillLog(Text);
    // The log line is already written when the box is tried. A failing box is ignored, because Log
    // is called from the destructor and from catch blocks, where a second exception would do harm.
    try {
        if (m_services.Trace.ShowExceptions)
            m_services.Ui.MessageOk(Text, QStringLiteral("Exception"));
    } catch (...) {
    }
}

// ---- tables ----

bool TDM::SafePack(TDbfDataSet &Table)
{
    // Packing rewrites the file and needs it exclusively, so a table this module has open is
    // refused and left open for whoever is using it.
    if (Table.Active()) {
        m_services.Ui.MessageOk(QStringLiteral("Open table can not be packed - Table ") + Table.TableName,
                        QStringLiteral("Safe Pack Failed"));
        return false;
    }
    try {
        Table.OpenExclusive();
        dbf::DbfTable &t = Table.Table().table();
        t.pack();
        // A table left without records gets one blank record, so after a successful pack the file
        // holds at least one.
        if (t.recordCount() == 0) {
            t.append();
            t.post();
        }
        Table.Close();
        return true;
    } catch (const std::exception &e) {
        // Closed before the user is told, so that exclusive access is not held while the box
        // waits. The log line carries the actual error.
        Table.Close();
        Log(QStringLiteral("TDM.SafePack - ") + QString::fromLocal8Bit(e.what()));
        m_services.Ui.MessageOk(QStringLiteral("Could not get exclusive access to ") + Table.TableName,
                        QStringLiteral("Safe Pack Failed"));
        return false;
    }
}

// Locks the table's current record, trying again as LockRetry::Till prescribes. A closed table
// fails at once without retries. The caller must look at the result, since a failure is only
// logged.
bool TDM::RLock(TDbfDataSet &Table)
{
    dbf::DbfTable &t = Table.Table().table();
    const bool locked =
        t.isOpen() && LockRetry::Till.run([&t] { return t.tryLockRecord(); });
    if (!locked)
        Log(QStringLiteral("TDM.RLock - Failed on ") + Table.TableName);
    return locked;
}

// Reads the amount from a record's raw bytes at the field's offset, without moving the table. The
// bytes must have the layout of the table the field was looked up in.
Currency TDM::CurrencyField::In(std::string_view Record) const
{
    return fields::currency(Record.substr(std::size_t(Field.offset), std::size_t(Field.length)));
}

// Looks the field up once, so that code going over many records can reuse the result instead of
// searching by name for each.
TDM::CurrencyField TDM::CurrencyFieldOf(const TDbfDataSet &Table, const QString &FieldName)
{
    const dbf::DbfTable &t = Table.Table().table();
    const std::string name = Cp1252::fromUnicode(FieldName).toStdString();
    const int index = t.fieldIndex(name);
    // A missing field: the table's error naming it.
    return {FieldName, index, index < 0 ? t.field(name) : t.fields()[std::size_t(index)]};
}

bool TDM::fitCurrency(const QString &TableName, const CurrencyField &Field, Currency Amount, char *To)
{
    // Counts the digits left for the whole part. A field of length 10 with 2 decimals loses 3
    // places to the point and decimals, leaving 7, and a minus sign takes one more: -999999.99
    // fits, -1000000.00 does not.
    int n = Field.Field.length;
    if (Field.Field.decimals > 0)
        n -= Field.Field.decimals + 1;
    if (Amount.raw() < 0)
        n -= 1;
    // Rounded to the field's decimals it may still grow a digit: then the encoding refuses it.
    if (n < 1 || (n <= 15 && !Amount.absLessThanPow10(n)) ||
        (Field.Field.type != 'N' && Field.Field.type != 'F') || !dbf::encodeNumber(Field.Field, Amount.raw(), 4, To)) {
        currencyRefused(TableName, Field, Amount);
        return false;
    }
    return true;
}

void TDM::currencyRefused(const QString &TableName, const CurrencyField &Field, Currency Amount)
{
    Log(QStringLiteral("TDM.SetCurrencyField - %1 does not fit %2.%3")
            .arg(QString::fromStdString(Amount.toPlain()), TableName, Field.Name));
}

// Adds with an overflow turned into a log line and false instead of an exception. Sum is then left
// as it was, so callers must not use it.
bool TDM::sumCurrency(const QString &TableName, const CurrencyField &Field, Currency Before, Currency Amount,
                      Currency &Sum)
{
    try {
        Sum = Before + Amount;
    } catch (const std::overflow_error &) {
        Log(QStringLiteral("TDM.AddCurrencyField - %1 plus %2 overflows")
                .arg(TableName + u'.' + Field.Name, QString::fromStdString(Amount.toPlain())));
        return false;
    }
    return true;
}

// The forms taking a name search for the field on every call; in a loop, get it once from
// CurrencyFieldOf and use the forms below.
bool TDM::SetCurrencyField(TDbfDataSet &Table, const QString &FieldName, Currency Amount)
{
    return SetCurrencyField(Table, CurrencyFieldOf(Table, FieldName), Amount);
}

bool TDM::AddCurrencyField(TDbfDataSet &Table, const QString &FieldName, Currency Amount)
{
    return AddCurrencyField(Table, CurrencyFieldOf(Table, FieldName), Amount);
}

// Tests the amount before the table is touched, so one that does not fit leaves the field as it
// was. The record must already be in edit, and posting it is left to the caller.
bool TDM::SetCurrencyField(TDbfDataSet &Table, const CurrencyField &Field, Currency Amount)
{
    // Receives a trial encoding that is thrown away. A numeric DBF field's length is held in one
    // byte, so 256 characters are enough.
    char stored[256];
    if (!fitCurrency(Table.TableName, Field, Amount, stored))
        return false;
    try {
        Table.SetAsCurrency(Field.Index, Amount);
    } catch (const dbf::DbfError &) {
        // Not being edited, or refused by the table: as the rule's refusal.
        currencyRefused(Table.TableName, Field, Amount);
        return false;
    }
    return true;
}

// Adds to what the current record holds. The write is reached only when the sum did not overflow,
// so a refused amount changes nothing.
bool TDM::AddCurrencyField(TDbfDataSet &Table, const CurrencyField &Field, Currency Amount)
{
    Currency sum;
    return sumCurrency(Table.TableName, Field, Table.AsCurrency(Field.Index), Amount, sum) &&
           SetCurrencyField(Table, Field, sum);
}

bool TDM::AddCurrencyField(const TDbfDataSet &Table, std::span<char> Record, const CurrencyField &Field,
                           Currency Amount, Currency *Before)
{
    // A record that is too short is a caller's mistake and throws, unlike an amount that does not
    // fit, which is logged and answered with false. The test also guards the write below, which
    // goes straight into the caller's bytes.
    if (std::size_t(Field.Field.offset + Field.Field.length) > Record.size())
        throw std::invalid_argument("AddCurrencyField: a record shorter than its field " + Field.Name.toStdString());
    const Currency before = Field.In(std::string_view(Record.data(), Record.size()));
    // Filled in before the sum is tried, so the caller gets the old amount even when the addition
    // is refused.
    if (Before)
        *Before = before;
    Currency sum;
    return sumCurrency(Table.TableName, Field, before, Amount, sum) &&
           fitCurrency(Table.TableName, Field, sum, Record.data() + Field.Field.offset);
}

// ---- server numbers ----

QString TDM::GetTransactionNumber()
{
    Request.Clear();
    Request.AddLine(commandBytes({QStringLiteral("GLOBAL"), QStringLiteral("TRANS")}));
    // There is no substitute for a number the server did not give, so the operation is broken off
    // instead of going on with an empty one.
    if (!m_services.Server.SendQuery(Request, 3))
        throw SilentAbort();
    // Trimmed first and then padded on the left to nine characters, so numbers of different length
    // line up; the pizza number below is passed on just as the server sent it.
    return Cp1252::toUnicode(KavMiscFuncs::PadLeft(trimmedValue(Request.GetValue("NUMBER")), 9));
}

QString TDM::GetPizzaNumber()
{
    Request.Clear();
    Request.AddLine(commandBytes({QStringLiteral("GLOBAL"), QStringLiteral("PIZZA")}));
    if (!m_services.Server.SendQuery(Request, 3))
        throw SilentAbort();
    return Cp1252::toUnicode(Request.GetValue("NUMBER"));
}

void TDM::StepProgress()
{
    m_services.Ui.SplashProgress();
}

void TDM::ShowProgressText(const QString &Text)
{
    m_services.Ui.SplashMessage(Text);
    m_services.Ui.YieldFor(0);
}

// ---- small services ----

void TDM::CheckTrSum(const QString &Caller)
{
    // The methods calling this open and close TRSUM themselves. Were it already open, they would
    // close it under the code that was using it.
    if (tTrSum.Active())
        throw AssertionFailure(Module, ("TRSUM unexpectedly active in " + Caller).toStdString());
    // The index name carries the store number only after OpenStore has renamed it: for store 205,
    // "TRNUM100" is refused and "TRNUM205" accepted.
    if (!tTrSum.IndexName().contains(store().GetStoreNumber()))
        throw AssertionFailure(Module, ("TRSUM lost index  in " + Caller).toStdString());
}

// Drawer goes in and out: without a row for the clerk it keeps the caller's text. The default port
// is used only when the result is blank and UseDefault is set.
void TDM::GetClerkDrawer(const QString &Clerk, bool UseDefault, QString &Drawer)
{
    CheckTrSum(QStringLiteral("TDM.GetClerkDrawer"));
    tTrSum.Open();
    try {
        if (const auto found = clerkDrawerRow(Clerk))
            Drawer = *found;
    } catch (...) {
        // Closed on the way out of an error too, otherwise the next call would stop in CheckTrSum.
        tTrSum.Close();
        throw;
    }
    tTrSum.Close();
    if (Drawer.trimmed().isEmpty() && UseDefault)
        Drawer = store().GetDrawerPort();
}

// For callers that already have TRSUM open, and so without CheckTrSum. The table stays open, but
// its position moves.
QString TDM::ClerkDrawerFromOpenTrSum(const QString &Clerk, bool UseDefault)
{
    QString drawer = clerkDrawerRow(Clerk).value_or(QString());
    if (drawer.trimmed().isEmpty() && UseDefault)
        drawer = store().GetDrawerPort();
    return drawer;
}

// Returns nothing when the clerk has no row, which differs from a row with an empty drawer. Where
// several rows match, the last one read wins, in both searches.
std::optional<QString> TDM::clerkDrawerRow(const QString &Clerk)
{
    std::optional<QString> drawer;
    const QString clerk = Clerk.trimmed();
    auto isClerk = [&] {
        return tTrSum.AsString(QStringLiteral("CATEG")) == QLatin1String("5") &&
               tTrSum.AsString(QStringLiteral("NUMBR")).trimmed() == clerk;
    };
    // The clerk's row by its key (code padded left); a row spelt otherwise by a look at every row.
    // No clerk has only the blank number, which has no other spelling.
    bool found = false;
    // The key is the category followed by the code padded to five: clerk "12" is sought as "5
    // 12". A longer code cannot be such a key and goes straight to the full search.
    if (clerk.size() <= 5 && tTrSum.FindKey(QStringLiteral("5") + clerk.rightJustified(5)))
        for (; !tTrSum.Eof() && isClerk(); tTrSum.Next()) {
            drawer = tTrSum.AsString(QStringLiteral("P4"));
            found = true;
        }
    if (!found && !clerk.isEmpty())
        for (tTrSum.First(); !tTrSum.Eof(); tTrSum.Next())
            if (isClerk())
                drawer = tTrSum.AsString(QStringLiteral("P4"));
    return drawer;
}

// Takes the first row dated today, by the till's clock, whose store mask fits, so the order of the
// rows decides between several. With none, the answer is a default Currency.
Currency TDM::GetSurchargePercent()
{
    Currency answer;
    const QString storeNumber = store().GetStoreNumber();
    const QDate today = m_services.Clock.Now().date();
    tSurcharge.Open();
    try {
        for (tSurcharge.First(); !tSurcharge.Eof(); tSurcharge.Next()) {
            if (tSurcharge.AsDate(QStringLiteral("DATE")) != today)
                continue;
            const QString mask = tSurcharge.AsString(QStringLiteral("STORE")).trimmed();
            bool applies = true;
            if (mask.size() >= 3) {
                for (int i = 0; i < 3; ++i)
                    if (mask[i] != u'?' && (i >= storeNumber.size() || mask[i] != storeNumber[i]))
                        applies = false;
            }
            if (applies) {
                answer = tSurcharge.AsCurrency(QStringLiteral("PERC"));
                break;
            }
        }
    } catch (...) {
        tSurcharge.Close();
        throw;
    }
    tSurcharge.Close();
    return answer;
}

void TDM::DeleteOldTisFiles()
{
    const QString folder = m_services.Paths.GetExePath();
    // Taken from the system and not from the till's clock, since it is compared with file times.
    const QDateTime now = QDateTime::currentDateTime();
    int count = 0;
    for (const QString &name : FileResolver::match(folder, QStringLiteral("TIS_*.TMP"))) {
        const QString path = FileResolver::join(folder, name);
        const QFileInfo info(path);
        // More than two full days, 172800 seconds, so files possibly still in use are left alone.
        // Only files really removed are counted; one that cannot be deleted stays for a later
        // call.
        if (info.isFile() && info.lastModified().secsTo(now) > 2 * 86400 && QFile::remove(path))
            ++count;
    }
    if (count > 0)
        Log(QStringLiteral("Deleted %1 old TIS_ file(s).").arg(count));
}

// ---- store open ----

void TDM::RenameTable(TDbfDataSet &Table, const QString &StoreText)
{
    // The names must not change under an open file, so the table is closed first and the event is
    // logged.
    if (Table.Active()) {
        Log(QStringLiteral("TDM.RenameTable - ") + Table.TableName + QStringLiteral(" was open; closed"));
        Table.Close();
    }
    QStringList files;
    for (const QString &file : Table.IndexFiles)
        files << StoreFileName(file, StoreText);
    Table.TableName = StoreFileName(Table.TableName, StoreText);
    Table.IndexFiles = files;
    for (QString &file : Table.OptionalIndexFiles)
        file = StoreFileName(file, StoreText);
    // The active index has to follow its files. A table without one is skipped, because
    // StoreFileName would make the name "205" out of an empty one.
    if (!Table.IndexName().isEmpty())
        Table.SetIndexName(StoreFileName(Table.IndexName(), StoreText));
}

// Finds the store's row in the store list and keeps its ID, cut to 40 characters. If the store is
// not listed or the list cannot be read, StoreID stays as it was and opening goes on.
void TDM::readStoreIdentity(const QString &Store)
{
    try {
        tStorList.Open();
        for (tStorList.First(); !tStorList.Eof(); tStorList.Next()) {
            if (tStorList.AsString(QStringLiteral("STORENUM")).trimmed() == Store) {
                m_services.Paths.StoreID = tStorList.AsString(QStringLiteral("STORE_ID")).left(40);
                break;
            }
        }
        tStorList.Close();
    } catch (const std::exception &e) {
        // The open test reports a store list that cannot be read.
        tStorList.Close();
        Log(QStringLiteral("TDM.OpenStore - store list: ") + QString::fromLocal8Bit(e.what()));
    }
}

// Returns false after having asked the program to end, so the caller must stop at once. m_endedBy
// keeps the reason in both cases; m_serverLost is set only when the query itself failed, which
// tells a lost link from a server that is too old.
bool TDM::checkServerVersion()
{
    Request.Clear();
    Request.AddLine(commandBytes({QStringLiteral("VERS"), m_services.Paths.VersionText.right(8)}));
    if (!m_services.Server.SendQuery(Request, 3)) {
        const QString text =
            QStringLiteral("Initialising server : ") + Cp1252::toUnicode(Request.GetStat());
        m_services.Ui.BugTrack(text);
        // A server not reached is no fault of the program: the box says what the link answered.
        m_services.Ui.MessageOk(Cp1252::toUnicode(Request.GetStat()), QStringLiteral("Initialising server"));
        m_endedBy = text;
        m_serverLost = true;
        m_services.Ui.Terminate();
        return false;
    }
    // The answer is shown in the log and in a box, so it is shortened and rid of control
    // characters before use.
    const QString found = peerText(trimmedValue(Request.GetValue("VERS")));
    if (!versionAtLeast(found, NeededServer)) {
        const QString text =
            QStringLiteral("Init Server : Need V") + NeededServer + QStringLiteral(", Found V") + found;
        Log(text);
        m_services.Ui.MessageOk(text + QStringLiteral("\r\nPlease use the updated server."),
                    QStringLiteral("Program Exception"));
        m_endedBy = text;
        m_services.Ui.Terminate();
        return false;
    }
    return true;
}

// Brings the clock in line with the server where they differ noticeably. Nothing here stops the
// store from opening: a missing or unreadable answer, or a clock that may not be set, leaves the
// time alone.
void TDM::syncClock()
{
    Request.Clear();
    Request.AddLine(commandBytes({QStringLiteral("NOW")}));
    if (!m_services.Server.SendQuery(Request, 3))
        return;
    const QByteArray date = trimmedValue(Request.GetValue("DATE"));
    const QByteArray time = trimmedValue(Request.GetValue("TIME"));
    const QDateTime server = ParseServerNow(date, time);
    if (!server.isValid()) {
        Log(QStringLiteral("TDM.OpenStore - server time not understood (DATE %1, TIME %2); clock left alone")
                .arg(peerText(date), peerText(time)));
        return;
    }
    ClockSetter &clock = m_clock ? *m_clock : m_systemClock;
    // Positive when the server is ahead.
    const qint64 skewMs = clock.Now().msecsTo(server);
    // More than 1/4000 of a day (21.6 s).
    if (std::abs(skewMs) * 4000 <= qint64(86400) * 1000)
        return;
    // Rounds to the nearest second for the log, away from zero at the half: -21700 ms gives -22.
    // Plain division would cut it to -21.
    const qint64 seconds = (skewMs + (skewMs < 0 ? -500 : 500)) / 1000;
    if (clock.SetLocalTime(server) == ClockSetter::Result::Set)
        Log(QStringLiteral("Clock set from server (%1 s)").arg(seconds));
    else
        Log(QStringLiteral("Clock differs from server by %1 s; not set").arg(seconds));
}

void TDM::openTest()
{
    TDbfDataSet *const order[] = {
        &tPLU_,     &tTLEXMenu,   &tPrntPort,  &tOffers,  &tOfferNames, &tSurcharge, &tPosHead,
        &tAutoText, &tPosLine,    &tStock,     &tTrSum,   &tStorList,   &tO7Setup,   &tPosSetup,
        &tReports,  &tDepartment, &tRpConsec,  &tTracker, &tTrackLog,   &tClub,      &tInvLine,
        &tInvHead,  &tDebtors,    &tLaybyHead, &tTRSSA_,  &tPLUSA_,     &tSTLOG_};
    // How many tables the last failed pass had opened, or -1 before the first failure. A table
    // failing after four good ones leads to a reindex and a new pass; failing again after four
    // ends the start-up, while failing after nine means progress and earns another reindex.
    int failedAt = -1;
    for (;;) {
        int opened = 0;
        QString failedName;
        for (TDbfDataSet *ds : order) {
            // No stock log yet, or no touch menus in this data folder: the store opens without them.
            if ((ds == &tSTLOG_ || ds == &tTLEXMenu) && !ds->TableExists())
                continue;
            const QString name = ds->TableName;
            try {
                ds->Open();
                // Closed at once: the pass only proves that the table and its index files open.
                ds->Close();
            } catch (const std::exception &e) {
                ds->Close();
                Log(QStringLiteral("TDM.OpenStore - ") + name + QStringLiteral(": ") +
                    QString::fromLocal8Bit(e.what()));
                failedName = name;
                break;
            }
            StepProgress();
            ++opened;
        }
        if (failedName.isEmpty())
            return;
        if (failedAt < 0 || opened != failedAt) {
            ReIndex();
            failedAt = opened;
            continue;
        }
        const QString text = QStringLiteral("Incompatible Database Table - ") + failedName +
                             QStringLiteral(". Contact your supplier for a database update.");
        m_services.Ui.MessageOk(text, QStringLiteral("Table Error"));
        // The user has already seen the box, hence the silent kind of exception, with the text
        // kept for whoever catches it.
        throw SilentAbort(text.toStdString());
    }
}

// Returns false when the store text is not acceptable or the server check failed; a table that
// stays unusable throws from openTest instead. The steps build on each other: the server is
// checked before anything is sent about the store, and the files are renamed before they are
// tried.
bool TDM::OpenStore(const QString &Store)
{
    if (Store.size() != 3)
        return false;
    if (!ValidStoreNumber(Store)) {
        Log(QStringLiteral("TDM.OpenStore - \"%1\" is not a store number").arg(Store));
        return false;
    }
    readStoreIdentity(Store);
    if (!checkServerVersion())
        return false;
    syncClock();

    const QString stock = StockText(Store);
    m_services.Server.Tx(commandLine({QStringLiteral("STORE"), Store, QStringLiteral("HELP")}), 3, false);
    m_services.Server.Tx(commandLine({QStringLiteral("STOCK"), stock, QStringLiteral("HELP")}), 3, false);
    // Without store settings this throws before any table has been renamed.
    store().UpdateStockAndPLU(1, m_services.Paths.DataPath);

    // The department and group views are views of the store's own TRSUM; their filters stay.
    for (TDbfDataSet *ds :
         {&tPLU_, &tEditPLU__, &tTrSum, &tDepartment, &tGroup, &tTRSSA_, &tPLUSA_, &tClerk})
        RenameTable(*ds, Store);
    // Stock tables take the two-character form of the store, "20_" for 205, and not the full
    // number used above.
    RenameTable(tStock, stock);
    // Always the store's own stock log, so that nothing is written to another store's; the open test
    // leaves it out while the file does not exist.
    RenameTable(tSTLOG_, stock);

    // Only the PLU table's index files are looked at here; trouble with other tables is found by
    // the open test, which asks for a reindex itself.
    if (!tPLU_.MissingIndexFiles().isEmpty())
        ReIndex();
    openTest();

    for (TDbfDataSet *ds : {&tOffers, &tOfferNames}) {
        // The offer files are not named by store, so their rows are filtered instead. The old
        // filter is switched off before the rule is exchanged, which matters when another store
        // was open before.
        ds->SetFiltered(false);
        ds->SetFilterPredicate(
            [Store](const dbf::DbfTable &t) {
                // Character fields in a DBF are filled up with blanks, which are removed before
                // the comparison. Store is captured by value because the rule lives on after this
                // call.
                std::string value = t.text("STORE");
                while (!value.empty() && value.back() == ' ')
                    value.pop_back();
                return value == Store.toStdString();
            },
            QStringLiteral("STORE=\"%1\"").arg(Store));
        ds->SetFiltered(true);
    }
    return true;
}

bool TDM::ReIndex()
{
    // The till keeps this table open while it runs, so getting it exclusively shows that no other
    // program has it open. Our own handle must go first, or it would stand in the way.
    tPrntCode.Close();
    bool exclusive = true;
    try {
        tPrntCode.OpenExclusive();
        tPrntCode.Close();
    } catch (const std::exception &) {
        exclusive = false;
    }
    // Opened again before either return, so the module goes on holding it and others can see that
    // the data is in use.
    tPrntCode.Open();
    if (!exclusive) {
        m_services.Ui.MessageOk(QStringLiteral("Could not get Exclusive Access to Database."),
                        QStringLiteral("Re-Index Failed"));
        return false;
    }
    // The outcome of neither the request nor the packing is looked at: true means the reindex was
    // asked for, and openTest finds out by opening the tables again.
    m_services.Server.Tx(QStringLiteral("REINDEX"), 30, false);
    SafePack(tPrntPort);
    return true;
}

} // namespace norvik
