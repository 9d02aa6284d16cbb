// The start screen: buttons, scaled layout, Quit, Main Screen, the manager entry checks and the
// idle lock.
#include "TfWelcome.h"

#include "till/screen/sales/BackOfficeSeams.h"
#include "till/screen/prompts/KeyBoard.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/prompts/ScannerPort.h"
#include "StartScreenActions.h"
#include "TfSplash.h"
#include "till/app/TillModules.h"
#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/modules/SaleModules.h"
#include "widgets/FormLook.h"
#include "widgets/GradBtn.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <functional>

namespace norvik {

namespace {

// The design client size the places are given for.
constexpr int DesignWidth = 792;
constexpr int DesignHeight = 566;

// Scales a design measure to the real size and rounds to the nearest whole pixel by adding half
// the divisor first. A height of 55 on a client 768 high gives (55 * 768 * 2 + 566) / 1132 = 75,
// where plain division would give 74. The product is taken in 64 bits so that it cannot overflow
// an int.
int scaled(int n, int size, int design)
{
    return int((qint64(n) * size * 2 + design) / (2 * design));
}

// One button of the start screen in design pixels. The pointer to member lets BuildStartScreen
// fill the public field and LayOut find it again from the same row, so a new button needs a field
// and a row here. A button that uses the actions also needs its click connection and a place in
// the lists that enable and disable it.
struct ButtonPlace {
    TGradBtn *TfWelcome::*button;
    const char *name;
    const char *caption;
    int left;
    int top;
};

// Two columns with rows 68 apart. With buttons 220 wide, the right column ends at 750 and leaves
// the same margin of 42 as on the left.
const ButtonPlace Buttons[] = {
    {&TfWelcome::CM_Main, "CM_Main", "Main Screen", 42, 24},
    {&TfWelcome::CM_Reports, "CM_Reports", "&Reports", 42, 92},
    {&TfWelcome::CM_utilities, "CM_utilities", "&Utilities", 42, 160},
    {&TfWelcome::CM_Supplies, "CM_Supplies", "&Supplies", 530, 24},
    {&TfWelcome::CM_Setup, "CM_Setup", "Setup / &Options", 530, 92},
    {&TfWelcome::CM_Close, "CM_Close", "Quit", 530, 160},
};

// There is no left value, because LayOut centres each label. The font is a point size at the
// design height and grows with the window's height, while the width follows the window's width.
struct LabelPlace {
    QLabel *TfWelcome::*label;
    int font;
    int top;
    int width;
};

const LabelPlace Labels[] = {
    {&TfWelcome::L_Orbit7, 80, 376, 328},
    {&TfWelcome::L_Retail, 28, 488, 466},
    {&TfWelcome::ID_Version, 14, 535, 317},
};

// Stamps every key, mouse, wheel and touch input of the application.
class InputStamp : public QObject {
public:
    explicit InputStamp(TfWelcome &welcome) : m_welcome(welcome) {}

protected:
    // Installed on the application, so it sees input for every window and not just the start
    // screen.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
            // Only events that come from the window system count. Input the program sends to
            // itself does not push the idle lock back.
            if (event->spontaneous())
                m_welcome.NoteInput();
            break;
        default:
            break;
        }
        // The base class answers false, so the event goes on to its receiver; this filter only
        // watches.
        return QObject::eventFilter(watched, event);
    }

private:
    TfWelcome &m_welcome;
};

// The questions on a keyboard of the start screen's own, apart from the till's global one, so that
// a prompt open on that one keeps its entry. Fit gives it the till's settings (the clerk scan code
// among them) once the modules are there.
class OwnKeyBoard : public KeyboardPrompter {
public:
    // The fit function is called without a test, so it must not be empty.
    OwnKeyBoard(QWidget *owner, std::function<void(TfKeyBoard &)> fit) : m_owner(owner), m_fit(std::move(fit)) {}
    Currency money(Currency value, const QString &title) override
    {
        return board().GetMoney(title, {}, 0, value);
    }
    Currency number(Currency value, bool allowNegative, const QString &title) override
    {
        return board().GetFloat(allowNegative, title, value);
    }
    QString text(const QString &textIn, int maxLength, const QString &title) override
    {
        return board().GetText(textIn, maxLength, true, title);
    }
    QString password(const QString &textIn, int maxLength, const QString &title) override
    {
        return board().GetPassword(textIn, maxLength, title);
    }
    Currency percent(Currency value, bool allowNegative, const QString &title) override
    {
        return board().GetPercent(allowNegative, title, false, false, {}, value);
    }
    QString clerkNumber(const QString &value, bool password, const QString &title, bool *cancelled,
                        bool cancelKey) override
    {
        // The cancel flag is read after the question has ended, since it describes that entry.
        // Callers who do not need it pass null.
        QString entry = board().GetClerkNumber(value, password, title, cancelKey);
        if (cancelled)
            *cancelled = board().cancelled();
        return entry;
    }

private:
    // Makes the keyboard at the first question. The QPointer turns null if the widget is
    // destroyed, and the next question then makes a new one. The fit runs at every call, so
    // settings that arrive after the keyboard was made still reach it.
    TfKeyBoard &board()
    {
        if (!m_board)
            m_board = new TfKeyBoard(m_owner);
        m_fit(*m_board);
        return *m_board;
    }
    QWidget *m_owner;
    std::function<void(TfKeyBoard &)> m_fit;
    QPointer<TfKeyBoard> m_board;
};

} // namespace

