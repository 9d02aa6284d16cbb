// The sale-line editor on both pages, the item information on Details and Picture, the countdown
// editor, the warranty details and the warranty editor on each tab, over a scratch data folder of
// the general tables and store 100's tables with one stocked item.

#include "ShotSite.h"
#include "dbf/DbfTable.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"
#include "till/backoffice/pages/setup/WarrantyEdit.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/modules/SaleController.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/sales/CountDown.h"
#include "till/screen/sales/CountDownGridRows.h"
#include "till/screen/sales/ItemInfo.h"
#include "till/screen/sales/PLUItem.h"
#include "till/screen/sales/Warranty.h"
#include "widgets/QKControls.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QTabWidget>
#include <functional>

using namespace norvik;

namespace {

// Fills a scratch data folder with a stocked item, a warranty record, setup names and a picture,
// then shoots the sale-line, item information, warranty and countdown forms. The tables are
// written before any foundation opens the folder. The line editor reads three lines put into the
// sale by hand, while the other forms work from the folder's data or, for the countdown, from
// cells set directly. Midway the item's picture file is swapped for a sound, so the shots of the
// media page depend on their order.
void writeTables(const ShotSite &Site)
{
    const QString Data = Site.Data();
    const auto path = [&Site](const std::string &file) { return Site.File(file); };
    Site.AddStoreTables();
    Site.IndexGeneral();
    // IndexStore is an argument, so it runs before AddRows does: the index files are made first
    // and their paths passed on, which lets the new row be entered in them.
    Site.AddRows("PLU__100.DBF",
                 {{{"PLU_NUM", "            1001"}, {"CAPTION", "Cabernet 750ml"}, {"STOKCODE", "CAB750"},
                   {"QTYPERSALE", "1"}, {"PRICE1", "24.00"}, {"PRICE2", "21.50"}, {"SPECIAL1", "19.99"},
                   {"QSALEP_MTD", "14"}, {"QSALEP_YTD", "160"}, {"NOTES", "Serve at 18 degrees.\r\nDecant."}}},
                 Site.IndexStore("PLU__100.DBF", PluIndexes()));
    // STOKCODE ties this record to the item above. The table's file name ends in "10_" and not in
    // "100", so that suffix is passed to IndexStore.
    Site.AddRows("STOCK10_.DBF",
                 {{{"STOKCODE", "CAB750"}, {"STKDESCR", "Cabernet case"}, {"UNITSRATIO", "12"}, {"TOTALSTOCK", "30"},
                   {"SALESUNITS", "bottles"}, {"QTYONORDER", "2"}, {"SUP_CODE", "VINT"}, {"LOCATION", "CELLAR"},
                   {"AVGCOST", "120"}}},
                 Site.IndexStore("STOCK10_.DBF", StockIndexes(), "10_"));
    std::vector<std::string> serialFiles;
    // Only index files that are really in the folder are passed on; a missing one is left out and
    // not opened.
    for (const char *ix : {"SERDATE.NTX", "SERDESC.NTX", "SERINNUM.NTX", "SERPROD.NTX"})
        if (QFile::exists(QString::fromStdString(path(ix))))
            serialFiles.push_back(path(ix));
    Site.AddRows("SERIALS.DBF",
                 {{{"INV_NUM", "      412"}, {"SER_DATE", "20250304"}, {"USERDEF1", "SN-88121"}, {"USERDEF2", "KX-200"},
                   {"PRODCODE", "2001"}, {"PRODDESC", "Kettle 1.7l"}, {"AMOUNT", "89.00"}, {"PERIOD", "1 year"}}},
                 serialFiles);
    {
        dbf::DbfTable setup;
        setup.open(path("O7SETUP.DBF"));
        setup.goTop();
        // After goTop(), eof() is true only for an empty table. A record is then appended;
        // otherwise the first one is edited, so no second setup record is added.
        if (setup.eof())
            setup.append();
        else
            setup.edit();
        setup.setText("NAMEPRICE1", "Retail");
        setup.setText("NAMEPRICE2", "Club");
        setup.setText("WARRANTY1", "Serial No");
        setup.setText("WARRANTY2", "Model");
        setup.post();
    }
    // A picture for the media page.
    QDir().mkpath(Data + QStringLiteral("/Media"));
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(120, 20, 40));
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is saved.
    QPainter(&picture).drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("1001"));
    // The file is named after the item number, the same "1001" that ShowDetails is later given.
    picture.save(Data + QStringLiteral("/Media/1001.jpg"));
}

} // namespace

