#pragma once
// TShopperHistory: the purchase history of the current frequent shopper for the history report,
// without windows. The rows of the shopper's last dockets are copied into the work table
// TrackLog.DBF of the terminal's state folder, from the local purchase log (CopyShopperHistory)
// or from the shopper server's SHOPPER HISTORY reply (FetchShopperHistory), and made into the
// report's lines of at most 40 characters.
//
// Failure: a state folder that is the data folder is refused before any file is touched ("The
// state folder must not be the data folder." «Sorry»): the work table is deleted and remade, and
// the file resolver ignores case, so it would be the purchase log itself. Table errors are thrown
// after every table was closed again. Main thread.
#include "core/base/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace norvik {

class TDM;
class TIni;
class TillUi;
class TPosShopper;

class TShopperHistory {
public:
    static constexpr const char *WorkTable = "TrackLog.DBF";
    static constexpr const char *NoHistoryText = "There is no history for the selected shopper.";
    static constexpr const char *NoServerText = "Could not connect to Frequent Shopper server.";
    static constexpr const char *SorryCaption = "Sorry";
    static constexpr const char *SameFolderText = "The state folder must not be the data folder.";
    static constexpr int DefaultCount = 10;
    static constexpr int MaxCount = 100;

    struct Context {
        TDM &DM;
        TIni &Ini;
        TillUi &Ui;
        TPosShopper &Shopper;
        QString DataFolder;
        QString StateFolder;
        QString StoreNumber;
        QString TermID;
        std::function<QDateTime()> Now;
        // Shopper data in the data folder ([Store] ShopLocal).
        std::function<bool()> Local;
        // Makes sure the shopper link is connected; false when it cannot be.
        std::function<bool()> Connect;
    };

    explicit TShopperHistory(Context Ctx) : m_ctx(std::move(Ctx)) {}

    QString WorkPath() const;

    // Copies the rows of the current shopper's last Count dockets (0: all) from the local purchase
    // log into the work table. False when there is no row (the work table is then left as it was).
    bool CopyShopperHistory(int Count);
    // Asks the shopper server for the same rows into the work table. False when the account
    // cannot be sent (a separator, line break or control character in it), the request fails or
    // no DATA block comes back.
    bool FetchShopperHistory(int Count);

    // The report: fills the work table as the store keeps its shoppers and answers its lines;
    // empty after the box that says why ("There is no history…", "Could not connect…", the folder
    // rule).
    QList<QByteArray> Report(int Count);
    // The lines of the work table as it stands.
    QList<QByteArray> Lines();

    TillUi &Ui() const { return m_ctx.Ui; }
    // "Customer: " and the current shopper's name, at most 60 characters.
    QString CustomerCaption() const;

private:
    bool foldersApart();
    Context m_ctx;
};

// The report's item line of one log row: the quantity prefix (none when the quantity rounds to 1)
// and description cut or padded to 27, then the amount as "%12.2f".
QByteArray HistoryItemLine(const QString &Quantity, Currency Qty, const QByteArray &Description, Currency Amount);

} // namespace norvik
