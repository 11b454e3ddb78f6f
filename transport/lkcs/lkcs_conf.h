// Run log and INI-style configuration file of the library (internal helpers behind the LKCS_Log
// and LKCS_Conf entry points).
#pragma once

#include <ctime>

namespace lkcs {

// Writes one log line for the local time `t` (the entry point passes now).
void logWriteAt(const char* dir, const std::tm& t, const char* message);

}  // namespace lkcs
