#pragma once

#include "core/base/Currency.h"
#include "core/base/Exceptions.h"
#include "core/SettingsTable.h"
#include "dbf/DbfTable.h"
#include "till/foundation/base/HubSettings.h"
#include "IniCacheObject.h"
#include "till/foundation/TillServices.h"
#include "till/foundation/base/SettingKeys.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <ctime>
#include <memory>
#include <vector>

namespace norvik {


// A settings store with ini-file operations over a DBF table of SECTION (C 35, "Section:Ident")
// and VALUE (C 80). Writes go to the master table; reads are served from a name=value cache,
// else from a read copy of the master in the program folder, refreshed whenever the master's size
// or write time differs from what it was at the last copy. Main thread only.
class TDBFIni {
public:
    static constexpr const char *Module = "Client\\PosBPL\\KavIni";
    static constexpr int KeyLength = SettingsTable::KeyLength;
    static constexpr int ValueLength = SettingsTable::ValueLength;

    // services: the folders and the user side (the printer-transfer question). programFolder:
    // where the read copy lives; empty means the services' program folder.
    explicit TDBFIni(const TillServices &services, const QString &programFolder = QString());
    virtual ~TDBFIni();
    TDBFIni(const TDBFIni &) = delete;
    TDBFIni &operator=(const TDBFIni &) = delete;

    // Binds the store to an ini file name ("<folder>/Tillex.INI"): the master is the table of the
    // same stem with ".DBF" in that folder, made (and filled from the ini file when that exists)
    // when missing. An empty name only clears the binding.
    void SetFileName(const QString &Name);
    virtual void ClearCache();

    QString FileName;
    QString MasterPath() const { return m_masterPath; }
    QString ReadCopyPath() const { return m_readCopyPath; }

    // Generic reads: cache, else read copy, else the default; the answer is then cached.
    QString ReadString(const QString &Section, const QString &Ident, const QString &Default);
    QString ReadStringN(const QString &Section, const QString &Ident, int N, const QString &Default);
    // An empty stored text answers the default; so does any other text that is not a whole number,
    // with a status-log line naming the key and the text. Never throws.
    int ReadInteger(const QString &Section, const QString &Ident, int Default);
    // True when the stored text begins with "1"; an empty stored text answers the default.
    bool ReadBool(const QString &Section, const QString &Ident, bool Default);
    bool ReadBoolN(const QString &Section, const QString &Ident, int N, bool Default);

    // Generic writes: the master record of the key (appended when missing), then the cache.
    void WriteString(const QString &Section, const QString &Ident, const QString &Value);
    void WriteStringN(const QString &Section, const QString &Ident, int N, const QString &Value);
    void WriteInteger(const QString &Section, const QString &Ident, int Value);
    void WriteBool(const QString &Section, const QString &Ident, bool Value);
    void WriteBoolN(const QString &Section, const QString &Ident, int N, bool Value);

    // A declared setting (key N of a numbered one) read with its declared default, and written; as
    // the generic reads and writes above. The setting is one of this store's.
    QString ReadString(const SettingKey &Key, int N = 0);
    int ReadInteger(const SettingKey &Key, int N = 0);
    bool ReadBool(const SettingKey &Key, int N = 0);
    void WriteString(const SettingKey &Key, int N, const QString &Value);
    void WriteInteger(const SettingKey &Key, int N, int Value);
    void WriteBool(const SettingKey &Key, int N, bool Value);

    // Clerk rights strings of "0" and "1", brought up to the current length on reading; a clerk
    // without a rights row has no right at all.
    QString GetClerkReports(const QString &ClerkKey);
    void SetClerkReports(const QString &ClerkKey, const QString &Text);
    // Removes both rights rows of the clerk (a deleted clerk's rights never pass to a new clerk of the
    // same code).
    void DeleteClerkRights(const QString &ClerkKey);
    QString GetClerkOptions(const QString &ClerkKey);
    void SetClerkOptions(const QString &ClerkKey, const QString &Text);
    static QString UpgradeClerkReports(const QString &Text);
    QString UpgradeClerkOptions(const QString &Text) const;

    // Business details for letterheads.
    QString GetRegCust1() { return ReadString(QStringLiteral("Reg"), QStringLiteral("Cust1"), QString()); }
    void SetRegCust1(const QString &Text) { setText(QStringLiteral("Reg"), QStringLiteral("Cust1"), Text); }
    QString GetRegCust2() { return ReadString(QStringLiteral("Reg"), QStringLiteral("Cust2"), QString()); }
    void SetRegCust2(const QString &Text) { setText(QStringLiteral("Reg"), QStringLiteral("Cust2"), Text); }
    QString GetRegPhone() { return ReadString(QStringLiteral("Reg"), QStringLiteral("Phone"), QString()); }
    void SetRegPhone(const QString &Text) { setText(QStringLiteral("Reg"), QStringLiteral("Phone"), Text); }
    QString GetRegFax() { return ReadString(QStringLiteral("Reg"), QStringLiteral("Fax"), QString()); }
    void SetRegFax(const QString &Text) { setText(QStringLiteral("Reg"), QStringLiteral("Fax"), Text); }
    QString GetRegTaxNo() { return ReadString(QStringLiteral("Reg"), QStringLiteral("TaxNo"), QString()); }
    void SetRegTaxNo(const QString &Text) { setText(QStringLiteral("Reg"), QStringLiteral("TaxNo"), Text); }

