#pragma once

#include "core/base/Currency.h"
#include "till/foundation/TillServices.h"

#include <QString>
#include <functional>
#include <mutex>

namespace norvik {

class TIni;
class TLIni;
struct TenderEntry;

// The tender totals of the current sale, read and written by the sale's part payments (the sale
// engine's TPosMoney answers them).
class TTenderTotals {
public:
    virtual ~TTenderTotals() = default;
    // A tender of the tender catalogue; cash is set through SetCash (so cash-rounded).
    virtual Currency Amount(const TenderEntry &Tender) const = 0;
    virtual void SetAmount(const TenderEntry &Tender, Currency Value) = 0;
    virtual Currency CashAmount() const = 0;
    virtual Currency CashOutAmount() const = 0;
    virtual Currency TipAmount() const = 0;
    virtual Currency PartPaidAmount() const = 0;
    // Every tender of the catalogue added up.
    virtual Currency GetTotalTendered() const = 0;
    virtual Currency GetChange() const = 0;

    // Cash, cash out and payment amount are cash-rounded; SetCashOut throws EKavGeneralError when
    // rounding changed the value. SetPartPaid tells the sales screen.
    virtual void SetCash(Currency Value) = 0;
    virtual void SetCashOut(Currency Value) = 0;
    virtual void SetTip(Currency Value) = 0;
    virtual void SetPartPaid(Currency Value) = 0;
    virtual void SetPaymentAmount(Currency Value) = 0;
};


// Typed access to the settings of the store (shared store) and of the terminal (terminal store),
// the store's tax rates from O7SETUP.DBF, the receipt count of a sale and the import of item and
// stock update files. Main thread only.
class TStore {
public:
    static constexpr const char *Module = "Client\\PosBPL\\KavStore";

    // services: the data folder, the trace lines, the log box and the site server.
    TStore(TIni &ini, TLIni &lini, const TillServices &services);
    ~TStore();
    TStore(const TStore &) = delete;
    TStore &operator=(const TStore &) = delete;

    // Opens the store's tables for a store number (the data module fills it in).
    std::function<void(const QString &Store)> OnOpenStore;
    // The store number as last read or set, for threads other than the main thread; empty until
    // then. Any thread.
    QString PublishedStoreNumber() const;
    // The current sale's tender totals (the sale engine sets them); none counts as all zero.
    const TTenderTotals *TenderTotals = nullptr;

    // Store identity and areas.
    QString GetStoreNumber();
    // Writes the number (asking about the printer transfer when it changes) and opens the store;
    // the number this object last set does nothing.
    void SetStoreNumber(const QString &Store);
    QString GetStoreID();
    void SetStoreID(const QString &Id);
    // Area N of the store's table plan: the stored name, else 1 "Main", 2 "Bar", 3 "Upstairs",
    // 4 "Outside", 5 "Staff", others "Unused".
    QString GetAreaName(int N);
    void SetAreaName(int N, const QString &Text);

    // Tax rates 0-5 in percent, read once per run from the first row of O7SETUP.DBF; other numbers
    // answer rate 0.
    Currency GetTaxRate(int N);
    void SetTaxRate(int N, Currency Rate);
    int GetIndustry();
    bool IsTableService();
    int GetUpdateStock();
    int GetGSTMethod();
    bool GetPopClerk();
    void SetPopClerk(bool B);
    bool GetTouchScreen() const { return TouchScreen; }
    void SetTouchScreen(bool B);

