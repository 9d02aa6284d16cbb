#pragma once
// TPosShopper: the frequent shopper of the current sale with its TRACKER and CLUB record; after a
// sale it moves the shopper's dollars, points, offer progress and purchase log, in the data folder
// (Store:ShopLocal) or through the shopper link.
#include "core/base/Currency.h"
#include "KavDebtor.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/values/SaleDataSource.h"
#include "shopper/ShopperRules.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace norvik {

class TDM;
class TDMR;
struct SaleServices;
class TPosMoney;
class TPosOffer;
class TSell;

// The till's side of the shopper server: one request, its reply lines. A request that could not be
// sent or answered gives false.
class TShopperLink {
public:
    virtual ~TShopperLink() = default;
    virtual bool Connected() = 0;
    virtual bool SendQuery(const QList<QByteArray> &Lines, QList<QByteArray> &Reply) = 0;
};

// One TRACKER or CLUB row by field name, as read from the table or from a READ reply.
using TShopperRow = QHash<QString, QString>;

// The layby bookings read it as the shopper card (TrimmedAccount, Name).
class TPosShopper : public TOfferShopper, public TShopperCard {
public:
    // Set by whoever builds the shopper (the sale modules); one used while unset is an assertion
    // failure (Offers and Link may stay null).
    const SaleServices *Services = nullptr;
    TPosOffer *Offers = nullptr;
    TPosMoney *Money = nullptr;
    TSell *Sell = nullptr;
    TShopperLink *Link = nullptr;
    // The local copies that READ replies fill (ShopperData), and the data module that fills them.
    SaleDataSource Data;
    std::function<bool()> Local;
    std::function<QString()> StoreId;
    // The bonus receipt: header, these lines, footer of message set 0 on the receipt printer.
    std::function<void(const QStringList &Lines)> PrintBonusReceipt;

    QString Account;
    Currency Bonus;
    QString MESSAGE;
    QString ADDR1, ADDR2;
    QString CITY;
    QString DELIVERY;
    Currency DOLLAVAIL;
    int LST_PU_NUM = 0;
    int ClubRecNo = 0;
    QString CLUB;
    QString CLUBDESC;
    QString PHONE;
    Currency DISC;
    int PRICELEVEL = 0;
    int CLUBPTS = 0;
    int CLUBREWRD = 0;
    Currency CLUBDOLL;
    int OFFRITEM = 0;
    Currency TTL_PU_AMT;
    std::array<QString, 5> MESSAGES;

    // The account becomes the current shopper; blank clears the shopper.
    void SetAccount(const QString &NewAccount);
    // The shopper's next purchase number (a layby's number); 0 when the row is locked elsewhere.
    int NextPurchaseNo();
    bool AddDeposit(Currency Amount);
    // Whether the shopper log holds the deposit of Docket to account Of (a "DEPOSIT" row of the
    // account and docket): decides a credit that was sent and not answered, and completes the
    // shopper's row when the credit was cut off after its log row. Known only in local shopper
    // mode; nullopt otherwise.
    std::optional<bool> HasDeposit(const QString &Of, const QString &Docket);
    // After a finished sale: offer progress, dollars and points, purchase log, bonus receipt. False
    // when the shopper could not be updated (logged).
    bool UpdateAfterSale(Currency Amount);
    void ResetOfferCounts();
    void AdjustOfferCounts(double Factor);
    void UpdateTrackLog();
    // Bonus granted by UpdateDollars.
    bool UpdateDollars(Currency Amount);
    void UpdateOfferItems();
    QStringList BonusReceiptLines() const;

    bool IsLocal();
    const SaleServices &services() const;
    TPosMoney &money() const;
    TSell &sell() const;
    QString dataFolder() const;
    QDate today() const;
    QString docket() const;
    QString storeId();
    bool LinkConnected();
    // The shopper table rules of local mode; log rows go through the data module's booking writer.
    shopper::ShopperRules localRules();
    // Sends one request on the link; silent abort when it is not connected or the request fails.
    QList<QByteArray> request(const QList<QByteArray> &Lines);

    // TOfferShopper
    bool Selected() const override { return !TrimmedAccount.isEmpty(); }
    Currency ClubDiscount() const override { return DISC; }
    void Reselect(TPosOffer &Offers) override;

private:
    // The rows of a READ reply, through the local copy Table.
    QList<TShopperRow> readRows(const QList<QByteArray> &Reply, bool Club);
    void LoadFromTables(const QString &NewAccount, const std::optional<TShopperRow> &Tracker,
                        const std::optional<TShopperRow> &Club);
    void LoadLocal(const QString &NewAccount);
    void LoadRemote(const QString &NewAccount);
    TPosOffer *offers() const;
};

class SaleFinaliser;
// Fills the finalisation's shopper hooks (steps 3 and 5) from Shopper.
void ConnectShopper(SaleFinaliser &Finaliser, TPosShopper &Shopper);

// "%0.2f" of the absolute value with "-" in front when negative.
QByteArray ShopperAmountText(Currency Value);


} // namespace norvik
