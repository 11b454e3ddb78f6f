// The local recordings search over one day folder of 10,000 manual recordings and an index of
// 100,000 rows (10,000 of them this device's day, the rest other days), clean-up included, next
// to `find` listing the folder plus a `sqlite3` count of the day's rows, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/model/DataBase.h"
#include "app/playback/core/LocalSearch.h"
#include "app/shell/adapters/RecordingsBackend.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10000;
constexpr int kRows = 100000;
const char* const kUid = "SIMR-000001-ABCDE";

std::string hms(int seconds) {
  char text[40];  // room for any int's digits, which an unoptimised build's check asks for
  std::snprintf(text, sizeof text, "%02d%02d%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

double seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_LocalSearch10kFiles100kRows(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("zo-bench-search-" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path day = root / zo::playback::kManualFolder / kUid / "20240315";
  fs::create_directories(day);
  const std::string db = (root / "index.sqlite").string();
  DataBase::openAtPath(db).reset();  // makes the tables
  std::ofstream sql(root / "rows.sql");
  sql << "BEGIN;\n";
  for (int i = 0; i < kRows; ++i) {
    const int second = (i % kFiles) * 8;
    const std::string d =
        i < kFiles ? "20240315" : "2024" + std::to_string(1000 + i / kFiles).substr(2) + "01";
    if (i < kFiles) std::ofstream(day / (d + "_" + hms(second) + ".mp4")) << "x";
    sql << "INSERT INTO tab_LocalVideos (dev_uid, startTime, endTime, dateTime, dateAndStartTime, "
           "videoRecordType, videoType, isDownLoad) VALUES ('"
        << kUid << "','" << hms(second) << "','" << hms(second + 5) << "','" << d << "','" << d << hms(second)
        << "',0,'mp4',0);\n";
  }
  sql << "COMMIT;\n";
  sql.close();
  if (std::system(("sqlite3 '" + db + "' < '" + (root / "rows.sql").string() + "'").c_str()) != 0) {
    state.SkipWithError("sqlite3 could not write the rows");
    return;
  }

  double reference = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const int rc =
        std::system(("find '" + day.string() + "' -maxdepth 1 -type f | wc -l >/dev/null && sqlite3 '" + db +
                     "' \"select count(*) from tab_LocalVideos where dev_uid='" + kUid +
                     "' and dateTime='20240315'\" >/dev/null")
                        .c_str());
    if (rc == 0) reference = std::min(reference, seconds(t0));
  }

  auto store = DataBase::openAtPath(db);
  const auto index = zo::shell::makeRecordingsIndex(*store);
  zo::playback::LocalSearchRequest request{root.string(), kUid, "20240315", "000000", "235959", 1};
  double total = 0;
  size_t listed = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    listed = zo::playback::searchLocalRecordings(request, *index).rows.size();
    total += seconds(t0);
  }
  const double ours = total / double(state.iterations());
  state.counters["listed"] = double(listed);
  state.counters["ours_s"] = ours;
  state.counters["find_sqlite3_s"] = reference;
  state.counters["ratio"] = reference > 0 ? ours / reference : 0;
  fs::remove_all(root);
}
BENCHMARK(BM_LocalSearch10kFiles100kRows)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
