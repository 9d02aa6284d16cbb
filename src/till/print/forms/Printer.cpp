/*
 * Runs the till's print dialog: one window whose Book holds a date choice, a text preview, a date
 * range and a report page, with SelectPage changing page and window size together. The constructor
 * hooks the form into TPosPrinter: showPreview empties the memo, addToMemo appends each line and
 * hidePreview shows the result modally. ShowModal keeps the collected text in m_raw, and
 * refreshEscapes shows it either as it is or cleaned by EscapesView. The printing methods pass
 * their calls on to PosPrinter.
 */
#include "Printer.h"

#include "core/base/Cp1252.h"
#include "core/base/Currency.h"
#include "till/print/printer/KavPrint.h"
#include "widgets/FormLook.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScreen>
#include <QStackedWidget>
#include <algorithm>

namespace norvik {


namespace {

const QSize PrintSize(420, 520);
const QSize DateSize(380, 330);
const QSize DateToDateSize(380, 220);

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, QRect geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    // Push buttons in a Qt dialog are auto-default; with that switched off, Enter does not press
    // one of them.
    b->setAutoDefault(false);
    return b;
}

QLabel *label(QWidget *parent, const QString &text, QRect geometry)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setWordWrap(true);
    return l;
}

} // namespace

// The window flags ask for a title bar without a close box, so the form is left through its own
// buttons.
TfPrinter::TfPrinter(TPosPrinter &Printer, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fPrinter"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setFont(formFont(QStringLiteral("Arial"), 10));
    Book = new QStackedWidget(this);
    Book->setObjectName(QStringLiteral("Book"));

    DatePanel = new QWidget;
    DatePanel->setObjectName(QStringLiteral("DatePanel"));
    label(DatePanel, QStringLiteral("The last recorded transaction number could not be found."), QRect(8, 4, 364, 36));
    label(DatePanel, QStringLiteral("Select a date to start the transaction reporting from."), QRect(8, 40, 364, 36));
    Calendar = new QCalendarWidget(DatePanel);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setGeometry(8, 80, 364, 200);
    BitBtn1 = button(DatePanel, QStringLiteral("BitBtn1"), QStringLiteral("All Dates"), QRect(8, 288, 120, 34));
    BitBtn2 = button(DatePanel, QStringLiteral("BitBtn2"), QStringLiteral("OK"), QRect(252, 288, 120, 34));
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // An invalid date stands for all dates; AskStartDate returns it as it is.
        m_chosen = QDate();
        done(Accepted);
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        m_chosen = Calendar->selectedDate();
        done(Accepted);
    });

    PrintPanel = new QWidget;
    PrintPanel->setObjectName(QStringLiteral("PrintPanel"));
    Memo1 = new QPlainTextEdit(PrintPanel);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFont(formFont(QStringLiteral("Courier New"), 10));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Room for 40 characters of the fixed-width font, plus the frame, the scroll bar and 12 pixels
    // to spare, because the memo does not wrap its lines.
    const int memoWidth = QFontMetrics(Memo1->font()).horizontalAdvance(QString(40, u'M')) + 2 * Memo1->frameWidth() +
                          Memo1->verticalScrollBar()->sizeHint().width() + 12;
    Memo1->setGeometry(8, 8, memoWidth, PrintSize.height() - 60);
    CM_Close = button(PrintPanel, QStringLiteral("CM_Close"), QStringLiteral("&Close"),
                      QRect(8, PrintSize.height() - 44, 110, 36));
    QPalette cp = CM_Close->palette();
    cp.setColor(QPalette::Button, sysColour(SysColour::BtnFace));
    cp.setColor(QPalette::ButtonText, Qt::black);
    CM_Close->setPalette(cp);
    QFont cf = CM_Close->font();
    cf.setPointSize(12);
    CM_Close->setFont(cf);
    connect(CM_Close, &QPushButton::clicked, this, &TfPrinter::closeClick);
    chShowEscapes = new QCheckBox(QStringLiteral("Show Printer &Escapes"), PrintPanel);
    chShowEscapes->setObjectName(QStringLiteral("chShowEscapes"));
    chShowEscapes->setGeometry(130, PrintSize.height() - 40, 240, 28);
    connect(chShowEscapes, &QCheckBox::toggled, this, &TfPrinter::refreshEscapes);
    // Grows past 420 when the font makes the memo wider, with 8 pixels free on each side;
    // SelectPage takes the window size from here.
    PrintPanel->setFixedSize(std::max(PrintSize.width(), memoWidth + 16), PrintSize.height());

    DateToDatePanel = new QWidget;
    DateToDatePanel->setObjectName(QStringLiteral("DateToDatePanel"));
    label(DateToDatePanel, QStringLiteral("Date to Date Transaction Report"), QRect(8, 4, 364, 24));
    label(DateToDatePanel, QStringLiteral("Start Date"), QRect(8, 44, 100, 24));
    // Date pickers (a tap on the drop-down opens a calendar), high enough for a finger.
    ID_StartDate = new QDateEdit(DateToDatePanel);
    ID_StartDate->setObjectName(QStringLiteral("ID_StartDate"));
    ID_StartDate->setCalendarPopup(true);
    ID_StartDate->setGeometry(120, 34, 180, FingerHeight);
    label(DateToDatePanel, QStringLiteral("End Date"), QRect(8, 86, 100, 24));
    ID_EndDate = new QDateEdit(DateToDatePanel);
    ID_EndDate->setObjectName(QStringLiteral("ID_EndDate"));
    ID_EndDate->setCalendarPopup(true);
    ID_EndDate->setGeometry(120, 82, 180, FingerHeight);
    label(DateToDatePanel, QStringLiteral("(Inclusive of Start and End date)"), QRect(8, 132, 364, 24));
    CM_PrnPJ = button(DateToDatePanel, QStringLiteral("CM_PrnPJ"), QStringLiteral("Print"), QRect(8, 170, 110, 36));
    CM_DonePJ = button(DateToDatePanel, QStringLiteral("CM_DonePJ"), QStringLiteral("Close"), QRect(262, 170, 110, 36));
    connect(CM_PrnPJ, &QPushButton::clicked, this, [this] { done(Accepted); });
    connect(CM_DonePJ, &QPushButton::clicked, this, [this] { done(Rejected); });

    auto *crystal = new QWidget;
    crystal->setObjectName(QStringLiteral("CrystalPage"));
    Panel1 = new QWidget(crystal);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 600, 44);
    label(Panel1, QStringLiteral("Make sure the report is printed before closing"), QRect(130, 8, 400, 28));
    BitBtn3 = button(Panel1, QStringLiteral("BitBtn3"), QStringLiteral("&Close"), QRect(8, 4, 110, 36));
    connect(BitBtn3, &QPushButton::clicked, this, &TfPrinter::closeClick);
    CrystalPanel = new QWidget(crystal);
    CrystalPanel->setObjectName(QStringLiteral("CrystalPanel"));
    CrystalPanel->setGeometry(0, 44, 600, 400);

    // SelectPage uses the Page value as the index, so the pages have to be added in the order of
    // those values.
    Book->addWidget(DatePanel);
    Book->addWidget(PrintPanel);
    Book->addWidget(DateToDatePanel);
    Book->addWidget(crystal);

    PosPrinter = &Printer;
    PosPrinter->OnAddToMemo = [this](const QByteArray &line) { addToMemo(line); };
    PosPrinter->OnShowPreview = [this] { showPreview(); };
    PosPrinter->OnHidePreview = [this] { hidePreview(); };
    PosPrinter->OnPrintValidation = [this] { PrintValidationSlip(); };
    SelectPage(pgPrint);
    attachCrystal();
}

