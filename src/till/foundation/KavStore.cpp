/*
 * Reads and writes the till's settings in two setting stores, keeps the tax rates of the setup
 * table in memory, and brings item and stock update files into the data folder for the server to
 * apply. Settings declared by key go through storeOf, which picks the store, and their setters
 * write only a changed value. The store number is held twice, as a plain member for the main
 * thread and as a mutex-guarded copy for other threads; publish refreshes both. The import names
 * its source files after the store ID and its targets after the store number, and posts the server
 * request only once the copies it needs have succeeded.
 */
#include "KavStore.h"

#include "till/foundation/base/ChatWire.h"
#include "core/base/Exceptions.h"
#include "core/FileResolver.h"
#include "core/base/KavMiscFuncs.h"
#include "core/LockRetry.h"
#include "dbf/DbfTable.h"
#include "KavIni.h"
#include "schema/FieldValues.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "TillServer.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/TillUi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <mutex>

namespace norvik {

using FileResolver::nativePath;


namespace {

// Store ids and numbers become file names and request fields.
bool validStoreCode(const QString &code)
{
    // The pattern is compiled once, on first use. Empty and shorter codes fail, and so does a code
    // with a dot, blank or path separator: "A1_" passes, "a/b" and "01" do not.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z_-]{3}$"));
    return pattern.match(code).hasMatch();
}

bool sameFile(const QString &a, const QString &b)
{
    // The canonical path resolves links and relative parts, so two spellings of one file compare
    // equal. Qt returns an empty path for a file that does not exist; without the isEmpty test two
    // missing files would count as the same one.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool sameFolder(const QString &a, const QString &b)
{
    // The cleaned text is compared as well because a folder that does not exist has no canonical
    // path. That way "data/" and "data" still match.
    return sameFile(a, b) || QDir::cleanPath(a) == QDir::cleanPath(b);
}

// The store a declared setting lives in.
TDBFIni &storeOf(TIni &ini, TLIni &lini, const SettingKey &k)
{
    // Both branches are cast to the common base because the conditional operator cannot join two
    // different derived types by itself. Any key not marked Shared goes to the terminal store.
    return k.Store == SettingStore::Shared ? static_cast<TDBFIni &>(ini) : static_cast<TDBFIni &>(lini);
}

bool readB(TDBFIni &s, const SettingKey &k)
{
    return s.ReadBool(k);
}

void writeB(TDBFIni &s, const SettingKey &k, bool value)
{
    // The comparison is with what reading answers now, so setting a value the store already
    // reports causes no write. writeI and writeS keep the same rule.
    if (readB(s, k) != value)
        s.WriteBool(k, 0, value);
}

int readI(TDBFIni &s, const SettingKey &k)
{
    return s.ReadInteger(k);
}

void writeI(TDBFIni &s, const SettingKey &k, int value)
{
    if (readI(s, k) != value)
        s.WriteInteger(k, 0, value);
}

QString readS(TDBFIni &s, const SettingKey &k)
{
    return s.ReadString(k);
}

void writeS(TDBFIni &s, const SettingKey &k, const QString &value)
{
    if (readS(s, k) != value)
        s.WriteString(k, 0, value);
}

} // namespace

// ini and lini are held by reference and must outlive this object.
TStore::TStore(TIni &ini, TLIni &lini, const TillServices &services)
    : m_ini(ini), m_lini(lini), m_services(services)
{
    // Read once here; afterwards GetTouchScreen answers from the member, and SetTouchScreen
    // changes the member and the stored setting together.
    TouchScreen = m_ini.ReadBool(Setting::TouchScreen);
}

TStore::~TStore() = default;

void TStore::publish(const QString &number)
{
    StoreNumber = number;
    // Only the copy needs the lock. StoreNumber is written outside it and must stay with the main
    // thread.
    std::lock_guard lock(m_publishedMutex);
    m_publishedNumber = number;
}

QString TStore::PublishedStoreNumber() const
{
    // The result is copied while the lock is still held, so a caller on another thread never sees
    // a half-replaced string.
    std::lock_guard lock(m_publishedMutex);
    return m_publishedNumber;
}

// ---- store identity and areas ----

QString TStore::GetStoreNumber()
{
    // Reading has a side effect: the number found is also published, so other threads see it from
    // then on.
    const QString number = m_lini.GetStoreNumber();
    publish(number);
    return number;
}

void TStore::SetStoreNumber(const QString &Store)
{
    const QString number = Store.left(3);
    // The number is compared with the one this object last opened, not with the stored one, so the
    // first call opens the store even if that number is already stored. The null test is needed
    // because Qt treats a null and an empty string as equal.
    if (!m_openedStore.isNull() && number == m_openedStore)
        return;
    publish(number);
    m_lini.SetStoreNumber(number);
    // Recorded before the handler runs, so a call from inside OnOpenStore with the same number
    // returns at once instead of opening the store again.
    m_openedStore = number;
    if (OnOpenStore)
        OnOpenStore(number);
}

QString TStore::GetStoreID()
{
    return m_ini.ReadString(QStringLiteral("Store"), QStringLiteral("ID"), QStringLiteral("001")).left(3);
}

void TStore::SetStoreID(const QString &Id)
{
    // Only the first three characters count on both sides: with "001" stored, "0012" writes
    // nothing.
    if (Id.left(3) != GetStoreID())
        m_ini.WriteString(QStringLiteral("Store"), QStringLiteral("ID"), Id.left(3));
}

QString TStore::GetAreaName(int N)
{
    // "!" is the default that marks a missing entry, so a name stored as empty text is still
    // returned as it is. A stored "!" reads as missing too.
    const QString name = m_ini.ReadString(GetStoreNumber(), QStringLiteral("Area") + QString::number(N),
                                          QStringLiteral("!"));
    if (name != QLatin1String("!"))
        return name;
    static const char *const builtIn[] = {"Main", "Bar", "Upstairs", "Outside", "Staff"};
    return N >= 1 && N <= 5 ? QLatin1String(builtIn[N - 1]) : QStringLiteral("Unused");
}

void TStore::SetAreaName(int N, const QString &Text)
{
    // Compared with the name shown, built-in names included: with nothing stored, setting area 2
    // to "Bar" writes nothing.
    if (GetAreaName(N) != Text)
        m_ini.WriteString(GetStoreNumber(), QStringLiteral("Area") + QString::number(N), Text);
}

// ---- tax and industry ----

QString TStore::setupTablePath() const
{
    return FileResolver::resolve(m_services.Paths.DataPath, QStringLiteral("O7SETUP.DBF"));
}

Currency TStore::GetTaxRate(int N)
{
    // The flag is set only after all six rates are read, so an exception on the way leaves it
    // false and the next call reads the table again.
    if (!TaxRatesLoaded) {
        dbf::DbfTable setup;
        setup.open(nativePath(setupTablePath()));
        setup.goTop();
        TaxRates[0] = Currency::fromInt(fields::integer(setup, "TAX0"));
        for (int n = 1; n <= 5; ++n)
            TaxRates[n] = fields::currency(setup, "TAX" + std::to_string(n));
        setup.close();
        TaxRatesLoaded = true;
    }
    return N >= 0 && N <= 5 ? TaxRates[N] : TaxRates[0];
}

void TStore::SetTaxRate(int N, Currency Rate)
{
    if (N < 0 || N > 5)
        throw AssertionFailure(Module, "Tax rate number out of range: " + std::to_string(N));
    // This call also loads the rates if they are not in memory yet. Otherwise a later first load
    // would run after the assignment at the end of this method.
    if (GetTaxRate(N) == Rate)
        return;
    const std::string path = nativePath(setupTablePath());
    dbf::DbfTable setup;
    setup.open(path);
    setup.goTop();
    if (setup.eof())
        throw dbf::DbfError("Setup table " + path + " has no setup row");
    // The record is locked before editing, with repeated attempts, because other tills may hold
    // the row. Giving up throws before anything is changed.
    if (!LockRetry::Till.run([&setup] { return setup.tryLockRecord(); }))
        throw dbf::DbfLockError("Setup row of " + path + " is locked");
    setup.edit();
    setup.setNumber("TAX" + std::to_string(N), Rate.raw(), 4);
    setup.post();
    setup.close();
    // Updated last, so a failed open, lock or post leaves the old rate in memory.
    TaxRates[N] = Rate;
}

int TStore::GetIndustry()
{
    return m_ini.Industry.GetValue();
}

bool TStore::IsTableService()
{
    const int industry = GetIndustry();
    return industry == 1 || industry == 3;
}

int TStore::GetMainCols()
{
    return m_ini.MainCols.GetValue();
}

int TStore::GetSecCols()
{
    return m_ini.SecCols.GetValue();
}

int TStore::GetUpdateStock()
{
    return m_ini.UpdateStock.GetValue();
}

int TStore::GetGSTMethod()
{
    return m_ini.GSTMethod.GetValue();
}

bool TStore::GetPopClerk()
{
    return m_ini.PopClerk.GetValue();
}

void TStore::SetPopClerk(bool B)
{
    m_ini.PopClerk.SetValue(B);
}

void TStore::SetTouchScreen(bool B)
{
    if (B == TouchScreen)
        return;
    TouchScreen = B;
    m_ini.WriteBool(Setting::TouchScreen, 0, B);
}

// ---- typed settings ----

#define NORVIK_BOOL(Name, Key)                                                                              \
    bool TStore::Get##Name() { return readB(storeOf(m_ini, m_lini, Key), Key); }                           \
    void TStore::Set##Name(bool B) { writeB(storeOf(m_ini, m_lini, Key), Key, B); }
// One expansion defines both the getter and the setter on the same key, so the two cannot end up
// on different settings or stores.
#define NORVIK_INT(Name, Key)                                                                               \
    int TStore::Get##Name() { return readI(storeOf(m_ini, m_lini, Key), Key); }                            \
    void TStore::Set##Name(int Value) { writeI(storeOf(m_ini, m_lini, Key), Key, Value); }
#define NORVIK_TEXT(Name, Key)                                                                              \
    QString TStore::Get##Name() { return readS(storeOf(m_ini, m_lini, Key), Key); }                        \
    void TStore::Set##Name(const QString &Text) { writeS(storeOf(m_ini, m_lini, Key), Key, Text); }

// The first argument forms the method names and the second picks the setting, and the two may
// differ: ShowNumber gives GetShowNumber and SetShowNumber on Setting::ShowCardNumber.
NORVIK_BOOL(Export, Setting::Export)
NORVIK_INT(DeleteDays, Setting::DeleteDays)
NORVIK_BOOL(ItemCost, Setting::ItemCost)
NORVIK_BOOL(Itemise, Setting::Itemise)
NORVIK_BOOL(MenuMode, Setting::MenuMode)
NORVIK_BOOL(NonSale, Setting::NonSale)
NORVIK_BOOL(NSExplain, Setting::NSExplain)
NORVIK_BOOL(CancelExplain, Setting::CancelExplain)
NORVIK_BOOL(OverPay, Setting::OverPay)
NORVIK_BOOL(PrtBal, Setting::PrtBal)
NORVIK_BOOL(RearD, Setting::RearD)
NORVIK_BOOL(SplitSales, Setting::SplitSales)
NORVIK_BOOL(VIPSurch, Setting::VIPSurch)
NORVIK_BOOL(QuickFS, Setting::QuickFS)
NORVIK_BOOL(FSExpiry, Setting::FSExpiry)
NORVIK_BOOL(KPCovers, Setting::KPCovers)
NORVIK_BOOL(KPFSAddress, Setting::KPFSAddress)
NORVIK_BOOL(KPFSName, Setting::KPFSName)
NORVIK_BOOL(KPFSTelephone, Setting::KPFSTelephone)
NORVIK_BOOL(KPDelay, Setting::KPDelay)
NORVIK_BOOL(KPPriority, Setting::KPPriority)
NORVIK_BOOL(AskDelivery, Setting::AskDelivery)
NORVIK_BOOL(ShowNumber, Setting::ShowCardNumber)
NORVIK_INT(LaybyMax, Setting::LaybyMax)
NORVIK_INT(LaybyDeposit, Setting::LaybyDeposit)
NORVIK_TEXT(RearClosed, Setting::RearClosed)
NORVIK_TEXT(RearEndSale, Setting::RearEndSale)
NORVIK_TEXT(Email, Setting::Email)
NORVIK_INT(OTCPrice, Setting::OTCPrice)
NORVIK_TEXT(FSOfferID, Setting::FSOfferID)

NORVIK_BOOL(TableDemand, Setting::TableDemand)
NORVIK_INT(ValidBaud, Setting::ValidBaud)
NORVIK_INT(LinesAfter, Setting::KitchenLinesAfter)
NORVIK_INT(LinesBefore, Setting::KitchenLinesBefore)
NORVIK_BOOL(CutPaper, Setting::KitchenCutPaper)
NORVIK_TEXT(RearPort, Setting::RearPort)
NORVIK_INT(RearType, Setting::RearType)
NORVIK_INT(RearBaud, Setting::RearBaud)
NORVIK_BOOL(NoCashDrawer, Setting::CashDrawer)
NORVIK_TEXT(OTCName, Setting::OTCName)
NORVIK_INT(ScannerBaud, Setting::ScannerBaud)
NORVIK_BOOL(ScannerEnabled, Setting::ScannerEnabled)
NORVIK_TEXT(ScannerPort, Setting::ScannerPort)
NORVIK_INT(ScaleBaud, Setting::ScaleBaud)
NORVIK_TEXT(ScalePort, Setting::ScalePort)
NORVIK_INT(ScaleMode, Setting::ScaleMode)
NORVIK_INT(ScaleCommsMode, Setting::ScaleCommsMode)
NORVIK_INT(CrystalForInvoices, Setting::CrystalForInvoices)
NORVIK_TEXT(CrystalInvoiceFile, Setting::CrystalInvoiceFile)
NORVIK_INT(PLUNotFound, Setting::PLUNotFound)
NORVIK_TEXT(CadmusMerchant, Setting::CadmusMerchant)

#undef NORVIK_BOOL
#undef NORVIK_INT
#undef NORVIK_TEXT

bool TStore::GetCardSign(int Card)
{
    return m_ini.GetCardSign(Card);
}

void TStore::SetCardSign(int Card, bool B)
{
    m_ini.SetCardSign(Card, B);
}

bool TStore::GetCardCashOut(int Card)
{
    return m_ini.GetCardCashOut(Card);
}

void TStore::SetCardCashOut(int Card, bool B)
{
    m_ini.SetCardCashOut(Card, B);
}

bool TStore::GetFreqStart()
{
    // The flag is kept as terminal option 5; getter and setter must use the same number.
    return m_lini.GetOptionBool(5);
}

void TStore::SetFreqStart(bool B)
{
    m_lini.SetOptionBool(5, B);
}

QString TStore::GetPrintPort(int N)
{
    return m_lini.GetPrintPort(N);
}

void TStore::SetPrintPort(int N, const QString &Text)
{
    m_lini.SetPrintPort(N, Text);
}

QString TStore::GetPrintOutput(int N)
{
    return m_lini.GetPrintOutput(N);
}

void TStore::SetPrintOutput(int N, const QString &Text)
{
    m_lini.SetPrintOutput(N, Text);
}

QString TStore::GetDrawerPort()
{
    // The drawer shares the numbered printer ports and takes number 20, so SetPrintPort(20, ...)
    // changes the drawer port too.
    return m_lini.GetPrintPort(20);
}

void TStore::SetDrawerPort(const QString &Text)
{
    m_lini.SetPrintPort(20, Text);
}

QString TStore::GetKitchenPort(int K)
{
    // Kitchen printers 1 to 5 use numbers 11 to 15. K is not checked here, and 10 would address
    // number 20, the drawer port.
    return m_lini.GetPrintPort(10 + K);
}

void TStore::SetKitchenPort(int K, const QString &Text)
{
    m_lini.SetPrintPort(10 + K, Text);
}

QString TStore::GetKitchenOutput(int K)
{
    return m_lini.GetPrintOutput(10 + K);
}

void TStore::SetKitchenOutput(int K, const QString &Text)
{
    m_lini.SetPrintOutput(10 + K, Text);
}

// ---- item and stock update import ----

bool TStore::copyUpdateFile(const QString &source, const QString &target)
{
    // A missing source counts as success because an update need not bring every file. A source
    // that already is the target needs no copy.
    if (!QFileInfo(source).isFile() || sameFile(source, target))
        return true;
    try {
        KavMiscFuncs::FileCopy(source, target);
        return true;
    } catch (const std::exception &e) {
        m_services.Ui.BugTrack(QStringLiteral("UpdateStockAndPLU: update file %1 kept, not copied to %2: %3")
                           .arg(source, target, QString::fromLocal8Bit(e.what())));
        return false;
    }
}

void TStore::UpdateStockAndPLU(int Trigger, const QString &Folder)
{
    // Each return below first writes a TraceStop under the same name, whose ending tells whether
    // the import was skipped, failed or posted.
    m_services.Trace.TraceStart(QStringLiteral("UpdateStockAndPLU"));
    // Trigger 0 always runs; another trigger runs only when it equals the setting. With the
    // setting at 2, trigger 3 ends here.
    if (Trigger != 0 && Trigger != GetUpdateStock()) {
        m_services.Trace.TraceStop(QStringLiteral("UpdateStockAndPLU:exit"));
        return;
    }
    const QString id = GetStoreID();
    const QString store = GetStoreNumber();
    // Both codes are checked before they become parts of file names and of the server command.
    for (const auto &[what, value] : {std::pair{"Store:ID", id}, std::pair{"store number", store}}) {
        if (!validStoreCode(value)) {
            m_services.Ui.BugTrack(QStringLiteral("UpdateStockAndPLU: %1 \"%2\" is not 3 letters, digits, \"_\" "
                                      "or \"-\"; no update file copied or applied")
                           .arg(QLatin1String(what), value));
            m_services.Trace.TraceStop(QStringLiteral("UpdateStockAndPLU:exit"));
            return;
        }
    }

    const QString data = m_services.Paths.DataPath;
    const bool fromData = sameFolder(Folder, data);
    // Copying is skipped only when the files already lie in the data folder under the right names,
    // which needs equal codes as well as the same folder.
    if (id != store || !fromData) {
        // Item files carry the whole code, stock files its first two characters and "_". With ID
        // "001" and store number "A12", PLUPD001 becomes PLUPDA12 and STUPD00_ becomes STUPDA1_.
        const std::pair<QString, QString> stems[] = {
            {QStringLiteral("PLUPD") + id, QStringLiteral("PLUPD") + store},
            {QStringLiteral("STUPD") + id.left(2) + u'_', QStringLiteral("STUPD") + store.left(2) + u'_'},
        };
        // Sources are only collected here and deleted after both stems are done, so a failure part
        // way leaves them all in place for another attempt.
        QStringList copied;
        for (const auto &[from, to] : stems) {
            const QString targetTable = FileResolver::resolve(data, to + QStringLiteral(".DBF"));
            // The server merges and deletes the target: it is not replaced while in use.
            dbf::DbfTable hold;
            // Only an existing target is tested. hold belongs to the loop body, so it lives until
            // both files of this stem are copied.
            if (QFileInfo(targetTable).isFile()) {
                try {
                    hold.open(nativePath(targetTable), dbf::DbfTable::OpenMode::Exclusive);
                } catch (const dbf::DbfLockError &e) {
                    // A locked target ends the import before the server is asked. Other table
                    // errors let the copy go on.
                    m_services.Ui.BugTrack(QStringLiteral("UpdateStockAndPLU: %1 is in use: %2")
                                   .arg(targetTable, QString::fromLocal8Bit(e.what())));
                    m_services.Trace.TraceStop(QStringLiteral("UpdateStockAndPLU:failed"));
                    return;
                } catch (const dbf::DbfError &) {
                    // Not a table the server can use: it is simply replaced.
                }
            }
            for (const char *ext : {".DBF", ".DBT"}) {
                const QString source = FileResolver::resolve(Folder, from + QLatin1String(ext));
                const QString target = FileResolver::resolve(data, to + QLatin1String(ext));
                if (!copyUpdateFile(source, target)) {
                    m_services.Trace.TraceStop(QStringLiteral("UpdateStockAndPLU:failed"));
                    return;
                }
                // The conditions are repeated because copyUpdateFile also answers true when it
                // copied nothing. With codes "001" and "002" both stock names are STUPD00_; within
                // the data folder that file is its own target and must not be deleted below.
                if (QFileInfo(source).isFile() && !sameFile(source, target))
                    copied << source;
            }
        }
        // Within the data folder the copy acts as a rename, so the old names are removed. Files
        // from another folder stay there. A failed delete is logged and does not stop the request.
        if (fromData) {
            for (const QString &source : copied)
                if (!QFile::remove(source))
                    m_services.Ui.BugTrack(QStringLiteral("UpdateStockAndPLU: cannot delete %1").arg(source));
        }
    }
    // Sent even when no update file was found. It carries the store number, which matches the
    // target names, not the store ID.
    m_services.Server.Tx(commandLine({QStringLiteral("STORE"), store, QStringLiteral("UPDATE")}), 10, true);
    m_services.Trace.TraceStop(QStringLiteral("UpdateStockAndPLU:posted"));
}

} // namespace norvik
