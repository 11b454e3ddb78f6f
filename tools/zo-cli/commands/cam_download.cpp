// zo-cli download UID USER PASS --list [--day YYYYMMDD]
// zo-cli download UID USER PASS --file NAME --raw|--mp4 --out PATH [--seconds S] [--timeout S]
// Lists the recordings on the camera's SD card (0x4159, the whole card or one day), or downloads
// the recording that starts at NAME (YYYYMMDDhhmmss, local time; an extension is ignored): raw
// keeps the camera's stream, mp4 converts it. PATH names the file; the SDK adds the extension the
// recording's kind asks for (.avi, .h264/.h265 or .mp4). Prints "progress N%" as the download
// goes and exits 0 once it is complete ("progress 100%"); S limits the download (default 10 s).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "sdk/control/ZoFraming.h"
#include "tools/common/camera_session.h"
#include "tools/common/registry.h"
#include "tools/sim/ZoSimSdCard.h"

namespace {

constexpr int kCmdRecordList = 0x4159;
constexpr int kCmdDownloadStart = 0x4131;
// A list reply: u32 0, end flag at 8, entry count at 9, entries of 24 bytes from 12.
constexpr int kListHeader = 12;
constexpr int kListEntry = 24;

void usage() {
  std::fprintf(
      stderr,
      "usage: zo-cli download UID USER PASS --list [--day YYYYMMDD] [--timeout S]\n"
      "       zo-cli download UID USER PASS --file YYYYMMDDhhmmss --raw|--mp4 --out PATH [--seconds S]\n");
}

std::string timeText(const ZoTimeDay& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

uint8_t zoneCode(long s) {
  long h = (s < 0 ? -s : s) / 3600;
  if (s % 3600 == 0) return uint8_t(s > 0 ? h : 24 + h);
  long half = (s / 36) % 100;
  if (s > 0 && half == 50) return uint8_t(72 + h);
  if (s < 0 && half == -50) return uint8_t(48 + h);
  return 0;
}

class DownloadSession : public zo::tools::CameraSession {
 public:
  void receiveIOCtrl(ZoCamera*, int type, const uint8_t* data, int size, int status) override {
    std::lock_guard<std::mutex> g(lock_);
    if (type == kCmdDownloadStart && status != 0) {
      std::printf("download refused by the camera\n");
      failed_ = true;
    }
    if (type != kCmdRecordList) return;
    if (status != 0 || size < kListHeader || !data) {
      listFailed_ = true;
      return;
    }
    // The count never reads past the reply, whatever it claims.
    int count = std::min<int>(data[9], (size - kListHeader) / kListEntry);
    for (int i = 0; i < count; ++i) {
      const uint8_t* e = data + kListHeader + i * kListEntry;
      Entry entry;
      entry.start = ZoTimeDay::decode(e);
      entry.end = ZoTimeDay::decode(e + 8);
      entry.size = zoLoad32(e + 16);
      entry.type = int8_t(e[20]);
      entries_.push_back(entry);
    }
    if (data[8] == 1) listDone_ = true;
  }
  void receiveDownloadState(ZoCamera*, int total, int cur, int state, const std::string& path) override {
    std::lock_guard<std::mutex> g(lock_);
    path_ = path;
    if (state == ZO_DOWNLOAD_STARTED) {
      std::printf("download %s total %d\n", path.c_str(), total);
    } else if (state == ZO_DOWNLOAD_PROGRESS) {
      int pct = total > 0 ? int(std::min<int64_t>(99, int64_t(cur) * 100 / total)) : 0;
      if (pct != lastPct_) std::printf("progress %d%%\n", pct);
      lastPct_ = pct;
    } else if (state == ZO_DOWNLOAD_FINISHED) {
      std::printf("progress 100%%\ndownloaded %s bytes %d\n", path.c_str(), cur);
      finished_ = true;
    } else {
      std::printf("download_state %d after %d bytes\n", state, cur);
      failed_ = true;
    }
    std::fflush(stdout);
  }

  struct Entry {
    ZoTimeDay start, end;
    uint32_t size = 0;
    int type = 0;
  };
  std::mutex lock_;
  std::vector<Entry> entries_;
  bool listDone_ = false, listFailed_ = false;
  bool finished_ = false, failed_ = false;
  int lastPct_ = -1;
  std::string path_;
};

int list(DownloadSession& session, const zo::tools::CameraArgs& args) {
  int64_t from = 0, to = 0;
  if (!args.value("--day").empty()) {
    from = ZoSimParseLocalTime(args.value("--day"), false);
    if (from < 0) return usage(), 2;
    to = from + 86399;
  } else {
    from = ZoSimParseLocalTime("20000101", false);
    to = ZoSimParseLocalTime("20991231", false) + 86399;
  }
  uint8_t request[24] = {};
  ZoCamera::getTimeDay(from).encode(request + 4);
  ZoCamera::getTimeDay(to).encode(request + 12);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  request[22] = zoneCode(tm.tm_gmtoff);
  session.camera().sendIOCtrl(kCmdRecordList, request, sizeof request);
  // A list that never says it is complete ends at the time-out.
  bool done = session.waitFor(
      [&] {
        std::lock_guard<std::mutex> g(session.lock_);
        return session.listDone_ || session.listFailed_;
      },
      args.timeout);
  std::lock_guard<std::mutex> g(session.lock_);
  for (const auto& e : session.entries_)
    std::printf("recording %s %s %u %d\n", timeText(e.start).c_str(), timeText(e.end).c_str(), e.size,
                e.type);
  std::printf("recordings %zu%s\n", session.entries_.size(),
              session.listFailed_ ? " (refused)"
              : done              ? ""
                                  : " (incomplete)");
  return done && !session.listFailed_ ? 0 : 1;
}

int download(DownloadSession& session, const zo::tools::CameraArgs& args) {
  int64_t start = ZoSimParseLocalTime(args.value("--file"), true);
  std::string out = args.value("--out");
  bool raw = args.flag("--raw");
  if (start < 0 || out.empty() || raw == args.flag("--mp4")) return usage(), 2;
  // The SDK adds the extension: a given one is taken off.
  size_t slash = out.rfind('/');
  std::string dir = slash == std::string::npos ? "." : out.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? out : out.substr(slash + 1);
  for (const char* ext : {".mp4", ".h264", ".h265", ".avi"}) {
    std::string e = ext;
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
      name.resize(name.size() - e.size());
      break;
    }
  }
  ZoCamera& camera = session.camera();
  camera.startDownloadRecording3(ZoCamera::getTimeDay(start), dir, name, raw ? 2 : 1);
  session.waitFor(
      [&] {
        std::lock_guard<std::mutex> g(session.lock_);
        return session.finished_ || session.failed_;
      },
      args.timeout + args.seconds);
  camera.stopDownloadRecording();
  std::lock_guard<std::mutex> g(session.lock_);
  if (!session.finished_ && !session.failed_) std::printf("download did not complete\n");
  return session.finished_ ? 0 : 1;
}

int run(int argc, char** argv) {
  zo::tools::CameraArgs args;
  if (!zo::tools::parseCameraArgs(argc, argv, {"--day", "--file", "--out"}, {"--list", "--raw", "--mp4"},
                                  &args) ||
      args.flag("--list") == !args.value("--file").empty()) {
    usage();
    return 2;
  }
  DownloadSession session;
  if (!session.open(args)) return 1;
  int code = args.flag("--list") ? list(session, args) : download(session, args);
  std::fflush(stdout);
  return code;
}

}  // namespace

ZO_TOOL_ENTRY(
    "download",
    "download UID USER PASS --list [--day D] | --file NAME --raw|--mp4 --out PATH: SD-card recordings", run);
