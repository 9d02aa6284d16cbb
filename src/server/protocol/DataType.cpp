/*
 * Serves one terminal connection: received bytes are charged to a shared budget under the peer's
 * address, framed into requests and given to the request handler, whose reply lines are framed and
 * sent as one block. Push lines wait in a separate buffer and go out only when no whole request is
 * waiting. A pass of Process does one such step, or waits for input as long as the idle and
 * request times allow. The rest supports the handlers: reply and line helpers, progress messages
 * for terminal and window, a timed line cache and the shortening of paths in error texts.
 */
#include "server/protocol/DataType.h"

#include "core/base/ByteText.h"
#include "core/base/Cp1252.h"
#include "server/protocol/Framing.h"
#include "server/protocol/ReceiveBudget.h"
#include "server/protocol/ServerUi.h"
#include "server/protocol/StatusLog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <malloc.h>
#include <sys/socket.h>
#include <utility>

namespace norvik {

namespace {

const QByteArray CrLf("\r\n");
// The most bytes taken off the socket in one pass.
constexpr int64_t ReceiveChunk = 1048576;

} // namespace

EKAVServer EKAVServer::Incomplete(const QByteArray &line)
{
    return EKAVServer("Command Incomplete : " + line, true);
}

EKAVServer EKAVServer::LockFailed(const QByteArray &fileName)
{
    return EKAVServer("Server Lock Failed in " + fileName, false);
}

// ---------------------------------------------------------------------------------------------
// TSvrRxTx

TSvrRxTx::TSvrRxTx(std::string name, RequestHandler onRequest, DisconnectHandler onDisconnect,
                   TConnectionLimits limits)
    : TXRListenThread(std::move(name)),
      m_onRequest(std::move(onRequest)),
      m_onDisconnect(std::move(onDisconnect)),
      m_limits(limits),
      m_input(std::make_unique<TRequestReader>()),
      m_output(std::make_unique<TFifo>())
{
    m_parser.SetSeparator(FieldBar);
}

TSvrRxTx::~TSvrRxTx()
{
    Terminate();
    // Disconnected sets m_counted to zero once it has given the bytes back, so nothing is returned
    // twice.
    ReceiveBudget::Server().Give(PeerAddressValue(), m_counted);
}

// Gives back the budget for bytes the reader no longer holds. With 500 bytes counted and 120 still
// pending, 380 are returned and m_counted becomes 120. It only ever lowers the count; ReceiveBytes
// raises it.
void TSvrRxTx::syncBudget()
{
    const int64_t pending = m_input ? m_input->Pending() : 0;
    if (pending >= m_counted)
        return;
    ReceiveBudget::Server().Give(PeerAddressValue(), m_counted - pending);
    m_counted = pending;
}

bool TSvrRxTx::AttachConnection(int socket, const sockaddr_in &address, bool broadcast)
{
    // A connection in use is refused before its buffers are touched. Otherwise all state left by
    // the previous peer is replaced before Attach hands over the new socket.
    if (Connected())
        return false;
    m_input = std::make_unique<TRequestReader>();
    m_output = std::make_unique<TFifo>();
    m_broadcast = broadcast;
    m_overflow = false;
    m_evicted = false;
    m_idleSince = std::chrono::steady_clock::now();
    // A request connection is made to send a request at once; a push connection may stay silent.
    m_requestSince = broadcast ? std::nullopt : std::optional(m_idleSince);
    m_served = false;
    m_fresh = true;
    return Attach(socket, address, broadcast);
}

// Clears what the previous request left behind. The separator is set again because ParseWith may
// have changed it, and value(0) yields an empty line when the request has none.
void TSvrRxTx::BeginRequest()
{
    m_stopWatch.Reset();
    m_stopWatch.Start();
    ReplyLines.clear();
    m_afterReply.clear();
    CurrentIndex = 0;
    m_parser.SetSeparator(FieldBar);
    m_parser.Parse(trimBytes(RequestLines.value(0)));
}

QByteArray TSvrRxTx::RawField(int n) const
{
    if (n < 0 || n > m_parser.Count())
        throw EKAVServer::Incomplete(m_parser.Line());
    return m_parser.GetField(n);
}

// Trimmed and upper case, for command words and keys; text whose case or blanks matter has to be
// read with RawField.
QByteArray TSvrRxTx::Field(int n) const
{
    return trimBytes(RawField(n)).toUpper();
}

void TSvrRxTx::Parse(const QByteArray &line)
{
    m_parser.Parse(line);
}

void TSvrRxTx::ParseWith(const QByteArray &line, const QByteArray &separator)
{
    m_parser.SetSeparator(separator);
    m_parser.Parse(line);
}

// A single line goes out bare; several get a header with the byte count of the lines and their
// line ends, the header itself not counted. For "AB" and "C" that is 4 + 3 = 7. The count must
// match the bytes copied below, as it also sizes the buffer.
QByteArray TSvrRxTx::FrameReply(const QList<QByteArray> &lines)
{
    if (lines.isEmpty())
        return {};
    if (lines.size() == 1)
        return lines.front() + CrLf;
    qsizetype size = 0;
    for (const QByteArray &line : lines)
        size += line.size() + 2;
    // The header and the lines written once into the reply's own buffer.
    const QByteArray head = "B" + FieldBar + QByteArray::number(size) + FieldBar + "C" + CrLf;
    QByteArray framed(head.size() + size, Qt::Uninitialized);
    char *at = framed.data();
    std::memcpy(at, head.constData(), size_t(head.size()));
    at += head.size();
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            std::memcpy(at, line.constData(), size_t(line.size()));
        at += line.size();
        *at++ = '\r';
        *at++ = '\n';
    }
    return framed;
}