    // Receipt message line N (1-5) also printed on bills / printed tall.
    bool GetInvBill(int N);
    void SetInvBill(int N, bool B);
    bool GetInvEx(int N);
    void SetInvEx(int N, bool B);
    // Card N (1-6) may be over-tendered / leaves room for a signature.
    bool GetCardCashOut(int N);
    void SetCardCashOut(int N, bool B);
    bool GetCardSign(int N);
    void SetCardSign(int N, bool B);
    // Name of kitchen priority level N; its number by default.
    QString GetPriorityName(int N);
    void SetPriorityName(int N, const QString &Text);
    // Frequent-shopper data kept locally (false: a frequent-shopper server is used).
    bool GetShopLocal() { return ReadBool(Setting::ShopLocal); }
    void SetShopLocal(bool B);

    // Store number and terminal id, 3 characters each. A change asks whether the printers of the old
    // store-and-terminal identity move to the new one (PRNTPORT.DBF of the data folder).
    QString GetStoreNumber();
    void SetStoreNumber(const QString &Store);
    QString GetTermID();
    void SetTermID(const QString &TermID);

    // Printer type of a printer port (its driver name is the ident); written always.
    QString GetPrinterType(const QString &Port);
    void SetPrinterType(const QString &Port, const QString &Text);
    QString GetPrintPort(int N);
    void SetPrintPort(int N, const QString &Text);
    // "Printer", "Screen", "Both" or "None".
    QString GetPrintOutput(int N);
    void SetPrintOutput(int N, const QString &Text);
    // Background colour of resumed sale lines.
    int GetBkResumed();
    void SetBkResumed(int Colour);

    // The indexed option table (rows 0-15 of OptionKeys).
    bool GetOptionBool(int Row);
    void SetOptionBool(int Row, bool Value);
    int GetOptionInt(int Row);
    void SetOptionInt(int Row, int Value);
    QString GetOptionLine(int N, int Row);
    void SetOptionLine(int N, int Row, const QString &Text);
    bool GetOptionLineBool(int N, int Row);
    void SetOptionLineBool(int N, int Row, bool Value);

private:
    struct MasterStamp {
        bool known = false;
        off_t size = 0;
        timespec mtime{};
    };

    static QString makeKey(const QString &Section, const QString &Ident)
    {
        return SettingsTable::MakeKey(Section, Ident);
    }
    QString programFolder() const;
    void setText(const QString &Section, const QString &Ident, const QString &Text);
    void setBoolN(const QString &Section, const QString &Ident, int N, bool Default, bool Value);
    // The answer text of a key (cache, read copy, default) without caching it.
    QString lookUp(const QString &Key, const QString &DefaultText, bool *stored);
    void writeKey(const QString &Key, const QString &Value);
    // Key: the store number or the terminal id.
    void changeIdentity(const SettingKey &Key, const QString &Value);
    void transferPrinters(const QString &oldIdentity, const QString &newIdentity);

    bool CacheGet(const QString &Key, QString &Value) const;
    void CachePut(const QString &Key, const QString &Value);
    bool FindInReadCopy(const QString &Key);
    void EditKey(const QString &Key);
    void CreateAndImport();
    void refreshReadCopy();
    void openOrExplain(dbf::DbfTable &table, const QString &path);
    bool sameKey(const dbf::DbfTable &table, const QString &Key) const;

    TillServices m_services;
    QString m_programFolder;
    // The junk number settings already logged (key and text): logged once each.
    QSet<QString> m_loggedJunk;
    QString m_masterPath;
    QString m_readCopyPath;
    MasterStamp m_copied;
    dbf::DbfTable ReadCopy;
    dbf::DbfTable Master;
    QHash<QString, QString> Cache; // key in upper case -> value
};

// The terminal store: TillexL.DBF in the program folder, master and read copy in one.
class TLIni : public TDBFIni {
public:
    using TDBFIni::TDBFIni;
    ~TLIni() override;
};

// The shared store: Tillex.DBF in the data folder, read through its copy in the program folder. It
// owns the cached keys of the shared settings, the preset discounts and the fuel-pump list.
class TIni : public TDBFIni {
public:
    explicit TIni(const TillServices &services, const QString &programFolder = QString());
    ~TIni() override;

