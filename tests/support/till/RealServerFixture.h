#pragma once
// A data-module test fixture with the real Norvik_Server on loopback: the server runs on the
// fixture's data folder and the link is connected to it; every request the module sends is recorded.
#include "core/IniFile.h"
#include "DataTestSupport.h"
#include "support/TestClient.h"
#include "support/TestWait.h"
#include "till/foundation/PosChat.h"

#include <QCoreApplication>
#include <QTcpSocket>

namespace data_test {

using namespace norvik;

class RealServer : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
        prepareSite();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(server.start());

        // Yields at most ms, but wakes once the kept connection has settled.
        till.Ui.OnFired = [this, fired = till.Ui.OnFired](const QString &name, const QStringList &args) {
            if (fired)
                fired(name, args);
            if (name != u"YieldFor")
                return;
            const int ms = args.value(0).toInt();
            const auto settled = [this] { return chat.Connected() || chat.SocketError(); };
            test::yieldUntilSettled(chat.Socket(), settled, std::chrono::milliseconds(ms));
        };
        till.Server.OnSendQuery = [this](TRxTx &rx, int timeOut) {
            for (const QByteArray &line : rx.RequestLines)
                sent << piped(line);
            return chat.SendQuery(rx, timeOut);
        };
        till.Server.OnTx = [this](const QString &query, int timeOut, bool bugTrack) {
            sent << piped(Cp1252::fromUnicode(query));
            return chat.Tx(query, timeOut, bugTrack);
        };
        chat.OnRxProgress = [](const QString &) {};
        chat.OnEndProgress = [] {};
        chat.OnDisconnect = [] {};
        chat.ServerName = QStringLiteral("127.0.0.1");
        chat.SetClientPort(server.base());
        ASSERT_TRUE(chat.ConnectToServer());
    }

    void TearDown() override
    {
        chat.Disconnect();
        EXPECT_EQ(server.stop(), 0);
        DataTest::TearDown();
    }

    // Before the server starts on the data folder (the fixture's store-100 copy unless replaced).
    virtual void prepareSite() {}

    norvik::test::ServerProcess server;
    TPosChat chat{nullptr, till.Services()};
};

} // namespace data_test
