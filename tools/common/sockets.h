// Sockets for the simulated peers of zo-sim.
#pragma once

#include <cstdint>

namespace zo::tools {

// A socket of `type` (SOCK_DGRAM or SOCK_STREAM) bound to `address`:`port` with SO_REUSEADDR (and
// SO_BROADCAST when `broadcast`); a stream socket also listens. -1 on failure, with errno from the
// step that failed and nothing left open: the caller says what it could not bind.
int boundSocket(int type, const char* address, uint16_t port, bool broadcast = false);

}  // namespace zo::tools