// Called once from the constructor. LayOut comes last because it goes through every button and
// label and the progress panel, which must all exist by then.
void TfWelcome::BuildStartScreen()
{
    setWindowFlag(Qt::FramelessWindowHint);
    ID_Version = new QLabel(this);
    ID_Version->setObjectName(QStringLiteral("ID_Version"));
    L_Orbit7 = new QLabel(QStringLiteral("Orbit 7"), this);
    L_Orbit7->setObjectName(QStringLiteral("L_Orbit7"));
    L_Retail = new QLabel(QStringLiteral("Retail Management Software"), this);
    L_Retail->setObjectName(QStringLiteral("L_Retail"));
    for (QLabel *label : {L_Orbit7, L_Retail, ID_Version}) {
        label->setAlignment(Qt::AlignCenter);
        label->setFont(formFont(QStringLiteral("Arial"), 14));
    }
    // The product line fits its design width only in the narrow face here.
    L_Retail->setFont(formFont(QStringLiteral("Arial Narrow"), 14));

    for (const ButtonPlace &place : Buttons) {
        auto *button = new TGradBtn(this);
        this->*place.button = button;
        button->setObjectName(QLatin1String(place.name));
        button->setText(QLatin1String(place.caption));
        button->setAccessibleName(button->DisplayText());
        button->resize(220, 55);
        button->SetFancyFrame(true);
        button->SetBtnFrameSize(4);
        button->SetGradientStyle(TGradBtn::gsHorizontal);
        button->SetBeginColor(Qt::black);
        button->SetEndColor(QColor(0x80, 0x80, 0x80));
        button->SetTextStyle(TGradBtn::tsInset);
        button->SetFontColor(Qt::white);
        button->SetTxtHiliteClr(Qt::black);
        button->setFont(formFont(QStringLiteral("Arial"), 17, true));
    }
    connect(CM_Close, &QAbstractButton::clicked, this, [this] { CM_CloseClick(); });
    // The buttons over the till's modules are enabled once the screen has its actions.
    connect(CM_Main, &QAbstractButton::clicked, this, [this] { m_actions->Main(); });
    connect(CM_Setup, &QAbstractButton::clicked, this, [this] { m_actions->Setup(); });
    connect(CM_utilities, &QAbstractButton::clicked, this, [this] { m_actions->Utilities(); });
    connect(CM_Reports, &QAbstractButton::clicked, this, [this] { m_actions->Reports(); });
    connect(CM_Supplies, &QAbstractButton::clicked, this, [this] { m_actions->Supplies(); });
    // These five stay off because their handlers use m_actions, which is still null here. CM_Close
    // is left enabled, so the program can be quit before the modules are ready.
    for (TGradBtn *button : {CM_Main, CM_Reports, CM_utilities, CM_Supplies, CM_Setup})
        button->setEnabled(false);
    ID_Exceptions = new QCheckBox(QStringLiteral("Exceptions"), this);
    ID_Exceptions->setObjectName(QStringLiteral("ID_Exceptions"));
    ID_Exceptions->hide();

    ProgressPanel = new QWidget(this);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    ProgressPanel->setAutoFillBackground(true);
    Label1 = new QLabel(ProgressPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Gauge1 = new QProgressBar(ProgressPanel);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    ProgressPanel->hide();

    LogonTimer = new QTimer(this);
    LogonTimer->setObjectName(QStringLiteral("LogonTimer"));
    // One tick a second, but the timer is not started here: SetActions does that, since the tick
    // uses m_actions.
    LogonTimer->setInterval(1000);
    // Runs while the screen has its actions.
    connect(LogonTimer, &QTimer::timeout, this, [this] { m_actions->LockTick(); });
    // Gives the idle time a starting point; otherwise it would be measured from a stamp of 0.
    NoteInput();
    // Without an application object there is nothing to install the filter on. The screen owns the
    // filter, and Qt drops a filter when its object is destroyed.
    if (qApp) {
        m_inputStamp = std::make_unique<InputStamp>(*this);
        qApp->installEventFilter(m_inputStamp.get());
    }
    LayOut();
}

// Places everything from the design tables and the current size, never from earlier positions, so
// repeated calls add up no rounding errors. At 1584 x 1132, twice the design size, the Main Screen
// button lies at 84,48 and measures 440 x 110.
void TfWelcome::LayOut()
{
    const int cw = width();
    const int ch = height();
    auto h = [cw](int n) { return scaled(n, cw, DesignWidth); };
    auto v = [ch](int n) { return scaled(n, ch, DesignHeight); };
    for (const ButtonPlace &place : Buttons) {
        TGradBtn *button = this->*place.button;
        QFont f = button->font();
        // A very low window would round the size to 0, which is not a valid point size: at a
        // height of 16, 17 points scale to 0 and are raised to 1.
        f.setPointSize(std::max(1, v(17)));
        button->setFont(f);
        button->setGeometry(h(place.left), v(place.top), h(220), v(55));
    }
    for (const LabelPlace &place : Labels) {
        QLabel *label = this->*place.label;
        QFont f = label->font();
        f.setPointSize(std::max(1, v(place.font)));
        label->setFont(f);
        const int w = h(place.width);
        // The font is set before this line because the height comes from the label's size hint. At
        // the design width, a label 328 wide starts at (792 - 328) / 2 = 232.
        label->setGeometry((cw - w) / 2, v(place.top), w, label->sizeHint().height());
    }
    // The panel hangs from the top of L_Retail, so it can only be placed again once the labels
    // have moved.
    if (ProgressPanel->isVisible())
        ShowProgressPanel(true);
}

void TfWelcome::ShowProgressPanel(bool show)
{
    if (show) {
        // The panel covers everything from the product line down. In a window 566 high that line
        // is at 488, so the panel is 78 high; the text takes the upper 39 and the gauge starts at
        // 39, with its height limited to 24. Raising the panel puts it above the labels it covers.
        const int top = L_Retail->y();
        ProgressPanel->setGeometry(0, top, width(), height() - top);
        const int half = ProgressPanel->height() / 2;
        Label1->setGeometry(8, 0, width() - 16, half);
        Gauge1->setGeometry(8, half, width() - 16, std::min(half, 24));
        ProgressPanel->raise();
    }
    ProgressPanel->setVisible(show);
}

QRect TfWelcome::PinnedGeometry() const
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    // With no screen to measure, the present geometry is returned and pinning changes nothing.
    if (!s)
        return geometry();
    const QSize full = s->size();
    // On a 1920 x 1080 screen with 40 pixels left free this gives 1920 x 1040. The lower limit of
    // 1 keeps the height valid when the setting exceeds the screen.
    return QRect(0, 0, full.width(), std::max(1, full.height() - m_taskBarPixels));
}

