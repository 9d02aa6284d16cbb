#pragma once

#include "AppLock.h"
#include "FifoBuffer.h"
#include "LockSection.h"
#include "StopWatch.h"
#include "Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace norvik {

// Growing memory byte queue; every operation runs under the queue's own lock, so any thread
// may call any of them.
class TFifo {
public:
    int64_t Available() const;
    int64_t Write(const void *buffer, int64_t count);
    // Up to count waiting bytes; an emptied queue gives its memory back (all but a small block),
    // and after more than 1024 consumed bytes the rest moves to the front.
    int64_t Read(void *buffer, int64_t count);
    int64_t Peek(void *buffer, int64_t count) const;
    // Length of the waiting bytes up to and including the first byte equal to value; -1 if none.
    int64_t FindByte(uint8_t value) const;
    // Advances WritePos by size and returns where those bytes go (a receive call fills them).
    // Only the queue's single writer may use it, and must fill the bytes before any other call.
    char *Reserve(int64_t size);

    int64_t ReadPos() const;
    int64_t WritePos() const;
    int64_t BlockSize() const;
    int64_t Capacity() const;

private:
    mutable std::mutex m_mutex;
    FifoBuffer m_buffer;
};

// Routines of both programs. Text routines work on CP1252 bytes; lengths count bytes.
namespace MiscFuncs {

// The pump of the hub's yield, the splash messages and the server.
extern TAppLock AppLock;
extern TStopWatch StopWatch;

// Separator of the token routines: byte 0 until start-up sets the broken bar.
extern std::atomic<char> TokenSeparator;

// Before the first sub; empty when sub does not occur.
QByteArray TextBefore(QByteArrayView text, QByteArrayView sub);
// After the first sub; when sub does not occur, text from the byte at sub's length - 1 on
// (the whole text for a one-byte sub).
QByteArray TextAfter(QByteArrayView text, QByteArrayView sub);
// Blanks (or ch) in front / appended up to len; a longer text is returned unchanged.
QByteArray PadLeft(const QByteArray &text, int len);
QByteArray PadLeftChar(const QByteArray &text, int len, char ch);
QByteArray PadRight(const QByteArray &text, int len);
// Nothing but blanks and control bytes.
bool IsBlank(QByteArrayView text);

// Cuts the next token off text: the part before the first TokenSeparator is returned and text
// keeps what follows it; without a separator the whole text is returned and text becomes empty.
QByteArray NextToken(QByteArray &text);
// NextToken trimmed, in upper case.
QByteArray NextTokenUpper(QByteArray &text);
// NextTokenUpper as an amount; an empty token is 0. A token that is not a number throws
// ConversionError and leaves text as it was.
Currency NextTokenCurrency(QByteArray &text);

// Nearest integer, halves to even. Not finite or out of range: std::range_error.
int64_t RoundInt64(long double value);

// Files. Failures throw std::system_error (errno) naming the files.
// Copies source into a temporary file beside dest, flushes it and renames it over dest: on any
// failure dest is as it was. A missing source creates nothing.
void FileCopy(const QString &source, const QString &dest);
// Appends source to dest (created when missing). On a failed write dest is cut back to its
// old length (or removed when it was new). Copies the source's length as it was when opened.
void FileAppend(const QString &dest, const QString &source);
// Last-write time in local time; now when the file cannot be found.
QDateTime GetFileDateTime(const QString &fileName);
// True when b does not exist; false when a does not exist or a == b; else a written after b.
bool IsFileNewer(const QString &a, const QString &b);

// Shows a failure box (text, caption): one for MakeDirectory in both programs (also through
// KavMiscFuncs). The message-box layer or the till's hub installs it; until then stderr.
using FailureReporter = std::function<void(const QString &text, const QString &caption)>;
// Returns the reporter it replaces.
FailureReporter SetFailureReporter(FailureReporter reporter);
// Makes one folder level ("/" separators, one trailing "/" dropped; the parent must exist).
// When the folder still does not exist the failure box says so; nothing is thrown.
void MakeDirectory(const QString &path);

// The host name, whole; empty when it cannot be read.
QByteArray ComputerName();
// The running program's own file: its version "07.19.09" (withBuild "07.19.09.0366").
// Any other file has no version: empty.
QByteArray FileVersionText(const QString &fileName, bool withBuild);

} // namespace MiscFuncs

} // namespace norvik