TfPrinter::~TfPrinter()
{
    detachCrystal();
    if (!PosPrinter)
        return;
    // The callbacks hold this form; left in place, they would let the printer call into a
    // destroyed object.
    PosPrinter->OnAddToMemo = nullptr;
    PosPrinter->OnShowPreview = nullptr;
    PosPrinter->OnHidePreview = nullptr;
    PosPrinter->OnPrintValidation = nullptr;
}

void TfPrinter::SelectPage(Page page)
{
    Book->setCurrentIndex(int(page));
    if (page == pgCrystal) {
        // Undoes the fixed size an earlier page left, which would keep the window from growing
        // when maximized.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setWindowState(Qt::WindowMaximized);
        return;
    }
    setWindowState(Qt::WindowNoState);
    const QSize size = page == pgPrint ? PrintPanel->size() : page == pgDate ? DateSize : DateToDateSize;
    Book->setFixedSize(size);
    setFixedSize(size);
}

void TfPrinter::ShowModal()
{
    // The raw text is what the memo holds when the form shows.
    m_raw = Memo1->toPlainText();
    // Replaces the memo's text with the chosen view, so it has to follow the line that saves
    // m_raw; the other way round the codes would be lost to the check box.
    refreshEscapes();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    exec();
}

void TfPrinter::addToMemo(const QByteArray &Line)
{
    // Byte 0xA6 becomes the character of the same number, which EscapesView looks for.
    Memo1->appendPlainText(Cp1252::toUnicode(Line));
}

void TfPrinter::showPreview()
{
    Memo1->clear();
    SelectPage(pgPrint);
}

// Ends a preview by showing it: the call blocks in exec until the form is closed, and whoever
// raised OnHidePreview waits as long. A form still visible is hidden first, and a report page
// already chosen stays in front.
void TfPrinter::hidePreview()
{
    if (isVisible())
        hide();
    if (Book->currentIndex() != pgCrystal)
        SelectPage(pgPrint);
    ShowModal();
}

void TfPrinter::closeClick()
{
    if (CrystalCloser)
        CrystalCloser();
    done(Accepted);
}

void TfPrinter::refreshEscapes()
{
    // Starts from m_raw each time, not from the memo, so switching the box back and forth loses
    // nothing.
    Memo1->setPlainText(chShowEscapes->isChecked() ? m_raw : EscapesView(m_raw));
}

