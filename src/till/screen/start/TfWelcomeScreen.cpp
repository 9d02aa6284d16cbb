// The start screen: buttons, scaled layout, Quit, Main Screen, the manager entry checks and the
// idle lock.
#include "TfWelcome.h"

#include "till/screen/sales/BackOfficeSeams.h"
#include "till/screen/prompts/KeyBoard.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/prompts/ScannerPort.h"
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

int scaled(int n, int size, int design)
{
    return int((qint64(n) * size * 2 + design) / (2 * design));
}

struct ButtonPlace {
    TGradBtn *TfWelcome::*button;
    const char *name;
    const char *caption;
    int left;
    int top;
};

const ButtonPlace Buttons[] = {
    {&TfWelcome::CM_Main, "CM_Main", "Main Screen", 42, 24},
    {&TfWelcome::CM_Reports, "CM_Reports", "&Reports", 42, 92},
    {&TfWelcome::CM_utilities, "CM_utilities", "&Utilities", 42, 160},
    {&TfWelcome::CM_Supplies, "CM_Supplies", "&Supplies", 530, 24},
    {&TfWelcome::CM_Setup, "CM_Setup", "Setup / &Options", 530, 92},
    {&TfWelcome::CM_Close, "CM_Close", "Quit", 530, 160},
};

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
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
            if (event->spontaneous())
                m_welcome.NoteInput();
            break;
        default:
            break;
        }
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
        QString entry = board().GetClerkNumber(value, password, title, cancelKey);
        if (cancelled)
            *cancelled = board().cancelled();
        return entry;
    }

private:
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
    connect(CM_Main, &QAbstractButton::clicked, this, [this] { CM_MainClick(); });
    connect(CM_Close, &QAbstractButton::clicked, this, [this] { CM_CloseClick(); });
    connect(CM_Setup, &QAbstractButton::clicked, this, [this] { CM_SetupClick(); });
    connect(CM_utilities, &QAbstractButton::clicked, this, [this] { CM_UtilitiesClick(); });
    connect(CM_Reports, &QAbstractButton::clicked, this, [this] { CM_ReportsClick(); });
    connect(CM_Supplies, &QAbstractButton::clicked, this, [this] { CM_SuppliesClick(); });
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
    LogonTimer->setInterval(1000);
    connect(LogonTimer, &QTimer::timeout, this, [this] { LogonTimerTimer(); });
    LogonTimer->start();
    NoteInput();
    if (qApp) {
        m_inputStamp = std::make_unique<InputStamp>(*this);
        qApp->installEventFilter(m_inputStamp.get());
    }
    LayOut();
}

void TfWelcome::LayOut()
{
    const int cw = width();
    const int ch = height();
    auto h = [cw](int n) { return scaled(n, cw, DesignWidth); };
    auto v = [ch](int n) { return scaled(n, ch, DesignHeight); };
    for (const ButtonPlace &place : Buttons) {
        TGradBtn *button = this->*place.button;
        QFont f = button->font();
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
        label->setGeometry((cw - w) / 2, v(place.top), w, label->sizeHint().height());
    }
    if (ProgressPanel->isVisible())
        ShowProgressPanel(true);
}

void TfWelcome::ShowProgressPanel(bool show)
{
    if (show) {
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
    if (!s)
        return geometry();
    const QSize full = s->size();
    return QRect(0, 0, full.width(), std::max(1, full.height() - m_taskBarPixels));
}

void TfWelcome::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_pinning) {
        m_pinning = true;
        setGeometry(PinnedGeometry());
        m_pinning = false;
    }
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
    if (!m_pinning && isVisible() && pos() != QPoint(0, 0)) {
        m_pinning = true;
        setGeometry(PinnedGeometry());
        m_pinning = false;
    }
}

void TfWelcome::keyPressEvent(QKeyEvent *event)
{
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
        close();
        if (m_onQuit)
            m_onQuit();
    }
}

void TfWelcome::CM_MainClick()
{
    PlayBeep(0);
    if (!m_modules)
        return;
    FoundationModules &foundation = m_modules->Foundation();
    SaleModules &sale = m_modules->Sale();
    foundation.Ini().ClearCache();
    if (foundation.Paths().TermID.trimmed().toInt() == 0) {
        MessageOk(
            QStringLiteral("Terminal number needs to be something other than 0 for it to be considered operative."),
            QStringLiteral("Terminal Number Error"));
        return;
    }
    QStringList areaNames;
    for (int n = 1; n <= 5; ++n)
        areaNames << foundation.Store().GetAreaName(n);
    sale.State().SetTableAreaNames(areaNames);
    sale.Clerk().SetClerk(QString());
    if (TPosMenu *menus = sale.Menus())
        menus->UpdateLocalMenuTable();
    if (m_salesScreen.resetSale)
        m_salesScreen.resetSale();
    if (m_salesScreen.openDevices)
        m_salesScreen.openDevices();
    auto closeAndShow = [this] {
        if (m_salesScreen.closeDevices)
            m_salesScreen.closeDevices();
        show();
    };
    try {
        // Synchronise Data.
        if (m_splash) {
            m_splash->SetTitle(QStringLiteral("Update data from server"));
            m_splash->show();
            YieldFor(0);
        }
        if (TDMS *cache = foundation.Data().ItemCache())
            cache->Init(false);
        if (m_splash)
            m_splash->hide();
        hide();
        if (m_salesScreen.run)
            m_salesScreen.run();
    } catch (...) {
        if (m_splash)
            m_splash->hide();
        closeAndShow();
        throw;
    }
    closeAndShow();
}