// The first block's forms share one foundation and sale, each form in an inner block so that it is
// gone before the next is made. The countdown editor comes after that foundation has been
// destroyed and gets a new one on the same folder, with sale modules built with the other flag
// value.
void shootLineEdits(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site;
    writeTables(site);
    const QString data = site.Data();
    {
        ShotFoundation shot(site);
        UnattendedUi &ui = shot.Ui;
        FoundationModules &foundation = shot.Foundation;
        foundation.Data().OpenDataModules();
        // The store is chosen once the data modules are open and before the sale modules are built
        // on them; 100 matches the tables written above.
        foundation.Store().SetStoreNumber(QStringLiteral("100"));
        SaleModules sale(foundation, false);
        TSell &lines = sale.Sale();
        const std::vector<std::tuple<const char *, const char *, bool>> rows = {
            {"1001", "Cabernet 750ml", false}, {"3001", "Steak", false}, {"3002", "Pepper sauce", true}};
        for (const auto &[code, descr, condiment] : rows) {
            TISell line(&lines);
            line.SetCode(QLatin1String(code));
            line.SetDescr(QLatin1String(descr));
            line.QTY = Currency::fromInt(1);
            line.SetAllPrices(Currency::fromInt(24));
            // Prices 1 and 2 repeat the 24.00 and 21.50 of item 1001's table row; all three lines
            // get them.
            line.SetBasePrice(1, Currency::fromInt(24));
            line.SetBasePrice(2, Currency::parse("21.50"));
            line.LCOND = condiment;
            line.W_USER1 = QStringLiteral("SN-1234");
            lines.AddItem(line);
        }
        // The outlets and the view are declared before the controller that is given them, so they
        // outlive it.
        ShotOutlets outlets;
        ShotSalesView view;
        TSaleController controller(sale, view, outlets);
        TPosMain &main = controller.Main;
        TKeyBoardLinePrompts prompts;
        {
            TfPLUItem form(sale, main, prompts);
            form.FillFromLine(1);
            form.Book->setCurrentWidget(form.PrimeItem);
            form.show();
            save(form.grab(), QStringLiteral("item_details_prime.png"));
            // Lines count from 1, so 3 is "Pepper sauce", the one line added with LCOND set. The
            // same form is refilled, not built again.
            form.FillFromLine(3);
            save(form.grab(), QStringLiteral("item_details_condiment.png"));
        }
        {
            TfItemInfo form(sale, controller.Menus);
            form.ShowDetails(QStringLiteral("1001"));
            form.resize(465, 553);
            form.show();
            form.PC->setCurrentWidget(form.TB_Details);
            save(form.grab(), QStringLiteral("item_info_details.png"));
            form.PC->setCurrentWidget(form.TB_Media);
            save(form.grab(), QStringLiteral("item_info_picture.png"));
            // The same item with a sound instead of its picture.
            QFile::remove(data + QStringLiteral("/Media/1001.jpg"));
            QFile wav(data + QStringLiteral("/Media/1001.wav"));
            if (wav.open(QIODevice::WriteOnly)) {
                // Writes the low n bytes of v, lowest first, as WAV headers need: 16000 is hex
                // 3E80, so le(16000, 4) gives 80 3E 00 00.
                const auto le = [](quint32 v, int n) {
                    QByteArray b;
                    for (int i = 0; i < n; ++i)
                        b.append(char((v >> (8 * i)) & 0xFF));
                    return b;
                };
                const int samples = 800;
                // A WAV file of silence: PCM, one channel, 8000 samples a second, 16 bits each.
                // The 800 samples last a tenth of a second and take 1600 bytes, so the RIFF size
                // is 36 + 1600 = 1636 and the byte rate 8000 x 2 = 16000. Changing the sample
                // format means changing these sizes together.
                wav.write(QByteArray("RIFF") + le(36 + samples * 2, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
                          le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" +
                          le(samples * 2, 4) + QByteArray(samples * 2, '\0'));
                // Closing flushes the file, so it is complete before the form looks at it.
                wav.close();
            }
            // The media tab is already current, and selecting it again would signal no change.
            // Going by way of Details makes the page change again, now with the sound in the
            // folder.
            form.PC->setCurrentWidget(form.TB_Details);
            form.PC->setCurrentWidget(form.TB_Media);
            save(form.grab(), QStringLiteral("item_info_sound.png"));
        }
        {
            TfWarranty form(sale);
            form.FillGrid();
            form.show();
            save(form.grab(), QStringLiteral("warranty_details.png"));
        }
        {
            TfWarrantyEdit form(*foundation.Data().DataModule(), foundation.Store(), ui, data + QLatin1Char('/'));
            // The table is open for as long as the tabs are pictured and is closed before the form
            // is destroyed.
            form.OpenTable();
            form.show();
            for (int tab = 0; tab < form.PageControl->count(); ++tab) {
                form.PageControl->setCurrentIndex(tab);
                // The file name comes from the tab's caption in lower case, so renaming a tab
                // renames its picture, and two equal captions would give the same name.
                save(form.grab(), QStringLiteral("warranty_editor_%1.png").arg(form.PageControl->tabText(tab).toLower()));
            }
            form.CloseTable();
        }
    }
    {
        // The countdown editor's grid as the server's list fills it.
        ShotFoundation shot(site);
        FoundationModules &foundation = shot.Foundation;
        foundation.Data().OpenDataModules();
        foundation.Store().SetStoreNumber(QStringLiteral("100"));
        SaleModules sale(foundation, true);
        // Menus() can be null; the countdown picture is then skipped.
        if (TPosMenu *menus = sale.Menus()) {
            TfCountDown form(*menus);
            TCountDownGridRows grid(*form.Grid);
            const QStringList cells[] = {{"", "PLU #", "Caption", "Quantity"},
                                         {"1", "1001", "Cabernet 750ml", "12.00"},
                                         {"1", "4002", "Lamb shank", "3.00"}};
            grid.SetSize(3, 4, 1, 0);
            // The bounds match the SetSize call and the 3 by 4 cells. SetCell takes the column
            // before the row, while cells is indexed by row first.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    grid.SetCell(c, r, cells[r][c]);
            // Column 0, with its blank heading, is filled but hidden, so the picture starts at
            // "PLU #".
            form.Grid->setColumnHidden(0, true);
            form.show();
            save(form.grab(), QStringLiteral("countdown_editor.png"));
        }
    }
}
