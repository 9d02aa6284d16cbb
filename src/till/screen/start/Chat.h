#pragma once

#include "till/foundation/TillServices.h"

#include <QStringList>
#include <QWidget>
#include <chrono>

class QPlainTextEdit;
class QStatusBar;

namespace norvik {

class TPosChat;
class TRxTx;

// "PosServer Status": the small window that owns the till's two server links and shows the
// server's progress texts while a long request runs. The links bring themselves back once lost
// (the main link by asking the user, the frequent-shopper link silently every 10 seconds).
class TfChat : public QWidget {
public:
    static constexpr int ClientWidth = 304;
    static constexpr int ClientHeight = 297;

    // The main link gets the address of the program folder's Server.INI ("localhost" without one)
    // and the port base; the shopper link the shopper port base. The links report to the services,
    // which outlive the window.
    explicit TfChat(const TillServices &services, QWidget *parent = nullptr);
    ~TfChat() override;

    // The main link's requests (the till's server requests come here).
    bool SendQuery(TRxTx &RxTx, int TimeOut);
    bool Tx(const QString &Query, int TimeOut, bool BugTrack);
    // Asks for the frequent-shopper server's address, keeps it in the shopper link and the shared
    // setting "Store"/"ShopServer", and returns it.
    QString PosShopGetServerName();

    // The memo's lines as shown.
    QStringList MemoLines() const;

    // Reconnect delays of both links, for tests (1 s by default): a lost main link is asked for 3
    // bases later; the shopper link tries again 3 bases after a loss, then every 10.
    void SetRetryBase(std::chrono::milliseconds Base);

    QPlainTextEdit *RxMemo;
    QStatusBar *StatusBar;
    TPosChat *PosChat;
    TPosChat *PosShop;

private:
    void RxProgress(const QString &text);
    void EndProgress();
    QString PosChatGetServerName();
    void showCentred();

    TillServices m_services;
};

} // namespace norvik
