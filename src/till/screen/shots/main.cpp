// Renders the sales-screen dialogs to PNG files for review: the keyboard's pages, a big menu, the
// print preview, the start screen, the splash, the progress window and the sales form with a sale.
// Usage: norvik_screen_shots OUT_FOLDER
#include "BigPopupMenu.h"
#include "CliConfig.h"
#include "F_Menu.h"
#include "KavGlobals.h"
#include "KavIni.h"
#include "KavMenu.h"
#include "KavSellItem.h"
#include "Main.h"
#include "SaleGlobals.h"
#include "KavPrint.h"
#include "KeyBoard.h"
#include "Printer.h"
#include "GradBtn.h"
#include "TfProgress.h"
#include "TfSplash.h"
#include "TfWelcome.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace norvik;

namespace {

// Set once by main before the first picture; save builds each file path from it.
QString outDir;
// A picture that cannot be written is counted and the run goes on, so one failure does not cost
// the others. main turns a count above zero into exit status 1.
int failures = 0;

void save(const QPixmap &pm, const QString &name)
{
    const QString path = QDir(outDir).filePath(name);
    // A null pixmap is treated like a failed write, so an empty grab is reported under the name of
    // the picture it should have been.
    if (pm.isNull() || !pm.save(path, "PNG")) {
        std::fprintf(stderr, "norvik_screen_shots: cannot write %s\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// Grabs the keyboard while its prompt waits, after prepare, then accepts it.
void shootKeyboard(const QString &name, const std::function<void(TfKeyBoard &)> &prepare,
                   const std::function<void(TfKeyBoard &)> &ask)
{
    TfKeyBoard kb;
    kb.OnBeep = [](bool) {};
    // The ask call below blocks until the prompt is answered, so the picture has to be taken from
    // inside it. The zero timer cannot fire before the prompt runs its event loop; it then types,
    // grabs and accepts. Without the Accept, ask would not return. Using kb as the context drops
    // the timer if the keyboard is gone first.
    QTimer::singleShot(0, &kb, [&kb, name, prepare] {
        if (prepare)
            prepare(kb);
        save(kb.grab(), name);
        kb.Accept();
    });
    ask(kb);
}

// One line of the shot's sale.
void addLine(const QString &code, const QString &descr, const char *qty, const char *price,
             const std::function<void(TISell &)> &mark = {})
{
    TISell &line = PosSell->GetItem(PosSell->LineCount + 1);
    line.Clear();
    line.SetCode(code);
    line.SetDescr(descr);
    line.QTY = Currency::parse(qty);
    line.SetAllPrices(Currency::parse(price));
    // Runs after the code, quantity and prices are set, so a mark can add to them or override
    // them. The default is an empty function, which tests false and is skipped.
    if (mark)
        mark(line);
    ++PosSell->LineCount;
}

// Makes one menu cell. ITEM_NO is n padded to three digits, so 4 gives "004". A PLU cell gets the
// number 1000 + n, here "1004"; any other cell gets "00002", the menu number that shootSalesForm
// uses for its right-hand column.
TMyMenuItem *menuItem(const QString &menu, int n, const QString &title, bool plu, int colour)
{
    TMyMenuItem *item = PosMenu->NewItem();
    item->MENU_NO = menu;
    item->ITEM_NO = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
    item->TITLE = title;
    item->L_PLU = plu;
    item->PLU_NUM = plu ? QStringLiteral("%1").arg(1000 + n) : QStringLiteral("00002");
    item->BG_COLOUR = colour;
    item->FG_COLOUR = 0;
    return item;
}

// The sales form with a sale of normal, resumed, negative, offer-priced and condiment lines, the
// status line green and two menu columns, the first with a next-page cell.
void shootSalesForm()
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data");
    const QString prog = dir.path() + QStringLiteral("/prog");
    QDir().mkpath(data);
    QDir().mkpath(prog);
    SetProgramFolder(prog);
    FreeConfig();
    // The hub lives on this function's stack while PosGlobals points to it, so the pointer is good
    // only until the function returns and is cleared at the end.
    TPosGlobals hub;
    PosGlobals = &hub;
    // The hooks let the form run with nobody at the till: messages are answered with true, waits
    // return at once, and there is no server or printer object to be had.
    hub.OnMessageOk = [](const QString &, const QString &) { return true; };
    hub.OnBugTrack = [](const QString &) {};
    hub.OnYieldFor = [](int) {};
    hub.OnGetPosServer = [] { return static_cast<QObject *>(nullptr); };
    hub.OnGetPosPrinter = [] { return static_cast<QObject *>(nullptr); };
    InstallSaleGlobals();
    hub.SetDataPath(data);
    // PosIni is used straight after this call, and PosMenu and PosSell further down, so the
    // globals have to be created before any of the sale is set up.
    hub.CreateGlobals(false);
    PosIni->RegOwner.SetValue(QStringLiteral("Harbour Cafe"));
    PosIni->SecCols.SetValue(1);
    {
        // The form has a block of its own so that it is destroyed while PosGlobals is still set.
        TfMain form;
        QList<TMyMenuItem *> &left = form.Menu1Items();
        left << menuItem(QStringLiteral("00001"), 0, QStringLiteral("Cafe"), false, 0);
        const QStringList drinks{"Flat White", "Latte", "Pot of Tea", "Hot Chocolate", "Muffin", "Scone",
                                 "Chips", "Toast", "Juice", "Water", "Cake", "Soup", "Salad", "Pie"};
        // Only i = 3, Hot Chocolate, is not a PLU, so it carries "00002" instead of 1004. The
        // number is i + 1 because the title cell took 0. Colours run from 2 to 9 and start again
        // at 2 with the ninth drink.
        for (int i = 0; i < drinks.size(); ++i)
            left << menuItem(QStringLiteral("00001"), i + 1, drinks[i], i != 3, 2 + i % 8);
        QList<TMyMenuItem *> &right = form.Menu2Items();
        right << menuItem(QStringLiteral("00002"), 0, QStringLiteral("Extras"), false, 0);
        // The title cell is already in the list, so right.size() numbers the extras 1, 2 and 3.
        for (const QString &extra : {QStringLiteral("Sugar"), QStringLiteral("Cream"), QStringLiteral("Syrup")})
            right << menuItem(QStringLiteral("00002"), right.size(), extra, true, 12);
        form.ID_MenuNameLeft->setText(QStringLiteral("Cafe"));
        form.ID_MenuNameRight->setText(QStringLiteral("Extras"));
        form.show();
        // Keeps timer ticks from changing the form between here and the grab.
        form.Timer1->stop();
        form.setEnabled(true);
        form.PosMain().ResetForNewSale();

        addLine(QStringLiteral("1001"), QStringLiteral("Flat White"), "2", "4.50");
        addLine(QStringLiteral("1003"), QStringLiteral("Pot of Tea"), "1", "3.80",
                [](TISell &l) { l.Suspended = true; });
        addLine(QStringLiteral("1007"), QStringLiteral("Chips (returned)"), "-1", "5.00");
        // The offer fields are set after SetAllPrices has put 3.50 on the line. Two muffins at the
        // offer price of 3.00 make the 6 that the description promises.
        addLine(QStringLiteral("1005"), QStringLiteral("Muffin 2 for $6"), "2", "3.50", [](TISell &l) {
            l.Flags = 1;
            l.OfferID = QStringLiteral("M2");
            l.OfferPrice = Currency::parse("3.00");
        });
        addLine(QStringLiteral("1006"), QStringLiteral("  Extra butter"), "1", "0.50",
                [](TISell &l) { l.LCOND = true; });
        // addLine fills only the sale's data, so each line has to be drawn here, the last one
        // included, before the totals are worked out.
        for (int i = 1; i <= PosSell->LineCount; ++i)
            form.PosMain().DrawLine(i);
        form.PosMain().CalcTotals();
        form.SetCurrentRow(form.EntryRow());
        form.SetStatMsg(TStatMsg::msFinalise);
        // Called directly so that the layout matches the final content when the form is grabbed.
        form.FormResize();
        save(form.grab(), QStringLiteral("sales_form.png"));
    }
    PosGlobals = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Exit status 2 means wrong usage; 1 means that the folder could not be made or that at least
    // one picture failed.
    if (argc != 2) {
        std::fprintf(stderr, "usage: norvik_screen_shots OUT_FOLDER\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "norvik_screen_shots: cannot make %s\n", argv[1]);
        return 1;
    }

    // Each entry reads label=amount; Exact has nothing after the equals sign.
    const QStringList quick{"Exact=", "$5=5.00", "$10=10.00", "$20=20.00", "$50=50.00", "$100=100.00",
                            "Voucher=25.00", "Gift Card of the House=30.00"};
    // With no prepare step the keyboard is pictured just as it opens, whereas the two calls after
    // this one type something first.
    shootKeyboard(QStringLiteral("keyboard_money_quick.png"), nullptr, [&](TfKeyBoard &kb) {
        kb.GetMoney(QStringLiteral("Amount Tendered"), quick, 0, Currency::parse("12.35"));
    });
    shootKeyboard(
        QStringLiteral("keyboard_clerk_masked.png"), [](TfKeyBoard &kb) { kb.TypeText(QStringLiteral("1234")); },
        [](TfKeyBoard &kb) { kb.GetClerkNumber(QString(), true, QStringLiteral("Enter Clerk ID")); });
    shootKeyboard(
        QStringLiteral("keyboard_alpha.png"), [](TfKeyBoard &kb) { kb.TypeText(QStringLiteral("Table 9")); },
        [](TfKeyBoard &kb) { kb.GetTextWithMult(QString(), 30, true, QStringLiteral("Enter Description")); });

    {
        QWidget host;
        host.resize(600, 400);
        host.show();
        QMenu menu(&host);
        menu.addAction(QStringLiteral("Void Sale"));
        menu.addAction(QStringLiteral("Table Plan"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Exit"));
        TfBigMenu big(&host);
        // Popup returns without waiting for a choice, unlike the keyboard's prompts, so the grab
        // can follow directly with no timer.
        big.Popup(&host, 20, &menu, true, 20);
        save(big.grab(), QStringLiteral("big_menu.png"));
    }

    {
        TfPrinter form;
        // The byte A6 introduces the control codes. The literals are split after it wherever the
        // code starts with B or C, because those are hex digits and would otherwise be read as
        // part of the \x escape.
        const QList<QByteArray> lines{"\xA6L",
                                      "\xA6T1\xA6" "B1  Table 12\xA6" "B0\xA6T0",
                                      "2: 1 x Soup of the Day",
                                      "1: 2 x Steak Medium",
                                      "Open 9:00am-5pm",
                                      TPosPrinter::MoneyLine("Total", Currency::parse("42.50")),
                                      "\xA6" "C"};
        for (bool escapes : {false, true}) {
            form.PosPrinter->OnShowPreview();
            for (const QByteArray &line : lines)
                form.PosPrinter->OnAddToMemo(line);
            // Has to be set before OnHidePreview, the call during which it is meant to fire: it
            // sets the escapes box, takes the picture and clicks Close. Each round fills the
            // preview afresh, first without and then with the escapes.
            QTimer::singleShot(0, &form, [&form, escapes] {
                form.chShowEscapes->setChecked(escapes);
                save(form.grab(), escapes ? QStringLiteral("preview_escapes_on.png")
                                          : QStringLiteral("preview_escapes_off.png"));
                form.CM_Close->click();
            });
            form.PosPrinter->OnHidePreview();
        }
    }
    {
        TfWelcome welcome;
        welcome.ID_Version->setText(QStringLiteral("Client Software Version 07.19.09"));
        welcome.resize(1024, 768);
        // The start screen is never shown here, so its size and layout are set by hand before the
        // grab.
        welcome.LayOut();
        welcome.CM_Main->setFocus();
        save(welcome.grab(), QStringLiteral("start_screen_1024x768.png"));
        TfSplash splash;
        splash.SetTitle(QStringLiteral("Open Local Database . . ."));
        splash.Step(12);
        save(splash.grab(), QStringLiteral("splash.png"));
        TfProgress progress;
        progress.P->setValue(40);
        save(progress.grab(), QStringLiteral("progress.png"));
    }
    shootSalesForm();
    return failures ? 1 : 0;
}