    // Empties the name cache and resets every cached key.
    void ClearCache() override;
    void AddCachedKey(TIniCacheObject *key) { m_cachedKeys.push_back(key); }
    const std::vector<TIniCacheObject *> &CachedKeys() const { return m_cachedKeys; }
    // The key object of Section:Ident (letter case ignored); null when there is none.
    TIniCacheObject *FindKey(const QString &Section, const QString &Ident) const;
    // The key object of a declared setting (number N of a numbered one); null when the setting is
    // read without one.
    TIniCacheObject *CachedKey(const SettingKey &Key, int N = 0) const;

    // Receipt message line N (0-13; 0 is always empty). Stored behind a double quote so that
    // leading blanks survive; the quote is dropped on reading.
    QString GetInvMsg(int N);
    void SetInvMsg(int N, const QString &Text);

    // FuelPump:Count entries FuelPump:Data1.. ("pump id=item number", default "00=1234"); at most
    // 100 pumps (ids are two digits).
    static constexpr int MaxFuelPumps = Setting::FuelPumpData.Count;
    void LoadFuelPumps();
    QStringList FuelPumps;

    // Keys numbered from 1.
    TIniString &InvMsg(int N) { return *at(m_invMsg, N); }
    TIniString &CardName(int N) { return *at(m_cardName, N); }
    TIniCurrency &CardMinimum(int N) { return *at(m_cardMinimum, N); }
    TIniCurrency &CardSurcharge(int N) { return *at(m_cardSurcharge, N); }
    TIniInteger &CardSType(int N) { return *at(m_cardSType, N); }
    TIniInteger &NumRcpt(int N) { return *at(m_numRcpt, N); }
    TiniDisc &Discounts(int N) { return *at(m_discounts, N); }

private:
    template <class T> static T *at(const std::vector<std::unique_ptr<T>> &keys, int n)
    {
        if (n < 1 || n > int(keys.size()))
            throw AssertionFailure(Module, "Setting number out of range: " + std::to_string(n));
        return keys[size_t(n - 1)].get();
    }
    std::vector<TIniCacheObject *> m_cachedKeys;

public:
    // Options, booleans.
    TIniBoolean VIPSales{*this, Setting::VIPSales};
    TIniBoolean GetCovers{*this, Setting::GetCovers};
    TIniBoolean GetSeat{*this, Setting::GetSeat};
    TIniBoolean PopClerk{*this, Setting::PopClerk};
    TIniBoolean SimpleClerk{*this, Setting::SimpleClerk};
    TIniBoolean Beep{*this, Setting::Beep};
    TIniBoolean VouchDoll{*this, Setting::VouchDoll};
    TIniBoolean FreqDoll{*this, Setting::FreqDoll};
    TIniBoolean AcceptLayby{*this, Setting::AcceptLayby};
    TIniBoolean AcceptCheques{*this, Setting::AcceptCheques};
    TIniBoolean FastFinalise{*this, Setting::FastFinalise};
    TIniBoolean OpnDrw{*this, Setting::OpnDrw};
    TIniBoolean PrtShpr{*this, Setting::PrtShpr};
    TIniBoolean PrtFSAddr{*this, Setting::PrtFSAddr};
    TIniBoolean PrtFSDol{*this, Setting::PrtFSDol};
    TIniBoolean PrtFSPoints{*this, Setting::PrtFSPoints};
    TIniBoolean ConsolidateInvoice{*this, Setting::ConsolidateInvoice};
    TIniBoolean ConsolidateReceipt{*this, Setting::ConsolidateReceipt};
    TIniBoolean ConsolidateKitchen{*this, Setting::ConsolidateKitchen};
    TIniBoolean KPShowSeat{*this, Setting::KPShowSeat};
    TIniBoolean ShowPlu{*this, Setting::ShowPlu};
    TIniBoolean InvDept{*this, Setting::InvDept};
    TIniBoolean InvGroup{*this, Setting::InvGroup};
    TIniBoolean TableClean{*this, Setting::TableClean};
    TIniBoolean ShowNotes{*this, Setting::ShowNotes};
    TIniBoolean PrintNotes{*this, Setting::PrintNotes};
    TIniBoolean RcptNotes{*this, Setting::RcptNotes};
    TIniBoolean TakeAway{*this, Setting::TakeAway};
    TIniBoolean QuickPay{*this, Setting::QuickPay};
    TIniBoolean AllowPartPay{*this, Setting::AllowPartPay};
    TIniBoolean HideLevelPrice{*this, Setting::HideLevelPrice};
    TIniBoolean PrintStoreNumber{*this, Setting::PrintStoreNumber};
    TIniBoolean Tipping{*this, Setting::Tipping};
    TIniBoolean BillSubtotals{*this, Setting::BillSubtotals};
    TIniBoolean AskQuotation{*this, Setting::AskQuotation};
    TIniBoolean TableFlags{*this, Setting::TableFlags};
    TIniBoolean AllowSubmenuAskQty{*this, Setting::AllowSubmenuAskQty};

