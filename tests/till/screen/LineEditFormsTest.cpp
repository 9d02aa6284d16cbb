// The sale-line editor, warranty details, countdown editor and item information offscreen: the
// editor's buttons for a line, the warranty texts stored only by Done, the countdown grid's taps and
// timer, and the media page's bad files.
#include "support/TestFiles.h"
#include "support/till/SaleHubFixture.h"
#include "support/till/ScreenTestSupport.h"
#include "dbf/DbfTable.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/CliConfig.h"
#include "till/sale/modules/ItemDetails.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/menus/KavMenu.h"
#include "core/base/RxTx.h"
#include "till/sale/values/KavSellItem.h"
#include "till/screen/sales/CountDown.h"
#include "till/screen/sales/ItemInfo.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/screen/sales/PLUItem.h"
#include "till/screen/sales/Warranty.h"
#include "widgets/QKControls.h"

#include <QApplication>
#include <QMediaPlayer>
#include <QVideoWidget>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace norvik::test {
namespace {

class LineEditForms : public SaleHubTest {
protected:
    void SetUp() override
    {
        SaleHubTest::SetUp();
        // A setup table with just the names these forms show: two price levels and two warranty
        // columns.
        dbf::DbfTable::create(QString(data + "/O7SETUP.DBF").toStdString(),
                              {"NAMEPRICE1;C;10;0", "NAMEPRICE2;C;10;0", "WARRANTY1;C;15;0", "WARRANTY2;C;15;0"},
                              true);
        dbf::DbfTable setup;
        setup.open(QString(data + "/O7SETUP.DBF").toStdString());
        setup.append();
        setup.setText("NAMEPRICE1", "Retail");
        setup.setText("NAMEPRICE2", "Trade");
        setup.setText("WARRANTY1", "Serial");
        setup.setText("WARRANTY2", "Model");
        setup.post();
    }
    // Appends one line of quantity 1 at 5.00, with base prices of 5.00 and 4.00 for levels 1 and
    // 2. A condiment belongs to the line before it, so the order of the calls decides which main
    // line has a sub-line.
    void add(const char *code, bool condiment = false)
    {
        TSell &lines = sale->Sale();
        TISell line(&lines);
        line.SetCode(code);
        line.SetDescr(code);
        line.QTY = Currency::fromInt(1);
        line.SetAllPrices(Currency::fromInt(5));
        line.SetBasePrice(1, Currency::fromInt(5));
        line.SetBasePrice(2, Currency::fromInt(4));
        line.LCOND = condiment;
        lines.AddItem(line);
    }
};

TEST_F(LineEditForms, MainLineWithCondimentHasNoQuantityButton)
{
    add("STEAK");
    add("SAUCE", true);
    add("WINE");
    TPosMain main(nullptr, sale->MainParts(), salesView, collaborators);
    TKeyBoardLinePrompts prompts;
    TfPLUItem form(*sale, main, prompts);
    // Lines count from 1: STEAK is 1, its SAUCE 2 and WINE 3. STEAK has a sub-line and so loses
    // the quantity button; WINE, with nothing after it, must get the button back on the same form.
    form.FillFromLine(1);
    EXPECT_FALSE(form.CM_KeyQty->isEnabled());
    EXPECT_TRUE(form.Edits().HasSubLine(1));
    form.FillFromLine(3);
    EXPECT_TRUE(form.CM_KeyQty->isEnabled());
    // The condiment itself: the sub-line page.
    form.FillFromLine(2);
    EXPECT_EQ(form.Book->currentWidget(), form.SecItem);
}

TEST_F(LineEditForms, LevelButtonsShowNamesOnlyWhenPricesAreHidden)
{
    add("STEAK");
    TPosMain main(nullptr, sale->MainParts(), salesView, collaborators);
    TKeyBoardLinePrompts prompts;
    TfPLUItem form(*sale, main, prompts);
    // No clerk made current: every level is disabled and shows its name alone.
    form.FillFromLine(1);
    // LevelButtons counts from 0, so level 1 is at index 0. The line break stays in the text
    // although no price follows it.
    EXPECT_EQ(form.LevelButtons[0]->text(), QString("Retail\n"));
    EXPECT_FALSE(form.LevelButtons[0]->isEnabled());
    foundation->Ini().HideLevelPrice.SetValue(true);
    // The line is filled in again after the setting is changed, so that the buttons are written
    // with it in force.
    form.FillFromLine(1);
    EXPECT_EQ(form.LevelButtons[1]->text(), QString("Trade\n"));
    // The accessible name is the bare level name, without the line break of the button's text.
    EXPECT_EQ(form.LevelButtons[1]->accessibleName(), QString("Trade"));
}

TEST_F(LineEditForms, WarrantyTextsAreStoredCutOnlyByDone)
{
    add("TV");
    TfWarranty form(*sale);
    // Closing the window stores nothing; Done stores both texts, cut to 16.
    ModalDriver driver;
    // The two scripts are used in turn, one for each ShowWarranty call below: the first types a
    // text and rejects the dialog, the second types both texts and presses Done.
    driver.expect("Warranty Details", "", [&](QWidget *) {
        form.Grid->item(0, 2)->setText("ABCDEFGHIJKLMNOPQRST");
        form.reject();
    });
    driver.expect("Warranty Details", "", [&](QWidget *) {
        form.Grid->item(0, 2)->setText("ABCDEFGHIJKLMNOPQRST");
        form.Grid->item(0, 3)->setText("M1");
        form.CM_Done->click();
    });
    form.ShowWarranty();
    // Read between the two calls, since the second one stores its texts in the same line.
    EXPECT_EQ(sale->Sale().GetItem(1).W_USER1, QString());
    EXPECT_EQ(form.Grid->horizontalHeaderItem(2)->text(), QString("Serial"));
    form.ShowWarranty();
    EXPECT_TRUE(driver.finished());
    // 20 letters were typed, A to T; the first 16, A to P, are kept. "M1" is shorter and stays
    // whole.
    EXPECT_EQ(sale->Sale().GetItem(1).W_USER1, QString("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(sale->Sale().GetItem(1).W_USER2, QString("M1"));
    // Only the warranty columns are selected.
    EXPECT_FALSE(form.GridSelectCell(1, 0));
    // GridSelectCell takes the column first and the row second, the reverse of the grid's own
    // item(row, column): this is the second warranty column of the first row.
    EXPECT_TRUE(form.GridSelectCell(3, 0));
}

TEST_F(LineEditForms, EmptySaleShowsNoWarrantyDialog)
{
    TfWarranty form(*sale);
    // No line was added and no dialog is scripted, so a window opened here would have nobody to
    // close it.
    form.ShowWarranty(); // returns at once
    EXPECT_FALSE(form.isVisible());
}

// The countdown editor over a scripted server: a list of one item with 10 left; REDUCEBY grants
// what Granted says.
class CountDownForm : public SaleHubTest {
protected:
    void SetUp() override
    {
        SaleHubTest::SetUp();
        // A request with SUMMARY gets the list, which shows 10.00 on hand each time whatever was
        // reduced before; other requests get the quantity in Granted.
        siteServer.OnSendQuery = [this](TRxTx &rx, int) {
            const QByteArray request = rx.RequestLines.value(0);
            // The field separator, byte 0xA6, is noted as a bar so the expected requests can be
            // written as plain text.
            requests << QString::fromLatin1(request).replace(QChar(0xA6), u'|');
            if (request.contains("SUMMARY"))
                rx.ReplyLines = {"F\xA6PLU_NUM\xA6" "CAPTION\xA6PQTYONHAND", "DATA", "CD1\xA6Pie\xA6" "10.00",
                                 "\xA6" "DATA", "STAT\xA6OK\xA6" "1"};
            else
                rx.ReplyLines = {"QTY\xA6" + Granted, "STAT\xA6OK\xA6" "1"};
            return true;
        };
    }
    // Set by the test before a tap that needs another grant; negative when the count is raised.
    QByteArray Granted = "2.00";
    QStringList requests;
};

// Notes whether the editor's timer ran while the pad was open.
class PadWatch : public ScriptedKeyboard {
public:
    QTimer *Timer = nullptr;
    QList<bool> running;
    Currency number(Currency value, bool allowNegative, const QString &title) override
    {
        // Noted before the answer is given, while the editor is still waiting for the pad. Without
        // a timer it notes false.
        running << (Timer && Timer->isActive());
        return ScriptedKeyboard::number(value, allowNegative, title);
    }
};

TEST_F(CountDownForm, QuantityTapsSetTheServersCount)
{
    TPosMenu *menus = sale->Menus();
    ASSERT_TRUE(menus);
    TfCountDown form(*menus);
    PadWatch pad;
    pad.Timer = form.Timer1;
    form.CopyList();
    // The list has one item, yet the grid has two rows: the item is in row 1, and its count in
    // column 3.
    ASSERT_EQ(form.Grid->rowCount(), 2);
    EXPECT_TRUE(form.Grid->isColumnHidden(0));
    EXPECT_EQ(form.Grid->item(1, 3)->text(), QString("10.00"));
    // Drops the request that CopyList made, so the checks that follow see just what the taps send.
    requests.clear();
    // Code and caption: nothing.
    form.GridSelectCell(1, 1);
    form.GridSelectCell(2, 1);
    EXPECT_TRUE(pad.asked.isEmpty());
    EXPECT_TRUE(requests.isEmpty());
    // 10 -> 8 reduces by 2; 8 -> 12 raises by 4; the timer stops while the pad is open.
    form.Timer1->start();
    pad.answers = {"8"};
    form.GridSelectCell(3, 1);
    // The request carries the difference, old count less new: 10 - 8 = 2.00. The server grants
    // 2.00, and the grid shows 10 - 2 = 8.00.
    EXPECT_EQ(requests, QStringList{"STORE|100|COUNTDOWN|REDUCEBY|CD1|2.00"});
    EXPECT_EQ(pad.running, QList<bool>{false});
    // The timer must be started again once the pad has closed, or the list would no longer be
    // refreshed.
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Grid->item(1, 3)->text(), QString("8.00"));
    requests.clear();
    Granted = "-4.00";
    pad.answers = {"12"};
    form.GridSelectCell(3, 1);
    // 8 - 12 = -4.00: a raise is sent as a negative reduction through the same request.
    EXPECT_EQ(requests, QStringList{"STORE|100|COUNTDOWN|REDUCEBY|CD1|-4.00"});
    // A negative entry sends nothing.
    requests.clear();
    pad.answers = {"-3"};
    form.GridSelectCell(3, 1);
    EXPECT_TRUE(requests.isEmpty());
    // A short grant reads the list again.
    Granted = "0.00";
    // The count is 12 by now, so entering 1 asks for 11 less and is granted nothing.
    pad.answers = {"1"};
    form.GridSelectCell(3, 1);
    // Fatal, because the next checks index into the list.
    ASSERT_GE(requests.size(), 2);
    EXPECT_TRUE(requests[0].contains("REDUCEBY"));
    EXPECT_TRUE(requests.last().contains("SUMMARY"));
    // 10.00 is the figure of the scripted list; neither the earlier 12 nor the 1 just entered may
    // remain.
    EXPECT_EQ(form.Grid->item(1, 3)->text(), QString("10.00"));
    // The timer reads it again too.
    requests.clear();
    // The timer's handler is called directly, which spares the test the wait for its interval.
    form.Timer1Timer();
    EXPECT_EQ(requests.size(), 1);
    EXPECT_TRUE(form.Timer1->isActive());
    form.Timer1->stop();
}

// The item information over a copy of the till data with one item and bad media files.
class ItemInfoForm : public SaleHubTest {
protected:
    void SetUp() override
    {
        SaleHubTest::SetUp();
        // The tables are copied before the data modules are opened, as these open what lies in the
        // folder.
        ASSERT_TRUE(copyTillData(prog, data));
        foundation->Data().OpenDataModules();
        foundation->Store().SetStoreNumber("100");
        TDbfDataSet &t = foundation->Data().DataModule()->tPLU_;
        t.Open();
        t.Append();
        t.SetAsString("PLU_NUM", "M1");
        t.SetAsString("CAPTION", "Mixer");
        t.Post();
        t.Close();
        // The folder has to exist before media() writes into it, for QFile makes no directories.
        QDir().mkpath(data + "/Media");
    }
    // The file is closed when f goes out of scope, so its bytes are on disk before a form looks
    // for them. The ASSERT leaves this helper only, not the test that called it.
    void media(const QString &name, const QByteArray &bytes)
    {
        QFile f(data + "/Media/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(ItemInfoForm, BadMediaFilesLeaveThePagesQuiet)
{
    media("M1.jpg", "not a picture");
    // The length is given because the text holds zero bytes, at the first of which a plain literal
    // would end: 4 for RIFF, 4 for the size and 2 letters make 10.
    media("M1.avi", QByteArray("RIFF\x02\x00\x00\x00" "AV", 10));
    TPosMain main(nullptr, sale->MainParts(), salesView, collaborators);
    TMenuActions menus(main);
    TfItemInfo form(*sale, menus);
    // Asked for in lower case: the item M1 and its files must be found all the same.
    form.ShowDetails("m1");
    EXPECT_EQ(form.ID_StockItem->text(), QString("Mixer"));
    form.PC->setCurrentWidget(form.TB_Media);
    // With both a picture and a video the picture comes first, and the button offers the video.
    EXPECT_EQ(form.MediaBook->currentWidget(), form.Picture);
    EXPECT_TRUE(form.CM_Video->isVisibleTo(&form));
    EXPECT_TRUE(form.Image1->pixmap().isNull());
    // The short AVI ends the frame step: no player.
    form.CM_VideoClick();
    // The page changes to the video even though the file is of no use; only the player is left
    // out.
    EXPECT_EQ(form.MediaBook->currentWidget(), form.Movie);
    EXPECT_EQ(form.CM_Video->text(), QString("Show Picture"));
    EXPECT_EQ(form.VideoPlayer, nullptr);
    form.CM_VideoClick();
    EXPECT_EQ(form.MediaBook->currentWidget(), form.Picture);
    form.PC->setCurrentWidget(form.TB_Details);
    // The button belongs to the media page and goes away with it.
    EXPECT_FALSE(form.CM_Video->isVisibleTo(&form));
}

// A FIFO at the item's picture and a link to /dev/zero at its video, put there by another user of the
// shared folder: nothing waited on or read, each refusal logged by name, no player.
TEST_F(ItemInfoForm, PlantedMediaAreRefusedByName)
{
    ASSERT_TRUE(test::plant(test::Planted::Fifo, data + "/Media/M1.jpg", prog + "/outside.txt"));
    ASSERT_TRUE(test::plant(test::Planted::LinkToZero, data + "/Media/M1.avi", prog + "/outside.txt"));
    TPosMain main(nullptr, sale->MainParts(), salesView, collaborators);
    TMenuActions menus(main);
    TfItemInfo form(*sale, menus);
    form.ShowDetails("M1");
    form.PC->setCurrentWidget(form.TB_Media);
    EXPECT_EQ(form.MediaBook->currentWidget(), form.Picture);
    EXPECT_TRUE(form.Image1->pixmap().isNull());
    // The video is asked for before the log is read, so that both refusals have been written by
    // then.
    form.CM_VideoClick();
    EXPECT_EQ(form.VideoPlayer, nullptr);
    const QString log = QString::fromLatin1(test::readFile(Config().StatusFileName()));
    for (const char *name : {"/Media/M1.jpg", "/Media/M1.avi"})
        EXPECT_TRUE(log.contains(data + name + " is not a regular file; not shown")) << log.toStdString();
}

TEST_F(ItemInfoForm, OversizedVideoFrameIsShrunkToThePanel)
{
    // 32 bytes up to the data of the avih chunk: the RIFF header with its form type takes 12, the
    // LIST header with its type 12, and the avih header 8.
    QByteArray avi("RIFF\x00\x01\x00\x00" "AVI " "LIST\x40\x00\x00\x00" "hdrl" "avih\x38\x00\x00\x00", 32);
    QByteArray header(56, '\0');
    // Width and height are 4-byte numbers at offsets 32 and 36 of the avih data, low byte first:
    // 100000 is stored as A0 86 01 00.
    header[32 + 1] = char(0x86); // 100000 = 0x186A0
    header[32] = char(0xA0);
    header[32 + 2] = char(0x01);
    header[36] = char(0xA0);
    header[36 + 1] = char(0x86);
    header[36 + 2] = char(0x01);
    media("M1.avi", avi + header);
    TPosMain main(nullptr, sale->MainParts(), salesView, collaborators);
    TMenuActions menus(main);
    TfItemInfo form(*sale, menus);
    form.ShowDetails("M1");
    form.PC->setCurrentWidget(form.TB_Media);
    // There is no picture, so the video page comes up by itself and needs no button to switch.
    EXPECT_EQ(form.MediaBook->currentWidget(), form.Movie);
    EXPECT_FALSE(form.CM_Video->isVisibleTo(&form));
    EXPECT_TRUE(form.MoviePanel->rect().contains(form.VideoPanel->geometry()));
    // A frame as wide as it is high must stay square when it is shrunk.
    EXPECT_EQ(form.VideoPanel->width(), form.VideoPanel->height());
    ASSERT_NE(form.VideoPlayer, nullptr);
    // Not a playable file: the player stays stopped.
    EXPECT_EQ(form.VideoPlayer->playbackState(), QMediaPlayer::StoppedState);
}

// A sound of its own: the "Sound" page with its player's buttons; Play asks the player to play
// (it plays, or says why it cannot), Stop stops it and Back rewinds.
TEST_F(ItemInfoForm, SoundPageHasPlayPauseStopAndBack)
{
    QByteArray wav("RIFF", 4);
    // 800 samples at 8000 a second are a tenth of a second of silence; at 2 bytes each they take
    // 1600 bytes, and the size in the RIFF header is 36 + 1600 = 1636.
    const int samples = 800;
    // Writes the low n bytes of v, lowest first, as WAV numbers are stored.
    auto le = [](quint32 v, int n) {
        QByteArray b;
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
        return b;
    };
    wav += le(36 + samples * 2, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) +
           le(2, 2) + le(16, 2) + "data" + le(samples * 2, 4) + QByteArray(samples * 2, '\0');
    media("M1.wav", wav);
    TPosMain main(nullptr, sale->MainParts(), salesView, collaborators);
    TMenuActions menus(main);
    TfItemInfo form(*sale, menus);
    // Before any sound is loaded the buttons do nothing.
    for (QPushButton *b : {form.AudioPlay, form.AudioPause, form.AudioStop, form.AudioBack, form.VideoPlay})
        b->click();
    EXPECT_EQ(form.AudioPlayer, nullptr);
    form.ShowDetails("M1");
    form.PC->setCurrentWidget(form.TB_Media);
    ASSERT_EQ(form.MediaBook->currentWidget(), form.Sound);
    QStringList names;
    for (QPushButton *b : {form.AudioPlay, form.AudioPause, form.AudioStop, form.AudioBack})
        names << b->accessibleName();
    EXPECT_EQ(names, (QStringList{"Play", "Pause", "Stop", "Back"}));
    EXPECT_EQ(form.VideoPrev->accessibleName(), "Previous");
    // Fatal, because the player is dereferenced from here on.
    ASSERT_NE(form.AudioPlayer, nullptr);
    form.AudioPlay->click();
    // A machine without a sound device cannot play, so an error from the player counts as an
    // answer to the button too.
    EXPECT_TRUE(form.AudioPlayer->playbackState() == QMediaPlayer::PlayingState ||
                form.AudioPlayer->error() != QMediaPlayer::NoError);
    form.AudioStop->click();
    EXPECT_EQ(form.AudioPlayer->playbackState(), QMediaPlayer::StoppedState);
    form.AudioBack->click();
    EXPECT_EQ(form.AudioPlayer->position(), 0);
}

TEST(ItemMediaFiles, BadAviHeadersEndTheFrameStep)
{
    QSize size(1, 1);
    EXPECT_FALSE(TItemDetails::AviFrameSize(QByteArray("RIFF\x02\x00\x00\x00" "AV", 10), size));
    // RIFF, AVI, a LIST hdrl and an avih of 56 bytes claiming 100000 x 100000.
    QByteArray avi("RIFF", 4);
    avi += QByteArray("\x00\x01\x00\x00" "AVI " "LIST" "\x40\x00\x00\x00" "hdrl" "avih" "\x38\x00\x00\x00", 28);
    QByteArray header(56, '\0');
    // Writes a 4-byte number into the header at the given offset, low byte first.
    auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put(32, 100000);
    put(36, 100000);
    avi += header;
    ASSERT_TRUE(TItemDetails::AviFrameSize(avi, size));
    EXPECT_EQ(size, QSize(100000, 100000));
    // The smaller of the two ratios decides: 345 / 100000 and 300 / 100000 give a height-bound 300
    // x 300.
    EXPECT_EQ(TItemDetails::FitFrame(size, QSize(345, 300)), QSize(300, 300));
    // A frame that already fits keeps its size; it is not enlarged to fill the panel.
    EXPECT_EQ(TItemDetails::FitFrame(QSize(160, 120), QSize(345, 300)), QSize(160, 120));
    // A chunk size running past the data, a short avih.
    QByteArray runaway = avi.left(12) + QByteArray("JUNK\xff\xff\xff\x7f", 8);
    // After the 12 bytes of the file header comes a chunk claiming 0x7FFFFFFF bytes. Adding that
    // to the position would pass the range of an int, so the size must be checked against the data
    // that is left.
    EXPECT_FALSE(TItemDetails::AviFrameSize(runaway, size));
    // 60 bytes leave 28 of the 56 in avih, which ends before the width at offset 32.
    EXPECT_FALSE(TItemDetails::AviFrameSize(avi.left(60), size));
}

TEST(ItemMediaFiles, NamesWithPathsHaveNoMedia)
{
    QTemporaryDir dir;
    // An empty file is enough: the page is chosen by the file's name, without a look at its
    // content.
    QFile(dir.path() + "/A.jpg").open(QIODevice::WriteOnly);
    EXPECT_EQ(TItemDetails::Media(dir.path(), "a").Page, QString("Picture"));
    // A code containing a path must give no media page, whether it climbs out of the folder or
    // goes down into another one.
    EXPECT_EQ(TItemDetails::Media(dir.path(), "../A").Page, QString("NoMedia"));
    EXPECT_EQ(TItemDetails::Media(dir.path(), "x/A").Page, QString("NoMedia"));
}

} // namespace
} // namespace norvik::test

int main(int argc, char **argv)
{
    // The forms and media players under test need the application object, which therefore lives
    // until the tests have returned.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
