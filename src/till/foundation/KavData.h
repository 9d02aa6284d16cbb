#pragma once

#include "core/base/Currency.h"
#include "core/base/RxTx.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/TillServices.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <stdexcept>
#include <vector>

namespace norvik {

class TIni;
class TStore;

// The data module's own exception class; nothing raises it, the data-folder search lets it pass.
class EDataModule : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads and sets the computer's clock. The till never runs privileged: setting answers NotPermitted
// when the process may not.
class ClockSetter {
public:
    enum class Result { Set, NotPermitted, Failed };
    virtual ~ClockSetter() = default;
    virtual QDateTime Now() const = 0;
    virtual Result SetLocalTime(const QDateTime &When) = 0;
};

// The system clock (clock_settime; EPERM is NotPermitted).
class SystemClockSetter : public ClockSetter {
public:
    QDateTime Now() const override;
    Result SetLocalTime(const QDateTime &When) override;
};

// The server's NOW reply as a local time: DATE exactly "dd/mm/yyyy", TIME exactly "hh:nn:ss", a real
// date and time; otherwise an invalid QDateTime.
QDateTime ParseServerNow(const QByteArray &Date, const QByteArray &Time);
// A store number the till opens: exactly three of 0-9, A-Z, a-z, "_" and "-".
bool ValidStoreNumber(const QString &Store);
// The name with the store text in place of the three characters before its first dot, or of its
// last three characters when it has no dot (an index tag).
QString StoreFileName(const QString &Name, const QString &StoreText);
// The stock files' store text: the first two characters of the store number and "_".
QString StockText(const QString &Store);

// Builds a table from field specs "NAME;T;LEN;DEC" at the place of a dataset's table file,
// replacing a table that is not in use.
class TTableCreator {
public:
    TDbfDataSet *DataSet = nullptr;
    QStringList FieldSpecs;
    void Execute();
};

// A value quoted for a log line or message: at most 60 characters, control characters as "?".
QString QuotedForLog(const QString &value);

// The till's data module over the DBF tables of the shared data folder: one dataset per table it
// opens directly, the status log, record locks, safe pack, amount writes with a width check,
// transaction and order numbers from the server, and the store open. Main thread only.
class TDM {
public:
    static constexpr const char *Module = "Client\\PosBPL\\KavData";

    // The creation: finds the data folder (asking the user while POSSETUP.DBF is missing there),
    // points every dataset at it, opens tPrntCode and logs "+===========DM.CREATE===========+".
    // The user cancelling the folder dialog ends it with SilentAbort. services: the folders, clock,
    // trace, site server and user side; store: the store settings (null: none, an assertion failure
    // where one is needed); ini: the shared store, bound to the data folder found (null: none). openDialog: the folder dialog of the data-folder search ("Locate
    // database files", "PosSetup.dbf"): the file chosen, empty when cancelled; unset counts as
    // cancelled (the screens set it).
    TDM(const TillServices &services, TStore *store, TIni *ini, TGetStringEvent openDialog = {});
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // The services it was made with.
    const TillServices &Services() const { return m_services; }

    // Runs after the data folder was set (the item cache re-reads its folder); may be unset.
    TNotifyEvent OnDataFolderSet;

    // Per-store tables (design-time names of store 100; OpenStore puts the store's names in place).
    TDbfDataSet tPLU_;
    TDbfDataSet tEditPLU__;
    TDbfDataSet tTrSum;
    TDbfDataSet tDepartment;
    TDbfDataSet tGroup;
    TDbfDataSet tTRSSA_;
    TDbfDataSet tPLUSA_;
    TDbfDataSet tClerk;
    TDbfDataSet tSuspend;
    TDbfDataSet tStock;
    TDbfDataSet tSTLOG_;
    // General tables.
    TDbfDataSet tPosHead;
    TDbfDataSet tPosLine;
    TDbfDataSet tejPosLine;
    TDbfDataSet tInvHead;
    TDbfDataSet tInvLine;
    TDbfDataSet tLaybyHead;
    TDbfDataSet tDebtors;
    TDbfDataSet tPayLog;
    TDbfDataSet tBanking;
    TDbfDataSet tStorList;
    TDbfDataSet tPosSetup;
    TDbfDataSet tO7Setup;
    TDbfDataSet tTLEXMenu;
    TDbfDataSet tReports;
    TDbfDataSet tRpConsec;
    TDbfDataSet tPrntPort;
    TDbfDataSet tPrntCode;
    TDbfDataSet tOffers;
    TDbfDataSet tOfferNames;
    TDbfDataSet tClub;
    TDbfDataSet tTracker;
    TDbfDataSet tTrackLog;
    TDbfDataSet tSurcharge;
    TDbfDataSet tAutoText;
    TDbfDataSet tRepPLU;
    TDbfDataSet tRepTrSum;
    TDbfDataSet tBuyList;
    TDbfDataSet tHappyHour;
    TDbfDataSet tSerials;
    // No design-time table: its user sets folder and table name.
    TDbfDataSet tGeneric;
    TTableCreator tCreate;

