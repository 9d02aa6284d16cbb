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
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z_-]{3}$"));
    return pattern.match(code).hasMatch();
}

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool sameFolder(const QString &a, const QString &b)
{
    return sameFile(a, b) || QDir::cleanPath(a) == QDir::cleanPath(b);
}

bool readB(TDBFIni &s, const char *section, const char *ident, bool def)
{
    return s.ReadBool(section, ident, def);
}

void writeB(TDBFIni &s, const char *section, const char *ident, bool def, bool value)
{
    if (s.ReadBool(section, ident, def) != value)
        s.WriteBool(section, ident, value);
}

int readI(TDBFIni &s, const char *section, const char *ident, int def)
{
    return s.ReadInteger(section, ident, def);
}

void writeI(TDBFIni &s, const char *section, const char *ident, int def, int value)
{
    if (s.ReadInteger(section, ident, def) != value)
        s.WriteInteger(section, ident, value);
}

QString readS(TDBFIni &s, const char *section, const char *ident, const char *def)
{
    return s.ReadString(section, ident, QLatin1String(def));
}

void writeS(TDBFIni &s, const char *section, const char *ident, const char *def, const QString &value)
{
    if (s.ReadString(section, ident, QLatin1String(def)) != value)
        s.WriteString(section, ident, value);
}

} // namespace

TStore::TStore(TIni &ini, TLIni &lini, const TillServices &services)
    : m_ini(ini), m_lini(lini), m_services(services)
{
    TouchScreen = m_ini.ReadBool(QStringLiteral("Options"), QStringLiteral("TouchScreen"), true);
}

TStore::~TStore() = default;

void TStore::publish(const QString &number)
{
    StoreNumber = number;
    std::lock_guard lock(m_publishedMutex);
    m_publishedNumber = number;
}

QString TStore::PublishedStoreNumber() const
{
    std::lock_guard lock(m_publishedMutex);
    return m_publishedNumber;
}

// ---- store identity and areas ----

QString TStore::GetStoreNumber()
{
    const QString number = m_lini.GetStoreNumber();
    publish(number);
    return number;
}

void TStore::SetStoreNumber(const QString &Store)
{
    const QString number = Store.left(3);
    if (!m_openedStore.isNull() && number == m_openedStore)
        return;
    publish(number);
    m_lini.SetStoreNumber(number);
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
    if (Id.left(3) != GetStoreID())
        m_ini.WriteString(QStringLiteral("Store"), QStringLiteral("ID"), Id.left(3));
}

QString TStore::GetAreaName(int N)
{
    const QString name = m_ini.ReadString(GetStoreNumber(), QStringLiteral("Area") + QString::number(N),
                                          QStringLiteral("!"));
    if (name != QLatin1String("!"))
        return name;
    static const char *const builtIn[] = {"Main", "Bar", "Upstairs", "Outside", "Staff"};
    return N >= 1 && N <= 5 ? QLatin1String(builtIn[N - 1]) : QStringLiteral("Unused");
}

void TStore::SetAreaName(int N, const QString &Text)
{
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
    if (GetTaxRate(N) == Rate)
        return;
    const std::string path = nativePath(setupTablePath());
    dbf::DbfTable setup;
    setup.open(path);
    setup.goTop();
    if (setup.eof())
        throw dbf::DbfError("Setup table " + path + " has no setup row");
    if (!LockRetry::Till.run([&setup] { return setup.tryLockRecord(); }))
        throw dbf::DbfLockError("Setup row of " + path + " is locked");
    setup.edit();
    setup.setNumber("TAX" + std::to_string(N), Rate.raw(), 4);
    setup.post();
    setup.close();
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
    m_ini.WriteBool(QStringLiteral("Options"), QStringLiteral("TouchScreen"), B);
}

// ---- typed settings ----

#define NORVIK_BOOL(Name, Store, Section, Ident, Default)                                                   \
    bool TStore::Get##Name() { return readB(Store, Section, Ident, Default); }                             \
    void TStore::Set##Name(bool B) { writeB(Store, Section, Ident, Default, B); }
#define NORVIK_INT(Name, Store, Section, Ident, Default)                                                    \
    int TStore::Get##Name() { return readI(Store, Section, Ident, Default); }                              \
    void TStore::Set##Name(int Value) { writeI(Store, Section, Ident, Default, Value); }
#define NORVIK_TEXT(Name, Store, Section, Ident, Default)                                                   \
    QString TStore::Get##Name() { return readS(Store, Section, Ident, Default); }                          \
    void TStore::Set##Name(const QString &Text) { writeS(Store, Section, Ident, Default, Text); }

