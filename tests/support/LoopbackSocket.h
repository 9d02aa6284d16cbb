#pragma once

// Plain POSIX sockets on 127.0.0.1 for the test servers and relays (FakeServer, PassThrough).
// Each returns a descriptor (close-on-exec) or -1; nothing is left open on failure.

namespace norvik::test {

// A listening socket on the loopback port (address reuse on, so a port freed a moment ago binds).
int listenLoopback(int port, int backlog = 16);
// A socket connected to the loopback port.
int connectLoopback(int port);

} // namespace norvik::test