    // Every dataset of the module, tGeneric last.
    const std::vector<TDbfDataSet *> &DataSets() const { return m_dataSets; }
    TDbfDataSet *FindDataSet(const QString &Name) const;

    // The module's own server requests.
    TRxTx Request;
    // "clerk number=clerk name" entries.
    QStringList ClerkNames;
    // The item number last checked before an item post or delete.
    QString EditPLUNumber;
    // Where the item notices of tEditPLU__'s posts and deletes go (number trimmed, caller for the
    // log); unset: straight to the server, a failure not reported.
    std::function<void(const QString &Number, const QString &Caller)> OnItemNotice;
    // Handed over by the back office before a tracker, debtor or club insert.
    QString NewAccountNumber;
    QString NewClub;

    // The data folder: Halcyon.cfg [Alias] POSPATH of the program folder, asked for while it holds
    // no POSSETUP.DBF; then SetDataPath.
    void LocateData();
    // Points the till's folders, the shared settings store, Halcyon.cfg and every dataset at Folder (an open
    // dataset is reported and closed) and opens tPrntCode.
    void SetDataPath(const QString &Folder);

    // One status-log line (with the trace's ShowExceptions also a box); never fails.
    void Log(const QString &Text);

    // Packs a closed table with exclusive use; a table left empty gets one blank row.
    bool SafePack(TDbfDataSet &Table);
    // Locks the current row, tried as LockRetry::Till says; false (logged) when another holds it.
    bool RLock(TDbfDataSet &Table);
    // Writes Amount into a numeric field of the row being edited when it fits the field's integer
    // digits; otherwise the field stays as it was, a log line names amount, table and field, and
    // the answer is false.
    bool SetCurrencyField(TDbfDataSet &Table, const QString &FieldName, Currency Amount);
    bool AddCurrencyField(TDbfDataSet &Table, const QString &FieldName, Currency Amount);
    // A numeric field of an open table looked up once, for the same arithmetic over many rows: by
    // handle on the row being edited, or on a whole record's bytes (deletion flag first) read in
    // bulk, changed in place. A missing field is a dbf::DbfError naming it.
    struct CurrencyField {
        QString Name;
        int Index = -1;
        dbf::DbfField Field;
        // The field's value in a record's bytes (blank or unreadable: 0).
        Currency In(std::string_view Record) const;
    };
    static CurrencyField CurrencyFieldOf(const TDbfDataSet &Table, const QString &FieldName);
    bool SetCurrencyField(TDbfDataSet &Table, const CurrencyField &Field, Currency Amount);
    bool AddCurrencyField(TDbfDataSet &Table, const CurrencyField &Field, Currency Amount);
    // Before: the field's value before the addition, when given.
    bool AddCurrencyField(const TDbfDataSet &Table, std::span<char> Record, const CurrencyField &Field,
                          Currency Amount, Currency *Before = nullptr);

    // The next transaction number (9 characters, blanks in front) and order number from the
    // server; a failed request abandons the caller's action (SilentAbort).
    QString GetTransactionNumber();
    QString GetPizzaNumber();

    void StepProgress();
    void ShowProgressText(const QString &Text);

    // Before tTrSum is opened: an assertion failure when it is open or its index lost the store.
    void CheckTrSum(const QString &Caller);
    // P4 of the clerk's sales-summary row; blank with UseDefault: the terminal's drawer port.
    void GetClerkDrawer(const QString &Clerk, bool UseDefault, QString &Drawer);
    // The same from tTrSum already open (its current row moves), for a caller that has it open anyway.
    QString ClerkDrawerFromOpenTrSum(const QString &Clerk, bool UseDefault);
    // Today's surcharge percentage for this store from SURCHRG.DBF.
    Currency GetSurchargePercent();
    // Deletes TIS_*.TMP files of the program folder written more than 2 days ago.
    void DeleteOldTisFiles();
    // Called where a table status or a resumed sale differs from what was expected.
    void NoteMismatch() {}

    // Opens a store: store list, server version, clock, the server's store and stock, update
    // import, per-store table names, open test (one reindex), offer filters. False when the
    // number is not a store number or the server is unusable (the program is then ended).
    bool OpenStore(const QString &Store);
    // What the box said when the server's version check ended the program (the server gone or
    // too old); empty otherwise. ServerLost: it ended because the server did not answer.
    const QString &EndedBy() const { return m_endedBy; }
    bool ServerLost() const { return m_serverLost; }
    // Asks the server to reindex when no other till runs (tPrntCode's exclusive test).
    bool ReIndex();
    // The dataset's table and index names with the store text in place.
    void RenameTable(TDbfDataSet &Table, const QString &StoreText);

