#pragma once
// TShopperChooser: the frequent-shopper chooser and shopper page without windows. Local shoppers
// ([Store] ShopLocal) are TRACKER.DBF of the data folder under a table cursor; remote ones are
// TDMR's copy of TRACKER, filled from the shopper server's READ replies. The forms show what it
// says (page, tab, "Account Not Found", the current shopper) and close when Result is set.
//
// Searches: local conditions are cursor predicates (never filter text): A/C Number equals
// UPPER(ACCOUNTNUM), the other fields are contained in UPPER(field), upper case as the xBase
// engine makes it. Remote requests are "dbf¦read¦tracker" and "filter=(" + expression + ")",
// each typed text an xbLiteral; a text holding the separator, a line break or another control
// character sends nothing and counts as nothing found. A socket error (the link down or the
// request unanswered) during a scan ends the chooser with Cancel: the sale keeps its shopper.
//
// Begin opens TRACKER and CLUB (local) and End closes them, also when a step fails. Main thread.
#include "till/backoffice/data/cursor/TableCursor.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace norvik {

class TDM;
class TDMR;
class TIni;
class TStore;
class TillUi;
class TPosShopper;

// Text that a shopper-server request cannot carry: the separator, a line break or another control
// character would add fields or lines. Such a text is never sent.
bool ShopperUnsendable(const QString &Text);

class TShopperChooser {
public:
    enum class Page { Basic, Advanced };
    enum class Tab { Browse, Edit, Search, Filter, History };
    // None: the chooser stays open. Abort is either "Cancel" button.
    enum class Result { None, OK, Cancel, Abort };

    static constexpr const char *NotFoundText = "Account Not Found";
    static constexpr const char *ExpiredText = "Frequent Shopper Card Expired";
    static constexpr const char *ExpiredCaption = "Please Note";
    static constexpr const char *NobodyText = "Nobody found on current search !";
    static constexpr const char *NobodyCaption = "Search Failed";
    static constexpr const char *NoneSelectedText = "No Frequent Shopper was selected.";
    static constexpr const char *InformationCaption = "Information";
    static constexpr const char *NoHistoryShopperText = "No Frequent Shopper Selected.";
    static constexpr const char *NoRemoteShopperText = "No Frequent Shopper Selected / Available.";
    static constexpr const char *BirthdayText = "It is %1's Birthday today!";
    static constexpr const char *BirthdayCaption = "Shopper Information";
    static constexpr const char *AccountTitle = "Enter Unique A/C Number";
    static constexpr int AccountLength = 16;
    static constexpr const char *LaybyText = "This cumstomer still has outstanding layby orders. As a result, they "
                                             "may not be deleted from the system.";
    static constexpr const char *LaybyCaption = "Oustading Layby(s)";
    static constexpr const char *CurrentPrefix = "Current Shopper: ";

    struct Context {
        TDM &DM;
        TIni &Ini;
        TStore &Store;
        TillUi &Ui;
        TPosShopper &Shopper;
        // TDMR's copies (remote use); may be null when shoppers are local.
        TDMR *Remote = nullptr;
        std::function<QDate()> Today;
        std::function<bool()> Local;
        // Makes sure the shopper link is connected; false when it cannot be.
        std::function<bool()> Connect;
        // Sells an item code on the sales screen; unset in setup-page use, where "Add Items to
        // Current Sale" is not offered.
        std::function<void(const QString &Code)> SellCode;
    };

    explicit TShopperChooser(Context Ctx);
    // On a cursor of the caller's (a page's, whose binders outlive the chooser), not owned.
    TShopperChooser(Context Ctx, TTableCursor &Cursor);
    ~TShopperChooser();
    TShopperChooser(const TShopperChooser &) = delete;
    TShopperChooser &operator=(const TShopperChooser &) = delete;

    bool IsRemote() const { return m_remote; }
    // The sales screen's item sale for the next chooser use (unset: setup-page use).
    void SetSellCode(std::function<void(const QString &Code)> SellCode) { m_ctx.SellCode = std::move(SellCode); }

    // SelectShopper's steps before the form shows. False only when the shopper server is used and
    // cannot be reached (no form is then shown).
    bool Begin();
    // The setup page: TRACKER and CLUB opened, "Advanced" on "Browse" (local shoppers only).
    void BeginPage();
    // After the form closed with Result: the current shopper set, the birthday notice, the tables
    // closed. Local: true. Remote: false when the form closed with Cancel; OK with no account
    // chosen (an empty scan, or the current shopper's row not read) keeps the current shopper.
    bool End();
    // The setup page closed: a pending edit posted, the row's account made current, tables closed.
    void EndPage();

