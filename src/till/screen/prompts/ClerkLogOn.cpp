/*
 * Shows a grid of clerk buttons, filled from the server's list of logged-on clerks, and returns
 * the code of the one tapped. SelectClerk prepares the form and runs it modally while Timer1 keeps
 * calling updatebuttons, which fills m_slots and the captions. A tap on a clerk ends the form with
 * that code; a tap on a blank button opens the sign-on panel, whose Accept checks the code and
 * reports the log-on to the server. In log-off mode a tap logs the clerk off instead. Buttons and
 * m_slots share one index, the button's tag.
 */
#include "ClerkLogOn.h"

#include "core/base/Cp1252.h"
#include "KeyboardPrompter.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavClerk.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

namespace norvik {

namespace {

// Separates the fields of the server's lines. In code page 1252 it is the single byte A6, on which
// updatebuttons splits the replies.
const QString Bar = QString(QChar(0x00A6));
// $984E00 of the design: blue.
const QColor LogOffColour(0x00, 0x4E, 0x98);
const QColor NormalColour(0x00, 0x80, 0x00);

// One section name per handler: a handler entered again while its own name is held returns at
// once, but the others can still run.
const QByteArray SalesLock = "fClerkLogOn.ID_SalesClick";
const QByteArray ButtonLock = "TfClerkLogOn.CM_ClerkBtnClick";
const QByteArray AcceptLock = "TfClerkLogOn.CM_SignOnAcceptClick";

const QString ClerkIdTitle = QStringLiteral("Enter Clerk ID");

// A child widget shows its parent's background unless it fills its own, so the palette colour
// alone would not be seen.
void paint(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QLabel *label(QWidget *parent, const QString &name, const QString &text, QRect geometry)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    return l;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text, QRect geometry)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    // Without focus, a tap on the button leaves the keyboard focus where it was, for instance in
    // the password field.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TfClerkLogOn::TfClerkLogOn(TIni &Ini, TStore &Store, TPosClerk &Clerk, TillServer &Server, TillUi &Ui, TDM *Dm,
                           QWidget *owner)
    : TfKavChild(owner), m_ini(Ini), m_store(Store), m_clerk(Clerk), m_server(Server), m_ui(Ui), m_dm(Dm)
{
    setObjectName(QStringLiteral("fClerkLogOn"));
    setWindowTitle(QStringLiteral("Clerk Log On"));
    resize(630, 490);

    ID_ClkTab = new QTabBar(this);
    ID_ClkTab->setObjectName(QStringLiteral("ID_ClkTab"));
    ID_ClkTab->addTab(QStringLiteral("Sales"));
    ID_ClkTab->addTab(QStringLiteral("Non Sales"));
    ID_ClkTab->setGeometry(0, 0, 630, 32);

    PanelClerk = new QFrame(this);
    PanelClerk->setObjectName(QStringLiteral("PanelClerk"));
    PanelClerk->setGeometry(0, 32, 630, 380);

    SignOnPanel = new QFrame(PanelClerk);
    SignOnPanel->setObjectName(QStringLiteral("SignOnPanel"));
    SignOnPanel->setFrameShape(QFrame::Box);
    SignOnPanel->resize(330, 170);
    paint(SignOnPanel, QColor(Qt::lightGray));
    label(SignOnPanel, QStringLiteral("Label1"), QStringLiteral("Clerk Name"), QRect(16, 16, 100, 24));
    label(SignOnPanel, QStringLiteral("Label4"), QStringLiteral("Password"), QRect(16, 64, 100, 24));
    ID_ClerkName = new QComboBox(SignOnPanel);
    ID_ClerkName->setObjectName(QStringLiteral("ID_ClerkName"));
    ID_ClerkName->setGeometry(120, 12, 190, 30);
    ID_PassIn = new QLineEdit(SignOnPanel);
    ID_PassIn->setObjectName(QStringLiteral("ID_PassIn"));
    ID_PassIn->setGeometry(120, 60, 190, 30);
    ID_PassIn->setEchoMode(QLineEdit::Password);
    // The same length to which updatebuttons cuts the clerk codes.
    ID_PassIn->setMaxLength(5);
    ID_PassIn->setContextMenuPolicy(Qt::NoContextMenu);
    ID_PassIn->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // QLineEdit has no clicked signal; the filter catches the tap that brings up the keypad.
    ID_PassIn->installEventFilter(this);
    CM_SignOnCancel = button(SignOnPanel, QStringLiteral("CM_SignOnCancel"), QStringLiteral("Cancel"),
                             QRect(120, 112, 90, 40));
    CM_SignOnAccept = button(SignOnPanel, QStringLiteral("CM_SignOnAccept"), QStringLiteral("Accept"),
                             QRect(220, 112, 90, 40));
    SignOnPanel->hide();

    RzBitBtn1 = button(this, QStringLiteral("RzBitBtn1"), QStringLiteral("Log On"), QRect(8, 420, 110, 60));
    btnLogOff =
        button(this, QStringLiteral("btnLogOff"), QStringLiteral("Log Off"), QRect(126, 420, 110, 60));
    CM_LogOff = button(this, QStringLiteral("CM_LogOff"), QStringLiteral("Change Clerk|Log On/Off"),
                       QRect(512, 420, 110, 60));
    CM_LogOff->hide();
    Label2 = label(this, QStringLiteral("Label2"), QString(), QRect(250, 424, 370, 24));
    Label3 = label(this, QStringLiteral("Label3"), QString(), QRect(250, 452, 370, 24));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(RefreshInterval);

    connect(ID_ClkTab, &QTabBar::currentChanged, this, [this] { ID_SalesClick(); });
    // The three buttons share one handler, which tells them apart by pointer: btnLogOff switches
    // to log-off mode, the others back to log-on.
    for (QPushButton *b : {RzBitBtn1, btnLogOff, CM_LogOff})
        connect(b, &QPushButton::clicked, this, [this, b] { CM_LogOffClick(b); });
    connect(CM_SignOnCancel, &QPushButton::clicked, this, [this] { CM_SignOnCancelClick(); });
    connect(CM_SignOnAccept, &QPushButton::clicked, this, [this] { CM_SignOnAcceptClick(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    FormCreate();
    setMode(false);
}

TfClerkLogOn::~TfClerkLogOn() = default;

void TfClerkLogOn::FormCreate()
{
    paint(PanelClerk, LogOffColour);
    for (QLabel *l : {Label2, Label3}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(p);
    }
    // At least one column and one row, so the divisions below never divide by zero.
    m_columns = qMax(1, m_ini.GetOptionInt(1));
    m_rows = qMax(1, m_ini.GetOptionInt(2));
    // Whole pixels only: 630 over 4 columns gives 157 each and leaves 2 over, which Prepare trims
    // off.
    const int width = PanelClerk->contentsRect().width() / m_columns;
    const int height = PanelClerk->contentsRect().height() / m_rows;
    for (int j = 0; j < m_rows; ++j) {
        for (int i = 0; i < m_columns; ++i) {
            // Counts along the rows: with 5 columns, the third button of the second row is 2 + 5 *
            // 1 = 7. Buttons and m_slots are appended in this order, so the tag indexes both.
            const int tag = i + m_columns * j;
            auto *b = new QPushButton(PanelClerk);
            b->setObjectName(QStringLiteral("ClerkBtn%1").arg(tag));
            b->setGeometry(i * width, j * height, width, height);
            b->setFocusPolicy(Qt::NoFocus);
            b->setProperty("tag", tag);
            connect(b, &QPushButton::clicked, this, [this, tag] { CM_ClerkBtnClick(tag); });
            Buttons << b;
            m_slots << ClerkSlot{};
        }
    }
    CM_LogOff->setText(CM_LogOff->text().replace(QLatin1Char('|'), QLatin1Char('\n')));
    // The grid buttons were made after the panel under the same parent and would otherwise cover
    // it.
    SignOnPanel->raise();
}

// The result is empty when the form ends without a pick: Prepare clears m_chosen, and it is set
// only just before accept.
QString TfClerkLogOn::SelectClerk()
{
    Prepare();
    {
        // Going back to the first tab would otherwise fire currentChanged and query the server
        // before the form is shown.
        const QSignalBlocker quiet(ID_ClkTab);
        ID_ClkTab->setCurrentIndex(0);
    }
    // The first query waits for a tick inside exec, so the form is not held up by it; Timer1Timer
    // then changes to the regular interval.
    Timer1->setInterval(FirstInterval);
    Timer1->start();
    exec();
    Timer1->stop();
    return m_chosen;
}

void TfClerkLogOn::Prepare()
{
    SignOnPanel->hide();
    setMode(false);
    m_chosen.clear();
    // No button pressed yet; CM_SignOnAcceptClick counts this as position 0.
    m_pressed = -1;
    if (!Buttons.isEmpty()) {
        const QRect area = PanelClerk->contentsRect();
        // Trims panel and form by what the button size leaves over, so that no strip shows beside
        // the grid. With 157-pixel buttons, 630 becomes 628, and the next call finds nothing to
        // trim.
        const int dw = area.width() % Buttons.first()->width();
        const int dh = area.height() % Buttons.first()->height();
        if (dw || dh) {
            PanelClerk->resize(PanelClerk->width() - dw, PanelClerk->height() - dh);
            resize(width() - dw, height() - dh);
        }
    }
    fillNames();
}

// Fills the name box and ID_ClerkPass in step: entry i of one belongs to entry i of the other, so
// a row is either skipped for both or added to both. Without a data module both stay empty, and
// Accept then just closes the panel.
void TfClerkLogOn::fillNames()
{
    ID_ClerkName->clear();
    ID_ClerkPass.clear();
    if (!m_dm)
        return;
    TDbfDataSet &t = m_dm->tTrSum;
    m_dm->CheckTrSum(QStringLiteral("TfClerkLogOn.Prepare"));
    t.Open();
    try {
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.AsString(QStringLiteral("CATEG")).trimmed() != QLatin1String("5"))
                continue;
            const QString number = t.AsString(QStringLiteral("NUMBR")).trimmed();
            if (number.isEmpty() || !t.AsBoolean(QStringLiteral("ACTIVE")))
                continue;
            ID_ClerkName->addItem(t.AsString(QStringLiteral("DESCRIP")).trimmed());
            ID_ClerkPass << number;
        }
    } catch (...) {
        // The table must not stay open when a read fails; the error still goes on to the caller.
        t.Close();
        throw;
    }
    t.Close();
}

// Keyed by the trimmed name, because updatebuttons looks the figures up by the name in the
// server's reply. When a name occurs twice, the first row counts.
QHash<QString, QString> TfClerkLogOn::clerkSales()
{
    QHash<QString, QString> sales;
    if (!m_dm)
        return sales;
    TDbfDataSet &t = m_dm->tTrSum;
    m_dm->CheckTrSum(QStringLiteral("TfClerkLogOn.updatebuttons"));
    t.Open();
    try {
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.AsString(QStringLiteral("CATEG")).trimmed() != QLatin1String("5"))
                continue;
            const QString name = t.AsString(QStringLiteral("DESCRIP")).trimmed();
            if (!sales.contains(name))
                sales.insert(name, QString::fromStdString(t.AsCurrency(QStringLiteral("DYES")).toPlain()));
        }
    } catch (...) {
        t.Close();
        throw;
    }
    t.Close();
    return sales;
}