    // The clock the store open reads and sets (not owned; null: the system clock).
    void SetClockSetter(ClockSetter *Setter) { m_clock = Setter; }

    // Table status through the server ("!" when there is no usable table; "OTC" is never asked).
    QChar GetTableStatus(const QString &TableID);
    // Sets both status letters; with Expected other than "?" a different status is logged first.
    bool SetTableStatus(const QString &Caller, const QString &TableID, const QString &Expected,
                        const QString &NewStatus, const QString &NewStatusX);
    // Pick lists: Names with Numbers (or Ids) side by side, or "number=name" lines when null.
    void AddDepartments(QStringList &Names, QStringList *Numbers = nullptr);
    void AddDepartmentPairs(QStringList &List) { AddDepartments(List); }
    void AddGroups(QStringList &Names, QStringList *Numbers = nullptr);
    void AddGroupPairs(QStringList &List) { AddGroups(List); }
    void AddOfferNames(QStringList &Names, QStringList *Ids = nullptr);
    void AddOfferNamePairs(QStringList &List) { AddOfferNames(List); }
    void RefreshClerks();
    QString tPosHeadCLERKGetText(TDbfDataSet &DataSet, const QString &Field, const QString &Text);

    // Dataset rules (attached at creation).
    void tDepartmentAfterInsert(TDbfDataSet &DataSet);
    void tGroupAfterInsert(TDbfDataSet &DataSet);
    void tDepartmentBeforePost(TDbfDataSet &DataSet);
    void tClubAfterInsert(TDbfDataSet &DataSet);
    void tTrackerAfterInsert(TDbfDataSet &DataSet);
    void tDebtorsAfterInsert(TDbfDataSet &DataSet);
    void tDebtorsBeforeDelete(TDbfDataSet &DataSet);
    void tEditPLU__BeforePost(TDbfDataSet &DataSet);
    void tEditPLU__BeforeDelete(TDbfDataSet &DataSet);
    void tEditPLU__AfterPost(TDbfDataSet &DataSet);
    void tEditPLU__AfterDelete(TDbfDataSet &DataSet);
    void tSurchargeNewRecord(TDbfDataSet &DataSet);
    void tSurchargeSTOREValidate(TDbfDataSet &DataSet, const QString &Field, const QString &Value);
    void tPosHeadAfterPost(TDbfDataSet &DataSet);
    void tPosLineAfterPost(TDbfDataSet &DataSet);
    QString tTrackerNameGetText(TDbfDataSet &DataSet, const QString &Field, const QString &Text);

    // On the first row whose date is on or after When's day, in a table ordered by that date.
    bool SeekDate(TDbfDataSet &Table, const QString &FieldName, const QDateTime &When);
    // "SURNAME, FIRSTNAME" of the current row (either part alone when the other is blank).
    QString GetFullName(TDbfDataSet &DataSet);
    // Makes Table's file from the reply's "DATA" block (field specs, rows, "¦DATA").
    bool LoadDataReply(TRxTx &RxTx, TDbfDataSet &Table);
    // The lines, each with CR LF, into a memo field of the row being edited.
    void SaveStringsToBlob(TDbfDataSet &Table, const QString &FieldName, const QStringList &Lines);

private:
    // The fit rule of the currency field functions: Amount as Field stores it, written at To, when
    // it fits the field's integer digits (and rounded to its decimals, its length); else logged, false.
    bool fitCurrency(const QString &TableName, const CurrencyField &Field, Currency Amount, char *To);
    void currencyRefused(const QString &TableName, const CurrencyField &Field, Currency Amount);
    bool sumCurrency(const QString &TableName, const CurrencyField &Field, Currency Before, Currency Amount,
                     Currency &Sum);
    // P4 of the clerk's row in tTrSum (open); none without a row.
    std::optional<QString> clerkDrawerRow(const QString &Clerk);
    TStore &store() const;
    void readStoreIdentity(const QString &Store);
    bool checkServerVersion();
    void syncClock();
    void openTest();
    void attachRules();
    void sendItemNotice(const QString &Caller);

    TillServices m_services;
    TStore *m_store;
    TIni *m_ini;
    TGetStringEvent m_openDialog;
    std::vector<TDbfDataSet *> m_dataSets;
    SystemClockSetter m_systemClock;
    ClockSetter *m_clock = nullptr;
    QString m_endedBy;
    bool m_serverLost = false;
};

// The program's data module while it exists (the splash screen makes it); null otherwise.

} // namespace norvik
