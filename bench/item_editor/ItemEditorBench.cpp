// The item editor over 100,000 generated items of store 100, same run:
// - number find: TPLUEdit::GoToNumber (PLNUL seek, visibility, record read) against the DBF engine's
//   raw seek of the same keys with a field read; median of 1,000 finds each, ratio <= 2;
// - "?text" matching 1 % into the caption list against a raw walk of every row with the same test,
//   ratio <= 1.5; "?" alone (every item) under 1 s;
// - price save: TPLUEdit::Set and Post of PRICE1 (row lock, re-read, post through the eight item
//   indexes, the item notice through the till's link to the real Norvik_Server) against a raw
//   pwrite of the record plus one raw request of the same notice on loopback to the same server;
//   median of 200 each, ratio <= 3.
#include "BenchServices.h"
#include "BenchTiming.h"
#include "site/TillFolders.h"
#include "core/base/Cp1252.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "support/TestClient.h"
#include "support/server/StoreTestUtil.h"
#include "support/till/TillData.h"
#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/backoffice/data/PLUEdit.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace norvik;

namespace {

// The smoke run keeps item 4243, which the price saves use.
const int Items = bench::sized(100000, 5000);
const int Finds = bench::sized(1000, 20);

class BenchUi : public UnattendedUi {
public:
    QString Answer;
    // The link's connect waits on the event loop.
    void YieldFor(int ms) override
    {
        QThread::msleep(ulong(std::min(ms, 20)));
        QCoreApplication::processEvents();
    }
    bool MessageOk(const QString &, const QString &) override { return true; }
    QString KeyBoardText(const QString &, int, const QString &) override { return Answer; }
};

// The plain request: connect, send the line, read up to the STAT line, close.
bool rawRequest(int port, const QByteArray &line)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    const QByteArray request = line + "\r\n";
    ok = ok && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
    QByteArray reply;
    char buffer[4096];
    while (ok && !(reply.startsWith("STAT") || reply.contains("\r\nSTAT")) ) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            ok = false;
        else
            reply.append(buffer, n);
    }
    ::close(fd);
    return ok;
}

// A record of a DBF file written in place with plain calls: where it lies and where PRICE1 lies in it.
class RawRecord {
public:
    RawRecord(const std::string &file, std::uint32_t recNo)
    {
        m_fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        unsigned char head[32] = {};
        if (m_fd < 0 || ::pread(m_fd, head, sizeof head, 0) != sizeof head)
            return;
        const int headerLength = head[8] | head[9] << 8;
        const int recordLength = head[10] | head[11] << 8;
        m_offset = off_t(headerLength) + off_t(recNo - 1) * recordLength;
        m_record.resize(recordLength);
        int at = 1;
        for (off_t d = 32; d + 32 <= headerLength; d += 32) {
            unsigned char field[32];
            if (::pread(m_fd, field, sizeof field, d) != sizeof field || field[0] == 0x0D)
                break;
            if (std::string(reinterpret_cast<const char *>(field)) == "PRICE1") {
                m_price = at;
                m_priceLength = field[16];
            }
            at += field[16];
        }
        m_ok = m_price > 0 && ::pread(m_fd, m_record.data(), m_record.size(), m_offset) == ssize_t(m_record.size());
    }
    ~RawRecord()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_ok; }
    // Writes the record with PRICE1 right-justified to its width.
    bool write(const std::string &price)
    {
        const std::string field = std::string(std::size_t(m_priceLength) - std::min(price.size(), std::size_t(m_priceLength)), ' ') + price;
        std::copy(field.begin(), field.end(), m_record.begin() + m_price);
        return ::pwrite(m_fd, m_record.data(), m_record.size(), m_offset) == ssize_t(m_record.size());
    }

private:
    int m_fd = -1;
    off_t m_offset = 0;
    std::vector<char> m_record;
    int m_price = 0;
    int m_priceLength = 0;
    bool m_ok = false;
};

