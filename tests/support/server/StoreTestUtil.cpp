/*
 * Builds site folders from the table definitions, appends rows to them, talks to a running server
 * over loopback TCP and reads tables back for checking. A request travels through connectFrom, is
 * framed and sent by ask, and the bytes that return are cut into lines by parseReply once the
 * connection ends or time runs out. Tables are checked through a separate Perl reader, so a fault
 * shared by the engine's own reading and writing does not hide itself. Failures are mostly
 * reported in the returned values, so callers have to look at closed, timedOut or error.
 */
#include "StoreTestUtil.h"

#include "core/FileResolver.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "schema/TableDefs.h"
#include "server/tables/SrvDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvik::test {

namespace {

const QByteArray Bar("\xA6");

std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Cuts a complete reply out of the bytes received; false while it is incomplete.
bool parseReply(const QByteArray &raw, Reply &r)
{
    // The raw bytes may be r's own, so only lines and progress are changed here. When the result
    // is false, the lines cut so far stay in r.
    r.lines.clear();
    r.progress.clear();
    qsizetype pos = 0;
    for (;;) {
        const qsizetype end = raw.indexOf('\n', pos);
        if (end < 0)
            return false;
        QByteArray line = raw.mid(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = end + 1;
        // Progress lines can come before or between reply lines; keeping them apart lets the block
        // header below still count as the first line.
        if (line.startsWith("PROGRESS" + Bar)) {
            r.progress << line;
            continue;
        }
        // A framed reply: the second field of the header is the number of bytes after the header
        // line. A body of "A\r\n" and "STAT¦OK\r\n" counts 3 + 9 = 12.
        if (r.lines.isEmpty() && line.startsWith("B" + Bar)) {
            const QList<QByteArray> parts = line.split('\xA6');
            const qsizetype count = parts.value(1).toLongLong();
            if (raw.size() - pos < count)
                return false;
            QByteArray block = raw.mid(pos, count);
            // Without this the split would add an empty last line, and status() would return that
            // instead of the status line.
            if (block.endsWith("\r\n"))
                block.chop(2);
            r.lines = block.split('\n');
            for (QByteArray &l : r.lines)
                if (l.endsWith('\r'))
                    l.chop(1);
            return true;
        }
        r.lines << line;
        // A reply without a block header has no length, so its status line marks the end.
        if (line.startsWith("STAT" + Bar))
            return true;
    }
}

int connectFrom(const char *source, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The port stays 0, so the system picks a free one.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // Binding before connecting is what makes the server see the chosen source address.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QList<QByteArray> Reply::rows() const
{
    // With the lines DATA, a, b, ¦DATA, STAT the marks are at 0 and 3, so mid(1, 2) gives a and b.
    // If either mark is missing the result is empty.
    const qsizetype from = lines.indexOf("DATA");
    const qsizetype to = lines.indexOf(Bar + "DATA");
    return from < 0 || to < from ? QList<QByteArray>() : lines.mid(from + 1, to - from - 1);
}

Reply ask(int port, const QList<QByteArray> &lines, const char *source, int ms)
{
    Reply r;
    const int fd = connectFrom(source, port);
    if (fd < 0) {
        r.closed = true;
        return r;
    }
    QByteArray request;
    // One line is sent plain; any other number is framed with its byte count, line ends included.
    // "A" and "BC" make 3 + 4 = 7 bytes, sent after "B¦7¦C".
    if (lines.size() == 1) {
        request = lines.front() + "\r\n";
    } else {
        QByteArray block;
        for (const QByteArray &l : lines)
            block += l + "\r\n";
        request = "B" + Bar + QByteArray::number(block.size()) + Bar + "C\r\n" + block;
    }
    qsizetype sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a connection closed by the server into an error return; otherwise
        // SIGPIPE would end the test program. The loop then stops and any reply is still read.
        const ssize_t n =
            ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    // One request a connection: the write side is shut once it is sent, so the server closes after
    // its reply and the reply is every byte up to that close (a reply line may carry a line break of
    // its own, which no framing shows).
    ::shutdown(fd, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // A complete reply counts even when the server keeps the connection open, though only
            // after the whole wait.
            r.timedOut = !parseReply(r.raw, r);
            break;
        }
        pollfd p{fd, POLLIN, 0};
        // Covers both a timeout and an interrupted poll; the time left is worked out again at the
        // top of the loop.
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            // A close is normal after a reply, so closed is set only when the bytes make no
            // complete one. A receive error is treated in the same way.
            r.closed = !parseReply(r.raw, r);
            break;
        }
        r.raw.append(buf, n);
    }
    ::close(fd);
    return r;
}

void makeStoreTables(const QString &dir, const QString &store)
{
    TSrvDM dm;
    dm.SetDataPath(dir);
    for (const char *component : {"tTrSum", "tTable", "tClerk", "tSuspend", "tPLU__"}) {
        const TableDef *def = FindTableDef(component);
        dm.CreateFromSite(*def, QString::fromStdString(def->fileFor(store.toStdString())));
    }
}

void makeSite(const QString &dir, const QStringList &stores)
{
    QFile::remove(dir + "/POSSETUP.DBF");
    TSrvDM dm;
    dm.SetDataPath(dir);
    for (const TableDef &def : GeneralTableDefs())
        dm.CreateFromSite(def, QString::fromStdString(def.file));
    for (const QString &store : stores)
        makeStoreTables(dir, store);
    QDir(dir).mkpath(QStringLiteral("Debug"));
    QDir(dir).mkpath(QStringLiteral("Table"));
}

void addRows(const QString &path, const QList<Row> &rows, const QStringList &indexes)
{
    dbf::NtxTable table;
    table.open(native(path));
    std::vector<std::string> files;
    for (const QString &index : indexes)
        files.push_back(native(index));
    // The indexes have to be attached before the first append, so that each post can update them.
    if (!files.empty())
        table.attach(files);
    dbf::DbfTable &t = table.table();
    for (const Row &row : rows) {
        t.append();
        for (auto it = row.begin(); it != row.end(); ++it)
            t.setText(it.key().toStdString(), it.value().toStdString());
        t.post();
    }
}

void addClerks(const QString &dir, const QString &store, const QList<QByteArray> &codes)
{
    QList<Row> rows;
    // Code "7" becomes "    7"; a code longer than five characters is not cut.
    for (const QByteArray &code : codes)
        rows << Row{{"CATEG", "5"}, {"NUMBR", code.rightJustified(5, ' ')}, {"DESCRIP", "CLERK " + code}, {"ACTIVE", "T"}};
    // The number index once the server made it; before its first start the server builds it.
    const QString index = dir + "/TRNUM" + store + ".NTX";
    addRows(dir + "/TRSUM" + store + ".DBF", rows, QFileInfo::exists(index) ? QStringList{index} : QStringList{});
}

Row readRow(const QString &path, int recNo)
{
    dbf::DbfTable t;
    t.open(native(path));
    t.goTo(std::uint32_t(recNo));
    Row row;
    // Padding is trimmed from each value, so a blank field reads as empty text.
    for (const dbf::DbfField &f : t.fields())
        row[QByteArray::fromStdString(f.name)] = QByteArray::fromStdString(t.text(f.name)).trimmed();
    return row;
}

QByteArray XbTable::value(int record, const QByteArray &field) const
{
    const qsizetype c = fields.indexOf(field);
    return c < 0 || record >= records.size() ? QByteArray("<none>") : records[record].values.value(c);
}

Currency XbTable::amount(int record, const QByteArray &field) const
{
    const QByteArray v = value(record, field).trimmed();
    // A blank amount counts as zero instead of being given to the parser.
    return v.isEmpty() ? Currency() : Currency::parse(v.toStdString());
}

QList<int> XbTable::live() const
{
    QList<int> out;
    // The results are positions for value() and amount(): if the second of three records is
    // deleted, this gives 0 and 2.
    for (int i = 0; i < records.size(); ++i)
        if (!records[i].deleted)
            out << i;
    return out;
}

XbTable readWithXBase(const QString &path)
{
    XbTable t;
    // Error output is merged into the same stream, so a failing script's message ends up in error.
    const std::string cmd = "perl '" NORVIK_TEST_DIR "/dbf_rows.pl' '" + native(path) + "' 2>&1";
    FILE *p = ::popen(cmd.c_str(), "r");
    QByteArray out;
    char buf[4096];
    std::size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, qsizetype(n));
    const int rc = p ? ::pclose(p) : -1;
    if (rc != 0) {
        t.error = QString::fromLocal8Bit(out);
        return t;
    }
    QList<QByteArray> lines = out.split('\n');
    // The newline that ends the output leaves an empty last piece, which would otherwise become a
    // record.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return t;
    t.fields = lines.takeFirst().split('\t');
    for (const QByteArray &line : lines) {
        XbTable::Record r;
        // The first character is the deletion mark, the second is skipped, and the tab-separated
        // values start at the third.
        r.deleted = line.startsWith('*');
        r.values = line.mid(2).split('\t');
        t.records << r;
    }
    return t;
}

QByteArray statusLog(const QString &dataDir)
{
    // The folder and the file name are resolved one after the other, since the second lookup needs
    // the folder found by the first. A log that can't be opened reads as empty.
    QFile f(FileResolver::resolve(FileResolver::resolve(dataDir, QStringLiteral("Debug")),
                                  QStringLiteral("STATUS.TXT")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace norvik::test
