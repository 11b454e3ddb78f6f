/*
 * Forwards both conversions to the platform clock, adding no checks of its own.
 */
#include "app/model/LocalTime.h"

#include "platform/clock.h"

namespace zo::model {

bool localTime(std::time_t t, std::tm& out) { return zo::clock::localTime(t, out); }

std::time_t makeLocalTime(std::tm& fields) { return zo::clock::makeLocalTime(fields); }

}  // namespace zo::model
