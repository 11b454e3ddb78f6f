/*
 * Backs the log macros, the stack's pauses and its thread starts; creation errors come back as
 * codes, not exceptions.
 */
#include "transport/zoppp/ZO_Global.h"

#include <time.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace zo::p2p {

std::atomic<bool> g_logging{false};

void ZO_SleepMs(int ms) {
  if (ms <= 0) return;
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // nanosleep writes the unslept rest into ts, so a signal resumes the pause instead of cutting it
  // short.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

int ZOCommoProcessCreate(std::thread& out, std::function<void()> fn) {
  try {
    out = std::thread(std::move(fn));
    return 0;
  } catch (const std::system_error& e) {
    int err = e.code().value();
    ZO_LOG_ALWAYS("[%s][%4d],%s:CREATE PROCESS ERROR:[%d].\n\n", err);
    return err ? err : -1;
  }
}

const char* ZO_BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace zo::p2p
