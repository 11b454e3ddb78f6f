// Local-time conversions of the model: those of the platform's clock, which follow a time zone
// changed while the client runs and take the calls from the model's threads one at a time.
#pragma once

#include <ctime>

namespace zo::model {

// localtime_r; false when the time cannot be converted.
bool localTime(std::time_t t, std::tm& out);
// mktime; -1 when the fields do not make a time.
std::time_t makeLocalTime(std::tm& fields);

}  // namespace zo::model