void TSvrRxTx::SendReply()
{
    if (!HasSocket() || ReplyLines.isEmpty())
        return;
    SendStream(FrameReply(ReplyLines));
}

void TSvrRxTx::RunAfterReply()
{
    std::vector<std::function<void()>> actions;
    // Swapped out first, so an action may register another one without disturbing this loop; the
    // new one waits for the next call.
    actions.swap(m_afterReply);
    for (const auto &action : actions)
        action();
}

bool TSvrRxTx::QueuePush(QByteArrayView text)
{
    // Counts the unsent bytes plus the new text. Text that would pass the limit is refused whole,
    // and the flag makes the next pass of Process close the connection.
    if (m_output->Available() + text.size() > m_limits.maxPendingPush) {
        m_overflow = true;
        Wake();
        return false;
    }
    m_output->Write(text.data(), text.size());
    Wake();
    return true;
}

void TSvrRxTx::Evict()
{
    // Only the flag is set here; the socket is closed in the connection's own pass, not by the
    // caller.
    m_evicted = true;
    Wake();
}

// One pass does at most one thing, in this order: close a flagged connection, serve a request,
// send a push line, wait for input. Returning after each step lets the flags be looked at again
// before the next one.
void TSvrRxTx::Process()
{
    if (m_overflow || m_evicted) {
        CloseSocket();
        return;
    }
    if (ServeRequest())
        return;
    if (SendOnePush())
        return;
    // Stays -1 when no deadline applies, which is a push connection with no request begun.
    int timeout = -1;
    {
        using namespace std::chrono;
        auto deadline = steady_clock::time_point::max();
        if (!m_broadcast)
            deadline = m_idleSince + milliseconds(m_limits.idleTimeoutMs);
        if (m_requestSince)
            deadline = std::min(deadline, *m_requestSince + milliseconds(m_limits.requestTimeoutMs));
        if (deadline != steady_clock::time_point::max()) {
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            if (left <= 0) {
                CloseSocket();
                return;
            }
            // The cast drops the fraction, so one millisecond is added to wake after the deadline
            // and not just before it: 2.7 ms left gives 2, then a wait of 3. Longer waits are cut
            // to a minute and worked out anew in the next pass.
            timeout = int(std::min<long long>(left + 1, 60000));
        }
    }
    // A new connection's request has mostly arrived by the time the thread takes it up: read first.
    if (m_fresh) {
        m_fresh = false;
        ReceiveBytes();
        return;
    }
    if (WaitEvents(timeout) & EventReadable)
        ReceiveBytes();
}

