// The sales form's popup menu: sub-menus with their pick counts, paging, cell clicks and the item
// search over a cache of its own, with a recording controller.
#include "support/ScriptedTillUi.h"
#include "support/till/MenuFixture.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillPaths.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/menus/MenuItem.h"
#include "till/screen/menus/PopupMenu.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace norvik;
using namespace norvik::test;

// Most tests follow one path: popup() builds the window, ShowSubMenu or SearchItems fills it, and
// m_calls then holds in order what it asked of the controller. Comparing the whole list also
// catches a request too many.
class PopupMenuTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function and, for data-driven ones, around
    // each data row, so no menu, popup or recorded call carries over.
    void init();
    void cleanup();
    void headerOnlyMenuClosesThePopup();
    void singleButtonOfOneToOneIsChosenUnseen();
    void repeatsAndOkFollowThePicks_data();
    void repeatsAndOkFollowThePicks();
    void anotherMenuNumberReloads();
    void cellClickSelectsAndOkClosesThePopup();
    void paging_data();
    void paging();
    void searchListsMatchesAndSellsAClickedOne();
    void notesSearchCarriesTheNotes();
    void searchWithoutResultsGoesOn();

private:
    // The popup's parts over the stage, recording what it asks of the controller.
    TfPopupMenu &popup();
    // The popping item of menu MenuNo with its pick counts.
    TMyMenuItem *popper(const QString &MenuNo, int Min, int Max, int Picks);
    QString cellName(int Col, int Row) const
    {
        QWidget *cell = m_popup->MGrid->Cell(Col, Row);
        return cell ? cell->accessibleName() : QStringLiteral("<none>");
    }

    std::unique_ptr<MenuStage> m_stage;
    test::ScriptedTillUi m_ui;
    std::unique_ptr<TDMS> m_cache;
    std::unique_ptr<TfPopupMenu> m_popup;
    QList<TMyMenuItem *> m_poppers;
    QStringList m_calls;
};

void PopupMenuTest::init()
{
    m_stage = std::make_unique<MenuStage>(QStringList());
    // Row 000 is a menu's header and gives it its name; the buttons count from 001. Menu 00001 has
    // a header and no button, 00002 a single button.
    QList<MenuRow> rows{{"00001", "000", "Empty", false}, {"00002", "000", "One", false},
                        {"00002", "001", "Only", true, "1001"}, {"00003", "000", "Sauces", false}};
    // The button number is padded to three digits to match the table's key: i = 2 gives row 002,
    // "Sauce 2" with code 2002.
    for (int i = 1; i <= 3; ++i)
        rows << MenuRow("00003", QString("%1").arg(i, 3, 10, QChar('0')), QString("Sauce %1").arg(i), true,
                        QString::number(2000 + i));
    // With the header this menu has 26 entries, more than the 20 cells of a page of two columns
    // and ten rows.
    rows << MenuRow("00026", "000", "Many", false);
    for (int i = 1; i <= 25; ++i)
        rows << MenuRow("00026", QString("%1").arg(i, 3, 10, QChar('0')), QString("Entry %1").arg(i), true,
                        QString::number(3000 + i));
    // Seven buttons and the header make 8 entries, which fit on one page.
    rows << MenuRow("00008", "000", "Eight", false);
    for (int i = 1; i <= 7; ++i)
        rows << MenuRow("00008", QString("%1").arg(i, 3, 10, QChar('0')), QString("Entry %1").arg(i), true,
                        QString::number(4000 + i));
    // The table has to be on disk before UpdateLocalMenuTable takes its rows over; in the other
    // order the popup would find none of these menus.
    writeMenuTable(m_stage->foundation().Paths().DataPath, rows);
    m_stage->menu().UpdateLocalMenuTable();
    // Of what the popup sends to the till's UI only the good beep is recorded, so other signals do
    // not disturb the comparisons of m_calls.
    m_ui.OnFired = [this](const QString &name, const QStringList &) {
        if (name == u"GoodBeep")
            m_calls << name;
    };
}

