/*
 * Shows the server's progress texts in a small window and passes the till's requests on to the
 * main one of two server links. The constructor gets both links from TillStartUp::MakeLinks and
 * hooks their progress, disconnect and server name callbacks to the window. The first text of a
 * job clears and shows the window, later ones add to the memo or overwrite its last line, and the
 * end of the job hides it. When a link needs a server name, its callback asks the user through an
 * input box. Both links must exist for the whole life of the window, as they are used without a
 * check.
 */
#include "Chat.h"

#include "ClientStart.h"
#include "core/base/KavMiscFuncs.h"
#include "till/screen/prompts/InputBox.h"
#include "till/foundation/base/HubSettings.h"
#include "till/foundation/base/SettingKeys.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/TillStartUp.h"

#include <QFont>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace norvik {

TfChat::TfChat(const TillServices &services, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_services(services)
{
    setWindowTitle(QStringLiteral("PosServer Status"));
    setFixedSize(ClientWidth, ClientHeight);

    RxMemo = new QPlainTextEdit(this);
    RxMemo->setReadOnly(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setBold(true);
    RxMemo->setFont(font);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    StatusBar->showMessage(QStringLiteral("Server Status"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(RxMemo, 1);
    layout->addWidget(StatusBar);

    const TillLinks links = TillStartUp::MakeLinks(this, m_services);
    PosChat = links.main;
    PosShop = links.shopper;

    // The callbacks capture this, so they may run only while the window lives; the destructor
    // turns reconnecting off for that reason.
    for (TPosChat *link : {PosChat, PosShop}) {
        link->OnRxProgress = [this](const QString &text) { RxProgress(text); };
        link->OnEndProgress = [this] { EndProgress(); };
        // The link reconnects by itself; the window has nothing to show of a loss.
        link->OnDisconnect = [] {};
    }
    // The name prompts are set outside the loop because the links handle the answer differently:
    // the shopper link's is also stored.
    PosChat->OnGetServerName = [this] { return PosChatGetServerName(); };
    PosShop->OnGetServerName = [this] { return PosShopGetServerName(); };
}

TfChat::~TfChat()
{
    // Comes first because the members of this class are gone by the time the QWidget base deletes
    // its children; a link that was still reconnecting could call back into a half-destroyed
    // window.
    PosChat->SetReconnect(TPosChat::TReconnect::Off);
    PosShop->SetReconnect(TPosChat::TReconnect::Off);
}

bool TfChat::SendQuery(TRxTx &RxTx, int TimeOut)
{
    return PosChat->SendQuery(RxTx, TimeOut);
}

bool TfChat::Tx(const QString &Query, int TimeOut, bool BugTrack)
{
    return PosChat->Tx(Query, TimeOut, BugTrack);
}

void TfChat::SetRetryBase(std::chrono::milliseconds Base)
{
    PosChat->SetReconnectBase(Base);
    PosShop->SetReconnectBase(Base);
}

QStringList TfChat::MemoLines() const
{
    const QString text = RxMemo->toPlainText();
    // Splitting an empty text would give a list with one empty line, so an empty memo is answered
    // with an empty list.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TfChat::showCentred()
{
    // Without a primary screen the window is still shown, just not moved. On a free area of 1024
    // by 768 the centre is 511, 383; less half the size, 152 and 148, the corner lands at 359,
    // 235.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

void TfChat::RxProgress(const QString &text)
{
    // A hidden window marks the start of a new job, so the texts of the previous one are cleared
    // only now. ProcessMessages lets the window paint before the running request goes on.
    if (!isVisible()) {
        RxMemo->clear();
        showCentred();
        KavMiscFuncs::AppLock.ProcessMessages();
    }
    if (text.startsWith(QLatin1Char('+'))) {
        // The running percentage of a long job: the last line counts up.
        QTextCursor cursor(RxMemo->document());
        cursor.movePosition(QTextCursor::End);
        // KeepAnchor selects the whole last line, so insertText replaces it: "+10" followed by
        // "+20" leaves just "+20". The plus sign stays in the text, and whatever the last line
        // held before is overwritten.
        cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(text);
    } else {
        RxMemo->appendPlainText(text);
    }
}

void TfChat::EndProgress()
{
    // Only hides the window; the memo keeps its lines, so MemoLines can still return them until
    // the next job begins.
    if (isVisible())
        hide();
}

QString TfChat::PosChatGetServerName()
{
    // The answer is only returned to the link that asked; nothing is stored here.
    return InputBox(QStringLiteral("Server for POS database tables (blank to abort)"),
                    QStringLiteral("Server Name:"), PosChat->ServerName);
}

QString TfChat::PosShopGetServerName()
{
    const QString name = InputBox(QStringLiteral("Frequent Shopper Server"), QStringLiteral("Server Name:"),
                                  PosShop->ServerName);
    // The answer goes into the link and the setting as it is, blank included, so the next prompt
    // starts from it.
    PosShop->ServerName = name;
    m_services.Settings.writeString(Setting::ShopServer, 0, name);
    return name;
}

} // namespace norvik
