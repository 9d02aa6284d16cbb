#include "LinkBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/TillServer.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

namespace norvik {

namespace {

// Any bytes on the kept connection come from a slot that serves it, which only a seated
// connection has; the link's own reader takes the answer as a push it ignores.
bool awaitKeptAnswer(QTcpSocket &socket)
{
    if (socket.state() != QAbstractSocket::ConnectedState)
        return false;
    bool answered = false;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&answered, &loop] {
        answered = true;
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (socket.write("NOW\r\n") != 5)
        return false;
    loop.exec();
    return answered;
}

} // namespace

void BindLinks(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;
    using Op = SaleDriver::Operation;
    SaleDriver::ClassTable &chat = driver.bind(QStringLiteral("TPosChat"));
    chat.operations[QStringLiteral("AwaitPushSeated")] = Op{{}, [t](const QStringList &) {
        FoundationModules &f = DriverTill::Need(t->Foundation(), "the till is not started");
        TPosChat &link = DriverTill::Need(f.Server().MainLink(), "the till has no server link");
        return DriverValue::text(awaitKeptAnswer(*link.Socket()));
    }};
}

} // namespace norvik