QString TfClerkLogOn::store()
{
    return m_store.GetStoreNumber();
}

// Asks the server for all clerks of the store and rebuilds the current tab's slots. The clerk
// lines stand between a line "DATA" and a line "¦DATA", each holding code, name and position.
void TfClerkLogOn::updatebuttons()
{
    // Emptied first, so a clerk missing from the new reply does not linger.
    for (ClerkSlot &slot : m_slots)
        slot = ClerkSlot{};
    m_request.Clear();
    m_request.AddLine(
        Cp1252::fromUnicode(QStringLiteral("CLERK") + Bar + store() + Bar + QStringLiteral("ALL")));
    if (!m_server.SendQuery(m_request, 3)) {
        // A failure is reported only while the server is connected, and with the text masked;
        // being offline passes quietly.
        if (m_server.ServerConnected())
            m_ui.BugTrack(maskedText(Cp1252::toUnicode(m_request.GetStat())));
        return;
    }
    const QByteArray bar = Cp1252::fromUnicode(Bar);
    const QByteArrayList &lines = m_request.ReplyLines;
    const qsizetype first = lines.indexOf(QByteArray("DATA"));
    const qsizetype last = lines.indexOf(bar + "DATA", first + 1);
    // Both marks are needed: a reply cut short changes no caption.
    if (first < 0 || last < 0)
        return;

    const int page = ID_ClkTab->currentIndex();
    const bool showSales = m_ini.GetOptionBool(11);
    QHash<QString, QString> sales;
    if (showSales)
        sales = clerkSales();
    for (qsizetype n = first + 1; n < last; ++n) {
        const QByteArrayList fields = lines.at(n).split('\xA6');
        if (fields.size() < 3)
            continue;
        bool ok = false;
        const int id = fields.at(2).trimmed().toInt(&ok);
        // The hundreds of a position are the tab: 7 is button 7 of the first tab, 103 button 3 of
        // the second. Negative values need their own test, since -5 / 100 is 0 and would pass as
        // the first tab.
        if (!ok || id < 0 || id / 100 != page)
            continue;
        const int index = id - page * 100;
        // The grid's size comes from the options, so a position can lie beyond its last button;
        // such a clerk is left out.
        if (index >= m_slots.size())
            continue;
        ClerkSlot &slot = m_slots[index];
        slot.Code = Cp1252::toUnicode(fields.at(0)).trimmed().toUpper().left(5);
        slot.Name = Cp1252::toUnicode(fields.at(1)).trimmed();
        slot.Sales = showSales ? sales.value(slot.Name) : QString();
    }
    // Runs over every slot, not just the filled ones, so that buttons whose clerk has gone turn
    // blank.
    for (int i = 0; i < m_slots.size(); ++i)
        showCaption(i);
}

