// Usage: `services.recordings = zo::shell::makeRecordingsIndex(db);`
//
// The recordings index over tab_LocalVideos of the application database.
#pragma once

#include <memory>

#include "app/core/Ports.h"

class DataBase;

namespace zo::shell {

std::unique_ptr<zo::app::RecordingsIndex> makeRecordingsIndex(::DataBase& db);

}  // namespace zo::shell
