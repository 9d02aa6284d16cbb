/*
 * Exercises the status log writer on real files in temporary folders: the exact text of a line,
 * the result when the folder is missing or no path is given, the refusal of planted links, files
 * and fifos, and writes from several threads at once. The tests judge it by the bool that write
 * returns, by the bytes in the file and by what reaches standard error.
 */
#include "core/StatusLogWriter.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace norvik;
using norvik::test::readFile;

namespace {

QDateTime fixedTime()
{
    // Day, month, hour, minute, second and milliseconds all need zero padding here: 5 March,
    // 9:07:03 and 45 ms must come out as 05/03/24 09:07:03:045.
    return QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3, 45));
}

} // namespace

TEST(StatusLogWriter, LineFormat)
{
    QTemporaryDir dir;
    StatusLogWriter log(dir.filePath("STATUS.TXT"));
    log.setClock(fixedTime);
    // An empty name still keeps both separating blanks, so this line has two spaces after the
    // time.
    EXPECT_TRUE(log.write(QByteArray(), QByteArray("Client Started")));
    EXPECT_TRUE(log.write(QByteArray("SERVER"), QByteArray("Server Startup")));
    EXPECT_EQ(readFile(dir.filePath("STATUS.TXT")),
              QByteArray("05/03/24 09:07:03:045  Client Started\n"
                         "05/03/24 09:07:03:045 SERVER Server Startup\n"));
}

TEST(StatusLogWriter, MissingFolderIsMadeOrSkipped)
{
    QTemporaryDir dir;
    StatusLogWriter server(dir.filePath("Debug/STATUS.TXT"), false);
    EXPECT_FALSE(server.write(QByteArray("SERVER"), QByteArray("x")));
    EXPECT_FALSE(QFile::exists(dir.filePath("Debug")));
    StatusLogWriter till(dir.filePath("debug/STATUS001.TXT"), true);
    EXPECT_TRUE(till.write(QByteArray("Ann"), QByteArray("y")));
    EXPECT_TRUE(QFile::exists(dir.filePath("debug/STATUS001.TXT")));
    StatusLogWriter none;
    EXPECT_FALSE(none.write(QByteArray("a"), QByteArray("b")));
}

// A link or a file planted at the Debug folder, or something planted at the log's name: no line is
// written through it, and the refusal is named once on standard error (the log cannot carry it).
TEST(StatusLogWriter, PlantedFolderOrNameIsRefusedByName)
{
    QTemporaryDir dir;
    const QString debug = dir.filePath("data/Debug");
    test::writeFile(dir.filePath("elsewhere/STATUS.TXT"), "kept\n");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), debug));
    const struct {
        const char *planted;
        QString refused;
    } cases[] = {
        {"link", debug + " is not a folder of its own"},
        {"file", debug + " is not a folder of its own"},
        {"fifo", debug + "/STATUS.TXT is not a regular file"},
    };
    for (const auto &c : cases) {
        if (c.planted == std::string("file")) {
            // Removing the link leaves its target alone; the last check still reads
            // elsewhere/STATUS.TXT.
            ASSERT_TRUE(QFile::remove(debug));
            test::writeFile(debug, "a file");
        } else if (c.planted == std::string("fifo")) {
            ASSERT_TRUE(QFile::remove(debug));
            ASSERT_TRUE(test::plant(test::Planted::Fifo, debug + "/STATUS.TXT", dir.filePath("outside.txt")));
        }
        for (const bool makeFolder : {false, true}) {
            StatusLogWriter log(debug + "/STATUS.TXT", makeFolder);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(log.write(QByteArray("SERVER"), QByteArray("one")));
            // A second refused write must add nothing to standard error, as the captured text is
            // compared whole with a single message.
            EXPECT_FALSE(log.write(QByteArray("SERVER"), QByteArray("two")));
            const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
            EXPECT_EQ(said, "Status log refused: " + c.refused + "; its lines are dropped\n") << c.planted;
        }
    }
    EXPECT_EQ(readFile(dir.filePath("elsewhere/STATUS.TXT")), QByteArray("kept\n"));
}

TEST(StatusLogWriter, ThreadsWriteWholeLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("STATUS.TXT");
    StatusLogWriter log(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 1000; ++i)
                log.write(QByteArray("T") + QByteArray::number(t),
                          QByteArray(40, 'x') + " line " + QByteArray::number(i));
        });
    for (auto &th : threads)
        th.join();
    const QList<QByteArray> lines = readFile(path).split('\n');
    // 4 threads times 1000 lines, plus the empty piece that split returns after the final line
    // end.
    ASSERT_EQ(lines.size(), 4001);
    std::vector<int> next(4, 0);
    for (int i = 0; i < 4000; ++i) {
        const QList<QByteArray> parts = lines[i].split(' ');
        // Date, time, name, the x run, the word line and the number make six parts; a line torn by
        // another thread would break the count.
        ASSERT_EQ(parts.size(), 6) << lines[i].constData();
        int t = parts[2].mid(1).toInt();
        // Threads may interleave, but the numbers of one thread must run 0, 1, 2 and so on in file
        // order.
        EXPECT_EQ(parts[5].toInt(), next[t]++);
    }
}
