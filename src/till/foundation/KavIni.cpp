/*
 * Reads and writes the till's settings, kept as section-and-ident keys with text values in a DBF
 * table. A read tries the memory cache, then a copy of the table in the program folder, which is
 * renewed when the master has changed, and at last the default. A write goes straight to the
 * master under a record lock and then into the cache. SetFileName has to bind the store to a file
 * before either works. TIni adds objects for single settings, and DbfHubSettings sends the hub's
 * reads and writes to the two stores it was opened with.
 */
#include "KavIni.h"

#include "till/foundation/base/CliConfig.h"
#include "core/base/ClerkRights.h"
#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/FileResolver.h"
#include "core/Folders.h"
#include "core/base/KavMiscFuncs.h"
#include "core/LockRetry.h"
#include "core/SettingsTable.h"
#include "schema/FieldValues.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "TillServer.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/TillUi.h"

#include <QDir>
#include <QSet>
#include <mutex>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace norvik {

using FileResolver::nativePath;


namespace {

// Row 15 of the option table: no setting.
constexpr SettingKey NoOption{SettingStore::Shared, SettingType::Text, "", "", ""};

// The rows of the indexed option table.
constexpr std::array<const SettingKey *, 16> OptionKeys = {
    &Setting::AskKitchenPrepTime, &Setting::ClerkLogonButtonsX, &Setting::ClerkLogonButtonsY,
    &Setting::AskSeatEachItem,    &Setting::PrintPriceForKitchen, &Setting::FreqStart,
    &Setting::AskRefNo,           &Setting::LastInvoiceWasTAX,  &Setting::InvoiceToScreen,
    &Setting::LogonTimeout,       &Setting::AllocateOldestInvoices, &Setting::DisplayClerkSales,
    &Setting::BillBottomLine,     &Setting::BillBottomTall,     &Setting::ExportToVardo,
    &NoOption,
};

} // namespace