QString number(int i)
{
    return QString::number(100000 + (i * 7919) % Items);
}

} // namespace

int main(int argc, char **argv)
try {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString prog = dir.path() + "/prog";
    const QString data = dir.path() + "/data";
    bench::writeTillFolders(prog, data);
    const auto local = [&](const QString &name) { return LocalPath(data + "/" + name); };
    std::vector<std::string> indexFiles;
    for (const IndexSpec &ix : PluIndexes())
        indexFiles.push_back(local(QString::fromLatin1(ix.stem) + "100.NTX"));
    {
        std::printf("filling %d items ...\n", Items);
        dbf::NtxTable t;
        t.open(local("PLU__100.DBF"), dbf::DbfTable::OpenMode::Exclusive);
        for (int i = 0; i < Items; ++i) {
            t.table().append();
            t.table().setText("PLU_NUM", number(i).rightJustified(16).toStdString());
            // One caption in a hundred holds "ZQX".
            t.table().setText("CAPTION", (i % 100 == 0 ? "Item ZQX " : "Item ") + std::to_string(i));
            t.table().setText("PRICE1", "1.00");
            t.table().post();
        }
        for (const IndexSpec &ix : PluIndexes())
            t.createIndex(local(QString::fromLatin1(ix.stem) + "100.NTX"), ix.key);
        t.close();
    }

    // The real server on a site of its own: the notices of the price saves go to it.
    test::ServerProcess siteServer;
    test::makeSite(siteServer.dataDir(), {"100"});
    if (!siteServer.start()) {
        std::printf("the server did not start\n");
        return 1;
    }
    bench::BenchServices pieces;
    BenchUi ui;
    TillLinkServer noLinks([] { return TillLinks{}; });
    TPosChat chat(nullptr, pieces.With(noLinks, ui));
    chat.OnRxProgress = [](const QString &) {};
    chat.OnEndProgress = [] {};
    chat.OnDisconnect = [] {};
    chat.ServerName = QStringLiteral("127.0.0.1");
    chat.SetClientPort(siteServer.base());
    if (!chat.ConnectToServer()) {
        std::printf("the till's link did not connect\n");
        return 1;
    }
    TillLinkServer server([&chat] { return TillLinks{&chat, nullptr}; });
    const TillServices till = pieces.With(server, ui);
    TIni ini(till, prog);
    ini.SetFileName(data + "/Tillex.INI");
    TLIni lini(till, prog);
    lini.SetFileName(prog + "/TillexL.INI");
    TStore store(ini, lini, till);
    store.SetStoreNumber("100");
    TDM dm(till, &store, &ini);
    ItemNotices notices(dm, store, server);
    notices.Attach();
    TPLUEdit edit(TPLUEdit::Parts{dm, store, ini, ui, notices, {}});
    edit.Open();

    dbf::NtxTable raw;
    raw.open(local("PLU__100.DBF"));
    raw.attach(indexFiles);
    raw.setOrder("PLNUL100");

    bool ok = true;
    std::vector<double> engineTimes, rawTimes;
    int i = 0;
    bench::alternate(
        bench::sized(50, 2), Finds,
        [&] {
            const QString n = number((i * 31) % Items);
            const auto start = bench::Clock::now();
            ok = edit.GoToNumber(n) && ok;
            (void)edit.Get("CAPTION");
            engineTimes.push_back(bench::micros(bench::Clock::now() - start));
        },
        [&] {
            const QString n = number((i++ * 31) % Items);
            const auto start = bench::Clock::now();
            ok = raw.seek(Cp1252::fromUnicode(n.rightJustified(16)).toStdString()) && ok;
            (void)raw.table().text("CAPTION");
            rawTimes.push_back(bench::micros(bench::Clock::now() - start));
        },
        [&] {
            engineTimes.clear();
            rawTimes.clear();
        });
    if (!ok) {
        std::printf("a number was not found\n");
        return 1;
    }
    const double findEngine = bench::median(engineTimes), findRaw = bench::median(rawTimes);
    std::printf("find     engine %8.1f us  baseline %8.1f us  ratio %5.2f (limit 2.0)\n", findEngine, findRaw,
                findEngine / findRaw);
    ok = bench::goalMet(findEngine / findRaw <= 2.0);

    std::size_t listed = 0, walked = 0;
    const auto [search, scan] = bench::bestOf(
        bench::sized(5, 1),
        [&] {
            ui.Answer = "?zqx";
            edit.Find();
            listed = std::size_t(edit.CaptionList().size());
        },
        [&] {
            dbf::DbfTable t;
            t.open(local("PLU__100.DBF"), dbf::DbfTable::OpenMode::ReadOnly);
            QStringList found;
            const std::uint32_t count = t.recordCount();
            for (std::uint32_t n = 1; n <= count; ++n) {
                t.goTo(n);
                const QString caption = Cp1252::toUnicode(QByteArray::fromStdString(t.text("CAPTION"))).trimmed();
                if (caption.toUpper().contains(QLatin1String("ZQX")))
                    found << Cp1252::toUnicode(QByteArray::fromStdString(t.text("PLU_NUM"))).trimmed() + u'=' + caption;
            }
            walked = std::size_t(found.size());
        });
    if (listed != std::size_t(Items / 100) || walked != listed) {
        std::printf("listed %zu, walked %zu\n", listed, walked);
        return 1;
    }
    ok = bench::reportRatio("caption", search, scan, 1.5) && ok;
    ui.Answer = "?";
    const double all = bench::timed([&] { edit.Find(); });
    std::printf("\"?\" alone: %zu items in %.3f s (limit 1 s)\n", std::size_t(edit.CaptionList().size()), all);
    ok = bench::goalMet(all < 1.0) && ok;

    // Price saves alternating two prices so that every save writes: the editor on one item, the
    // plain writes on its neighbour.
    const QString saved = number(4242), rawSaved = number(4243);
    if (!edit.GoToNumber(rawSaved)) {
        std::printf("item %s not found\n", qPrintable(rawSaved));
        return 1;
    }
    RawRecord record(local("PLU__100.DBF"), edit.Cursor().RecNo());
    if (!edit.GoToNumber(saved)) {
        std::printf("item %s not found\n", qPrintable(saved));
        return 1;
    }
    if (!record.ok()) {
        std::printf("the record could not be read raw\n");
        return 1;
    }
    const QByteArray notice = QByteArray("STORE\xA6" "100\xA6PLU\xA6ONE\xA6") + rawSaved.toLatin1();
    std::vector<double> saveTimes, writeTimes;
    int saves = 0, errors = 0;
    bench::alternate(
        bench::sized(20, 2), bench::sized(200, 10),
        [&] {
            const auto start = bench::Clock::now();
            edit.Set("PRICE1", saves++ % 2 ? "2.00" : "3.00");
            if (!edit.Post())
                ++errors;
            saveTimes.push_back(bench::micros(bench::Clock::now() - start));
        },
        [&] {
            const auto start = bench::Clock::now();
            if (!record.write(saves % 2 ? "3.00" : "2.00") || !rawRequest(siteServer.base() + 1, notice))
                ++errors;
            writeTimes.push_back(bench::micros(bench::Clock::now() - start));
        },
        [&] {
            saveTimes.clear();
            writeTimes.clear();
        });
    const double save = bench::median(saveTimes), write = bench::median(writeTimes);
    std::printf("save     engine %8.1f us  baseline %8.1f us  ratio %5.2f (limit 3.0), %d errors, %lld notices pending\n",
                save, write, save / write, errors, static_cast<long long>(notices.Pending().size()));
    ok = bench::goalMet(save / write <= 3.0) && errors == 0 && notices.Pending().isEmpty() && ok;
    edit.Close();
    chat.Disconnect();
    siteServer.stop();
    return ok ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