// Frames and serves one request; true when the pass is used up (served, or the connection closed).
bool TSvrRxTx::ServeRequest()
{
    FrameResult r = m_input->Next();
    // Next may have taken bytes out of the reader, so the budget is settled before the handler
    // runs, however long that takes.
    syncBudget();
    switch (r.status) {
    case FrameResult::Close:
        CloseSocket();
        return true;
    case FrameResult::NeedMore:
        // Blank lines alone start no request, except the first one of a request connection.
        if (m_input->Pending() == 0 && (m_broadcast || m_served))
            m_requestSince.reset();
        return false;
    case FrameResult::Complete:
        break;
    }
    RequestLines = std::move(r.lines);
    m_knownTill = false;
    if (m_onRequest)
        m_onRequest(*this);
    // Taken after the handler, so the time spent on the request does not count as idle.
    m_idleSince = std::chrono::steady_clock::now();
    // Bytes of the next request already here start its time.
    m_requestSince = m_input->Pending() > 0 ? std::optional(m_idleSince) : std::nullopt;
    m_served = true;
    if (m_knownTill && m_onSignedOn && HasSocket())
        m_onSignedOn(PeerAddressValue());
    return true;
}

void TSvrRxTx::ReceiveBytes()
{
    // Straight into a buffer of the pass, without asking first how much waits: one call for a request.
    char buffer[65536];
    int64_t taken = 0;
    // At most 16 full buffers (16 x 65536 = 1048576) are read before the pass ends, so a long
    // transfer cannot keep pushes and closing waiting. A request of 300 bytes needs one call,
    // because a short read ends the loop.
    while (taken < ReceiveChunk) {
        const qsizetype n = Recv(buffer, sizeof buffer);
        if (n == 0 && taken == 0) {
            // Readable with nothing to read: the peer has closed.
            CloseSocket();
            return;
        }
        if (n <= 0)
            break;
        QByteArray why;
        // The budget must agree before the bytes are counted and stored, so m_counted holds only
        // what was granted and can be given back exactly.
        if (!ReceiveBudget::Server().Take(PeerAddressValue(), m_counted, n, &why)) {
            static std::atomic<int64_t> lastLog{0};
            const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
            int64_t last = lastLog.load();
            // The time is shared by all connections; the exchange lets only one thread write the
            // line when several are refused at once.
            if (now - last >= 60 && lastLog.compare_exchange_strong(last, now))
                StatusLog("Connection from " + QByteArray::fromStdString(PeerAddress()) + " closed: " + why);
            CloseSocket();
            return;
        }
        m_counted += n;
        m_countedPeak = std::max(m_countedPeak, m_counted);
        m_input->Append(QByteArrayView(buffer, n));
        // Set by the first byte of a request and not moved by later ones, so a request arriving in
        // small pieces still has to be whole in time.
        if (!m_requestSince)
            m_requestSince = std::chrono::steady_clock::now();
        taken += n;
        if (n < qsizetype(sizeof buffer))
            break;
    }
}

bool TSvrRxTx::SendOnePush()
{
    if (m_output->Available() == 0)
        return false;
    // A line without its end yet stays queued, and the pass goes on to wait.
    const int64_t length = m_output->FindByte('\n');
    if (length <= 0)
        return false;
    QByteArray line(length, Qt::Uninitialized);
    m_output->Read(line.data(), length);
    SendText(line);
    return true;
}

void TSvrRxTx::Disconnected()
{
    // The bytes of a request that never came whole go, and with a large one the memory goes back.
    ReceiveBudget::Server().Give(PeerAddressValue(), m_counted);
    m_counted = 0;
    m_input = std::make_unique<TRequestReader>();
    if (std::exchange(m_countedPeak, 0) > ReceiveBudget::SmallRequestBytes * 16)
        ::malloc_trim(0);
    if (!m_broadcast || !m_onDisconnect)
        return;
    // The handler and the address are copied into the call, which therefore needs nothing of this
    // connection when it runs later.
    RunInMainThread([handler = m_onDisconnect, peer = PeerAddress()] { handler(peer); });
}

// ---------------------------------------------------------------------------------------------
// Reply helpers

void AddReply(TSvrRxTx *connection, const QByteArray &text)
{
    if (connection)
        connection->ReplyLines.append(text);
}

void UnknownCommand(TSvrRxTx *connection, const QByteArray &word)
{
    AddReply(connection, "STAT" + FieldBar + "Unknown Command - \"" + word + "\"");
}

void ReplyOK(TSvrRxTx *connection)
{
    if (!connection)
        return;
    connection->StopWatch().Stop();
    AddReply(connection, "STAT" + FieldBar + "OK" + FieldBar + connection->StopWatch().ElapsedText());
}

// On false the reply is already added, so the caller just returns; without a connection it is
// false with no reply.
bool NeedFields(TSvrRxTx *connection, int n, const QByteArray &prefix)
{
    if (!connection)
        return false;
    if (connection->FieldCount() >= n)
        return true;
    AddReply(connection, prefix + "Incomplete command : " + connection->Parser().Line());
    return false;
}

