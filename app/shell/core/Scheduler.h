// The shell uses the application's one scheduler (platform/scheduler.h) under its own names.
#pragma once

#include "platform/scheduler.h"

namespace zo::shell {

using Task = zo::Task;
using TimerId = zo::TimerId;
using Scheduler = zo::Scheduler;

}  // namespace zo::shell
