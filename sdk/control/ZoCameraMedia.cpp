// ZoCamera: media operations. The live, listen, talk, playback, download and recording thread
// sets build on the media SDK; until they are wired in, these operations log and do nothing.
#include "sdk/control/ZoCamera.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/tools/Zo_Log.h"

namespace {
void notYet(const ZoCamera& camera, const char* what) {
  ZoNSLog::Zo_NSLogEstr(__FILE__, what, __LINE__, camera.uid(), "not available in this build", 1, 1);
}
}  // namespace

void ZoCamera::Impl::stopMediaThreads(bool) {}

void ZoCamera::startLiveShow(int) { notYet(*this, __func__); }
void ZoCamera::stopLiveShow() {}
void ZoCamera::startListening() { notYet(*this, __func__); }
void ZoCamera::stopListening() {}
void ZoCamera::startTalk() { notYet(*this, __func__); }
void ZoCamera::stopTalk() {}
void ZoCamera::startPlayback2(const ZoTimeDay&) { notYet(*this, __func__); }
void ZoCamera::startPlayback(const ZoTimeDay*) { notYet(*this, __func__); }
void ZoCamera::stopPlayback() {}
void ZoCamera::startPlaybackNew(const ZoTimeDay&, const ZoTimeDay&, int, int, int, int) {
  notYet(*this, __func__);
}
void ZoCamera::stopPlaybackNew() {}
void ZoCamera::startDownloadRecording(const ZoTimeDay*, const std::string&, const std::string&) {
  notYet(*this, __func__);
}
void ZoCamera::startDownloadRecording2(const ZoTimeDay&, const std::string&, const std::string&) {
  notYet(*this, __func__);
}
void ZoCamera::startDownloadRecording3(const ZoTimeDay&, const std::string&, const std::string&,
                                       int) {
  notYet(*this, __func__);
}
void ZoCamera::stopDownloadRecording() {}
void ZoCamera::startRecording(const std::string&) { notYet(*this, __func__); }
void ZoCamera::stopRecording() {}
int ZoCamera::startRecordingAudio(const std::string&) {
  notYet(*this, __func__);
  return -1;
}
int ZoCamera::stopRecordingAudio() { return 0; }
void ZoCamera::startPlayRecordAudio(const std::string&) { notYet(*this, __func__); }
void ZoCamera::stopPlayRecordAudio() {}
void ZoCamera::startSendRecordAudio(const std::string&) { notYet(*this, __func__); }
void ZoCamera::stopSendRecordAudio() {}
std::shared_ptr<ZoRgbImage> ZoCamera::getSnapshot() { return nullptr; }
std::shared_ptr<ZoRgbImage> ZoCamera::getSnapshot_EXT(int, int, int) { return nullptr; }
void ZoCamera::SetPauseOnLine(bool) {}
void ZoCamera::SetCallBackYUV(bool) {}
void ZoCamera::SetDecodeVidtoType(int, int) {}
void ZoCamera::SetDecode_Ing(int) {}
void ZoCamera::SetEnable2CVPBR() {}
void ZoCamera::SetDisable2CVPBR() {}
void ZoCamera::RemImgview() {}
void ZoCamera::ResumeLiveShow() {}
void ZoCamera::PauseLiveShow() {}
void ZoCamera::PausePlayAudio() {}
void ZoCamera::ResumePlayAudio() {}
