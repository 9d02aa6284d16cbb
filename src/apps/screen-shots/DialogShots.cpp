// The small dialogs and components for review: the seat and covers dialogs, the date editor, the
// colour grid with its three labels, the coloured page tabs and the image browser with a preview.
#include "till/screen/menus/ColourGr.h"
#include "till/screen/prompts/Covers.h"
#include "till/screen/prompts/DateEdit.h"
#include "till/screen/start/ImageBrowser.h"
#include "till/screen/prompts/Seat.h"
#include "widgets/ColourTabBar.h"

#include <QCalendarWidget>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <functional>

using namespace norvik;

// Pictures each small dialog or widget in a block of its own, so one is destroyed before the next
// is made and no state passes between them. No till folder or foundation is needed; only the image
// browser is given files, from a temporary folder filled just before.
void shootDialogs(const std::function<void(const QPixmap &, const QString &)> &save)
{
    {
        TfSeat seat;
        seat.show();
        save(seat.grab(), QStringLiteral("seat.png"));
    }
    {
        TfCovers covers(true);
        covers.ID_Covers->setText(QStringLiteral("4"));
        covers.show();
        save(covers.grab(), QStringLiteral("covers.png"));
    }
    {
        TfDateEdit date;
        date.ID_Date->setSelectedDate(QDate(2024, 3, 5));
        // Selecting a date in code does not emit the calendar's clicked signal, so the click
        // handler is called by hand to bring the form in line with the date.
        date.ID_DateClick();
        date.show();
        save(date.grab(), QStringLiteral("date_editor.png"));
    }
    {
        // Foreground and background apart on one grid, together ("FB") on the other.
        QWidget host;
        // The host owns the layout and both grids and deletes them when the block ends.
        auto *layout = new QHBoxLayout(&host);
        for (const auto &[fg, bg] : {std::pair{15, 4}, std::pair{9, 9}}) {
            auto *grid = new TColourGrid(&host);
            grid->SetGridOrdering(TGridOrdering::go8x5);
            // The ordering is set first because the size is worked out from the resulting columns
            // and rows, at 32 by 28 pixels a cell; 8 columns and 5 rows would give 256 by 140.
            grid->setFixedSize(grid->Columns() * 32, grid->Rows() * 28);
            grid->SetForegroundIndex(fg);
            grid->SetBackgroundIndex(bg);
            layout->addWidget(grid);
        }
        host.show();
        save(host.grab(), QStringLiteral("colour_grid.png"));
    }
    {
        QTabWidget pages;
        pages.resize(760, 160);
        for (int i = 0; i < 11; ++i)
            pages.addTab(new QLabel(QStringLiteral("Page %1").arg(i + 1)), QStringLiteral("Page %1").arg(i + 1));
        ColourPageTabs(&pages);
        pages.show();
        save(pages.grab(), QStringLiteral("tab_colours.png"));
    }
    {
        QTemporaryDir dir;
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(QColor(0, 128, 255));
        QPainter painter(&picture);
        painter.fillRect(20, 20, 80, 40, QColor(255, 192, 64));
        painter.end();
        picture.save(dir.filePath(QStringLiteral("Coffee.bmp")), "BMP");
        // The format is passed explicitly, so neither file depends on its extension, one in lower
        // case and one in upper.
        picture.save(dir.filePath(QStringLiteral("Tea.JPG")), "JPG");
        TfImageBrowser browser;
        browser.SetFolder(dir.path());
        browser.show();
        // A row can be chosen only once SetFolder has filled the list; the choice brings up the
        // preview.
        browser.FileListBox1->setCurrentRow(0);
        save(browser.grab(), QStringLiteral("image_browser.png"));
    }
}
