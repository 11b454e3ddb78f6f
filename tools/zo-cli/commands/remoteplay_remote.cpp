// zo-cli remote UID USER PASS search|play N|download N [--day YYYY-MM-DD] [--from HH:mm:ss]
//   [--to HH:mm:ss] [--alarm] [--pause-at S [--pause-for S]] [--seek PCT [--seek-at S]] [--seconds S]
//   [--timeout S]
// Runs the remote playback page's controller against a real camera, as the page does: logs the
// camera in, searches its SD card for the day (today unless given) and prints each row, then
// plays row N (from 0) or downloads it. Prints the notices, the read-outs as they change, "paused",
// "resumed" and "seek" lines. The pause and seek times count from the first picture. Exits 0
// when the search listed rows and, for play, the first picture came.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/core/CameraEvents.h"
#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "app/playback/core/remote/DownloadController.h"
#include "app/playback/core/remote/RemotePlaybackController.h"
#include "platform/folders.h"
#include "platform/main_queue_scheduler.h"
#include "tools/common/app_camera_session.h"
#include "tools/common/registry.h"
#include "tools/common/remote_camera_sets.h"

namespace {

using zo::remote::RemotePlaybackController;

// Goes to standard error, so that standard output carries only the result lines.
void usage() {
  std::fprintf(
      stderr,
      "usage: zo-cli remote UID USER PASS search|play N|download N [--day YYYY-MM-DD] [--from HH:mm:ss]\n"
      "       [--to HH:mm:ss] [--alarm] [--pause-at S [--pause-for S]] [--seek PCT [--seek-at S]]\n"
      "       [--seconds S] [--timeout S]\n");
}

// The page's view as lines on standard output.
class PrintedView : public zo::remote::RemotePlaybackView {
 public:
  // Only stores the rows. They are printed by printRows once the search is over, numbered from 0,
  // and those are the numbers that play and download take.
  void showRows(const std::vector<std::string>& rows) override { rows_ = rows; }
  void notice(const std::string& text) override { line("notice " + text); }
  void longNotice(const std::string& text) override { line("notice " + text); }
  void setReadout(const std::string& text) override {
    // Repeated calls with the same text print nothing, so the output shows changes and not every
    // update.
    if (text != readout_) line("readout " + text);
    readout_ = text;
  }
  void printRows() {
    for (size_t i = 0; i < rows_.size(); ++i) line("row " + std::to_string(i) + " " + rows_[i]);
  }
  static void line(const std::string& s) {
    std::printf("%s\n", s.c_str());
    // Flushed line by line so that a program reading through a pipe sees each event when it
    // happens.
    std::fflush(stdout);
  }

 private:
  std::vector<std::string> rows_;
  std::string readout_;
};

// The download dialog as lines on standard output.
class PrintedDownload : public zo::remote::DownloadView {
 public:
  void setState(const std::string& text) override {
    if (text != state_) PrintedView::line("download " + text);
    state_ = text;
  }
  void setProgress(double p) override {
    // Prints only when the tens change: after 37, a progress of 0.39 gives 39 and stays silent,
    // while 0.41 gives 41 and prints. A negative progress becomes -1 and is printed each time.
    int percent = p < 0 ? -1 : int(p * 100);
    if (percent / 10 != shown_ / 10 || percent < 0) PrintedView::line("progress " + std::to_string(percent));
    shown_ = percent;
  }
  void setFormat(const std::string& ext) override { PrintedView::line("format " + ext); }

 private:
  std::string state_;
  // Starts far outside 0 to 100 so that the first call prints even at 0 percent: 0 / 10 differs
  // from -100 / 10.
  int shown_ = -100;
};

using Session = zo::tools::AppCameraSession;

// Uses the local time of the computer running the tool, not the camera's clock. The text takes ten
// characters and a terminator, which fit in 16.
std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// Reads argv from index 0 as an ordinary argument, so the caller must leave out the program and
// command names. Returns 2 for bad usage or a row that does not exist, 1 for a failed login,
// search, playback start or download, and 0 otherwise.
int run(int argc, char** argv) {
  // The action and its row come after the three camera arguments.
  std::vector<char*> rest;
  std::string action;
  int row = -1;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    // Only the first such word is the action. It and its row number are taken out, and what
    // remains, options on either side included, goes to parseCameraArgs in its original order.
    if (action.empty() && (a == "search" || a == "play" || a == "download")) {
      action = a;
      if (a != "search") {
        // A missing or unreadable row leaves row at -1, which the check below turns into the usage
        // text.
        if (i + 1 >= argc) break;
        if (!zo::tools::parseWhole(argv[++i], 0, INT_MAX, &row)) row = -1;
      }
      continue;
    }
    rest.push_back(argv[i]);
  }
  zo::tools::CameraArgs args;
  args.seconds = 60;
  zo::tools::PauseSeek ps;
  if (action.empty() || (action != "search" && row < 0) ||
      !zo::tools::parseCameraArgs(
          int(rest.size()), rest.data(),
          {"--day", "--from", "--to", "--pause-at", "--pause-for", "--seek", "--seek-at"}, {"--alarm"},
          &args) ||
      !zo::tools::parsePauseSeek(args, &ps)) {
    usage();
    return 2;
  }
  // The session and the controllers hold on to the hub and the queue, so these are declared first
  // and, as locals are destroyed in reverse order, go last.
  zo::app::CameraEvents hub;
  zo::MainQueueScheduler queue;
  Session session(hub, queue);
  if (!session.open(args)) return 1;
  PrintedView view;
  zo::tools::OneCameraSets sets(session.camera);
  RemotePlaybackController::Deps deps;
  deps.scheduler = &queue;
  deps.events = &hub;
  deps.cameras = &sets;
  RemotePlaybackController controller(deps, view);
  controller.appear();