void TfClerkLogOn::showCaption(int index)
{
    const ClerkSlot &slot = m_slots.at(index);
    Buttons.at(index)->setText(!slot.Name.isEmpty() && !slot.Sales.isEmpty()
                                   ? slot.Name + QStringLiteral("\n$") + slot.Sales
                                   : slot.Name);
}

void TfClerkLogOn::setMode(bool logOff)
{
    m_logOff = logOff;
    Label2->setText(logOff ? QStringLiteral("Click on clerk to log off.")
                           : QStringLiteral("Click on clerk to use in sale."));
    Label3->setText(logOff ? QStringLiteral("Click on blank to cancel the operation.")
                           : QStringLiteral("Click on blank to add a clerk."));
    paint(this, logOff ? LogOffColour : NormalColour);
}

void TfClerkLogOn::showSignOn()
{
    // No name is preselected: Accept without a choice finds index -1 and only hides the panel.
    ID_ClerkName->setCurrentIndex(-1);
    // Centred at each showing, as Prepare may have resized the panel around it.
    SignOnPanel->move((PanelClerk->width() - SignOnPanel->width()) / 2,
                      (PanelClerk->height() - SignOnPanel->height()) / 2);
    SignOnPanel->show();
    SignOnPanel->raise();
    ID_PassIn->clear();
}

