// Sockets for the simulated peers of zo-sim.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zo::tools {

// A socket of `type` (SOCK_DGRAM or SOCK_STREAM) bound to `address`:`port` with SO_REUSEADDR (and
// SO_BROADCAST when `broadcast`); a stream socket also listens. -1 on failure, with errno from the
// step that failed and nothing left open: the caller says what it could not bind.
int boundSocket(int type, const char* address, uint16_t port, bool broadcast = false);

// Reads exactly `n` bytes from a stream socket, waiting at most `timeoutMs` for each piece; false
// on a time-out, an error or the peer's close.
bool readExactly(int fd, void* buffer, size_t n, int timeoutMs = 5000);

}  // namespace zo::tools
