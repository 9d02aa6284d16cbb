#pragma once

// The terminal's settings in a temporary till folder and its Ports.ini, for the serial devices'
// tests: a port name is mapped to a pty whose master the test plays the device on.

#include "support/TestFiles.h"
#include "support/TestPorts.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/devices/KavCommDrv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace norvik::test {

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TKAVPrintDriver::SetLog([this](const QString &line) {
            std::lock_guard lock(mutex);
            logged << line;
        });
        QDir().mkpath(dir.path() + "/data");
        SetProgramFolder(dir.path());
        foundation = std::make_unique<FoundationModules>(dir.path() + "/data", noServer, quiet);
        TPortMap::SetFolder(dir.path());
    }
    void TearDown() override
    {
        foundation.reset();
        FreeConfig();
        SetProgramFolder(QString());
        TPortMap::SetFolder({});
        TKAVPrintDriver::SetLog({});
        for (const QString &entry : PortUsage().Entries()) {
            const qsizetype blank = entry.indexOf(u' ');
            PortUsage().Release(entry.left(blank), entry.mid(blank + 1), false);
        }
    }
    // Ports.ini: port on the pty (or any path), with its [DSR] line when given.
    void mapPort(const QString &port, const QString &device, const QString &dsr = QString())
    {
        QByteArray text = "[Ports]\n" + port.toLatin1() + "=" + QFile::encodeName(device) + "\n";
        if (!dsr.isEmpty())
            text += "[DSR]\n" + port.toLatin1() + "=" + dsr.toLatin1() + "\n";
        writeFile(dir.filePath("Ports.ini"), text);
    }
    TStore &store() { return foundation->Store(); }
    // A terminal setting as text, as a setup page or a hand edit leaves it.
    void terminalText(const QString &section, const QString &key, const QString &value)
    {
        foundation->LIni().WriteString(section, key, value);
    }
    QStringList logLines()
    {
        std::lock_guard lock(mutex);
        return logged;
    }

    QTemporaryDir dir;
    UnattendedUi quiet;
    TillLinkServer noServer{[] { return TillLinks{}; }};
    std::unique_ptr<FoundationModules> foundation;
    std::mutex mutex;
    QStringList logged;
};

} // namespace norvik::test