    // Options, numbers and texts.
    TIniString PEPrefix{*this, Setting::PEPrefix};
    TIniString PEPrefix2{*this, Setting::PEPrefix2};
    TIniInteger PLUStart{*this, Setting::PLUStart};
    TIniInteger PLULength{*this, Setting::PLULength};
    TIniInteger PriceStart{*this, Setting::PriceStart};
    TIniInteger PriceLength{*this, Setting::PriceLength};
    TIniInteger FSStart{*this, Setting::FSStart};
    TIniInteger FSLength{*this, Setting::FSLength};
    TIniInteger ClerkStart{*this, Setting::ClerkStart};
    TIniInteger ClerkLength{*this, Setting::ClerkLength};
    TIniInteger ReceiptDebtorType{*this, Setting::ReceiptDebtorType};
    TIniInteger CashPaymentRounding{*this, Setting::CashPaymentRounding};
    TIniString RefNoName{*this, Setting::RefNoName};
    TIniString DebtChgName{*this, Setting::DebtChgName};
    TIniString DebtChgRec{*this, Setting::DebtChgRec};

    // Other sections.
    TIniInteger SecCols{*this, Setting::SecCols};
    TIniInteger MainCols{*this, Setting::MainCols};
    TIniInteger PopupCols{*this, Setting::PopupCols};
    TIniString Supplies{*this, Setting::Supplies};
    TIniInteger GSTMethod{*this, Setting::GSTMethod};
    TIniInteger DecimalsQuantity{*this, Setting::DecimalsQuantity};
    TIniInteger DecimalsDollars{*this, Setting::DecimalsDollars};
    TIniString RegOwner{*this, Setting::RegOwner};
    TIniInteger Industry{*this, Setting::Industry};
    TIniInteger UpdateStock{*this, Setting::UpdateStock};
    TIniInteger SuspendCopies{*this, Setting::SuspendCopies};
    TIniInteger MaxItemCnt{*this, Setting::MaxItemCnt};
    TIniCurrency DepositLimit{*this, Setting::DepositLimit};
    TIniInteger KPPrimary{*this, Setting::KPPrimary};
    TIniInteger KPSecond{*this, Setting::KPSecond};
    TIniInteger ReceiptPrimary{*this, Setting::ReceiptPrimary};
    TIniInteger ReceiptSecond{*this, Setting::ReceiptSecond};
    TIniInteger HirumSort{*this, Setting::HirumSort};
    TIniInteger HirumDefault{*this, Setting::HirumDefault};
    TIniCurrency CheckAmount{*this, Setting::CheckAmount};
    TIniInteger CheckType{*this, Setting::CheckType};
    TIniCurrency ChargeAmount{*this, Setting::ChargeAmount};
    TIniInteger ChargeType{*this, Setting::ChargeType};
    TIniCurrency RoomAmount{*this, Setting::RoomAmount};
    TIniInteger RoomType{*this, Setting::RoomType};

private:
    std::vector<std::unique_ptr<TIniString>> m_invMsg;
    std::vector<std::unique_ptr<TIniString>> m_cardName;
    std::vector<std::unique_ptr<TIniCurrency>> m_cardMinimum;
    std::vector<std::unique_ptr<TIniCurrency>> m_cardSurcharge;
    std::vector<std::unique_ptr<TIniInteger>> m_cardSType;
    std::vector<std::unique_ptr<TIniInteger>> m_numRcpt;
    std::vector<std::unique_ptr<TiniDisc>> m_discounts;
};

// What the hub, the link and the screens read of the settings through HubSettings: the shared
// store and the terminal store while the foundation modules have them open (Open .. Close);
// before and after, the defaults of HubSettings.
class DbfHubSettings : public HubSettings {
public:
    void Open(TIni &ini, TLIni &lini);
    void Close();

    using HubSettings::readBool;
    using HubSettings::readInteger;
    using HubSettings::readString;
    using HubSettings::writeString;

    QString readString(Store store, const QString &section, const QString &key,
                       const QString &def) override;
    int readInteger(Store store, const QString &section, const QString &key, int def) override;
    bool readBool(Store store, const QString &section, const QString &key, bool def) override;
    void writeString(Store store, const QString &section, const QString &key,
                     const QString &value) override;

private:
    TDBFIni &of(Store store);
    TIni *m_ini = nullptr;
    TLIni *m_lini = nullptr;
};

// The program's stores, set by the foundation modules; null before and after.

} // namespace norvik
