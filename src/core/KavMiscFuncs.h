#pragma once

#include "AppLock.h"
#include "FifoBuffer.h"
#include "LockSection.h"
#include "StopWatch.h"

#include <cstdint>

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

private:
    FifoBuffer m_buffer;
};

namespace KavMiscFuncs {

// The till's pump (server status window, printing, sales and back-office screens), independent
// of MiscFuncs::AppLock; the sales form times its menu clicks with StopWatch.
extern TAppLock AppLock;
extern TStopWatch StopWatch;

} // namespace KavMiscFuncs

} // namespace norvik
