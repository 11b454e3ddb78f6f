// Process-wide helpers of the stack: trace switches, log lines, pauses and thread creation.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace zo::p2p {

// Stack trace switch: off unless a caller turns it on (P2P_SetLogging).
extern std::atomic<bool> g_logging;

// Sleeps for ms milliseconds (the stack's pauses between repeated sends and steps).
void ZO_SleepMs(int ms);

// Starts a thread running fn. Returns 0, or the error of the creation after printing it.
int ZOCommoProcessCreate(std::thread& out, std::function<void()> fn);

const char* ZO_BaseName(const char* path);

}  // namespace zo::p2p

// Log lines carry "[unit][line],function:" in front; the format strings start with that prefix.
#define ZO_LOG_ALWAYS(fmt, ...) \
  std::printf(fmt, ::zo::p2p::ZO_BaseName(__FILE__), __LINE__, __func__ __VA_OPT__(, ) __VA_ARGS__)
#define ZO_LOG(fmt, ...)                                                                                     \
  do {                                                                                                       \
    if (::zo::p2p::g_logging.load(std::memory_order_relaxed)) ZO_LOG_ALWAYS(fmt __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)