NORVIK_BOOL(Export, m_ini, "Options", "Export", true)
NORVIK_INT(DeleteDays, m_ini, "Options", "DeleteDays", 0)
NORVIK_BOOL(ItemCost, m_ini, "Options", "ItemCost", true)
NORVIK_BOOL(Itemise, m_ini, "Options", "Itemise", true)
NORVIK_BOOL(MenuMode, m_ini, "Options", "MenuMode", true)
NORVIK_BOOL(NonSale, m_ini, "Options", "NonSale", true)
NORVIK_BOOL(NSExplain, m_ini, "Options", "NSExplain", true)
NORVIK_BOOL(CancelExplain, m_ini, "Options", "CancelExplain", false)
NORVIK_BOOL(OverPay, m_ini, "Options", "OverPay", false)
NORVIK_BOOL(PrtBal, m_ini, "Options", "PrtBal", true)
NORVIK_BOOL(RearD, m_ini, "Options", "RearD", true)
NORVIK_BOOL(SplitSales, m_ini, "Options", "SplitSales", true)
NORVIK_BOOL(VIPSurch, m_ini, "Options", "VIPSurch", true)
NORVIK_BOOL(QuickFS, m_ini, "Options", "QuickFS", false)
NORVIK_BOOL(FSExpiry, m_ini, "Options", "FSExpiry", false)
NORVIK_BOOL(KPCovers, m_ini, "Options", "KPCovers", false)
NORVIK_BOOL(KPFSAddress, m_ini, "Options", "KPFSAddress", false)
NORVIK_BOOL(KPFSName, m_ini, "Options", "KPFSName", false)
NORVIK_BOOL(KPFSTelephone, m_ini, "Options", "KPFSTelephone", false)
NORVIK_BOOL(KPDelay, m_ini, "Options", "KPDelay", false)
NORVIK_BOOL(KPPriority, m_ini, "Options", "KPPriority", false)
NORVIK_BOOL(AskDelivery, m_ini, "Options", "AskDelivery", false)
NORVIK_BOOL(ShowNumber, m_ini, "Credit", "ShowNumber", false)
NORVIK_INT(LaybyMax, m_ini, "Decimals", "LaybyMax", 3)
NORVIK_INT(LaybyDeposit, m_ini, "Decimals", "LaybyDeposit", 20)
NORVIK_TEXT(RearClosed, m_ini, "Rear Display", "Closed", "Closed")
NORVIK_TEXT(RearEndSale, m_ini, "Rear Display", "End Sale", "Thank You")
NORVIK_TEXT(Email, m_ini, "Store", "Email", "")
NORVIK_INT(OTCPrice, m_ini, "Store", "OTCPrice", 1)
NORVIK_TEXT(FSOfferID, m_ini, "Store", "FSOfferID", "")

NORVIK_BOOL(TableDemand, m_lini, "Options", "TableDemand", false)
NORVIK_INT(ValidBaud, m_lini, "Print", "ValidBaud", 4800)
NORVIK_INT(LinesAfter, m_lini, "Kitchen", "LinesAfter", 0)
NORVIK_INT(LinesBefore, m_lini, "Kitchen", "LinesBefore", 0)
NORVIK_BOOL(CutPaper, m_lini, "Kitchen", "CutPaper", true)
NORVIK_TEXT(RearPort, m_lini, "Rear Display", "Port", "COM1")
NORVIK_INT(RearType, m_lini, "Rear Display", "Type", 0)
NORVIK_INT(RearBaud, m_lini, "Rear Display", "Baud", 4800)
NORVIK_BOOL(NoCashDrawer, m_lini, "Store", "CashDrawer", false)
NORVIK_TEXT(OTCName, m_lini, "Store", "OTCName", "OTC")
NORVIK_INT(ScannerBaud, m_lini, "Scanner", "Baud", 9600)
NORVIK_BOOL(ScannerEnabled, m_lini, "Scanner", "Enabled", false)
NORVIK_TEXT(ScannerPort, m_lini, "Scanner", "Port", "")
NORVIK_INT(ScaleBaud, m_lini, "Scale", "Baud", 9600)
NORVIK_TEXT(ScalePort, m_lini, "Scale", "Port", "")
NORVIK_INT(ScaleMode, m_lini, "Scale", "Mode", 0)
NORVIK_INT(ScaleCommsMode, m_lini, "Scale", "CommsMode", 0)
NORVIK_INT(CrystalForInvoices, m_lini, "Crystal", "ForInvoices", 0)
NORVIK_TEXT(CrystalInvoiceFile, m_lini, "Crystal", "InvoiceFile", "")
NORVIK_INT(PLUNotFound, m_lini, "Store", "PLUNotFound", 0)
NORVIK_TEXT(CadmusMerchant, m_lini, "Store", "CadmusMerchant", "1")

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
    return m_lini.GetPrintPort(20);
}

void TStore::SetDrawerPort(const QString &Text)
{
    m_lini.SetPrintPort(20, Text);
}

QString TStore::GetKitchenPort(int K)
{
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
    m_services.Trace.TraceStart(QStringLiteral("UpdateStockAndPLU"));
    if (Trigger != 0 && Trigger != GetUpdateStock()) {
        m_services.Trace.TraceStop(QStringLiteral("UpdateStockAndPLU:exit"));
        return;
    }
    const QString id = GetStoreID();
    const QString store = GetStoreNumber();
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
    if (id != store || !fromData) {
        const std::pair<QString, QString> stems[] = {
            {QStringLiteral("PLUPD") + id, QStringLiteral("PLUPD") + store},
            {QStringLiteral("STUPD") + id.left(2) + u'_', QStringLiteral("STUPD") + store.left(2) + u'_'},
        };
        QStringList copied;
        for (const auto &[from, to] : stems) {
            const QString targetTable = FileResolver::resolve(data, to + QStringLiteral(".DBF"));
            // The server merges and deletes the target: it is not replaced while in use.
            dbf::DbfTable hold;
            if (QFileInfo(targetTable).isFile()) {
                try {
                    hold.open(nativePath(targetTable), dbf::DbfTable::OpenMode::Exclusive);
                } catch (const dbf::DbfLockError &e) {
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
                if (QFileInfo(source).isFile() && !sameFile(source, target))
                    copied << source;
            }
        }
        if (fromData) {
            for (const QString &source : copied)
                if (!QFile::remove(source))
                    m_services.Ui.BugTrack(QStringLiteral("UpdateStockAndPLU: cannot delete %1").arg(source));
        }
    }
    m_services.Server.Tx(commandLine({QStringLiteral("STORE"), store, QStringLiteral("UPDATE")}), 10, true);
    m_services.Trace.TraceStop(QStringLiteral("UpdateStockAndPLU:posted"));
}

} // namespace norvik
