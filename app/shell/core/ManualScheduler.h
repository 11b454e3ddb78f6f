// The shell's tests drive the application's manual scheduler (platform/manual_scheduler.h).
#pragma once

#include "app/shell/core/Scheduler.h"
#include "platform/manual_scheduler.h"

namespace zo::shell {

using ManualScheduler = zo::ManualScheduler;

}  // namespace zo::shell