void TfWelcome::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // setGeometry can raise a move event while this one is still running. The flag keeps moveEvent
    // from pinning the window a second time inside the first.
    if (!m_pinning) {
        m_pinning = true;
        setGeometry(PinnedGeometry());
        m_pinning = false;
    }
    // Needed even after pinning, because a window that already has the pinned size gets no resize
    // event from it.
    LayOut();
}

void TfWelcome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void TfWelcome::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A visible window that is moved away from the top left corner is put back at once. Moves
    // before it is shown are left alone, as showEvent pins it then.
    if (!m_pinning && isVisible() && pos() != QPoint(0, 0)) {
        m_pinning = true;
        setGeometry(PinnedGeometry());
        m_pinning = false;
    }
}

void TfWelcome::keyPressEvent(QKeyEvent *event)
{
    // Escape presses the Quit button, so it goes through the same question. The event is not
    // passed on to the base class.
    if (event->key() == Qt::Key_Escape) {
        CM_Close->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfWelcome::CM_CloseClick()
{
    PlayBeep(0);
    if (MessageYesNo(QStringLiteral("Are you sure you want to exit Tillex ?"),
                     QStringLiteral("Just Checking . . ."))) {
        // The window closes before the quit handler runs. Closing alone does not end the program;
        // that is left to m_onQuit, which may be unset. Any answer but yes leaves the screen as it
        // was.
        close();
        if (m_onQuit)
            m_onQuit();
    }
}

KeyboardPrompter &TfWelcome::OwnKeys()
{
    if (m_ownKeysOverride)
        return *m_ownKeysOverride;
    // Made at the first clerk question and then kept. The function reads m_actions each time it
    // runs, so actions set later are used and a null pointer just leaves the keyboard without the
    // till's settings.
    if (!m_ownKeys)
        m_ownKeys = std::make_unique<OwnKeyBoard>(this, [this](TfKeyBoard &Board) {
            if (m_actions)
                m_actions->FitKeyBoard(Board);
        });
    return *m_ownKeys;
}

void TfWelcome::CM_SetupClick()
{
    // Goes through the button and not straight to the actions, which may be null: click() does
    // nothing on a disabled button, and the button is enabled only while actions are set.
    CM_Setup->click();
}

void TfWelcome::NoteInput()
{
    // Reads whichever clock SetActions chose last, so the stamp counts in the same ticks as the
    // modules' clock while the actions are set.
    m_lastInput = m_clock->Ticks();
}

} // namespace norvik