void PopupMenuTest::cleanup()
{
    // The popup goes first, because it was handed the menus and the cache. The popping items go
    // back to the menu object that made them while the stage still lives, and the stage is dropped
    // last.
    m_popup.reset();
    m_stage->menu().ReleaseItems(m_poppers);
    m_poppers.clear();
    m_cache.reset();
    m_stage.reset();
    m_calls.clear();
}

TfPopupMenu &PopupMenuTest::popup()
{
    // The cache is passed as the pointer it is at this moment, so a search test has to fill
    // m_cache before it calls popup(). The menu tests leave it null.
    FoundationModules &f = m_stage->foundation();
    TfPopupMenu::TParts parts{m_stage->menu(),
                              f.Ini(),
                              f.LIni(),
                              m_ui,
                              m_cache.get(),
                              [this] { m_calls << "CloseCurrentPopup"; },
                              [this] { m_calls << "ShowNextPopup"; },
                              [this](const QString &code) { m_calls << "SellCode " + code; },
                              [this](TMyMenuItem *item) { m_calls << "Select " + item->TITLE; }};
    // Made without a parent, so the unique_ptr is the sole owner; a second call in the same test
    // replaces the first popup.
    m_popup = std::make_unique<TfPopupMenu>(parts, nullptr);
    return *m_popup;
}

TMyMenuItem *PopupMenuTest::popper(const QString &MenuNo, int Min, int Max, int Picks)
{
    // A button with L_PLU false leads to a sub-menu, and its PLU_NUM is then the number of that
    // menu and not an item code. The item is kept in m_poppers so that cleanup can release it.
    TMyMenuItem *item = m_stage->menu().NewItem();
    item->TITLE = "Pick " + MenuNo;
    item->L_PLU = false;
    item->PLU_NUM = MenuNo;
    item->MIN = Min;
    item->MAX = Max;
    item->Picks = Picks;
    m_poppers << item;
    return item;
}

void PopupMenuTest::headerOnlyMenuClosesThePopup()
{
    // With only a header there is nothing to pick, so the popup asks to be closed and does not
    // show.
    popup().ShowSubMenu(popper("00001", 0, 1, 1));
    QCOMPARE(m_calls, QStringList{"CloseCurrentPopup"});
    QVERIFY(!m_popup->isVisible());
}

void PopupMenuTest::singleButtonOfOneToOneIsChosenUnseen()
{
    // One button with Min and Max both 1 leaves no choice: it is selected at once, without a
    // showing and without a request to close.
    popup().ShowSubMenu(popper("00002", 1, 1, 1));
    QCOMPARE(m_calls, QStringList{"Select Only"});
    QVERIFY(!m_popup->isVisible());
}

void PopupMenuTest::repeatsAndOkFollowThePicks_data()
{
    // Current is one less than Picks: 2 picks read as Current:1, which reaches Min:1 and so
    // enables OK.
    QTest::addColumn<int>("picks");
    QTest::addColumn<QString>("repeats");
    QTest::addColumn<bool>("ok");
    // The controller counts the showing as a pick.
    QTest::newRow("first showing") << 1 << "Repeats:  Min:1  Max:3  Current:0" << false;
    QTest::newRow("after one pick") << 2 << "Repeats:  Min:1  Max:3  Current:1" << true;
}

void PopupMenuTest::repeatsAndOkFollowThePicks()
{
    QFETCH(int, picks);
    QFETCH(QString, repeats);
    QFETCH(bool, ok);
    popup().ShowSubMenu(popper("00003", 1, 3, picks));
    QVERIFY(m_popup->isVisible());
    QCOMPARE(m_popup->ID_Name->text(), QString("Pick 00003"));
    QCOMPARE(m_popup->ID_Repeats->text(), repeats);
    // CM_BtnCancel acts as the OK button here; it stays disabled while fewer than Min buttons are
    // picked.
    QCOMPARE(m_popup->CM_BtnCancel->isEnabled(), ok);
    QCOMPARE(cellName(0, 0), QString("Sauce 1"));
}