namespace {

using SettingsTable::SectionField;
using SettingsTable::ValueField;

// A C field as text, without its trailing blank padding.
QString fieldText(const dbf::DbfTable &table, const char *name)
{
    const std::string raw = fields::trimmedText(table, name);
    return Cp1252::toUnicode(QByteArrayView(raw.data(), qsizetype(raw.size())));
}

// The text is cut after its conversion to Cp1252, so length counts bytes as the table field does.
// Shorter text is not padded.
std::string bytes(const QString &text, int length)
{
    const QByteArray b = Cp1252::fromUnicode(text).left(length);
    return std::string(b.constData(), size_t(b.size()));
}

// The text a field of that length keeps of a value.
QString stored(const QString &text, int length)
{
    // Repeats what a trip through the table does to a value, so that the cache can hold the same
    // text. With length 3, "AB  " is cut to "AB " and ends as "AB".
    QByteArray b = Cp1252::fromUnicode(text).left(length);
    while (b.endsWith(' '))
        b.chop(1);
    return Cp1252::toUnicode(b);
}

// The result is a reference, so there is no neutral value to return for a bad row; it throws
// instead.
const SettingKey &optionRow(int Row)
{
    if (Row < 0 || Row >= int(OptionKeys.size()))
        throw AssertionFailure(TDBFIni::Module, "Option row out of range: " + std::to_string(Row));
    return *OptionKeys[size_t(Row)];
}

QString sectionOf(const SettingKey &k) { return QLatin1String(k.Section); }
QString identOf(const SettingKey &k) { return QLatin1String(k.Ident); }
QString defaultOf(const SettingKey &k) { return QLatin1String(k.Default); }
// Only the exact text "1" means true; an empty default is false.
bool boolDefault(const SettingKey &k) { return defaultOf(k) == QLatin1String("1"); }

// The whole text apart from surrounding blanks must be a number: " 12 " gives 12, "12x" returns
// false and sets value to 0.
bool parseInteger(const QString &text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

// ---- TDBFIni: binding ----

TDBFIni::TDBFIni(const TillServices &services, const QString &programFolder)
    : m_services(services), m_programFolder(Folders::withSlash(programFolder))
{
}

TDBFIni::~TDBFIni()
{
    Cache.clear();
    // A destructor must not let an exception out, so errors from closing the tables are dropped
    // here.
    try {
        ReadCopy.close();
        Master.close();
    } catch (...) {
    }
}

QString TDBFIni::programFolder() const
{
    // A folder given to the constructor wins. Otherwise the path is asked for at each call, so it
    // follows the path service.
    if (!m_programFolder.isEmpty())
        return m_programFolder;
    return Folders::withSlash(m_services.Paths.GetExePath());
}

void TDBFIni::SetFileName(const QString &Name)
{
    // An empty name is only recorded: the tables, paths and cache of an earlier binding stay as
    // they are.
    FileName = Name;
    if (Name.isEmpty())
        return;
    ReadCopy.close();
    Master.close();
    // The stamp describes the former master and must not vouch for the copy of the new one. The
    // cache is emptied for the same reason.
    m_copied = MasterStamp();
    ClearCache();

    const QFileInfo info(Name);
    const QString masterFolder = Folders::withSlash(info.path());
    QString stem = info.fileName();
    const qsizetype dot = stem.indexOf(u'.');
    // The name is cut at its first dot: "shop.v2.ini" gives "shop.DBF", and "shop" without a dot
    // gives the same.
    const QString table = (dot < 0 ? stem + u'.' : stem.left(dot + 1)) + QStringLiteral("DBF");
    m_masterPath = QDir::cleanPath(FileResolver::resolve(masterFolder, table));
    // Master and copy have the same file name in two folders. If the master already lies in the
    // program folder both paths are equal, and FindInReadCopy then reads it without copying.
    m_readCopyPath = QDir::cleanPath(FileResolver::resolve(programFolder(), table));
    if (!QFileInfo::exists(m_masterPath))
        CreateAndImport();
}

void TDBFIni::CreateAndImport()
{
    SettingsTable::Create(m_masterPath, FileName, LockRetry::Till);
}

void TDBFIni::ClearCache()
{
    Cache.clear();
}

// ---- cache, read copy, master ----

bool TDBFIni::CacheGet(const QString &Key, QString &Value) const
{
    // Keys are put into upper case on the way in and out, so the cache ignores case just as
    // sameKey does for the table.
    auto it = Cache.constFind(Key.toUpper());
    if (it == Cache.constEnd())
        return false;
    Value = it.value();
    return true;
}

void TDBFIni::CachePut(const QString &Key, const QString &Value)
{
    // An empty value is not kept, so a setting that is empty is looked up in the table at every
    // read.
    if (Value.isEmpty())
        Cache.remove(Key.toUpper());
    else
        Cache.insert(Key.toUpper(), Value);
}

bool TDBFIni::sameKey(const dbf::DbfTable &table, const QString &Key) const
{
    return fieldText(table, SectionField).compare(Key, Qt::CaseInsensitive) == 0;
}

void TDBFIni::openOrExplain(dbf::DbfTable &table, const QString &path)
{
    // A lock error goes on unchanged, so callers can still tell a busy table from a broken one.
    // Other errors are worded anew with the master's path, even when it is the read copy that
    // fails to open.
    try {
        table.open(nativePath(path));
    } catch (const dbf::DbfLockError &) {
        throw;
    } catch (const dbf::DbfError &e) {
        throw dbf::DbfError("Settings table " + nativePath(m_masterPath) +
                            " cannot be read: " + e.what());
    }
    // The table is closed before the throw; left open, it would pass the isOpen tests of later
    // calls and be used without its fields.
    if (table.fieldIndex(SectionField) < 0 || table.fieldIndex(ValueField) < 0) {
        table.close();
        throw dbf::DbfError("Settings table " + nativePath(m_masterPath) +
                            " has no SECTION and VALUE fields");
    }
}

namespace {

bool statFile(const QString &path, struct stat &st)
{
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

// Equal size and equal modification time, down to the nanosecond, count as an unchanged file.
bool sameStamp(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

void TDBFIni::refreshReadCopy()
{
    struct stat master;
    // A missing master is an error even when an older copy is still there, so stale settings are
    // not used silently.
    if (!statFile(m_masterPath, master))
        throw dbf::DbfError("Settings table " + nativePath(m_masterPath) + " is missing");
    const bool copyMissing = !QFileInfo::exists(m_readCopyPath);
    // Copying is skipped only when the copy exists and the master still has the size and time
    // noted at the last settled copy.
    if (!copyMissing && m_copied.known && m_copied.size == master.st_size &&
        m_copied.mtime.tv_sec == master.st_mtim.tv_sec && m_copied.mtime.tv_nsec == master.st_mtim.tv_nsec)
        return;

    // The copy is about to be overwritten, so it must not stay open; FindInReadCopy opens it again
    // afterwards.
    ReadCopy.close();
    QDir().mkpath(QFileInfo(m_readCopyPath).path());
    // A copy taken while another terminal writes can be torn: copy again while the master changes.
    // When it never settles the stamp stays unknown, so the next miss copies again.
    struct stat before = master;
    bool settled = false;
    // Tries at most three times. If the master had 1000 bytes before the first copy and 1064 after
    // it, 1064 becomes the new reference and the file is copied again; still 1064 after that copy,
    // it has settled.
    for (int attempt = 0; attempt < 3 && !settled; ++attempt) {
        KavMiscFuncs::FileCopy(m_masterPath, m_readCopyPath);
        struct stat after;
        // A master that can no longer be examined after the copy also ends the loop as settled.
        settled = !statFile(m_masterPath, after) || sameStamp(before, after);
        if (!settled)
            before = after;
    }
    m_copied.known = settled;
    m_copied.size = before.st_size;
    m_copied.mtime = before.st_mtim;
    // Cached values may come from the older master, so they go together with the old copy.
    ClearCache();
}

// Leaves ReadCopy standing on the record it found, which lookUp then reads. The table is walked
// from the top and the first record with the key wins.
bool TDBFIni::FindInReadCopy(const QString &Key)
{
    Master.close();
    // This may close the read copy, so it has to come before the isOpen test below.
    if (m_readCopyPath != m_masterPath)
        refreshReadCopy();
    if (!ReadCopy.isOpen())
        openOrExplain(ReadCopy, m_readCopyPath);
    for (ReadCopy.goTop(); !ReadCopy.eof(); ReadCopy.skip())
        if (sameKey(ReadCopy, Key))
            return true;
    return false;
}

// Closes the read copy first, since both paths may name the same file. Master is left open on the
// key's record for PostValue, and the caller has to release the lock.
void TDBFIni::EditKey(const QString &Key)
{
    ReadCopy.close();
    if (!Master.isOpen())
        openOrExplain(Master, m_masterPath);
    SettingsTable::EditKey(Master, Key, LockRetry::Till);
}

// A cache hit does not look at the master. A change made by another terminal is seen only when
// some other key misses the cache, the master turns out to have changed and the whole cache is
// emptied.
QString TDBFIni::lookUp(const QString &Key, const QString &DefaultText, bool *found)
{
    QString value;
    if (CacheGet(Key, value)) {
        *found = true;
        return value;
    }
    if (m_masterPath.isEmpty())
        throw AssertionFailure(Module, "Settings store used before it was bound to a file");
    *found = FindInReadCopy(Key);
    // The value comes from the record on which FindInReadCopy stopped, so nothing may move
    // ReadCopy in between.
    return *found ? fieldText(ReadCopy, ValueField) : DefaultText;
}

void TDBFIni::writeKey(const QString &Key, const QString &Value)
{
    if (m_masterPath.isEmpty())
        throw AssertionFailure(Module, "Settings store used before it was bound to a file");
    EditKey(Key);
    SettingsTable::PostValue(Master, Value);
    // The master stays open: its record lock must not.
    Master.unlockAll();
    // The cache takes the value as the field keeps it, cut and without trailing blanks, so reads
    // before and after a cache reset agree. An error in the steps above skips this, and the cache
    // keeps the old value.
    CachePut(Key, stored(Value, ValueLength));
}

// ---- generic reads and writes ----

QString TDBFIni::ReadString(const QString &Section, const QString &Ident, const QString &Default)
{
    const QString key = makeKey(Section, Ident);
    bool found = false;
    const QString text = lookUp(key, Default, &found);
    // A default is cached too. Until the cache is emptied or the key is written, later reads of a
    // missing key get the default of the first read, even if they pass another one.
    CachePut(key, text);
    return text;
}

QString TDBFIni::ReadStringN(const QString &Section, const QString &Ident, int N, const QString &Default)
{
    // The number becomes part of the key: ident "L" with N = 2 reads "L2".
    return ReadString(Section, Ident + QString::number(N), Default);
}

int TDBFIni::ReadInteger(const QString &Section, const QString &Ident, int Default)
{
    const QString key = makeKey(Section, Ident);
    bool found = false;
    const QString text = lookUp(key, QString::number(Default), &found);
    // A setting that exists but is blank counts as not set and gives the default, without a log
    // line.
    if (text.trimmed().isEmpty())
        return Default;
    int value = 0;
    // ReadString may have cached the same junk text. Taking it out sends the next read back to the
    // table, where a corrected value can be found.
    if (!parseInteger(text, value)) {
        // Junk in a number setting must not stop the till: the default stands and the log says why.
        Cache.remove(key.toUpper());
        // Once per key and text: the idle lock reads its setting every second.
        if (!m_loggedJunk.contains(key + u'\n' + text)) {
            m_loggedJunk.insert(key + u'\n' + text);
            TillLog(QStringLiteral("Setting %1: '%2' is not a valid integer value, %3 used")
                        .arg(key, text, QString::number(Default)));
        }
        return Default;
    }
    // Only text that reads as a number is cached here.
    CachePut(key, text);
    return value;
}

bool TDBFIni::ReadBool(const QString &Section, const QString &Ident, bool Default)
{
    const QString key = makeKey(Section, Ident);
    bool found = false;
    const QString text = lookUp(key, Default ? QStringLiteral("1") : QStringLiteral("0"), &found);
    CachePut(key, text);
    // A found but empty setting gives the default. Otherwise the first character alone decides:
    // "1" and "1x" are true, "0" and "Y" are false.
    if (text.isEmpty())
        return Default;
    return text.at(0) == u'1';
}

bool TDBFIni::ReadBoolN(const QString &Section, const QString &Ident, int N, bool Default)
{
    return ReadBool(Section, Ident + QString::number(N), Default);
}

void TDBFIni::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    writeKey(makeKey(Section, Ident), Value);
}

void TDBFIni::WriteStringN(const QString &Section, const QString &Ident, int N, const QString &Value)
{
    WriteString(Section, Ident + QString::number(N), Value);
}

void TDBFIni::WriteInteger(const QString &Section, const QString &Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

void TDBFIni::WriteBool(const QString &Section, const QString &Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TDBFIni::WriteBoolN(const QString &Section, const QString &Ident, int N, bool Value)
{
    WriteBool(Section, Ident + QString::number(N), Value);
}

// ---- fixed accessors ----

QString TDBFIni::UpgradeClerkReports(const QString &Text)
{
    return ClerkRights::UpgradeReports(Text);
}

QString TDBFIni::UpgradeClerkOptions(const QString &Text) const
{
    // The result depends on the AllowPriceLevelChange configuration as well as on the text, so the
    // same stored options can read differently on differently configured tills.
    return ClerkRights::UpgradeOptions(Text, Config().AllowPriceLevelChange);
}

QString TDBFIni::GetClerkReports(const QString &ClerkKey)
{
    // The upgrade is applied to the text on its way out; the stored text is not changed by reading
    // it.
    return UpgradeClerkReports(ReadString(QStringLiteral("ClerkR"), ClerkKey, QString()));
}

void TDBFIni::SetClerkReports(const QString &ClerkKey, const QString &Text)
{
    WriteString(QStringLiteral("ClerkR"), ClerkKey, Text);
}

void TDBFIni::DeleteClerkRights(const QString &ClerkKey)
{
    if (m_masterPath.isEmpty())
        throw AssertionFailure(Module, "Settings store used before it was bound to a file");
    // Reports and options are two separate records, deleted one after the other. If the second
    // deletion fails, the first stays done.
    for (const char *section : {"ClerkR", "ClerkS"}) {
        const QString key = makeKey(QLatin1String(section), ClerkKey);
        // The same order as in EditKey: the read copy is closed before the master is opened, as
        // they may be one file.
        ReadCopy.close();
        if (!Master.isOpen())
            openOrExplain(Master, m_masterPath);
        SettingsTable::DeleteKey(Master, key, LockRetry::Till);
        // Without this the deleted rights would still be answered from memory.
        Cache.remove(key.toUpper());
    }
}

QString TDBFIni::GetClerkOptions(const QString &ClerkKey)
{
    return UpgradeClerkOptions(ReadString(QStringLiteral("ClerkS"), ClerkKey, QString()));
}

void TDBFIni::SetClerkOptions(const QString &ClerkKey, const QString &Text)
{
    // Options are upgraded before they are stored as well as when they are read, whereas
    // SetClerkReports stores its text as given.
    WriteString(QStringLiteral("ClerkS"), ClerkKey, UpgradeClerkOptions(Text));
}

void TDBFIni::setText(const QString &Section, const QString &Ident, const QString &Text)
{
    // An unchanged value costs no write and no lock on the shared table.
    if (ReadString(Section, Ident, QString()) != Text)
        WriteString(Section, Ident, Text);
}

void TDBFIni::setBoolN(const QString &Section, const QString &Ident, int N, bool Default, bool Value)
{
    // The comparison includes the default. A value equal to it is not written while the key is
    // absent, so such a setting would follow a later change of the default.
    if (ReadBoolN(Section, Ident, N, Default) != Value)
        WriteBoolN(Section, Ident, N, Value);
}

bool TDBFIni::GetInvBill(int N)
{
    return ReadBoolN(sectionOf(Setting::InvBill), identOf(Setting::InvBill), N, boolDefault(Setting::InvBill));
}

bool TDBFIni::GetInvEx(int N)
{
    return ReadBoolN(sectionOf(Setting::InvEx), identOf(Setting::InvEx), N, boolDefault(Setting::InvEx));
}

bool TDBFIni::GetCardCashOut(int N)
{
    return ReadBoolN(sectionOf(Setting::CardCashOut), identOf(Setting::CardCashOut), N, boolDefault(Setting::CardCashOut));
}

bool TDBFIni::GetCardSign(int N)
{
    return ReadBoolN(sectionOf(Setting::CardSign), identOf(Setting::CardSign), N, boolDefault(Setting::CardSign));
}

void TDBFIni::SetInvBill(int N, bool B)
{
    setBoolN(sectionOf(Setting::InvBill), identOf(Setting::InvBill), N, boolDefault(Setting::InvBill), B);
}

void TDBFIni::SetInvEx(int N, bool B)
{
    setBoolN(sectionOf(Setting::InvEx), identOf(Setting::InvEx), N, boolDefault(Setting::InvEx), B);
}

void TDBFIni::SetCardCashOut(int N, bool B)
{
    setBoolN(sectionOf(Setting::CardCashOut), identOf(Setting::CardCashOut), N, boolDefault(Setting::CardCashOut), B);
}

void TDBFIni::SetCardSign(int N, bool B)
{
    setBoolN(sectionOf(Setting::CardSign), identOf(Setting::CardSign), N, boolDefault(Setting::CardSign), B);
}

QString TDBFIni::GetPriorityName(int N)
{
    // A priority without a name is called by its number: N = 3 reads the key "L3" and gives "3"
    // when there is none.
    return ReadStringN(QStringLiteral("Priority"), QStringLiteral("L"), N, QString::number(N));
}

void TDBFIni::SetPriorityName(int N, const QString &Text)
{
    if (GetPriorityName(N) != Text)
        WriteStringN(QStringLiteral("Priority"), QStringLiteral("L"), N, Text);
}

void TDBFIni::SetShopLocal(bool B)
{
    if (GetShopLocal() != B)
        WriteBool(Setting::ShopLocal, 0, B);
}

QString TDBFIni::GetStoreNumber()
{
    return ReadString(Setting::StoreNumber).left(3);
}

QString TDBFIni::GetTermID()
{
    return ReadString(Setting::TermID).left(3);
}

void TDBFIni::SetStoreNumber(const QString &Store)
{
    changeIdentity(Setting::StoreNumber, Store);
}

void TDBFIni::SetTermID(const QString &TermID)
{
    changeIdentity(Setting::TermID, TermID);
}

// Writes a new store number or terminal ID and, if the user agrees, moves the printers to the new
// identity. Only the first three characters count, so a value that differs later on changes
// nothing and asks nothing.
void TDBFIni::changeIdentity(const SettingKey &Key, const QString &Value)
{
    const QString value = Value.left(3);
    if (value == ReadString(Key).left(3))
        return;
    // The old identity must be read before the write, because afterwards both getters give the new
    // one. Store "001" with terminal "02" makes "00102".
    const QString oldIdentity = GetStoreNumber() + GetTermID();
    WriteString(Key, 0, value);
    const QString question =
        QStringLiteral("Do you want to transfer the printers associated with this terminal?");
    // The new identity is already stored at this point; answering no only leaves the printer
    // records under the old one.
    if (!m_services.Ui.MessageYesNo(question, QStringLiteral("Printer Configuration")))
        return;
    transferPrinters(oldIdentity, GetStoreNumber() + GetTermID());
}

// Gives the new identity to each printer record whose PORTID equals the old one. The records are
// changed one at a time, so an error on the way leaves the earlier ones already moved.
void TDBFIni::transferPrinters(const QString &oldIdentity, const QString &newIdentity)
{
    const QString path = FileResolver::resolve(m_services.Paths.DataPath, QStringLiteral("PRNTPORT.DBF"));
    dbf::DbfTable ports; // closed on every way out
    ports.open(nativePath(path));
    for (ports.goTop(); !ports.eof(); ports.skip()) {
        if (fieldText(ports, "PORTID") != oldIdentity)
            continue;
        // The record is locked before it is edited, with the till's usual retries. If the lock is
        // still not had, the transfer stops with an error that names the record.
        if (!LockRetry::Till.run([&ports] { return ports.tryLockRecord(); }))
            throw dbf::DbfLockError("Printer record " + std::to_string(ports.recNo()) + " of " +
                                    nativePath(path) + " is locked");
        ports.edit();
        // The identity is cut to 10 bytes of Cp1252 text.
        ports.setText("PORTID", bytes(newIdentity, 10));
        ports.post();
        ports.unlockRecord();
    }
    ports.close();
}

QString TDBFIni::GetPrinterType(const QString &Port)
{
    return ReadString(QStringLiteral("Printer"), Port, QStringLiteral("CASIO"));
}

void TDBFIni::SetPrinterType(const QString &Port, const QString &Text)
{
    WriteString(QStringLiteral("Printer"), Port, Text);
}

QString TDBFIni::GetPrintPort(int N)
{
    return ReadStringN(sectionOf(Setting::PrintPort), identOf(Setting::PrintPort), N, defaultOf(Setting::PrintPort));
}

void TDBFIni::SetPrintPort(int N, const QString &Text)
{
    if (GetPrintPort(N) != Text)
        WriteStringN(sectionOf(Setting::PrintPort), identOf(Setting::PrintPort), N, Text);
}

QString TDBFIni::GetPrintOutput(int N)
{
    return ReadStringN(sectionOf(Setting::PrintOutput), identOf(Setting::PrintOutput), N, defaultOf(Setting::PrintOutput));
}

void TDBFIni::SetPrintOutput(int N, const QString &Text)
{
    if (GetPrintOutput(N) != Text)
        WriteStringN(sectionOf(Setting::PrintOutput), identOf(Setting::PrintOutput), N, Text);
}

int TDBFIni::GetBkResumed()
{
    return ReadInteger(QStringLiteral("Color"), QStringLiteral("BkResumed"), 0xE5E5E5);
}

void TDBFIni::SetBkResumed(int Colour)
{
    if (GetBkResumed() != Colour)
        WriteInteger(QStringLiteral("Color"), QStringLiteral("BkResumed"), Colour);
}

// ---- declared settings ----

QString TDBFIni::ReadString(const SettingKey &Key, int N)
{
    return ReadString(Key.SectionText(), Key.IdentOf(N), Key.DefaultText());
}

int TDBFIni::ReadInteger(const SettingKey &Key, int N)
{
    int def = 0;
    // A declared default that is not a number, such as an empty one, counts as 0.
    if (!parseInteger(Key.DefaultText(), def))
        def = 0;
    return ReadInteger(Key.SectionText(), Key.IdentOf(N), def);
}

bool TDBFIni::ReadBool(const SettingKey &Key, int N)
{
    return ReadBool(Key.SectionText(), Key.IdentOf(N), boolDefault(Key));
}

void TDBFIni::WriteString(const SettingKey &Key, int N, const QString &Value)
{
    WriteString(Key.SectionText(), Key.IdentOf(N), Value);
}

// N comes before Value and both are int, so swapped arguments compile without complaint and write
// to another key.
void TDBFIni::WriteInteger(const SettingKey &Key, int N, int Value)
{
    WriteInteger(Key.SectionText(), Key.IdentOf(N), Value);
}

void TDBFIni::WriteBool(const SettingKey &Key, int N, bool Value)
{
    WriteBool(Key.SectionText(), Key.IdentOf(N), Value);
}

// ---- option table ----

bool TDBFIni::GetOptionBool(int Row)
{
    // Row is the position in OptionKeys, so moving an entry there changes which setting existing
    // callers reach. The row's declared type is not checked: the method called decides how the
    // text is read.
    const SettingKey &k = optionRow(Row);
    return ReadBool(sectionOf(k), identOf(k), boolDefault(k));
}

void TDBFIni::SetOptionBool(int Row, bool Value)
{
    const SettingKey &k = optionRow(Row);
    // Writes at each call, without first comparing with the stored value as setText and setBoolN
    // do.
    WriteBool(sectionOf(k), identOf(k), Value);
}

int TDBFIni::GetOptionInt(int Row)
{
    const SettingKey &k = optionRow(Row);
    int def = 0;
    if (!parseInteger(defaultOf(k), def))
        def = 0;
    return ReadInteger(sectionOf(k), identOf(k), def);
}

void TDBFIni::SetOptionInt(int Row, int Value)
{
    const SettingKey &k = optionRow(Row);
    WriteInteger(sectionOf(k), identOf(k), Value);
}

QString TDBFIni::GetOptionLine(int N, int Row)
{
    const SettingKey &k = optionRow(Row);
    // Row picks the setting and N is added to its ident, so a line is found again only with the
    // same pair that wrote it.
    return ReadStringN(sectionOf(k), identOf(k), N, defaultOf(k));
}

void TDBFIni::SetOptionLine(int N, int Row, const QString &Text)
{
    const SettingKey &k = optionRow(Row);
    WriteStringN(sectionOf(k), identOf(k), N, Text);
}

bool TDBFIni::GetOptionLineBool(int N, int Row)
{
    const SettingKey &k = optionRow(Row);
    return ReadBoolN(sectionOf(k), identOf(k), N, boolDefault(k));
}

void TDBFIni::SetOptionLineBool(int N, int Row, bool Value)
{
    const SettingKey &k = optionRow(Row);
    WriteBoolN(sectionOf(k), identOf(k), N, Value);
}

// ---- TLIni, TIni ----

TLIni::~TLIni() = default;

TIni::TIni(const TillServices &services, const QString &programFolder)
    : TDBFIni(services, programFolder)
{
    // Numbers start at 1, so the object for number n stands at index n - 1 of its list.
    for (int n = 1; n <= Setting::InvMsg.Count; ++n)
        m_invMsg.push_back(std::make_unique<TIniString>(*this, Setting::InvMsg, n));
    // The four card lists share the count of CardName, so one card number is valid in all of them.
    for (int n = 1; n <= Setting::CardName.Count; ++n) {
        m_cardName.push_back(std::make_unique<TIniString>(*this, Setting::CardName, n));
        m_cardMinimum.push_back(std::make_unique<TIniCurrency>(*this, Setting::CardMinimum, n));
        m_cardSurcharge.push_back(std::make_unique<TIniCurrency>(*this, Setting::CardSurcharge, n));
        m_cardSType.push_back(std::make_unique<TIniInteger>(*this, Setting::CardSType, n));
    }
    for (int n = 1; n <= Setting::NumRcpt.Count; ++n)
        m_numRcpt.push_back(std::make_unique<TIniInteger>(*this, Setting::NumRcpt, n));
    for (int n = 1; n <= Setting::DiscName.Count; ++n)
        m_discounts.push_back(std::make_unique<TiniDisc>(*this, n));
}

TIni::~TIni() = default;

// There are two layers to empty: the text cache of the base class and the objects in m_cachedKeys,
// which would otherwise outlast it with old values.
void TIni::ClearCache()
{
    TDBFIni::ClearCache();
    for (TIniCacheObject *key : m_cachedKeys)
        key->Reset();
}

// Finds a setting by its names, ignoring case, and gives null when no object stands for it.
TIniCacheObject *TIni::FindKey(const QString &Section, const QString &Ident) const
{
    for (TIniCacheObject *key : m_cachedKeys)
        if (key->Section.compare(Section, Qt::CaseInsensitive) == 0 &&
            key->Ident.compare(Ident, Qt::CaseInsensitive) == 0)
            return key;
    return nullptr;
}

// Compares the address of the declaration and not its text, so Key has to be the declared setting
// itself; a copy with the same names finds nothing.
TIniCacheObject *TIni::CachedKey(const SettingKey &Key, int N) const
{
    for (TIniCacheObject *key : m_cachedKeys)
        if (&key->Declared == &Key && key->Number == N)
            return key;
    return nullptr;
}

// Takes off the one leading quote that SetInvMsg puts on. Text stored without a quote comes back
// as it is, and number 0 stands for no message.
QString TIni::GetInvMsg(int N)
{
    if (N == 0)
        return QString();
    QString text = InvMsg(N).GetValue();
    if (text.startsWith(u'"'))
        text.remove(0, 1);
    return text;
}

void TIni::SetInvMsg(int N, const QString &Text)
{
    if (N == 0 || GetInvMsg(N) == Text)
        return;
    // The text Hi is stored as "Hi with just the opening quote. An empty message is stored as a
    // lone quote, so it is a value of its own and reads back as empty.
    InvMsg(N).SetValue(u'"' + Text);
}

void TIni::LoadFuelPumps()
{
    FuelPumps.clear();
    // A count above MaxFuelPumps is cut to it, and a count of zero or less leaves the list empty.
    // Pump n ends up at index n - 1.
    const int count = std::min(ReadInteger(Setting::FuelPumpCount), MaxFuelPumps);
    for (int n = 1; n <= count; ++n)
        FuelPumps << ReadString(Setting::FuelPumpData, n);
}

// ---- DbfHubSettings ----

void DbfHubSettings::Open(TIni &ini, TLIni &lini)
{
    // Only the addresses are kept, so both stores must live until Close is called.
    m_ini = &ini;
    m_lini = &lini;
}

// From here on the base class HubSettings answers again, as it did before Open.
void DbfHubSettings::Close()
{
    m_ini = nullptr;
    m_lini = nullptr;
}

// Must only be called between Open and Close, since it follows the pointers unchecked. The callers
// test m_ini alone, which is enough because both pointers are set and cleared together. Each store
// other than Terminal goes to the TIni object.
TDBFIni &DbfHubSettings::of(Store store)
{
    return store == Terminal ? static_cast<TDBFIni &>(*m_lini) : static_cast<TDBFIni &>(*m_ini);
}

QString DbfHubSettings::readString(Store store, const QString &section, const QString &key,
                                   const QString &def)
{
    return m_ini ? of(store).ReadString(section, key, def) : HubSettings::readString(store, section, key, def);
}

int DbfHubSettings::readInteger(Store store, const QString &section, const QString &key, int def)
{
    return m_ini ? of(store).ReadInteger(section, key, def) : HubSettings::readInteger(store, section, key, def);
}

bool DbfHubSettings::readBool(Store store, const QString &section, const QString &key, bool def)
{
    return m_ini ? of(store).ReadBool(section, key, def) : HubSettings::readBool(store, section, key, def);
}

void DbfHubSettings::writeString(Store store, const QString &section, const QString &key,
                                 const QString &value)
{
    // Before Open and after Close the value goes to the base class and does not reach the DBF
    // table.
    if (m_ini)
        of(store).WriteString(section, key, value);
    else
        HubSettings::writeString(store, section, key, value);
}

} // namespace norvik
