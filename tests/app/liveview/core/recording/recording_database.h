// A real application database in a test's folder, taking the recording manager's rows through the
// client's own adapter; tests read it back with the sqlite3 shell.
#pragma once

#include <memory>
#include <string>

#include "app/model/DataBase.h"
#include "app/shell/adapters/RecordingsBackend.h"

namespace zo::liveview::testing {

struct RecordingDatabase {
  explicit RecordingDatabase(const std::string& dir)
      : path(dir + "/mirvane.sqlite"),
        db(DataBase::openAtPath(path)),
        index(db ? zo::shell::makeRecordingsIndex(*db) : nullptr) {}

  std::string path;
  std::unique_ptr<DataBase> db;
  std::unique_ptr<zo::app::RecordingsIndex> index;  // null when the database could not be opened
};

}  // namespace zo::liveview::testing
