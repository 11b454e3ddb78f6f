// A recording manager on a fake clock and a manual main queue, with cameras whose recorder writes
// a chosen number of bytes into the file it is given, an index and notices that keep what they got.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/CameraEvents.h"
#include "app/core/Notices.h"
#include "app/liveview/core/recording/RecordingFiles.h"
#include "app/liveview/core/recording/RecordingManager.h"
#include "app/model/LocalVideoItem.h"
#include "app/model/MyDefCamera.h"
#include "platform/clock.h"
#include "platform/manual_scheduler.h"
#include "platform/user_defaults.h"
#include "tests/app/scoped_tz.h"
#include "tests/app/scratch_dir.h"

namespace zo::liveview::testing {

class TestCamera : public MyDefCamera {
 public:
  static std::shared_ptr<TestCamera> make(const std::string& uid) {
    return std::shared_ptr<TestCamera>(new TestCamera(uid));
  }

 private:
  explicit TestCamera(const std::string& uid) : MyDefCamera(uid, "admin", "pw") {}
};

struct FakeDevices : RecordingDevices {
  std::map<std::string, std::shared_ptr<TestCamera>> cams;
  std::map<std::string, int> states;     // connection state by UID (4 unless set)
  std::map<std::string, int64_t> bytes;  // what the recorder writes by the stop (5000 unless set)
  std::map<std::string, std::string> writing;
  std::vector<std::string> calls;
  std::shared_ptr<ZoRgbImage> picture;
  // Where the cameras' queues run their work: on the caller's thread unless set.
  std::function<void(MyDefCamera&, std::function<void()>)> queue;
  std::mutex mutex;  // guards calls, writing and bytes against the cameras' queues

  std::shared_ptr<MyDefCamera> camera(const std::string& uid) override {
    auto it = cams.find(uid);
    return it == cams.end() ? nullptr : it->second;
  }
  int connectState(MyDefCamera& c) override { return states.count(c.uid()) ? states[c.uid()] : 4; }
  void onCameraQueue(MyDefCamera& c, std::function<void()> work) override {
    if (queue) return queue(c, std::move(work));
    work();
  }
  void startRecorder(MyDefCamera& c, const std::string& path) override {
    std::lock_guard lock(mutex);
    calls.push_back("start " + path);
    // The recorder creates its file and never replaces one.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) ::close(fd), writing[c.uid()] = path;
  }
  std::set<std::string> failAtStop;  // cameras whose recorder cannot end its file
  bool stopRecorder(MyDefCamera& c) override {
    std::lock_guard lock(mutex);
    calls.push_back("stop " + c.uid());
    auto it = writing.find(c.uid());
    if (it == writing.end()) return !failAtStop.count(c.uid());
    const int64_t n = bytes.count(c.uid()) ? bytes[c.uid()] : 5000;
    // A recorder writes to the file it opened: a name removed meanwhile ends it all the same.
    std::error_code gone;
    std::filesystem::resize_file(it->second, static_cast<uintmax_t>(n), gone);
    writing.erase(it);
    return !failAtStop.count(c.uid());
  }
  std::shared_ptr<ZoRgbImage> snapshot(MyDefCamera&) override {
    std::lock_guard lock(mutex);
    calls.push_back("snapshot");
    return picture;
  }
};

// Any thread, as the index is: the start's recovery reads it on its own queue. `reads` counts the
// calls that read rows or keys.
struct FakeIndex : zo::app::RecordingsIndex {
  using Row = zo::app::RecordingRow;
  std::vector<Row> rows;  // written by the test while no other thread runs
  std::atomic<int> reads{0};
  bool insert(const Row& row) override {
    std::lock_guard lock(mutex);
    rows.push_back(row);
    return true;
  }
  bool contains(const Row& row) override {
    std::lock_guard lock(mutex);
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  }
  std::optional<Row> find(const std::string& uid, const std::string& dayAndStart) override {
    std::lock_guard lock(mutex);
    ++reads;
    for (const Row& r : rows)
      if (r.uid == uid && r.dayAndStart == dayAndStart) return r;
    return std::nullopt;
  }
  std::vector<Row> rowsOf(const std::string& uid, const std::string& day, bool downloaded) override {
    std::lock_guard lock(mutex);
    ++reads;
    std::vector<Row> out;
    for (const Row& r : rows)
      if (r.uid == uid && r.day == day && r.downloaded == downloaded) out.push_back(r);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> keysOf(bool downloaded) override {
    std::lock_guard lock(mutex);
    ++reads;
    std::vector<std::pair<std::string, std::string>> out;
    for (const Row& r : rows)
      if (r.downloaded == downloaded) out.emplace_back(r.uid, r.dayAndStart);
    return out;
  }
  bool remove(const std::string&, const std::string&, bool) override { return false; }
  std::mutex mutex;
};

struct FakeNotices : zo::app::Notices {
  std::vector<std::string> shown;
  void show(Owner, bool, const std::string& m) override { shown.push_back(m); }
  void showFor(Owner, double, bool, const std::string& m) override { shown.push_back(m); }
  void remove(Owner) override {}
};

struct FakeHost : RecordingHost {
  std::set<std::string> assigned;
  std::vector<std::string> changes;
  bool hasPaneAssignment(const std::string& uid) override { return assigned.count(uid) > 0; }
  void recordingChanged(const std::string& uid) override { changes.push_back(uid); }
};

// Milliseconds since 1970 of a local date and time in the zone set for the test.
inline int64_t localMs(int y, int mo, int d, int h, int mi, int s, int isdst = -1) {
  std::tm tm{};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
  tm.tm_isdst = isdst;
  return int64_t(std::mktime(&tm)) * 1000;
}

class RecordingTest : public ::testing::Test {
 protected:
  static constexpr const char* kUid = "SIMR-000001-ABCDE";

