// The local recordings search over one day folder of 10,000 manual recordings and an index of
// 100,000 rows (10,000 of them this device's day, the rest other days), clean-up included, next
// to `find` listing the folder plus a `sqlite3` count of the day's rows, in the same run.
//
// And a year of 40 cameras (48,000 rows, about 3 a camera a day): the search of both kinds for
// one camera's day, with the longest single call into the index (each call holds the database's
// lock for its whole run, so a write from the window's thread waits at most that long), next to
// the `sqlite3` shell reading that day's rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Runs the SQL the stream holds through the sqlite3 shell on `db`; false when it failed.
bool writeRows(std::ofstream& sql, const fs::path& file, const std::string& db) {
  sql << "COMMIT;\n";
  sql.close();
  return std::system(("sqlite3 '" + db + "' < '" + file.string() + "'").c_str()) == 0;
}

// The best of three runs of a shell command, in seconds (1e30 when it never succeeded).
double bestOfThree(const std::string& command) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) == 0) best = std::min(best, seconds(t0));
  }
  return best;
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
  if (!writeRows(sql, root / "rows.sql", db)) {
    state.SkipWithError("sqlite3 could not write the rows");
    return;
  }

  const double reference =
      bestOfThree("find '" + day.string() + "' -maxdepth 1 -type f | wc -l >/dev/null && sqlite3 '" + db +
                  "' \"select count(*) from tab_LocalVideos where dev_uid='" + kUid +
                  "' and dateTime='20240315'\" >/dev/null");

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

// The index calls of a search, each timed: the longest is the longest hold of the database's lock.
class TimedIndex : public zo::app::RecordingsIndex {
 public:
  explicit TimedIndex(zo::app::RecordingsIndex& inner) : inner_(inner) {}
  double longest = 0;

  template <typename F>
  auto timed(F work) {
    const auto t0 = std::chrono::steady_clock::now();
    auto out = work();
    longest = std::max(longest, seconds(t0));
    return out;
  }

  bool insert(const zo::app::RecordingRow& row) override {
    return timed([&] { return inner_.insert(row); });
  }
  bool contains(const zo::app::RecordingRow& row) override {
    return timed([&] { return inner_.contains(row); });
  }
  std::optional<zo::app::RecordingRow> find(const std::string& uid, const std::string& key) override {
    return timed([&] { return inner_.find(uid, key); });
  }
  std::vector<zo::app::RecordingRow> rowsOf(const std::string& uid, const std::string& day,
                                            bool downloaded) override {
    return timed([&] { return inner_.rowsOf(uid, day, downloaded); });
  }
  std::vector<std::pair<std::string, std::string>> keysOf(bool downloaded) override {
    return timed([&] { return inner_.keysOf(downloaded); });
  }
  bool remove(const std::string& uid, const std::string& key, bool downloaded) override {
    return timed([&] { return inner_.remove(uid, key, downloaded); });
  }

 private:
  zo::app::RecordingsIndex& inner_;
};

constexpr int kCameras = 40;
constexpr int kDays = 400;
constexpr int kPerDay = 3;  // 40 x 400 x 3 = 48,000 rows

void BM_LocalSearchAllKinds48kRows(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("zo-bench-search48k-" + std::to_string(getpid()));
  fs::remove_all(root);
  const std::string uid = "SIMR-000007-ABCDE";
  const std::string searched = "20240315";
  const std::string db = (root / "index.sqlite").string();
  fs::create_directories(root);
  DataBase::openAtPath(db).reset();  // makes the tables
  std::ofstream sql(root / "rows.sql");
  sql << "BEGIN;\n";
  for (int day = 0; day < kDays; ++day) {
    const std::string d = std::to_string(20240101 + (day / 28) * 100 + day % 28);
    for (int camera = 0; camera < kCameras; ++camera) {
      const std::string u = "SIMR-" + std::to_string(1000000 + camera).substr(1) + "-ABCDE";
      for (int k = 0; k < kPerDay; ++k) {
        const bool download = k == 2;
        const std::string start = hms(3600 * (8 + 4 * k));
        if (u == uid && d == searched) {
          const fs::path folder =
              root / (download ? zo::playback::kDownloadFolder : zo::playback::kManualFolder) / u / d;
          fs::create_directories(folder);
          std::ofstream(folder / (d + "_" + start + ".mp4")) << "x";
        }
        sql << "INSERT INTO tab_LocalVideos (dev_uid, startTime, endTime, dateTime, dateAndStartTime, "
               "videoRecordType, videoType, isDownLoad) VALUES ('"
            << u << "','" << start << "','" << hms(3600 * (8 + 4 * k) + 600) << "','" << d << "','" << d
            << start << "'," << (download ? 1 : 0) << ",'mp4'," << (download ? 1 : 0) << ");\n";
      }
    }
  }
  if (!writeRows(sql, root / "rows.sql", db)) {
    state.SkipWithError("sqlite3 could not write the rows");
    return;
  }

  const double reference =
      bestOfThree("sqlite3 '" + db + "' \"select * from tab_LocalVideos where dev_uid='" + uid +
                  "' and dateTime='" + searched + "'\" >/dev/null");

  auto store = DataBase::openAtPath(db);
  const auto index = zo::shell::makeRecordingsIndex(*store);
  TimedIndex timedIndex(*index);
  zo::playback::LocalSearchRequest request{root.string(), uid, searched, "000000", "235959", 0};
  double total = 0;
  size_t listed = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    listed = zo::playback::searchLocalRecordings(request, timedIndex).rows.size();
    total += seconds(t0);
  }
  const double ours = total / double(state.iterations());
  state.counters["listed"] = double(listed);
  state.counters["ours_s"] = ours;
  state.counters["lock_hold_max_s"] = timedIndex.longest;
  state.counters["sqlite3_s"] = reference;
  state.counters["ratio"] = reference > 0 ? ours / reference : 0;
  fs::remove_all(root);
}
BENCHMARK(BM_LocalSearchAllKinds48kRows)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