void PopupMenuTest::anotherMenuNumberReloads()
{
    popup().ShowSubMenu(popper("00003", 0, 3, 1));
    // Entry 0 is the header, so Entry(1) is the first button. The same pointer after the second
    // call proves that the list was kept; menu 00008 then replaces it with 8 entries, the header
    // and seven buttons.
    TMyMenuItem *first = m_popup->Entry(1);
    m_popup->ShowSubMenu(popper("00003", 0, 3, 2));
    QCOMPARE(m_popup->Entry(1), first);
    m_popup->ShowSubMenu(popper("00008", 0, 3, 1));
    QCOMPARE(m_popup->EntryCount(), 8);
    QCOMPARE(cellName(0, 0), QString("Entry 1"));
}

void PopupMenuTest::cellClickSelectsAndOkClosesThePopup()
{
    popup().ShowSubMenu(popper("00003", 0, 3, 1));
    // Cell takes the column first, so (0, 1) is the second button down, "Sauce 2".
    QWidget *cell = m_popup->MGrid->Cell(0, 1);
    QVERIFY(cell);
    QTest::mouseClick(cell, Qt::LeftButton);
    // Picking a cell does not ask for the close; that request comes from the OK button, which Min
    // 0 leaves enabled from the start.
    QTest::mouseClick(m_popup->CM_BtnCancel, Qt::LeftButton);
    QCOMPARE(m_calls, (QStringList{"Select Sauce 2", "CloseCurrentPopup"}));
}

void PopupMenuTest::paging_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("popupCols");
    QTest::addColumn<int>("nexts");
    QTest::addColumn<QString>("layout"); // cols x rows, Prev, Next, first cell, last cell
    // Two columns of ten rows show buttons 1 to 20, and page 2 starts at 21 and ends in blanks
    // after 25. With one column page 2 runs from 11 to 20 and has pages on both sides.
    QTest::newRow("26 entries, 2 columns") << "00026" << 2 << 0 << "2x10 Prev:0 Next:1 Entry 1 Entry 20";
    QTest::newRow("page 2") << "00026" << 2 << 1 << "2x10 Prev:1 Next:0 Entry 21 <blank>";
    QTest::newRow("26 entries, 1 column") << "00026" << 1 << 1 << "1x10 Prev:1 Next:1 Entry 11 Entry 20";
    // The header counts: the eighth row stays blank.
    QTest::newRow("8 entries") << "00008" << 2 << 0 << "1x8 Prev:0 Next:0 Entry 1 <blank>";
}

void PopupMenuTest::paging()
{
    QFETCH(QString, menu);
    QFETCH(int, nexts);
    QFETCH(int, popupCols);
    QFETCH(QString, layout);
    // The column count is stored before the popup is built and shown, so that its layout follows
    // the row's value.
    m_stage->foundation().Ini().WriteInteger("Store", "PopupCols", popupCols);
    popup().ShowSubMenu(popper(menu, 0, 30, 1));
    // Each Next click turns one page and gives one good beep, which is why the number of beeps is
    // compared with nexts.
    for (int i = 0; i < nexts; ++i)
        QTest::mouseClick(m_popup->CM_Next, Qt::LeftButton);
    TPopupGrid &grid = *m_popup->MGrid;
    // The last cell of the page; a cell past the list is blank.
    QString last = cellName(grid.Cols() - 1, grid.Rows() - 1);
    if (last.isEmpty())
        last = "<blank>";
    // The whole layout is put into one text, so a failing row shows its grid size, both paging
    // buttons and both corner captions together.
    const QString shown = QString("%1x%2 Prev:%3 Next:%4 %5 %6")
                               .arg(grid.Cols())
                               .arg(grid.Rows())
                               .arg(int(m_popup->CM_Prev->isVisible()))
                               .arg(int(m_popup->CM_Next->isVisible()))
                               .arg(cellName(0, 0), last);
    QCOMPARE(shown, layout);
    QCOMPARE(m_calls.count("GoodBeep"), nexts);
    // The rows go no further than page 2, so a single Prev has to lead back to "Entry 1", with one
    // more beep.
    if (nexts) {
        QTest::mouseClick(m_popup->CM_Prev, Qt::LeftButton);
        QCOMPARE(cellName(0, 0), QString("Entry 1"));
        QCOMPARE(m_calls.count("GoodBeep"), nexts + 1);
    }
}

