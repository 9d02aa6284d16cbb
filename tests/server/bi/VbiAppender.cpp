// A second process that appends numbered lines to an export file, as a till does:
//   vbi_appender FILE COUNT PREFIX DELAY_MS
#include "core/ExportFile.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fputs("usage: vbi_appender FILE COUNT PREFIX DELAY_MS\n", stderr);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    const QByteArray prefix(argv[3]);
    const int delay = std::atoi(argv[4]);
    const norvik::LockRetry patient{2000, std::chrono::milliseconds(1)};
    for (int i = 0; i < count; ++i) {
        try {
            norvik::ExportFile::appendBytes(file, prefix + "," + QByteArray::number(i) + "\r\n", patient);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    return 0;
}