  // The test's time zone (UTC unless set); the process's own is back after the test.
  void useZone(const char* tz) {
    zone.reset();
    zone.emplace(tz);
  }
  void SetUp() override {
    useZone("UTC");
    dir = scratch.path();
    ASSERT_FALSE(dir.empty());
    prefs = std::make_unique<zo::UserDefaults>(dir + "/defaults.plist");
    scheduler.attachClock(&clock);
    addCamera(kUid);
    host.assigned.insert(kUid);
  }
  void TearDown() override {
    manager.reset();
    zone.reset();
  }
  std::shared_ptr<TestCamera> addCamera(const std::string& uid) {
    auto cam = TestCamera::make(uid);
    cam->isLiveShow = true;
    devices.cams[uid] = cam;
    return cam;
  }
  RecordingManager& make(int64_t segmentSeconds = 300) {
    RecordingSetup s;
    s.scheduler = &scheduler;
    s.clock = &clock;
    s.preferences = prefs.get();
    s.notices = &notices;
    s.events = &events;
    s.devices = std::shared_ptr<RecordingDevices>(&devices, [](RecordingDevices*) {});  // the fixture's own
    s.index = databaseIndex ? databaseIndex : &index;
    s.host = &host;
    s.recordingsRoot = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow";
    s.snapshotsRoot = dir + "/Pictures/Mirvane/Folder_TakePhoto_LiveShow";
    s.segmentSeconds = segmentSeconds;
    s.log = [this](const std::string& line) { logged.push_back(line); };
    s.writeSnapshot = [this](const ZoRgbImage& p, const std::string& path) {
      if (failSnapshotWrite) return false;
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) return false;
      std::fwrite(p.rgb.data(), 1, p.rgb.size(), f);
      return std::fclose(f) == 0;
    };
    s.background = backgroundQueue ? backgroundQueue : [this](std::function<void()> work) {
      background.push_back(std::move(work));
    };
    manager = RecordingManager::create(std::move(s));
    if (!holdBackground) runBackground();
    return *manager;
  }
  // Runs the background work given so far, and what it gave in turn, with the main queue's answers.
  void runBackground() {
    while (!background.empty()) {
      auto work = std::move(background);
      background.clear();
      for (auto& w : work) w();
      scheduler.runDue();
    }
  }
  void at(int64_t wallMs) { clock.setWallMs(wallMs); }
  // Moves both clocks and the main queue by `ms`, running every tick on the way.
  void run(int64_t ms) { scheduler.advance(ms); }
  // The files below the recordings root, relative to it, part files included.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    const std::string root = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow";
    if (!std::filesystem::exists(root)) return out;
    for (const auto& f : std::filesystem::recursive_directory_iterator(root))
      if (f.is_regular_file()) out.push_back(std::filesystem::relative(f.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // First, so that it goes last, after everything that may still write into it.
  zo::test::ScratchDir scratch;
  std::string dir;
  zo::clock::FakeSource clock{0, 0};
  zo::ManualScheduler scheduler;
  std::unique_ptr<zo::UserDefaults> prefs;
  zo::app::CameraEvents events;
  FakeDevices devices;
  FakeIndex index;
  zo::app::RecordingsIndex* databaseIndex = nullptr;  // used instead of `index` when set
  FakeNotices notices;
  FakeHost host;
  std::vector<std::string> logged;
  bool failSnapshotWrite = false;
  // The start's recovery, held until runBackground() when `holdBackground`, else run by make().
  std::vector<std::function<void()>> background;
  bool holdBackground = false;
  // Where the start's recovery runs instead, when set (a queue of its own).
  std::function<void(std::function<void()>)> backgroundQueue;
  std::shared_ptr<RecordingManager> manager;
  std::optional<zo::test::ScopedTz> zone;
};

}  // namespace zo::liveview::testing
