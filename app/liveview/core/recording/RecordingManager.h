// Manual recording of the live stream, in segments, and snapshots: the live page's recording
// (RecordingControl for the menus, the bar and the pane menu; LiveRecording for the controller's
// event handlers) and the model's one save routine (RecordingFinisher).
//
// A segment is cut every `segmentSeconds` (300 s) and at local midnight, by a one-second tick on
// the main queue. Its file is written as a hidden part file in its day folder and saved once the
// recorder has stopped (on the camera's serial queue, never on the main thread): kept when it has
// at least 1000 bytes and lasted more than one whole second (measured on the monotonic clock, so a
// clock set back or a daylight-saving change never deletes a recording, and its row ends that long
// after its start, "235959" past its day's end, or the next day's time of day for one from the
// day's last second) or its day has ended; a kept file is renamed into place without replacing
// anything and only then indexed (one that cannot be put in place stays as its part file, for the
// next start to put there; a taken name moves the stamp on, and a row never ends before it
// starts). The next segment of a cut starts after the save. A failed start or recorder shows a
// timed notice naming the camera, turns the recording off and leaves no row and no part file. A
// kept file whose row the index does not take (the database busy, full or read-only) stays on
// disk; a timed notice naming the camera says it is not in the local playback's list until the
// next start, which indexes it.
//
// Main thread, except finishRecording(), which may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/CameraEvents.h"
#include "app/core/Ports.h"
#include "app/liveview/core/LivePorts.h"
#include "app/liveview/core/recording/RecordingControl.h"
#include "app/liveview/core/recording/RecordingPorts.h"

namespace zo {
class Scheduler;
class UserDefaults;
namespace clock {
class Source;
}
}  // namespace zo

namespace zo::app {
class Notices;
}

