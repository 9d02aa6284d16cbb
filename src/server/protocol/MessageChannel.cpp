/*
 * Receives short datagrams on a Unix socket and turns those that ask for one item's refresh into a
 * call of the queue function. Open() binds the socket and hangs a notifier on it; each
 * notification makes ReadMessages() drain the socket and pass the texts to HandleText(), which
 * parses them with the shared connection object.
 */
#include "server/protocol/MessageChannel.h"

#include "server/protocol/DataType.h"
#include "server/protocol/ServerUi.h"

#include <QFile>
#include <QSocketNotifier>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace norvik {

TMessageChannel::TMessageChannel(TSvrRxTx &atom, QueueOne queueOne)
    : m_atom(atom), m_queueOne(std::move(queueOne))
{
}

TMessageChannel::~TMessageChannel()
{
    Close();
}

bool TMessageChannel::Open(const QString &configFolder)
{
    Close();
    const QString path = configFolder + u'/' + QLatin1String(SocketName);
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path completely is refused too, which leaves room for the closing zero
    // that the zeroed address supplies.
    if (size_t(native.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    ::unlink(native.constData());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0
        || ::chmod(native.constData(), 0600) < 0) {
        ::close(fd);
        return false;
    }
    m_socket = fd;
    m_path = path;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { ReadMessages(); });
    return true;
}

void TMessageChannel::Close()
{
    // The notifier goes first, so that it does not watch a descriptor that is closed or already
    // reused.
    m_notifier.reset();
    if (m_socket >= 0) {
        ::close(m_socket);
        ::unlink(QFile::encodeName(m_path).constData());
    }
    m_socket = -1;
    m_path.clear();
}

void TMessageChannel::ReadMessages()
{
    char buffer[MaxText + 1];
    for (;;) {
        // MSG_TRUNC makes recv return the datagram's real length even when the buffer is shorter,
        // so a text of 300 bytes gives 300 and is dropped below. A negative result, such as an
        // empty queue, ends the loop.
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0)
            return;
        // A longer text cannot be a refresh request; it is dropped like an unreadable atom.
        if (n > MaxText)
            continue;
        // An exception from one text is swallowed here, so the remaining datagrams are still read
        // and nothing is thrown into the Qt event loop.
        try {
            HandleText(QByteArray(buffer, n));
        } catch (...) {
        }
    }
}

bool TMessageChannel::HandleText(const QByteArray &text)
{
    const TServerUiHooks hooks = ServerUiHooks();
    if (hooks.showRequest && ServerWindowVisible())
        hooks.showRequest({text});
    // Fields count from 1: "STORE~7~PLU~ONE~4711" has five and queues store "7" with item "4711".
    m_atom.ParseWith(text, text.contains('\xA6') ? QByteArray("\xA6") : QByteArray("~"));
    if (m_atom.FieldCount() != 5 || m_atom.Field(1) != "STORE" || m_atom.Field(3) != "PLU"
        || m_atom.Field(4) != "ONE")
        return false;
    if (m_queueOne)
        m_queueOne(m_atom.RawField(2), m_atom.RawField(5));
    return true;
}

} // namespace norvik
