#pragma once

#include "AppLock.h"
#include "FifoBuffer.h"
#include "LockSection.h"
#include "StopWatch.h"
#include "Currency.h"
#include "MiscFuncs.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>

namespace norvik {

// The memory byte queue of TFifo for one thread only: no lock and no Reserve.
class TKavFifo {
public:
    int64_t Available() const { return m_buffer.Available(); }
    int64_t Write(const void *buffer, int64_t count) { return m_buffer.Write(buffer, count); }
    int64_t Read(void *buffer, int64_t count) { return m_buffer.Read(buffer, count); }
    int64_t Peek(void *buffer, int64_t count) const { return m_buffer.Peek(buffer, count); }
    int64_t FindByte(uint8_t value) const { return m_buffer.FindByte(value); }

    int64_t ReadPos() const { return m_buffer.ReadPos(); }
    int64_t WritePos() const { return m_buffer.WritePos(); }
    int64_t BlockSize() const { return m_buffer.BlockSize(); }
    int64_t Capacity() const { return m_buffer.Capacity(); }

private:
    FifoBuffer m_buffer;
};

// Routines of the till. Those shared with MiscFuncs are the same routines; the token routines use
// this module's own separator.
namespace KavMiscFuncs {

// The till's pump (server status window, printing, sales and back-office screens), independent
// of MiscFuncs::AppLock; the sales form times its menu clicks with StopWatch.
extern TAppLock AppLock;
extern TStopWatch StopWatch;

extern std::atomic<char> TokenSeparator;

using MiscFuncs::TextBefore;
using MiscFuncs::TextAfter;
using MiscFuncs::PadLeft;
using MiscFuncs::PadLeftChar;
using MiscFuncs::PadRight;
using MiscFuncs::IsBlank;
using MiscFuncs::RoundInt64;
using MiscFuncs::FileCopy;
using MiscFuncs::FileAppend;
using MiscFuncs::GetFileDateTime;
using MiscFuncs::IsFileNewer;
using MiscFuncs::FailureReporter;
using MiscFuncs::SetFailureReporter;
using MiscFuncs::MakeDirectory;

QByteArray NextToken(QByteArray &text);
QByteArray NextTokenUpper(QByteArray &text);

// ch appended up to len.
QByteArray PadRightChar(const QByteArray &text, int len, char ch);
// Blanks appended up to len, then cut to exactly len bytes.
QByteArray PadRightFixed(const QByteArray &text, int len);
// text count times; empty for count <= 0.
QByteArray RepeatText(const QByteArray &text, int count);

// Kind 2: nearest cent; kind 1: nearest ten cents; halves away from zero. Other kinds throw
// SilentAbort.
Currency RoundMoney(int kind, Currency amount);
// Five-cent cash rule: a last cent digit of 3 to 7 gives 5 cents, others the nearest ten cents.
Currency RoundCashFiveCent(Currency amount);
// By the shared option "Options"/"Cash Payment Rounding": 0 the five-cent rule, else ten cents.
Currency RoundCashPayment(Currency amount);
// Reads that option; the settings layer installs it. Default: 0.
using CashRoundingProvider = std::function<int()>;
void SetCashRoundingProvider(CashRoundingProvider provider);

// Clears the reference, then deletes what it held.
template <class T>
void FreeAndNil(T *&ref)
{
    T *old = ref;
    ref = nullptr;
    delete old;
}

// Calls callback for every object owned (QObject children) by root that is of classType or
// derives from it (every object when classType is null). parentsFirst visits an object before
// the ones it owns (root first when includeRoot), otherwise after them (root last). recursive
// also walks what each owned object owns.
void ForEachComponent(QObject *root, const QMetaObject *classType, bool recursive, bool parentsFirst,
                      bool includeRoot, const std::function<void(QObject *)> &callback);

// English month names whatever the computer's language: 1 = "Jan" / "January"; else empty.
QByteArray EnglishShortMonthName(int month);
QByteArray EnglishLongMonthName(int month);

} // namespace KavMiscFuncs

} // namespace norvik
