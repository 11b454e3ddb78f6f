// The replies to the live commands (start 0x1001, stop 0x1002, video parameters 0xF002), the play
// states of the decoder and the recorder, and the device's alarm events.
#include <algorithm>
#include <cstdio>

#include "app/liveview/core/LiveController.h"
#include "app/liveview/core/StartLiveReply.h"
#include "app/model/MyDefCamera.h"

namespace zo::liveview {

void LiveController::dealStartLiveResponse(MyDefCamera& camera, const uint8_t* data, int size, int status,
                                           bool chipV1) {
  auto cam = self(camera);
  // A quality change and a password-change restart end with this reply, whatever it says.
  auto q = std::find(changeQuality_.begin(), changeQuality_.end(), cam);
  if (q != changeQuality_.end()) changeQuality_.erase(q);
  camera.isChangeQuality = false;
  camera.isConnecting_ChangeQuality = false;
  deps_.db.changePwd_Arr_TbxSet().removeObjectForItemArrayObject(cam);

  // The reply to a start this page has stopped since (a pane shown alone again before the grid's
  // restart was answered) neither plays nor brings talk and listening back for a hidden pane: the
  // stop's reply follows, and the grid's next return starts the camera again.
  if (inConnectList(camera) && !camera.isCloseOnlinePlay) {
    const StartLiveReply reply = parseStartLiveReply(data, size, status);
    if (!reply.ok) {
      deps_.cameras.stopLiveShow(cam);
      deps_.cameras.setDecoding(camera, false);
      camera.isLiveShow = false;
      camera.isNowLiveShow = false;
      if (LivePane* pane = grid_.paneOf(camera.uid())) paneRelease(*pane);
      assignmentCleanUp(camera);
      camera.isAutoConnect = false;
    } else {
      oneKeyPending_.erase(camera.uid());
      auto store = [&](MyDefCamera& c) {
        c.str_H264OrH265.set(reply.codec);
        c.u32VideoWidth = reply.width;
        c.u32VideoHeight = reply.height;
        c.isChipV1 = chipV1;
      };
      if (auto first = listed(camera.uid())) first->manualCloseLiveShow = false, store(*first);
      camera.isLiveShow = true;
      resumeTalkAndListen(camera);
      camera.isNotRealPlaying = true;
      if (LivePane* pane = grid_.paneOf(camera.uid())) {
        store(*pane->camera);
        pane->resetIcons();
        setPaneTitle(*pane, camera.uid());
        pane->camera->isLiveShow = true;
        resumeTalkAndListen(*pane->camera);
        pane->checkStatusOfItemTalkAndMonitor();
        if (pane->camera->isDeviceAlarmMessageState) pane->alarmIcon = icons::kAlarmOn;
        if (pane->camera->isRecording) pane->recordIcon = icons::kRecordOn;
        pane->camera->isNotRealPlaying = true;
        paneChanged(*pane);
      }
      if (douClickToLiveCam_ && douClickToLiveCam_->uid() == camera.uid()) douClickToLiveCam_.reset();
      if (camera.isAutoConnect) {
        if (!deps_.db.isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", camera.uid()}}))
          if (auto node = nodeOf(camera.uid()))
            deps_.db.insertIntoNeedConnectedDevicesListWithAnDevice(*node);
        camera.isAutoConnect = false;
      }
    }
  }
  if (deps_.view) deps_.view->reloadTree();
}

void LiveController::setPaneTitle(LivePane& pane, const std::string& uid) {
  auto node = nodeOf(uid);
  if (node && !node->dev_name.empty())
    pane.label = node->dev_name;
  else
    pane.label = pane.camera ? pane.camera->uid() : kNoVideoLabel;
}

void LiveController::dealStopLiveResponse(MyDefCamera& camera, int status) {
  auto cam = self(camera);
  if (inConnectList(camera)) {
    if (status < 0) {
      deps_.cameras.stopLiveShow(cam);
    } else {
      if (singleLiveShowViewCam_ && singleLiveShowViewCam_->uid() == camera.uid())
        singleLiveShowViewCam_.reset();
      if (douClickToLiveCam_ && douClickToLiveCam_->uid() == camera.uid()) douClickToLiveCam_.reset();
      camera.isBeenToDouClickToLive = false;
      if (camera.manualCloseLiveShow) {
        camera.isLiveShow = false;
        deps_.db.LiveShowCameras_TbxSet().removeObjectForItemArrayObject(cam);
      }
      // A camera this page closed (and has not started since) plays nothing once its stop is
      // answered, even when the reply of a start the stop overtook marked it live meanwhile (a pane
      // shown alone again right after the grid came back); otherwise the grid's next restart would
      // take it for playing and leave its pane without live video.
      if (camera.isCloseOnlinePlay) camera.isLiveShow = false;
      camera.isNowLiveShow = false;
      if (LivePane* pane = grid_.paneOf(camera.uid())) {
        auto held = pane->camera;
        if (held->manualCloseLiveShow || held->isCloseOnlinePlay) held->isLiveShow = false;
        held->isNowLiveShow = false;
        held->isRecording = false;
        held->isTalking = false;
        held->isListening = false;
        pane->resetIcons();
        pane->label = kNoVideoLabel;
        pane->pictureHidden = true;
        held->hasHiddenLiveShowImgV = true;
        if (held->manualCloseLiveShow) {
          held->isCloseOnlinePlay = true;
          pane->isNeedLiveShow = false;
          held->nowSingleShowViewNeedLiveShow = false;
          if (deps_.view) deps_.view->unbindCamera(held);
          pane->camera.reset();
        }
        paneChanged(*pane);
        if (deps_.view) deps_.view->refreshBar();
      }
      // The recording is kept for resume; talk and listening stop.
      if (camera.isRecording && deps_.recording) deps_.recording->stopRecordingForTheCamera(cam);
      camera.isRecording = false;
      if (camera.isTalking) deps_.cameras.stopTalk(cam);
      if (camera.isListening) deps_.cameras.stopListening(cam);
      talkAndListenRelease(camera);
    }
  }
  if (deps_.view) deps_.view->reloadTree();
}

void LiveController::dealSetStream(MyDefCamera& camera, int status) {
  if (!inConnectList(camera) || status >= 0 || camera.isNowLiveShow) return;
  camera.isLiveShow = false;
  camera.isNowLiveShow = false;
  if (LivePane* pane = grid_.paneOf(camera.uid())) paneRelease(*pane);
  assignmentCleanUp(camera);
}

void LiveController::sendLiveStart(MyDefCamera& camera, int quality) {
  camera.isCloseOnlinePlay = false;
  deps_.cameras.startLiveShow(camera, quality);
}

void LiveController::dealPlayStateStart(MyDefCamera& camera) {
  // The first picture of a stream this page has stopped since, reported after the stop (the picture
  // is decoded a moment before its report): the camera does not play, and marking it live would
  // show it playing until the stop's reply and resume its recording only for that reply to end it.
  if (camera.isCloseOnlinePlay) {
    std::fprintf(stderr, "liveview: first picture of %s after its stop, ignored\n", camera.uid().c_str());
    return;
  }
  auto cam = self(camera);
  const bool searchHeld = deps_.db.onlineSearchArr_TbxSet().count() > 0;
  if (inConnectList(camera)) {
    camera.isLiveShow = true;
    camera.isNowLiveShow = true;
    camera.isNotRealPlaying = false;
    camera.isInOnlinePlay = true;
    deps_.db.LiveShowCameras_TbxSet().addObjectForItemArrayObject(cam);
    if (douClickToLiveCam_ && douClickToLiveCam_->uid() == camera.uid() && !searchHeld)
      douClickToLiveCam_.reset();
    camera.isBeenToDouClickToLive = false;
  }
  if (!searchHeld) {
    if (LivePane* pane = grid_.paneOf(camera.uid())) {
      auto held = pane->camera;
      held->isLiveShow = true;
      held->isNowLiveShow = true;
      if (deps_.recording) {
        if (held->isRecording) deps_.recording->startRecordWithTheCamera(held, pane->position);
        if (held->isNeedToKeepCameraToRecordVideo) {
          deps_.recording->startRecordWithTheCamera(held, pane->position);
          held->isNeedToKeepCameraToRecordVideo = false;
        }
      }
      setPaneTitle(*pane, held->uid());
      startDecoration(*pane);
      pane->isNeedLiveShow = true;
      held->nowSingleShowViewNeedLiveShow = true;
      pane->pictureHidden = false;
      paneChanged(*pane);
      if (deps_.view) deps_.view->fitPane(pane->position), deps_.view->refreshBar();
    }
  }
  if (deps_.view) deps_.view->reloadTree();
}

// After live video started in a pane: wanted talk and listening come back (each held by one camera
// at most), and the pane's icons follow the camera.
void LiveController::startDecoration(LivePane& pane) {
  if (!onScreen_ || !pane.camera) return;
  MyDefCamera& cam = *pane.camera;
  if (cam.isTalking && !talkingCam_) talkingCam_ = pane.camera;
  if (cam.isTalking) pane.talkIcon = icons::kTalkOn;
  if (cam.isListening) {
    if (cam.isPauseAudioWhenLeaveLiveShowIsRecording) {
      deps_.cameras.resumePlayAudio(cam);
      cam.isPauseAudioWhenLeaveLiveShowIsRecording = false;
    }
    if (!listeningCam_) listeningCam_ = pane.camera;
    pane.listenIcon = icons::kListenOn;
  }
  if (cam.isDeviceAlarmMessageState) pane.alarmIcon = icons::kAlarmOn;
  if (cam.isRecording) pane.recordIcon = icons::kRecordOn;
}

void LiveController::dealInitFailed(MyDefCamera& camera) {
  if (inConnectList(camera)) {
    camera.isLiveShow = false;
    camera.isNowLiveShow = false;
    assignmentCleanUp(camera);
  }
  if (LivePane* pane = grid_.paneOf(camera.uid())) {
    auto held = pane->camera;
    held->isCloseOnlinePlay = true;
    held->isLiveShow = false;
    held->isNowLiveShow = false;
    if (deps_.view) deps_.view->unbindCamera(held);
    pane->camera.reset();
    paneChanged(*pane);
  }
  if (deps_.view) deps_.view->reloadTree();
}

void LiveController::dealRecordError(MyDefCamera& camera) {
  if (!inConnectList(camera)) return;
  if (deps_.recording) deps_.recording->recordFailed(self(camera));
  camera.isRecording = false;
  camera.isNeedToKeepCameraToRecordVideo = false;
  if (LivePane* pane = grid_.paneOf(camera.uid())) pane->recordIcon = icons::kRecordOff, paneChanged(*pane);
  if (deps_.view) deps_.view->refreshBar(), deps_.view->reloadTree();
}

// An alarm shows on the device's node and pane for 10 s after its last event; only a device with
// a pane assignment shows alarms.
void LiveController::dealAlarmEvent(MyDefCamera& camera) {
  auto node = nodeOf(camera.uid());
  if (!node || !hasAssignment(camera.uid())) return;
  auto held = node->myDefCam ? node->myDefCam : self(camera);
  held->isDeviceAlarmMessageState = true;
  if (deps_.view) deps_.view->reloadTree();
  if (LivePane* pane = grid_.paneOf(camera.uid())) pane->alarmIcon = icons::kAlarmOn, paneChanged(*pane);
  std::weak_ptr<Alive> alive = alive_;
  held->dealFinishAlarmMsgBlock.set([this, alive](MyDefCamera* cam) {
    if (!alive.expired() && cam) alarmEnded(cam->uid());
  });
  held->setJudgeTimer();
}

void LiveController::alarmEnded(const std::string& uid) {
  if (deps_.view) deps_.view->reloadTree();
  if (LivePane* pane = grid_.paneOf(uid)) pane->alarmIcon = icons::kAlarmOff, paneChanged(*pane);
}

}  // namespace zo::liveview
