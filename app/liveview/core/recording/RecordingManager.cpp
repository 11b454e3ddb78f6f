#include "app/liveview/core/recording/RecordingManager.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/core/Notices.h"
#include "app/liveview/core/recording/RecordingFiles.h"
#include "app/model/LocalVideoItem.h"
#include "app/model/MyDefCamera.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/folders.h"
#include "platform/scheduler.h"
#include "platform/user_defaults.h"

namespace zo::liveview {

zo::app::RecordingRow RecordingManager::indexRow(const std::string& uid, int64_t stamp,
                                                 const std::string& endTime) {
  zo::app::RecordingRow row;
  row.uid = uid;
  row.day = recfiles::dayText(stamp);
  row.startTime = recfiles::timeText(stamp);
  row.endTime = endTime;
  row.dayAndStart = row.day + row.startTime;
  row.recordType = 0;
  row.fileType = "mp4";
  row.downloaded = false;
  return row;
}

struct RecordingManager::Segment {
  int64_t stamp = 0;        // seconds of the name's stamp
  int64_t startWallMs = 0;  // the wall clock when it started
  int64_t startMono = 0;    // the monotonic clock when it started
  int64_t dayEnd = 0;       // the local midnight that ends its day (seconds)
  std::string path, part;
};

struct RecordingManager::Camera {
  std::shared_ptr<MyDefCamera> cam;
  bool recording = false;  // the operator's recording runs, also between a cut and the next segment
  bool resume = false;     // record again at the next first picture
  std::optional<Segment> seg;
  zo::TimerId tick = 0;
  int saving = 0;  // saves of this camera not yet finished
};

std::shared_ptr<RecordingManager> RecordingManager::create(RecordingSetup setup) {
  std::shared_ptr<RecordingManager> m(new RecordingManager(std::move(setup)));
  m->recoverLeftovers();
  m->subscribe();
  return m;
}

RecordingManager::RecordingManager(RecordingSetup setup)
    : s_(std::move(setup)), ownParts_(std::make_shared<recfiles::OwnParts>()) {
  if (s_.segmentSeconds <= 0) s_.segmentSeconds = 300;
  if (!s_.background)
    s_.background = [](std::function<void()> work) {
      zo::dispatch::globalQueue(zo::dispatch::Priority::Background).async(std::move(work));
    };
}

RecordingManager::~RecordingManager() {
  for (auto& [uid, c] : cameras_)
    if (c->tick) s_.scheduler->cancel(c->tick);
}

void RecordingManager::subscribe() {
  if (!s_.events) return;
  std::weak_ptr<RecordingManager> weak = weak_from_this();
  playStates_ = s_.events->onPlayState([weak](const zo::app::PlayStateEvent& e) {
    if (e.state != ZO_PLAY_LOCAL_RECORD_FAILED) return;
    if (auto self = weak.lock()) self->recorderFailed(e.uid);
  });
}

RecordingManager::Camera* RecordingManager::find(const std::string& uid) {
  auto it = cameras_.find(uid);
  return it == cameras_.end() ? nullptr : it->second.get();
}
const RecordingManager::Camera* RecordingManager::find(const std::string& uid) const {
  auto it = cameras_.find(uid);
  return it == cameras_.end() ? nullptr : it->second.get();
}

void RecordingManager::logLine(const std::string& line) const {
  if (s_.log)
    s_.log(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string RecordingManager::nameOf(const std::string& uid) {
  auto cam = s_.devices->camera(uid);
  std::string name = cam ? cam->devNameTitle.get() : std::string();
  return name.empty() ? uid : name;
}

void RecordingManager::changed(const std::string& uid) {
  if (s_.host) s_.host->recordingChanged(uid);
}

void RecordingManager::failNotice(const std::string& uid, const char* what) {
  logLine(std::string("recording: ") + what + uid);
  if (s_.notices) s_.notices->showFor(this, kNoticeSeconds, false, what + nameOf(uid));
}

void RecordingManager::firstUseNotice(const char* key, const char* label, const std::string& root) {
  if (!s_.preferences || s_.preferences->boolean(key)) return;
  if (s_.notices) s_.notices->showFor(this, kNoticeSeconds, false, label + root);
  s_.preferences->set(key, true);
}

// --- starting ---

bool RecordingManager::startRecordWithTheCamera(const std::string& uid) {
  auto cam = s_.devices->camera(uid);
  // The recorder ignores a start without live video: such a start is refused here.
  if (!cam || !cam->isLiveShow) return false;
  auto& slot = cameras_[uid];
  if (!slot) slot = std::make_unique<Camera>();
  Camera& c = *slot;
  if (c.seg) return true;
  c.cam = cam;
  const int64_t nowMs = s_.clock->wallMs();
  const int64_t now = recfiles::floorSeconds(nowMs);
  const int64_t stamp = recfiles::freeSegmentStamp(s_.recordingsRoot, uid, now);
  const std::string folder = recfiles::dayFolder(s_.recordingsRoot, uid, stamp < 0 ? now : stamp);
  if (stamp < 0 || !zo::folders::makePath(folder)) {
    c.recording = false;
    cam->isRecording = false;
    failNotice(uid, kRecordFailed);
    changed(uid);
    return false;
  }
  Segment seg;
  seg.stamp = stamp;
  seg.startWallMs = nowMs;
  seg.startMono = s_.clock->monotonicMs();
  seg.dayEnd = recfiles::nextMidnight(now);
  seg.path = recfiles::segmentPath(s_.recordingsRoot, uid, stamp);
  seg.part = recfiles::partPathFor(seg.path);
  // Before the recorder makes it: the start's recovery never takes it for a leftover.
  if (ownParts_) ownParts_->add(seg.part);
  c.seg = seg;
  c.recording = true;
  cam->setRecordingFinisher(weak_from_this());
  cam->isRecording = true;
  cam->isNeedToKeepCameraToRecordVideo = false;
  cam->recordPathStr.set(seg.path);
  cam->tempRecordPath.set(seg.part);
  const std::string day = recfiles::dayText(stamp), start = recfiles::timeText(stamp);
  cam->localVidIntem.set(std::make_shared<LocalVideoItem>(uid, day, start, start, 0, "mp4", false));
  std::shared_ptr<RecordingDevices> devices = s_.devices;
  devices->onCameraQueue(*cam, [devices, cam, part = seg.part] { devices->startRecorder(*cam, part); });
  std::weak_ptr<RecordingManager> weak = weak_from_this();
  if (c.tick) s_.scheduler->cancel(c.tick);
  c.tick = s_.scheduler->every(kTickMs, false, [weak, uid] {
    if (auto self = weak.lock()) self->tick(uid);
  });
  changed(uid);
  return true;
}

void RecordingManager::tick(const std::string& uid) {
  Camera* c = find(uid);
  if (!c || !c->seg) return;
  const bool timedOut = s_.clock->monotonicMs() - c->seg->startMono >= s_.segmentSeconds * 1000;
  const bool dayEnded = recfiles::floorSeconds(s_.clock->wallMs()) >= c->seg->dayEnd;
  if (timedOut || dayEnded) end(uid, RecordingEnd::SegmentCut, true, false);
}

// --- the one save routine ---

void RecordingManager::end(const std::string& uid, RecordingEnd why, bool keepRecording, bool resume) {
  Camera* c = find(uid);
  if (!c) return;
  c->resume = resume && (c->recording || c->resume);
  c->recording = keepRecording && c->recording;
  if (c->cam) {
    c->cam->isRecording = c->recording;
    c->cam->isNeedToKeepCameraToRecordVideo = c->resume;
  }
  if (c->tick) s_.scheduler->cancel(c->tick), c->tick = 0;
  if (!c->seg) return changed(uid);
  const Segment seg = *c->seg;
  c->seg.reset();
  auto cam = c->cam;
  cam->localVidIntem.set(nullptr);
  const int64_t endWallMs = s_.clock->wallMs();
  const int64_t endMono = s_.clock->monotonicMs();
  ++savesRunning_;
  ++c->saving;
  changed(uid);

  std::shared_ptr<RecordingDevices> devices = s_.devices;
  zo::Scheduler* main = s_.scheduler;
  std::weak_ptr<RecordingManager> weak = weak_from_this();
  const bool cut = why == RecordingEnd::SegmentCut;
  const std::string root = s_.recordingsRoot;
  devices->onCameraQueue(*cam, [devices, main, weak, cut, root, cam, seg, endWallMs, endMono] {
    // Measured and moved only once the recorder has finished the file.
    const bool ended = devices->stopRecorder(*cam);
    std::optional<zo::app::RecordingRow> row;
    std::string log;
    bool moveFailed = !ended;
    bool lost = false;  // the file was removed with its folder while it was written
    if (!ended) {
      // The recorder failed (no room, a file that cannot grow): what it wrote whole is kept.
      FailedPart kept = keepWhatIsWhole(root, cam->uid(), seg.part, seg.stamp);
      row = std::move(kept.row);
      log = std::move(kept.log);
    } else {
      const int64_t size = recfiles::fileSize(seg.part);
      // Its day folder gone (a recorder that never made its file still leaves that, made at the
      // start): the file was taken away with the folder.
      const std::string folder = seg.part.substr(0, seg.part.rfind('/'));
      if (size == 0 && ::access(folder.c_str(), F_OK) != 0 && errno == ENOENT) {
        lost = true;
        log = "recording: the file being written was removed: " + seg.part;
      }
      // Whole seconds on a clock that started at the segment's wall time and ran on monotonic time.
      const int64_t lasted = recfiles::floorSeconds(seg.startWallMs + (endMono - seg.startMono)) -
                             recfiles::floorSeconds(seg.startWallMs);
      const bool dayEnded = recfiles::floorSeconds(endWallMs) >= seg.dayEnd;
      if (size >= kKeepBytes && (lasted > 1 || dayEnded)) {
        // A name taken meanwhile: the stamp (file and row alike) moves on to the next free second.
        const int64_t stamp = recfiles::placeSegment(root, cam->uid(), seg.part, seg.stamp);
        if (stamp >= 0) {
          // The end from the start and the length, not from the wall clock, which may have been set
          // meanwhile, and measured from the stamp the file took: a name taken moves the stamp, not
          // the end. A stamp moved to or past that end (a taken name at 23:59:59 moves it into the
          // next day) keeps the length instead: a row never ends before it starts.
          const int64_t ends = recfiles::floorSeconds(seg.startWallMs) + lasted;
          row = indexRow(cam->uid(), stamp,
                         recfiles::endTimeText(stamp, ends > stamp ? ends - stamp : lasted, kDayEndText));
        } else {
          // Whole but not in place: it stays as it is, and the next start puts it there.
          moveFailed = true;
          log = "recording: finished but cannot be put in place, kept for the next start: " + seg.part +
                ": " + std::strerror(errno);
        }
      }
      if (!row && !moveFailed) ::unlink(seg.part.c_str());
    }
    main->post([weak, uid = cam->uid(), row, log, moveFailed, lost, cut] {
      auto self = weak.lock();
      if (!self) return;
      self->indexSaved(row, log);
      if (Camera* c = self->find(uid)) --c->saving;
      // Said, and recording goes on: the next segment makes the folder again.
      if (lost) self->failNotice(uid, kRecordFailed);
      if (moveFailed) {
        // The recording cannot go on: nothing more is written where nothing can be kept (a
        // segment the operator started since is a recording of its own and goes on).
        if (Camera* c = self->find(uid); c && !c->seg) {
          c->recording = c->resume = false;
          if (c->cam) c->cam->isRecording = false, c->cam->isNeedToKeepCameraToRecordVideo = false;
        }
        self->failNotice(uid, kRecordFailed);
      }
      self->saved(uid, cut);
    });
  });
}

void RecordingManager::saved(const std::string& uid, bool continueAfter) {
  --savesRunning_;
  Camera* c = find(uid);
  if (continueAfter && c && c->recording && !c->seg && !startRecordWithTheCamera(uid)) {
    c->recording = false;
    if (c->cam) c->cam->isRecording = false;
  }
  changed(uid);
  answerWhenSaved();
}

void RecordingManager::answerWhenSaved() {
  if (savesRunning_ == 0) {
    auto waiting = std::move(whenSaved_);
    whenSaved_.clear();
    for (auto& done : waiting) done();
  }
}

void RecordingManager::recorderFailed(const std::string& uid) {
  Camera* c = find(uid);
  // A failure reported while a save of this camera runs is that save's own (its file could not be
  // ended): the save learns it from the recorder's stop. Were it the running segment's instead,
  // that segment's own stop reports it in turn, so nothing broken is ever kept.
  if (!c || !c->seg || c->saving > 0) return;
  const Segment seg = *c->seg;
  c->seg.reset();
  c->recording = c->resume = false;
  if (c->tick) s_.scheduler->cancel(c->tick), c->tick = 0;
  auto cam = c->cam;
  cam->isRecording = false;
  cam->isNeedToKeepCameraToRecordVideo = false;
  cam->localVidIntem.set(nullptr);
  ++savesRunning_;
  failNotice(uid, kRecordFailed);
  changed(uid);
  std::shared_ptr<RecordingDevices> devices = s_.devices;
  zo::Scheduler* main = s_.scheduler;
  std::weak_ptr<RecordingManager> weak = weak_from_this();
  const std::string root = s_.recordingsRoot;
  devices->onCameraQueue(*cam, [=] {
    devices->stopRecorder(*cam);
    FailedPart kept = keepWhatIsWhole(root, uid, seg.part, seg.stamp);
    main->post([weak, uid, kept] {
      auto self = weak.lock();
      if (!self) return;
      self->indexSaved(kept.row, kept.log);
      self->saved(uid, false);
    });
  });
}

void RecordingManager::indexSaved(const std::optional<zo::app::RecordingRow>& row, const std::string& log) {
  if (!log.empty()) logLine(log);
  if (row) indexRowOfKeptFile(*row);
}

bool RecordingManager::indexRowOfKeptFile(const zo::app::RecordingRow& row) {
  if (s_.index && s_.index->insert(row)) return true;
  indexRefused(row);
  return false;
}

void RecordingManager::indexRefused(const zo::app::RecordingRow& row) {
  logLine("recording: the index refused the row of " + row.uid + " " + row.dayAndStart);
  failNotice(row.uid, kNotIndexed);
}

void RecordingManager::finishRecording(const std::shared_ptr<MyDefCamera>& camera, RecordingEnd why,
                                       bool resume) {
  if (!camera) return;
  std::weak_ptr<RecordingManager> weak = weak_from_this();
  s_.scheduler->post([weak, uid = camera->uid(), why, resume] {
    auto self = weak.lock();
    if (!self) return;
    if (resume)
      self->stopWithResumeMark(uid, why);
    else
      self->stopRecording(uid, why);
  });
}

void RecordingManager::stopRecordingForTheCamera(const std::shared_ptr<MyDefCamera>& camera) {
  // The controller keeps its own resume flag on the camera (isNeedToKeepCameraToRecordVideo).
  if (camera) end(camera->uid(), RecordingEnd::ConnectionLost, false, false);
}

void RecordingManager::startRecordWithTheCamera(const std::shared_ptr<MyDefCamera>& camera, int64_t) {
  // A camera whose segment runs already is not started twice.
  if (camera) startRecordWithTheCamera(camera->uid());
}

void RecordingManager::recordFailed(const std::shared_ptr<MyDefCamera>& camera) {
  if (camera) recorderFailed(camera->uid());
}

void RecordingManager::startManualRecording(const std::vector<std::shared_ptr<MyDefCamera>>& cameras) {
  for (const auto& cam : cameras)
    if (cam) startRecordVideoWithTheDeviceItemUID(cam->uid());
}

void RecordingManager::stopManualRecording(const std::vector<std::shared_ptr<MyDefCamera>>& cameras) {
  for (const auto& cam : cameras)
    if (cam) stopRecordVideoWithTheDeviceItemUID(cam->uid());
}

void RecordingManager::whenSaved(std::function<void()> done) {
  if (!done) return;
  if (savesRunning_ == 0) return s_.scheduler->post(std::move(done));
  whenSaved_.push_back(std::move(done));
}

void RecordingManager::finishAll(RecordingEnd why, int64_t limitMs, std::function<void()> done) {
  std::vector<std::string> uids;
  for (const auto& [uid, c] : cameras_) uids.push_back(uid);
  for (const auto& uid : uids) end(uid, why, false, false);
  auto once = std::make_shared<std::function<void()>>(std::move(done));
  auto finish = [once] {
    if (!*once) return;
    auto run = std::move(*once);
    *once = nullptr;
    run();
  };
  const zo::TimerId limit = s_.scheduler->after(limitMs, finish);
  std::weak_ptr<RecordingManager> weak = weak_from_this();
  whenSaved([weak, limit, finish] {
    if (auto self = weak.lock()) self->s_.scheduler->cancel(limit);
    finish();
  });
}

// --- the live page's operations ---

void RecordingManager::stopWithResumeMark(const std::string& uid, RecordingEnd why) {
  end(uid, why, false, true);
}

void RecordingManager::stopRecording(const std::string& uid, RecordingEnd why) {
  end(uid, why, false, false);
}

void RecordingManager::resumeAtFirstPicture(const std::string& uid) {
  Camera* c = find(uid);
  if (!c || !c->resume || c->recording) return;
  c->resume = false;
  if (c->cam) c->cam->isNeedToKeepCameraToRecordVideo = false;
  // The first picture is the proof of live video, even before the camera's own flag follows it.
  auto cam = s_.devices->camera(uid);
  if (cam && !cam->isLiveShow) cam->isLiveShow = true;
  startRecordWithTheCamera(uid);
}

bool RecordingManager::isRecording(const std::string& uid) const {
  const Camera* c = find(uid);
  return c && c->recording;
}

bool RecordingManager::willResume(const std::string& uid) const {
  const Camera* c = find(uid);
  return c && c->resume;
}

}  // namespace zo::liveview