void TfPrinter::keyPressEvent(QKeyEvent *event)
{
    // No cancel action: Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfPrinter::closeEvent(QCloseEvent *event)
{
    // A spontaneous close comes from the window system, for example by Alt+F4, and is refused; a
    // close() call by the program goes through.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Strips the control codes, then groups the lines by kitchen printer. Of "2: Fish", "Total", "1:
// Chips" and "2: Peas" it makes Total, the heading of printer 1, Chips, the heading of printer 2,
// Fish and Peas.
QString TfPrinter::EscapesView(const QString &Raw)
{
    QString text = Raw;
    const QString letters = QStringLiteral("BRIDTCLPHO");
    for (int i = 0; i < letters.size(); ++i) {
        const QString code = QString(QChar(0xA6)) + letters[i];
        // The first five letters are followed by one more character that goes with the code; the
        // other five stand alone. With ¦ for 0xA6, "¦B1Total¦C" loses "¦B1" and then "¦C", which
        // leaves "Total".
        const int extra = i < 5 ? 1 : 0;
        for (qsizetype at = text.indexOf(code); at >= 0; at = text.indexOf(code))
            text.remove(at, 2 + extra);
    }
    static const QRegularExpression kitchenLine(QStringLiteral("^[1-5]: "));
    struct Line {
        int key;
        QString text;
    };
    QList<Line> lines;
    for (const QString &l : text.split(u'\n'))
        lines.append({kitchenLine.match(l).hasMatch() ? l[0].digitValue() : 0, l});
    // The sort is stable, so lines with the same key keep their printed order; key 0, the lines
    // without a kitchen prefix, comes first.
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.key < b.key; });
    QStringList out;
    int lastKitchen = 0;
    for (const Line &l : lines) {
        if (l.key == 0) {
            out << l.text;
            continue;
        }
        if (l.key != lastKitchen) {
            // mid(3) drops the number, the colon and one dash, so key 2 gives "Kitchen Printer 2"
            // between dashes. One heading per printer is enough, as the sort has put that
            // printer's lines together.
            out << QStringLiteral("%1:---------- Kitchen Printer %1 -----------").arg(l.key).mid(3);
            lastKitchen = l.key;
        }
        out << l.text.mid(3);
    }
    return out.join(u'\n');
}

// From here to OpenDrawer the calls go to PosPrinter unchanged; lines it gives to OnAddToMemo come
// back into Memo1.
void TfPrinter::WriteLn(const QByteArray &Text)
{
    PosPrinter->WriteLn(Text);
}

void TfPrinter::Write(const QByteArray &Text)
{
    PosPrinter->Write(Text);
}

void TfPrinter::PrintHeader(bool Bill)
{
    PosPrinter->PrintHeader(Bill);
}

void TfPrinter::CutPaper()
{
    PosPrinter->CutPaper();
}

bool TfPrinter::PrintKitchenDockets(TSell &Sale, int Mode)
{
    return PosPrinter->PrintKitchenDockets(Sale, Mode);
}

void TfPrinter::PrintTableMoved(const QString &FromTable, const QString &ToTable)
{
    PosPrinter->PrintTableMoved(FromTable, ToTable);
}

void TfPrinter::PrintDebtorReceipt(int Copies, bool Bill, Currency Amount, bool Reprint, bool ForcePrint)
{
    PosPrinter->PrintDebtorReceipt(Copies, Bill, Amount, Reprint, ForcePrint);
}

void TfPrinter::PrintLines(const QList<QByteArray> &Lines)
{
    PosPrinter->PrintLines(Lines);
}

void TfPrinter::OpenDrawer()
{
    PosPrinter->OpenDrawer();
}

void TfPrinter::RunReport(int Kind)
{
    // Without a ReportRunner nothing happens; with one, the runner gets this form along with Kind.
    if (ReportRunner)
        ReportRunner(*this, Kind);
}

QDate TfPrinter::AskStartDate()
{
    // Cleared first, so leaving the page without a choice gives an invalid date, the same answer
    // as All Dates.
    m_chosen = QDate();
    SelectPage(pgDate);
    ShowModal();
    SelectPage(pgPrint);
    return m_chosen;
}

QByteArray TfPrinter::MoneyText(const QByteArray &Label, bool Force, Currency Amount)
{
    return DocumentFrames::MoneyText(Label, Force, Amount);
}

void TfPrinter::MoneyLine(const QByteArray &Label, bool Force, Currency Amount)
{
    DocumentFrames::MoneyLine(*PosPrinter, Label, Force, Amount);
}

QByteArray TfPrinter::Spaces(int Count)
{
    // Gives at least one blank, so the texts on both sides never touch: 0 and -5 both give one, 4
    // gives four.
    return QByteArray(std::max(1, Count), ' ');
}

void TfPrinter::DocumentFrame(const std::function<void()> &Body)
{
    DocumentFrames::Document(*PosPrinter, *this, Body);
}

} // namespace norvik