    // Shared store.
    bool GetExport();
    void SetExport(bool B);
    int GetDeleteDays();
    void SetDeleteDays(int Days);
    bool GetItemCost();
    void SetItemCost(bool B);
    bool GetItemise();
    void SetItemise(bool B);
    bool GetMenuMode();
    void SetMenuMode(bool B);
    // Store:MainCols and Store:SecCols: button columns of the two sales-screen menus.
    int GetMainCols();
    int GetSecCols();
    bool GetNonSale();
    void SetNonSale(bool B);
    bool GetNSExplain();
    void SetNSExplain(bool B);
    bool GetCancelExplain();
    void SetCancelExplain(bool B);
    bool GetOverPay();
    void SetOverPay(bool B);
    bool GetPrtBal();
    void SetPrtBal(bool B);
    bool GetRearD();
    void SetRearD(bool B);
    bool GetSplitSales();
    void SetSplitSales(bool B);
    bool GetVIPSurch();
    void SetVIPSurch(bool B);
    bool GetQuickFS();
    void SetQuickFS(bool B);
    bool GetFSExpiry();
    void SetFSExpiry(bool B);
    bool GetKPCovers();
    void SetKPCovers(bool B);
    bool GetKPFSAddress();
    void SetKPFSAddress(bool B);
    bool GetKPFSName();
    void SetKPFSName(bool B);
    bool GetKPFSTelephone();
    void SetKPFSTelephone(bool B);
    bool GetKPDelay();
    void SetKPDelay(bool B);
    bool GetKPPriority();
    void SetKPPriority(bool B);
    bool GetAskDelivery();
    void SetAskDelivery(bool B);
    bool GetCardSign(int Card);
    void SetCardSign(int Card, bool B);
    bool GetCardCashOut(int Card);
    void SetCardCashOut(int Card, bool B);
    bool GetShowNumber();
    void SetShowNumber(bool B);
    int GetLaybyMax();
    void SetLaybyMax(int Value);
    int GetLaybyDeposit();
    void SetLaybyDeposit(int Value);
    QString GetRearClosed();
    void SetRearClosed(const QString &Text);
    QString GetRearEndSale();
    void SetRearEndSale(const QString &Text);
    QString GetEmail();
    void SetEmail(const QString &Text);
    int GetOTCPrice();
    void SetOTCPrice(int Value);
    QString GetFSOfferID();
    void SetFSOfferID(const QString &Text);

    // Terminal store.
    bool GetTableDemand();
    void SetTableDemand(bool B);
    bool GetFreqStart();
    void SetFreqStart(bool B); // written every time
    QString GetPrintPort(int N);
    void SetPrintPort(int N, const QString &Text);
    QString GetPrintOutput(int N);
    void SetPrintOutput(int N, const QString &Text);
    int GetValidBaud();
    void SetValidBaud(int Value);
    QString GetDrawerPort();
    void SetDrawerPort(const QString &Text);
    // Kitchen printer K (1-5): Print:PortM / Print:OutputM with M = 10 + K.
    QString GetKitchenPort(int K);
    void SetKitchenPort(int K, const QString &Text);
    QString GetKitchenOutput(int K);
    void SetKitchenOutput(int K, const QString &Text);
    int GetLinesAfter();
    void SetLinesAfter(int Value);
    int GetLinesBefore();
    void SetLinesBefore(int Value);
    bool GetCutPaper();
    void SetCutPaper(bool B);
    QString GetRearPort();
    void SetRearPort(const QString &Text);
    int GetRearType();
    void SetRearType(int Value);
    int GetRearBaud();
    void SetRearBaud(int Value);
    bool GetNoCashDrawer();
    void SetNoCashDrawer(bool B);
    QString GetOTCName();
    void SetOTCName(const QString &Text);
    int GetScannerBaud();
    void SetScannerBaud(int Value);
    bool GetScannerEnabled();
    void SetScannerEnabled(bool B);
    QString GetScannerPort();
    void SetScannerPort(const QString &Text);
    int GetScaleBaud();
    void SetScaleBaud(int Value);
    QString GetScalePort();
    void SetScalePort(const QString &Text);
    int GetScaleMode();
    void SetScaleMode(int Value);
    int GetScaleCommsMode();
    void SetScaleCommsMode(int Value);
    int GetCrystalForInvoices();
    void SetCrystalForInvoices(int Value);
    QString GetCrystalInvoiceFile();
    void SetCrystalInvoiceFile(const QString &Text);
    int GetPLUNotFound();
    void SetPLUNotFound(int Value);
    QString GetCadmusMerchant();
    void SetCadmusMerchant(const QString &Text);

    // Item and stock update import. Trigger: 0 menu, 1 store open at start-up, 2 start of a new
    // sale, 3 end of a Z report; Folder: where the update files lie.
    void UpdateStockAndPLU(int Trigger, const QString &Folder);
    // The report invoice runs on the built-in layout; tests clear the flag to leave it out.
    bool CrystalAvailable = true;
    bool CrystalInstalled() const { return CrystalAvailable; }

    bool TaxRatesLoaded = false;
    Currency TaxRates[6];
    bool TouchScreen = true;
    QString StoreNumber;

private:
    void publish(const QString &number);
    QString setupTablePath() const;
    // One update file: copied when its source exists; false (logged) when the copy failed.
    bool copyUpdateFile(const QString &source, const QString &target);

    TIni &m_ini;
    TLIni &m_lini;
    TillServices m_services;
    QString m_openedStore;
    mutable std::mutex m_publishedMutex;
    QString m_publishedNumber;
};

// The program's store settings, set by the foundation modules; null before and after.

} // namespace norvik