// Hands back no result; callers that need the new state read it back with updatebuttons.
void TfClerkLogOn::send(const QString &line)
{
    m_server.Tx(line, 3, true);
}

bool TfClerkLogOn::knownClerk(const QString &code)
{
    return !m_clerk.GetClerkName(code).trimmed().isEmpty();
}

void TfClerkLogOn::ID_SalesClick()
{
    if (m_lock.Locked(SalesLock))
        return;
    TLockSectionGuard guard(m_lock, SalesLock);
    updatebuttons();
}

// In log-on mode a known clerk ends the form, and a blank button opens the sign-on panel. In
// log-off mode a blank button only returns to log-on mode, and a clerk's button asks for that
// clerk's code first.
void TfClerkLogOn::CM_ClerkBtnClick(int Tag)
{
    if (Tag < 0 || Tag >= m_slots.size() || m_lock.Locked(ButtonLock))
        return;
    TLockSectionGuard guard(m_lock, ButtonLock);
    m_pressed = Tag;
    const QString code = m_slots.at(Tag).Code;
    if (!m_logOff) {
        if (!code.isEmpty()) {
            if (knownClerk(code)) {
                m_chosen = code;
                accept();
                return;
            }
            // The server lists a code for which m_clerk has no name: it is logged off there, and
            // the sign-on panel opens for the same button.
            send(QStringLiteral("CLERK") + Bar + store() + Bar + QStringLiteral("OFF") + Bar + code);
            m_chosen.clear();
        }
        showSignOn();
        return;
    }
    if (code.isEmpty()) {
        setMode(false);
        return;
    }
    const QString entry = keyboardPrompter().clerkNumber(QString(), true, ClerkIdTitle).trimmed();
    // A wrong or abandoned entry changes nothing, and the form stays in log-off mode.
    if (entry != code)
        return;
    // Stopped so that a tick cannot start a refresh of its own between the message and the reading
    // back.
    Timer1->stop();
    send(QStringLiteral("CLERK") + Bar + store() + Bar + QStringLiteral("OFF") + Bar + code);
    updatebuttons();
    Timer1->start();
    // Emptied after the refresh, so the button goes blank even if the reply still listed the
    // clerk.
    m_slots[Tag] = ClerkSlot{};
    showCaption(Tag);
    setMode(false);
}

