#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace norvik {

class TSvrRxTx;

// Lets another program on this computer ask for the refresh of one item: a Unix datagram socket
// "pos-server-messages.sock" in the config folder (mode 0600). A datagram of at most 127 bytes is a
// text STORE¦store¦PLU¦ONE¦item (or split on "~" when it holds no "¦"). Nothing is answered.
// Lives in the main thread.
class TMessageChannel {
public:
    using QueueOne = std::function<void(const QByteArray &store, const QByteArray &item)>;
    static constexpr int MaxText = 127;
    static constexpr const char *SocketName = "pos-server-messages.sock";

    // atom: the socketless connection object that parses the texts.
    explicit TMessageChannel(TSvrRxTx &atom, QueueOne queueOne = {});
    ~TMessageChannel();
    TMessageChannel(const TMessageChannel &) = delete;
    TMessageChannel &operator=(const TMessageChannel &) = delete;

    void SetQueueOne(QueueOne queueOne) { m_queueOne = std::move(queueOne); }
    // Binds the socket in the folder (a stale one is replaced); false when it cannot.
    bool Open(const QString &configFolder);
    void Close();
    QString SocketPath() const { return m_path; }

    // One message text; true when it queued an item refresh.
    bool HandleText(const QByteArray &text);

private:
    void ReadMessages();

    TSvrRxTx &m_atom;
    QueueOne m_queueOne;
    QString m_path;
    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace norvik
