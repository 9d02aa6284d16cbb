#pragma once

#include "ButtonFont.h"
#include "core/base/Currency.h"
#include "core/base/RxTx.h"
#include "MenuItem.h"
#include "till/sale/values/SaleDataSource.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/SaleServices.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace norvik {

class TIni;
struct SaleServices;
class TStore;

// The rows a countdown list is copied into (the sales screen's grid answers it).
class TCountDownRows {
public:
    virtual ~TCountDownRows() = default;
    virtual void SetSize(int Rows, int Cols, int FixedRows, int FixedCols) = 0;
    virtual void SetCell(int Col, int Row, const QString &Text) = 0;
};

// The till's touch menus: the menu table (a local copy of the data folder's TLEXMENU), button
// geometry and font, and the countdown list; the screen's TMenuPainter paints the buttons. Needs no
// GUI application. Main thread only.
class TPosMenu {
public:
    static constexpr const char *Module = "Client\\PosBPL\\KavMenu";
    static constexpr int CountDownCols = 4;

    // Refreshes the local table copy and reads Font1.bin and the geometry. The shared menu table is
    // the data module's once it is open, else one of its own in the data folder.
    TPosMenu(bool PaintPictures, const SaleServices &Services, TIni &Ini, TStore &Store, SaleDataSource Data = {});
    ~TPosMenu();
    TPosMenu(const TPosMenu &) = delete;
    TPosMenu &operator=(const TPosMenu &) = delete;

    // Copies the data folder's TLEXMENU.DBF and .NTX over the local pair, under the shared table's
    // whole-file lock; any failure keeps the old pair and logs "Menu table copy failed: <reason>".
    void UpdateLocalMenuTable();
    // Counts the copies made: a screen that loaded its buttons at another count loads them again.
    int Generation() const { return m_generation; }
    // The items of one menu (nothing without its "000" row).
    void LoadMenu(const QString &MenuNo, QList<TMyMenuItem *> &List);
    // Stores one menu in the shared table: Items[0] is the header; rows renumbered in list order;
    // the Removed rows deleted (Removed is emptied).
    void SaveMenu(QList<TMyMenuItem *> &Items, QList<TMyMenuItem *> &Removed);
    void DeleteMenu(const QString &MenuNo);
    // "MENU_NO=TITLE" per menu, with tab-separated MIN, MAX and FLAGS when WithDetails; MainOnly
    // keeps the menus whose FLAGS is "64".
    void GetMenuList(QStringList &Strings, bool WithDetails, bool MainOnly);
    // The first free number of MenuList (sorted GetMenuList entries) and a header and one button.
    void NewMenu(const QStringList &MenuList, QList<TMyMenuItem *> &Items, QString &MenuNo,
                 const QString &Title);
    void ReleaseItems(QList<TMyMenuItem *> &List);
    TMyMenuItem *NewItem();
    void ReleaseItem(TMyMenuItem *Item);
    void InvalidateItems();

    // Geometry (section "Menu"): the secondary and popup values follow the main ones while AllSame.
    int GetButWid() const { return m_geometry[0]; }
    int GetButHgt() const { return m_geometry[1]; }
    int GetButGap() const { return m_geometry[2]; }
    int GetSecButWid() const { return value(3); }
    int GetSecButHgt() const { return value(4); }
    int GetSecButGap() const { return value(5); }
    int GetPopButWid() const { return value(6); }
    int GetPopButHgt() const { return value(7); }
    int GetPopButGap() const { return value(8); }
    void SetButWid(int V) { setValue(0, V); }
    void SetButHgt(int V) { setValue(1, V); }
    void SetButGap(int V) { setValue(2, V); }
    void SetSecButWid(int V) { setValue(3, V); }
    void SetSecButHgt(int V) { setValue(4, V); }
    void SetSecButGap(int V) { setValue(5, V); }
    void SetPopButWid(int V) { setValue(6, V); }
    void SetPopButHgt(int V) { setValue(7, V); }
    void SetPopButGap(int V) { setValue(8, V); }
    bool GetAllSame() const { return m_allSame; }
    void SetAllSame(bool Value);

    // Countdown items, as the server's summary listed them at the last refresh.
    void RefreshCountDown();
    void CopyCountDownTo(TCountDownRows &Rows);
    bool IsCountDownItem(const QString &Code) const;
    bool GetCountDownQty(const QString &Code, Currency &Qty) const;
    // Asks the server to count Code down by Qty; the quantity it reports (0 on failure).
    Currency ReduceCountDown(const QString &Code, Currency Qty);
    // Sets the remaining quantity of Code from Old to New: the server moves the count by Old - New
    // (a negative amount raises it). New below 0 or equal to Old sends nothing (false). True when
    // the server granted the whole amount; otherwise the list is read again from the server. The
    // two-argument form takes Old from the server's list, read first (not a countdown item: false).
    bool SetCountDown(const QString &Code, Currency Old, Currency New);
    bool SetCountDown(const QString &Code, Currency New);
    // Row 0 the headings; then mark, code, caption, quantity text.
    const std::vector<std::array<QString, CountDownCols>> &CountDownGrid() const { return m_countDown; }

    // Whether the buttons show their style, shape and picture (else plain faces).
    const bool PaintPictures;
    TButtonFont ButtonFont;
    // Status-log lines. Default: the till's status log; the countdown's server errors go to the
    // user side's BugTrack.
    std::function<void(const QString &Text)> Log;

    // The local pair and its folder (the program folder).
    QString LocalFolder() const;
    // A status-log line: to Log when set, else to the till's status log.
    void log(const QString &text);
    // Faults of the table copy that tests provoke: a write refused after Done bytes of Target, a
    // rename refused. Unset: none.
    struct TCopySeams {
        std::function<bool(const QString &Target, qint64 Done)> WriteFails;
        std::function<bool(const QString &From, const QString &To)> RenameFails;
    } CopySeams;

private:
    const SaleServices &services() const;
    TIni &ini() const;
    TStore &store() const;
    void bugTrack(const QString &text);
    int value(int i) const { return m_allSame && i >= 3 ? m_geometry[i % 3] : m_geometry[i]; }
    void setValue(int i, int v);
    void readFont();
    bool copyPair(QString &reason);
    TDbfDataSet &sharedTable();
    void fillItem(TDbfDataSet &t, TMyMenuItem &item);
    int countDownRow(const QString &code) const;

    SaleServices m_services;
    TIni &m_ini;
    TStore &m_store;
    SaleDataSource m_data;
    std::array<int, 9> m_geometry{};
    int m_generation = 0;
    bool m_allSame = true;
    TRxTx m_rxTx;
    std::vector<std::array<QString, CountDownCols>> m_countDown;
    TDbfDataSet m_local;
    std::unique_ptr<TDbfDataSet> m_shared;
};

// The program's touch menus; null in the programs that make none (and before the globals).

} // namespace norvik