namespace zo::liveview {

namespace recfiles {
class OwnParts;
struct SegmentFile;
}  // namespace recfiles

struct RecordingSetup {
  zo::Scheduler* scheduler = nullptr;
  const zo::clock::Source* clock = nullptr;
  zo::UserDefaults* preferences = nullptr;  // first-use notices
  zo::app::Notices* notices = nullptr;      // may be null
  zo::app::CameraEvents* events = nullptr;  // recorder failures; may be null
  // Shared with the saves still queued on the cameras' queues, which may outlive the manager.
  std::shared_ptr<RecordingDevices> devices;
  zo::app::RecordingsIndex* index = nullptr;  // tab_LocalVideos; none: kept files get no row
  RecordingHost* host = nullptr;              // may be null
  SnapshotWriter writeSnapshot;               // may be empty: no snapshots
  // <Movies>/<app>/Folder_RecordVideo_LiveShow and <Pictures>/<app>/Folder_TakePhoto_LiveShow.
  std::string recordingsRoot;
  std::string snapshotsRoot;
  int64_t segmentSeconds = 300;
  // Where the recording's log lines go (standard error when empty).
  std::function<void(const std::string&)> log;
  // Runs the start's recovery off the main thread (a background-priority global queue when empty).
  std::function<void(std::function<void()>)> background;
};

class RecordingManager : public RecordingControl,
                         public LiveRecording,
                         public zo::model::RecordingFinisher,
                         public std::enable_shared_from_this<RecordingManager> {
 public:
  static constexpr int64_t kTickMs = 1000;
  static constexpr int64_t kKeepBytes = 1000;
  static constexpr double kNoticeSeconds = 3.5;
  static constexpr const char* kRecordFolder = "Folder_RecordVideo_LiveShow";
  static constexpr const char* kSnapshotFolder = "Folder_TakePhoto_LiveShow";
  static constexpr const char* kFirstRecordKey = "NotFirstTime_Record_LiveShow";
  static constexpr const char* kFirstSnapshotKey = "NotFirstTime_SnapShot_LiveShow";
  // The notices: where recordings and snapshots go (once), and what failed, followed by the
  // device's name.
  static constexpr const char* kRecordNotice = "直播界面录制路径:";
  static constexpr const char* kSnapshotNotice = "直播界面抓拍路径:";
  static constexpr const char* kRecordFailed = "录像失败：";
  static constexpr const char* kSnapshotFailed = "抓拍失败：";
  static constexpr const char* kNotIndexed = "录像未加入回放列表：";

  // Starts finishing and indexing, off the main thread, what a crash left behind (see
  // recoverLeftovers) and subscribes to recorder failures.
  static std::shared_ptr<RecordingManager> create(RecordingSetup setup);
  ~RecordingManager() override;

  // RecordingControl
  void startRecordVideoWithTheDeviceItemUID(const std::string& uid) override;
  void stopRecordVideoWithTheDeviceItemUID(const std::string& uid) override;
  void startAllRecordTheVideo(const std::vector<std::string>& uids) override;
  void stopAllRecordTheVideo(const std::vector<std::string>& uids) override;
  void recordVideoForLiveShowView(const std::string& uid) override;
  void stopWithResumeMark(const std::string& uid, RecordingEnd why) override;
  void stopRecording(const std::string& uid, RecordingEnd why) override;
  void resumeAtFirstPicture(const std::string& uid) override;
  bool isRecording(const std::string& uid) const override;
  bool willResume(const std::string& uid) const override;
  void takePhoto(const std::string& uid) override;

  // LiveRecording (the controller's stop, resume and recorder-failure steps)
  void stopRecordingForTheCamera(const std::shared_ptr<MyDefCamera>& camera) override;
  void startRecordWithTheCamera(const std::shared_ptr<MyDefCamera>& camera, int64_t position) override;
  void recordFailed(const std::shared_ptr<MyDefCamera>& camera) override;
  // The tree menu's items: the guarded start and stop of each camera, in the order given.
  void startManualRecording(const std::vector<std::shared_ptr<MyDefCamera>>& cameras) override;
  void stopManualRecording(const std::vector<std::shared_ptr<MyDefCamera>>& cameras) override;

  // RecordingFinisher
  void finishRecording(const std::shared_ptr<MyDefCamera>& camera, RecordingEnd why, bool resume) override;
  void whenSaved(std::function<void()> done) override;

  // Starts a segment for a live camera without the menu's tests (the caller's own tests done).
  // False, with nothing started, when the camera has no live video or the start failed.
  bool startRecordWithTheCamera(const std::string& uid);
  // Saves still running, the start's recovery counted as one.
  int savesRunning() const { return savesRunning_; }
  // The file of the last snapshot written (empty before the first).
  const std::string& lastSnapshot() const { return lastSnapshot_; }
  // Snapshots answered so far, written or failed.
  int64_t snapshotsAnswered() const { return snapshotsAnswered_; }
  // Quitting: every running recording ends through the save routine (resume marks are dropped),
  // then `done` runs on the main queue once every save has finished, or after `limitMs` at the
  // latest (a camera whose recorder never returns cannot hold the quit up for ever). Once.
  void finishAll(RecordingEnd why, int64_t limitMs, std::function<void()> done);

 private:
  struct Segment;
  struct Camera;
  explicit RecordingManager(RecordingSetup setup);
  void subscribe();
  Camera* find(const std::string& uid);
  const Camera* find(const std::string& uid) const;
  void tick(const std::string& uid);
  void end(const std::string& uid, RecordingEnd why, bool keepRecording, bool resume);
  void saved(const std::string& uid, bool continueAfter);
  // Runs what waits for the saves once none runs (the start's recovery counted as one).
  void answerWhenSaved();
  // A saved segment's row goes into the index, after the save's own log line.
  void indexSaved(const std::optional<zo::app::RecordingRow>& row, const std::string& log);
  // Puts a kept file's row into the index; a refused row is logged and shown (false).
  bool indexRowOfKeptFile(const zo::app::RecordingRow& row);
  // Logs and shows a row the index refused.
  void indexRefused(const zo::app::RecordingRow& row);
  void recorderFailed(const std::string& uid);
  void failNotice(const std::string& uid, const char* what);
  void firstUseNotice(const char* key, const char* label, const std::string& root);
  void changed(const std::string& uid);
  void logLine(const std::string& line) const;
  // A part file left by a run that never ended its recording (a crash, a kill, a power loss) is
  // finished from its journal, renamed into place and indexed: it keeps what the recorder had
  // written, up to its last whole frame. One the recorder had ended already (the crash came before
  // the rename) is renamed and indexed as it is. One that cannot be finished is logged and left.
  // A recording an earlier run put in place without its row (a crash between the rename and the
  // row, an index that refused the row, a database lost) is read for its length and indexed. The
  // files are read and moved on the background; the rows of the recordings found without one are
  // added there too, in one write however many there are, and the rows of the finished part files
  // on the main queue. The part files of this run's own recordings, started meanwhile, are left
  // alone, and so are the files they become.
  void recoverLeftovers();
  struct RecoveryStep;
  struct Recovered;
  void recovered(const Recovered& r);
  // Logs a step of the recovery; a file in place gets its row first, unless the background gave
  // it one.
  void indexStep(const RecoveryStep& step);
  // Finishes the leftovers, then looks for the recordings of earlier runs without a row in `index`
  // (one read of its keys), reads them and adds their rows. Off the main thread.
  static Recovered finishLeftovers(const std::string& root, const recfiles::OwnParts& own, int64_t before,
                                   zo::app::RecordingsIndex* index);
  static void readUnindexed(Recovered& found);
  // Adds the rows of the recordings read without one, in one write; another read of the keys
  // leaves out any whose row was added while the files were read.
  static void indexUnindexed(Recovered& found, zo::app::RecordingsIndex& index);
  // What the part file of a recorder that failed (a full disk) came to, decided on the camera's
  // queue: what it holds whole is finished from its journal and put in place (with its row to
  // index); a file that cannot be finished for want of room stays with its journal, for the next
  // start; a file with nothing whole goes. With the line to log.
  struct FailedPart {
    std::optional<zo::app::RecordingRow> row;
    std::string log;
  };
  static FailedPart keepWhatIsWhole(const std::string& root, const std::string& uid, const std::string& part,
                                    int64_t stamp);
  // The index row of a recording stamped `stamp`: its day, start and key all from the stamp.
  static zo::app::RecordingRow indexRow(const std::string& uid, int64_t stamp, const std::string& endTime);
  static constexpr const char* kDayEndText = "235959";
  std::string nameOf(const std::string& uid);

  RecordingSetup s_;
  std::map<std::string, std::unique_ptr<Camera>> cameras_;
  int savesRunning_ = 0;
  std::string lastSnapshot_;
  int64_t snapshotsAnswered_ = 0;
  std::vector<std::function<void()>> whenSaved_;
  // The part files this run started, while the start's recovery may still look for leftovers.
  std::shared_ptr<recfiles::OwnParts> ownParts_;
  zo::app::CameraEvents::Subscription playStates_;
};

}  // namespace zo::liveview