    Page CurrentPage() const { return m_page; }
    Tab CurrentTab() const { return m_tab; }
    static QString TabName(Tab T);
    static QString PageName(Page P);
    Result ModalResult() const { return m_result; }
    void SetResult(Result R) { m_result = R; }
    bool NotFoundShown() const { return m_notFound; }
    // "Current Shopper: …" of the remote "Basic" page; empty when hidden.
    QString CurrentText() const { return m_currentText; }
    // The account the remote chooser makes current on OK.
    QString ChosenAccount() const { return m_chosen; }
    // Whether "Add Items to Current Sale" is offered (chooser use with a sale).
    bool AddItemsOffered() const { return static_cast<bool>(m_ctx.SellCode) && !m_pageUse; }

    // "Select" on "Basic" with the scanned text.
    void Scan(const QString &Text);
    // "&Find Now" with the four search fields.
    void Search(const QString &Account, const QString &Surname, const QString &FirstName, const QString &Phone);
    // "&Clear Fields": also hides "Account Not Found".
    void ClearFields();
    // "Advanced" on the "Basic" page.
    void ShowAdvanced();
    // A tab chosen (or an F-key): the Filter tab sets or drops the search filter, History opens or
    // closes the journal of the shopper.
    void SetTab(Tab T);
    // "Select" and "Cancel" on the "Advanced" page.
    void Select();
    void Cancel();
    // F1..F5 tabs, F11 Cancel, F12 Select; only while "Advanced" shows. True when taken.
    bool FunctionKey(int Number);

    // Navigator insert: "Enter Unique A/C Number". False when cancelled or the account exists (then
    // on "Browse" on it); true: a new row in insert on "Edit".
    bool Create();
    // Navigator delete of the current row; false when refused (blank account, a layby owing).
    bool Delete();
    // Delete's checks alone (the navigator deletes after its own question).
    bool MayDelete();

    // The TRACKER rows (local table or remote copy); inactive before a remote reply.
    TTableCursor &Cursor() { return *m_cursor; }
    // History tab: the shopper's journal headers and the lines of the current one.
    TTableCursor *Headers() { return m_heads.get(); }
    TTableCursor *HeaderLines() { return m_lines.get(); }
    void PriorHeader();
    void NextHeader();
    // Every line of the current header sold, in index order.
    void AddItemsToSale();

    // The clubs of CLUB.DBF for the "Club" drop-down: "CLUB=CLUBDESC" in table order (local only).
    QStringList ClubEntries() const;
    // A club chosen from the drop-down into the row's CLUB.
    void SetClub(const QString &Code);

    // The date editor's start for "Birthday" (BIRTHDAY, or today minus 7300 days when none) and
    // "Membership Expiry" (EXP_DATE, or today when it cannot be read).
    QDate BirthdayStart() const;
    QDate ExpiryStart() const;
    // A confirmed date into the row (which goes into edit); Field is BIRTHDAY or EXP_DATE.
    void SetDate(const QString &Field, const QDate &Date);

    // "History" button: the account made current; false after the box that says none is chosen.
    bool HistoryAccount();

    // The account of the current TRACKER row without blanks (empty without a row).
    QString RowAccount() const;
    // ACCOUNTNUM upper-cased without leading and trailing blanks, as stored for a new shopper.
    static QString AccountOf(const QString &Typed);
    // The xBase condition of a remote search, each text an xbLiteral; empty when a text cannot be
    // sent.
    static QString SearchExpression(const QString &Account, const QString &Surname, const QString &FirstName,
                                    const QString &Phone);

private:
    bool expired();
    void birthdayNotice();
    void openLocal();
    void closeLocal();
    void enterHistory();
    void leaveHistory();
    void rangeLines();
    void scanLocal(const QString &Text);
    void scanRemote(const QString &Text);
    // Sends a TRACKER read; rows arrived in TDMR's copy (opened under the cursor) or not. Throws
    // SilentAbort when the link failed.
    bool readRemote(const QString &Expression);
    void closeRemote();

    Context m_ctx;
    bool m_remote = false;
    bool m_pageUse = false;
    bool m_clubOpened = false;
    Page m_page = Page::Advanced;
    Tab m_tab = Tab::Browse;
    Result m_result = Result::None;
    bool m_notFound = false;
    QString m_currentText;
    QString m_chosen;
    TTableCursor::Filter m_search;
    std::unique_ptr<TTableCursor> m_own;
    TTableCursor *m_cursor;
    std::unique_ptr<TTableCursor> m_heads;
    std::unique_ptr<TTableCursor> m_lines;
};

} // namespace norvik