namespace {

// An item cache of its own holding the given items (number, caption, notes).
std::unique_ptr<TDMS> cacheWith(FoundationModules &f, const QList<QStringList> &items)
{
    // The cache opens its own database over the stage's services. The table is made if absent and
    // then emptied, so it holds just the given items, each as number, caption and notes for store
    // 100.
    auto cache = std::make_unique<TDMS>(f.Services(), &f.Store());
    cache->PosDB.Exec("CREATE TABLE IF NOT EXISTS PLU_Item(Store TEXT, PLU_NUM TEXT, Caption TEXT, Notes TEXT)");
    cache->PosDB.Exec("DELETE FROM PLU_Item");
    for (const QStringList &item : items)
        cache->PosDB.Exec("INSERT INTO PLU_Item VALUES('100', '" + item[0].toLatin1() + "', '" +
                          item[1].toLatin1() + "', '" + item[2].toLatin1() + "')");
    return cache;
}

} // namespace

void PopupMenuTest::searchListsMatchesAndSellsAClickedOne()
{
    // The words may match in either order: "WINE RED" is found, "WHITE WINE" is not. The matches
    // are 2 of these three and the 22 below, 24 in all, and with the header EntryCount is 25.
    QList<QStringList> items{{"      5001", "RED WINE", ""}, {"5002", "WHITE WINE", ""}, {"5003", "WINE RED", ""}};
    for (int i = 0; i < 22; ++i)
        items << QStringList{QString::number(6000 + i), QString("RED WINE %1").arg(i), ""};
    m_cache = cacheWith(m_stage->foundation(), items);
    popup().SearchItems("red wine");
    QCOMPARE(m_popup->ID_Name->text(), QString("Searching for: \"red wine\""));
    QCOMPARE(m_popup->ID_Repeats->text(), QString());
    QCOMPARE(m_popup->EntryCount(), 25);
    QVERIFY(m_popup->CM_Next->isVisible());
    QVERIFY(m_popup->CM_BtnCancel->isEnabled());
    QCOMPARE(cellName(0, 1), QString("WINE RED"));
    // The first item's number is stored with leading blanks but is sold as "5001". The sale also
    // hides the popup and empties its list, so a later showing starts afresh.
    QTest::mouseClick(m_popup->MGrid->Cell(0, 0), Qt::LeftButton);
    QCOMPARE(m_calls, QStringList{"SellCode 5001"});
    QVERIFY(!m_popup->isVisible());
    QCOMPARE(m_popup->EntryCount(), 0);
}

void PopupMenuTest::notesSearchCarriesTheNotes()
{
    m_cache = cacheWith(m_stage->foundation(), {{"5001", "SAUCE", "hot chilli"}, {"5002", "OIL", "none"}});
    // A leading question mark turns the search to the notes and is left out of the title. One item
    // matches, so there are 2 entries with the header.
    popup().SearchItems("?chilli");
    QCOMPARE(m_popup->ID_Name->text(), QString("Searching Notes for: \"chilli\""));
    QCOMPARE(m_popup->EntryCount(), 2);
    QCOMPARE(m_popup->Entry(1)->ExtraText, QString("hot chilli"));
    // ShowNotes only governs whether the notes are carried along: the item is still found, with an
    // empty ExtraText. The same popup picks the setting up at its next search.
    m_stage->foundation().LIni().WriteBool("SearchNotes", "ShowNotes", false);
    m_popup->SearchItems("?chilli");
    QCOMPARE(m_popup->Entry(1)->ExtraText, QString());
}

void PopupMenuTest::searchWithoutResultsGoesOn()
{
    m_cache = cacheWith(m_stage->foundation(), {{"5001", "SAUCE", ""}});
    popup().SearchItems("zzz");
    // A search without a match shows nothing and hands on to the next popup instead of asking for
    // a close.
    QCOMPARE(m_calls, QStringList{"ShowNextPopup"});
    QVERIFY(!m_popup->isVisible());
}

QTEST_MAIN(PopupMenuTest)
#include "PopupMenuTest.moc"
