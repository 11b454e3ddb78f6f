// zo-cli localsearch UID DAY [--start HHmmss] [--end HHmmss] [--type 0|1|2]
// The local playback page's search on this computer's storage folders (ZO_HOME moves them) and
// the application database: prints one line per listed recording, "<row text>\t<path>", in list
// order, then "recordings N" and "deleted N" (index rows whose file was gone, now deleted).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/model/DataBase.h"
#include "app/playback/core/LocalSearch.h"
#include "app/shell/adapters/RecordingsBackend.h"
#include "tools/common/camera_args.h"
#include "tools/common/registry.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: zo-cli localsearch UID yyyyMMdd [--start HHmmss] [--end HHmmss] [--type 0|1|2]\n");
  return 2;
}

int run(int argc, char** argv) {
  if (argc < 3) return usage();
  zo::playback::LocalSearchRequest request;
  request.root = zo::playback::localStorageRoot();
  request.uid = argv[1];
  request.day = argv[2];
  request.start = "000000";
  request.end = "235959";
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return usage();
    if (std::strcmp(argv[i], "--start") == 0) {
      request.start = argv[i + 1];
    } else if (std::strcmp(argv[i], "--end") == 0) {
      request.end = argv[i + 1];
    } else if (std::strcmp(argv[i], "--type") == 0) {
      if (!zo::tools::parseWhole(argv[i + 1], 0, 2, &request.kind)) return usage();
    } else {
      return usage();
    }
  }
  DataBase* db = DataBase::shareDataBase();
  if (!db) {
    std::fprintf(stderr, "localsearch: the database cannot be opened\n");
    return 1;
  }
  const auto index = zo::shell::makeRecordingsIndex(*db);
  const zo::playback::LocalSearchResult result = zo::playback::searchLocalRecordings(request, *index);
  for (const auto& row : result.rows) std::printf("%s\t%s\n", row.item->showStr.c_str(), row.path.c_str());
  std::printf("recordings %zu\ndeleted %d\n", result.rows.size(), result.deletedRows);
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("localsearch", "the local playback search: UID DAY [--start T] [--end T] [--type 0|1|2]", run);