KeyboardPrompter &TfWelcome::OwnKeys()
{
    if (m_ownKeysOverride)
        return *m_ownKeysOverride;
    if (!m_ownKeys)
        m_ownKeys = std::make_unique<OwnKeyBoard>(this, [this](TfKeyBoard &Board) {
            if (!m_modules)
                return;
            FoundationModules &f = m_modules->Foundation();
            Board.SetTill(*this, f.Ini(), f.Store(), f.Settings());
            Board.SetScannerOpener(OpenScannerPort);
        });
    return *m_ownKeys;
}

void TfWelcome::AsManager(const QString &What, const std::function<void()> &action)
{
    const QString code = OwnKeys().clerkNumber(QString(), true, QStringLiteral("Enter Clerk ID")).trimmed();
    if (code.isEmpty() || !m_modules)
        return;
    TPosClerk &clerk = m_modules->Sale().Clerk();
    // The clerk before is current again afterwards, whatever happens.
    struct Restore {
        TPosClerk &clerk;
        TPosClerk saved;
        ~Restore()
        {
            clerk = saved;
            SetLogClerkName(clerk.Name.trimmed());
        }
    } restore{clerk, clerk};
    try {
        clerk.SetClerk(code);
    } catch (const EClerk &) {
        MessageOk(QStringLiteral("The requested clerk does not exist."), QStringLiteral("Invalid Clerk"));
        return;
    }
    if (clerk.Number.trimmed().isEmpty())
        return;
    if (!clerk.IsManager()) {
        MessageOk(QStringLiteral("The clerk that is logged on does not have the right \"Manager\": %1 needs a "
                                 "manager's ID.")
                      .arg(What),
                  QStringLiteral("Contact Store Manager"));
        return;
    }
    action();
}

void TfWelcome::CM_SetupClick()
{
    PlayBeep(0);
    AsManager(QStringLiteral("Setup / Options"), [this] {
        m_modules->Foundation().Ini().ClearCache();
        if (m_setupHost)
            m_setupHost();
    });
}

void TfWelcome::CM_UtilitiesClick()
{
    PlayBeep(0);
    if (m_modules)
        m_modules->Foundation().Ini().ClearCache();
    AsManager(QStringLiteral("Utilities"), [this] {
        if (m_utilitiesMenu)
            m_utilitiesMenu();
    });
}

void TfWelcome::CM_ReportsClick()
{
    PlayBeep(0);
    if (!m_modules)
        return;
    m_modules->Foundation().Ini().ClearCache();
    const BackOfficeSeams *seams = m_modules->OfficeSeams();
    if (!seams || !seams->ReportsMenu)
        return;
    seams->ReportsMenu(OwnKeys().clerkNumber(QString(), true, QStringLiteral("Enter Clerk ID")).trimmed());
}

void TfWelcome::CM_SuppliesClick()
{
    PlayBeep(0);
    if (!m_modules)
        return;
    m_modules->Foundation().Ini().ClearCache();
    if (const BackOfficeSeams *seams = m_modules->OfficeSeams(); seams && seams->SuppliesForm)
        seams->SuppliesForm();
}

void TfWelcome::NoteInput()
{
    m_lastInput = m_clock->Ticks();
}

void TfWelcome::LogonTimerTimer()
{
    if (!m_modules)
        return;
    const int timeout = m_modules->Foundation().Ini().GetOptionInt(9);
    if (timeout <= 0)
        return;
    LogonTimer->stop();
    if ((m_clock->Ticks() - m_lastInput) / 60000 >= timeout) {
        // The keypad's title says the till is locked and whose ID opens it; any other ID is told so.
        while (!ApplicationTerminating()) {
            const QString code = OwnKeys().clerkNumber(QString(), true, QLatin1String(LockedTitle)).trimmed();
            if (!code.isEmpty() && m_modules->Sale().Clerk().IsManagerCode(code))
                break;
            if (m_salesScreen.statusMessage)
                m_salesScreen.statusMessage(TStatMsg::msPassword);
            if (!code.isEmpty())
                MessageOk(QStringLiteral("The till locked after %1 minutes without input.\r\nOnly a manager's ID "
                                         "opens it.")
                              .arg(timeout),
                          QStringLiteral("Till Locked"));
        }
        NoteInput();
    }
    LogonTimer->start();
}

} // namespace norvik