QByteArray CurrentLine(TSvrRxTx *connection)
{
    if (!connection)
        return {};
    return trimBytes(connection->RequestLines.value(connection->CurrentIndex));
}

// Moves CurrentIndex to the next line that is not blank. At the end the index becomes the line
// count, so CurrentLine gives an empty line too and further calls stay there.
QByteArray NextLine(TSvrRxTx *connection)
{
    if (!connection)
        return {};
    const QList<QByteArray> &lines = connection->RequestLines;
    int i = connection->CurrentIndex + 1;
    while (i < lines.size() && isBlankBytes(lines[i]))
        ++i;
    connection->CurrentIndex = std::min<int>(i, int(lines.size()));
    return i < lines.size() ? trimBytes(lines[i]) : QByteArray();
}

void ReportProgress(TSvrRxTx *connection, const QByteArray &text)
{
    if (connection && connection->HasSocket())
        connection->SendText("PROGRESS" + FieldBar + text + CrLf);
    // The hook is looked up when the queued call runs: the window may be gone by then.
    if (ServerUiHooks().progress) {
        RunInMainThread([text] {
            if (const auto progress = ServerUiHooks().progress)
                progress(text);
        });
    }
}

// For work that must go on when the terminal is gone: a failed send is dropped here, while
// ReportProgress passes it on.
void ReportWorkProgress(TSvrRxTx *connection, const QByteArray &text)
{
    try {
        ReportProgress(connection, text);
    } catch (const std::exception &) {
    }
}

void ShowProgress(const QByteArray &text)
{
    const TServerUiHooks hooks = ServerUiHooks();
    // On the main thread the hook is called directly; a queued call would not be shown until the
    // running work returns.
    if (hooks.progress && InMainThread())
        hooks.progress(text);
    else
        ReportProgress(nullptr, text);
}

std::function<void(int, std::int64_t, std::int64_t)> IndexBuildProgress(const QByteArray &label)
{
    return [label, total = std::int64_t(0), events = std::int64_t(0)](int kind, std::int64_t current,
                                                                      std::int64_t all) mutable {
        // Kind -1 starts a new count with its total. After that every 5000th event is shown: at
        // current 5000 of 20000 the text ends in 25%. Until a total above zero is known nothing is
        // shown, which also avoids dividing by zero.
        if (kind == -1) {
            total = all;
            events = 0;
        }
        if (++events % 5000 == 0 && total > 0)
            ShowProgress("+" + label + " - " + QByteArray::number(100 * current / total) + "%");
    };
}

// ---------------------------------------------------------------------------------------------
// TDataCache

TDataCache::TDataCache(Clock clock) : m_clock(std::move(clock))
{
}

std::chrono::steady_clock::time_point TDataCache::now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

bool TDataCache::IsValid(int key) const
{
    // One set of lines is kept, for one key; asking with another key or once Lifetime has passed
    // finds it invalid, and the caller has to Store again.
    return m_valid && key == m_key && now() - m_stamp < Lifetime;
}

void TDataCache::Store(const QList<QByteArray> &lines, int key)
{
    m_key = key;
    Lines = lines;
    m_valid = true;
    m_stamp = now();
}

void TDataCache::Clear()
{
    m_valid = false;
    Lines.clear();
}

QByteArray ErrorText(const char *what)
{
    // A path begins with "/" at the start or after a blank, quote, bracket or "=" and runs to a blank,
    // quote, bracket, comma or ":"; it is shown as its last name.
    const QByteArray text(what);
    QByteArray out;
    out.reserve(text.size());
    const auto ends = [](char ch) { return ch == ' ' || ch == '\'' || ch == '"' || ch == ')' || ch == ',' || ch == ':'; };
    qsizetype i = 0;
    while (i < text.size()) {
        // In "open '/data/x/A.DBF': failed" the slash after the quote starts a path that ends at
        // the next quote, leaving "open 'A.DBF': failed". The slash in "read/write" follows a
        // letter and is kept.
        const bool starts = text[i] == '/' && (i == 0 || std::strchr(" '\"(=", text[i - 1]) != nullptr);
        if (!starts) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !ends(text[end]))
            ++end;
        const QByteArray path = text.mid(i, end - i);
        out += path.mid(path.lastIndexOf('/') + 1);
        i = end;
    }
    return out;
}

} // namespace norvik