  controller.search({true, args.uid, args.value("--day", today()), args.value("--from", "00:00:00"),
                     args.value("--to", "23:59:59"), args.flag("--alarm")});
  // Waits five seconds longer than the controller's own list timeout, so the controller can give
  // up and send its notice before this wait ends.
  session.waitFor([&] { return !controller.isSearching(); },
                  RemotePlaybackController::kListTimeoutMs / 1000.0 + 5);
  view.printRows();
  // An empty list gives exit code 1 and also skips both the play and the download branch.
  int result = controller.items().empty() ? 1 : 0;

  if (action == "play" && result == 0) {
    // The cast is sound because a negative row was already turned away with the usage text.
    if (size_t(row) >= controller.items().size()) {
      std::fprintf(stderr, "zo-cli remote: no row %d\n", row);
      return 2;
    }
    controller.doubleClickRow(row, row);
    bool first = session.waitFor([&] { return controller.isPlaying(); }, args.timeout);
    if (!first) {
      PrintedView::line("no picture");
      result = 1;
    } else {
      PrintedView::line("playing " + controller.playing()->titleStr);
      // Time zero for pause, seek and the total limit. A steady clock keeps them right if the
      // system time is changed meanwhile.
      auto t0 = std::chrono::steady_clock::now();
      auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      };
      auto ended = [&] { return !controller.playing(); };
      // waitFor returning false means that the time passed and the recording is still playing; if
      // it ended first, the pause is skipped. A negative pauseAt means no pause, while 0 pauses at
      // once.
      if (ps.pauseAt >= 0 && !session.waitFor(ended, ps.pauseAt)) {
        controller.pauseButton(true);
        PrintedView::line("paused");
        session.idle(ps.pauseFor);
        controller.pauseButton(false);
        PrintedView::line("resumed");
      }
      // Time already used, the pause included, is subtracted. With a pause at 5 s for 3 s and a
      // seek at 20 s, about 12 s remain to wait; with a seek at 6 s the difference is negative and
      // max makes it happen at once.
      if (ps.seekPct > 0 && !session.waitFor(ended, std::max(0.0, ps.seekAt - since()))) {
        controller.progressRested(ps.seekPct);
        PrintedView::line("seek " + args.value("--seek"));
      }
      // Either outcome leaves the result at 0, since the first picture did arrive.
      bool end = session.waitFor(ended, std::max(0.0, args.seconds - since()));
      PrintedView::line(end ? "end marker" : "time limit");
    }
  }
  if (action == "download" && result == 0) {
    if (size_t(row) >= controller.items().size()) {
      std::fprintf(stderr, "zo-cli remote: no row %d\n", row);
      return 2;
    }
    PrintedDownload dialog;
    zo::remote::DownloadController::Deps d;
    d.scheduler = &queue;
    d.events = &hub;
    d.root = zo::folders::movies() + "/" + zo::folders::appName();
    DataBase* db = DataBase::shareDataBase();
    // Returns true both when the row was already in the database and when it was inserted now, so
    // downloading a recording again adds no second row. Returns false without a database or when
    // the insert fails.
    d.storeRowIfAbsent = [db](const LocalVideoItem& item) {
      if (!db) return false;
      if (db->isExistObjectInLocalVideo_TableForTheCondition(item.columns())) return true;
      return db->insertIntoLocalVideosListWithAnlocalVideo(item);
    };
    zo::remote::DownloadController download(d, dialog, sets.camera(args.uid),
                                            controller.items()[size_t(row)]);
    download.open();
    download.start();
    // Also ends when the download is no longer started, so start() has to come before it;
    // otherwise the wait would be over at once.
    session.waitFor([&] { return download.done() || download.failed() || !download.started(); },
                    args.seconds);
    if (download.done()) {
      PrintedView::line("saved " + download.finalPath());
    } else {
      // "time limit" means that the download was still running when the seconds ran out; a failed
      // or stopped one prints "not saved". Both give exit code 1.
      PrintedView::line(download.started() && !download.failed() ? "time limit" : "not saved");
      result = 1;
    }
    // Called after success, failure and time limit alike, while the dialog and the controller
    // still exist.
    download.closed();
  }
  controller.disappear();
  // Leaves a short while after disappear() before the controller, session, queue and hub are
  // destroyed on return.
  session.idle(0.2);
  return result;
}

}  // namespace

ZO_TOOL_ENTRY(
    "remote",
    "remote UID USER PASS search|play N|download N [--day YYYY-MM-DD] [--alarm]: the remote playback "
    "page's controller against a camera",
    run);
