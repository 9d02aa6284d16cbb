#pragma once

#include "MiniAwk.h"

#include <QByteArray>
#include <QByteArrayList>

namespace norvik {

// One request to a server and its reply lines (CP1252 bytes, without line ends).
// The object knows nothing of sockets: the server link sends RequestLines and fills ReplyLines.
class TRxTx {
public:
    TRxTx();
    virtual ~TRxTx() = default;

    QByteArrayList RequestLines;
    QByteArrayList ReplyLines;
    // Reply line being read (0-based).
    int CurrentIndex = 0;
    // Fields of the line last parsed; separator "¦".
    TAwkParser Parser;
    // 10 ms rounds without usable input while waiting for this reply (kept by the link).
    int IdleRounds = 0;

    // Empties both lists and rewinds.
    void Clear();
    void AddLine(const QByteArray &text);

    // The rest after the first "¦" of the first reply line that begins with name (exact case);
    // the whole line when it has no "¦"; empty when no line begins with name.
    QByteArray GetValue(QByteArrayView name) const;
    // GetValue("STAT"): "OK¦<ms>" on success, else the server's message.
    QByteArray GetStat() const;
    // Index of the first reply line beginning with prefix, which becomes CurrentIndex;
    // -1 (CurrentIndex kept) when there is none.
    int Find(QByteArrayView prefix);
    // Moves past the current line and past blank lines; the line found, trimmed, or empty at
    // the end of the reply (CurrentIndex then stays at ReplyLines.size()).
    QByteArray NextLine();
    // The current line trimmed; a blank one gives NextLine(). Empty outside the reply.
    QByteArray CurrentLine();
    // Splits CurrentLine() into Parser.
    void ParseLine();
    // Field n of the line last parsed (0 = whole line; past the fields empty).
    QByteArray Field(int n) const { return Parser.GetField(n); }
};

} // namespace norvik
