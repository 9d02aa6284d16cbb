/*
 * Checks that reading the printer status list from several threads does not disturb a print job
 * running at the same time, nor the other way round. The fixture loads six status lines and the
 * reply mode of the current case, then the test releases the reader threads and the main thread
 * together through a latch. Results are compared only after the readers have been joined, and the
 * job's bytes must be the same in each case.
 */
#include "support/TestPrint.h"
#include "support/TestText.h"
#include "support/till/PrintTestSupport.h"
#include "till/print/printer/KavPrint.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <latch>
#include <thread>
#include <vector>

using namespace norvik;
using namespace norvik::test;

namespace {

struct StatusCase {
    const char *name;
    bool end;
    bool refused;
    bool listed;
};

class Status : public PrintJobTest, public testing::WithParamInterface<StatusCase> {
protected:
    void SetUp() override
    {
        PrintJobTest::SetUp();
        std::lock_guard lock(mutex);
        for (int i = 1; i <= 6; ++i) {
            const QByteArray n = QByteArray::number(i);
            // For i = 3 the text is "P3|Printer 3|100001||IDLE||10:00:03|3"; the time has room for
            // one digit, so i must stay below 10.
            statusLines << bar("P" + n + "|Printer " + n + "|100001||IDLE||10:00:0" + n + "|" + n);
        }
        statusEnd = GetParam().end;
        statusRefused = GetParam().refused;
    }
};

// Four printer threads read the list through the link's request path while the main thread
// prints through the hub; every read gets the whole list.
TEST_P(Status, FourThreadsWhileTheMainThreadPrints)
{
    QList<QByteArray> expected;
    if (GetParam().listed) {
        std::lock_guard lock(mutex);
        expected = statusLines;
    }
    const TSendQueryEvent path = chat->RequestPath();
    constexpr int Threads = 4;
    constexpr int Rounds = 5;
    std::latch start(Threads + 1);
    // Sized before the threads start, so each thread appends only to its own element and needs no
    // lock.
    std::vector<QList<QList<QByteArray>>> got(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < Rounds; ++round) {
                // The list starts non-empty, so a refused read passes only if the call drops the
                // old entry.
                QList<QByteArray> list{"stale"};
                TPosPrinter::GetPrinterStatus(list, path);
                got[size_t(t)].append(list);
            }
        });
    start.arrive_and_wait();
    printer->PrintList({"One", "Two"});
    QList<QByteArray> mainList;
    printer->GetPrinterStatus(mainList);
    for (std::thread &t : threads)
        t.join();

    EXPECT_EQ(mainList, expected);
    for (int t = 0; t < Threads; ++t) {
        // A refused read still adds one empty list, so the count is 5 in every case.
        ASSERT_EQ(got[size_t(t)].size(), Rounds);
        for (const QList<QByteArray> &list : got[size_t(t)])
            EXPECT_EQ(list, expected) << "thread " << t;
    }
    EXPECT_EQ(jobBytes("PRN.L00"), bar("|H|L\r\n\r\nOne\r\nTwo\r\n\r\n\r\n\r\n\r\n|C\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Print, Status,
                         testing::Values(StatusCase{"closed_list", true, false, true},
                                         StatusCase{"list_to_the_end", false, false, true},
                                         StatusCase{"refused", true, true, false}),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