void TfClerkLogOn::CM_LogOffClick(QObject *Sender)
{
    setMode(Sender == btnLogOff);
}

void TfClerkLogOn::CM_SignOnCancelClick()
{
    SignOnPanel->hide();
}

void TfClerkLogOn::CM_SignOnAcceptClick()
{
    if (m_lock.Locked(AcceptLock))
        return;
    TLockSectionGuard guard(m_lock, AcceptLock);
    const int index = ID_ClerkName->currentIndex();
    if (index < 0 || index >= ID_ClerkPass.size()) {
        SignOnPanel->hide();
        return;
    }
    const QString entered = ID_PassIn->text().trimmed();
    // The password is the clerk's number as fillNames read it. After a wrong one the panel stays
    // open for another try.
    if (entered != ID_ClerkPass.at(index).trimmed()) {
        // Who was tried, never what was typed.
        TillLog(QStringLiteral("Clerk Log On: a wrong code was entered for %1")
                    .arg(ID_ClerkName->currentText()));
        m_ui.MessageOk(QStringLiteral("An invalid password was entered for the clerk. Try Again."),
                       QStringLiteral("Invalid Password"));
        return;
    }
    SignOnPanel->hide();
    // The mode can be switched while the panel is open; in log-off mode nothing is sent, and only
    // the pressed button is blanked.
    if (m_logOff) {
        if (m_pressed >= 0 && m_pressed < m_slots.size()) {
            m_slots[m_pressed] = ClerkSlot{};
            showCaption(m_pressed);
        }
        setMode(false);
        return;
    }
    Timer1->stop();
    // The reverse of the split in updatebuttons: button 7 on the second tab is sent as 107, so the
    // clerk comes back on the button that was tapped.
    const int position = ID_ClkTab->currentIndex() * 100 + qMax(0, m_pressed);
    send(QStringLiteral("CLERK") + Bar + store() + Bar + QStringLiteral("ON") + Bar + entered + Bar +
         QString::number(position));
    updatebuttons();
    Timer1->start();
}

void TfClerkLogOn::ID_PassInClick()
{
    // Without a touch screen the code is typed into the field directly.
    if (!m_store.GetTouchScreen())
        return;
    ID_PassIn->setText(keyboardPrompter().clerkNumber(QString(), true, ClerkIdTitle).trimmed());
}

void TfClerkLogOn::Timer1Timer()
{
    // Stopped during the query, so a slow answer does not let ticks pile up; the full interval
    // starts again afterwards.
    Timer1->stop();
    Timer1->setInterval(RefreshInterval);
    updatebuttons();
    Timer1->start();
}

bool TfClerkLogOn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ID_PassIn && event->type() == QEvent::MouseButtonRelease)
        ID_PassInClick();
    // The release is passed on, so the field still handles the click itself.
    return TfKavChild::eventFilter(watched, event);
}

} // namespace norvik
