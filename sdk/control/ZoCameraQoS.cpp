// ZoCamera: QoS. Every 2 s the QoS thread reports the live frames and bytes of the interval and,
// when the link keeps up or falls behind, sends the next video parameters along the ladder.
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/control/ZoQosParam.h"
#include "sdk/tools/Zo_Log.h"

namespace {
constexpr int kCmdQosForm = 0x419F;
}  // namespace

void ZoCamera::Impl::startQosThread() {
  std::lock_guard<std::mutex> run(qosThreadMutex);
  if (!threadQos) threadQos = std::make_unique<ZoThread>([this] { doQos(); }, "zo-qos");
  threadQos->start();
}

void ZoCamera::Impl::stopQosThread() {
  std::lock_guard<std::mutex> run(qosThreadMutex);
  if (!threadQos) return;
  threadQos->setIsRunning(false);
  threadQos->weakup();
  threadQos->stop();
}

void ZoCamera::Impl::countLiveFrame(uint32_t payloadBytes, uint32_t timestamp) {
  ++qosFrameCountInInterval;
  qosRecvBitCount += int(payloadBytes);
  qosSaveFrameTime = timestamp;
}

ZoCamera::Impl::QosRun ZoCamera::Impl::qosBegin() {
  qosFrameCountInInterval = 0;
  qosRecvBitCount = 0;
  QosRun run;
  {
    std::lock_guard<std::mutex> g(mediaMutex);
    run.P = ZoVideoParam::decode(videoParam);
  }
  run.link.qosType = (self->getCommandFunction(kCmdQosForm) && mconnecttype != 1) ? 1 : 0;
  run.link.isLite = mconnecttype;
  return run;
}

bool ZoCamera::Impl::qosInterval(QosRun& run, const ZoThread* thread) {
  ZoVideoParam& P = run.P;
  int frames = qosFrameCountInInterval;
  int bytes = qosRecvBitCount;
  self->CallVideoInfo(frames, bytes);
  if (int(P.words[3]) <= 0) {
    ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "qos: no frame rate", 1, 0);
    return false;
  }
  uint32_t saved = qosSaveFrameTime;
  ZoQosParam::Link& link = run.link;
  link.connectMode = connectMode;
  link.height = videoHeight;
  link.width = videoWidth;
  {
    std::lock_guard<std::mutex> g(infoMutex);
    link.chipType = deviceInfo ? deviceInfo->getChipVersion() : 0;
    link.maxBitLimit = deviceInfo ? deviceInfo->isLimitMaxBitRate() : false;
  }
  // The step is decided from this interval alone: a step found in an earlier interval (the first
  // one, which is never sent) is not carried into this one.
  ZoVideoParam N = P;
  ZoQosParam::decide(P, &frames, bytes, int(saved - run.T), link, &N);
  bool changed = N.words[3] != P.words[3] || N.words[4] != P.words[4] || N.words[5] != P.words[5] ||
                 N.words[6] != P.words[6];
  bool sent = false;
  // The first pass only sets the interval's start: nothing is sent.
  if (run.T != 0 && changed) {
    P = N;
    isQosSetVideo = true;
    if (self->getmold() == 1) P.words[5] = 1;
    if ((!thread || thread->isRunning()) && P.words[1] <= 1 && (self->getmold() != 1 || P.words[3] <= 15)) {
      uint8_t bytes28[28];
      P.encode(bytes28);
      self->sendIOCtrl(cmdSetVideoParam, bytes28, sizeof bytes28);
      ++qosParamsSent;
      sent = true;
    }
  }
  run.T = saved;
  qosFrameCountInInterval = 0;
  qosRecvBitCount = 0;
  return sent;
}

void ZoCamera::Impl::doQos() {
  ZoThread& thread = *threadQos;
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "=============threadQos start====================", 1, 0);
  thread.lock();
  QosRun run = qosBegin();
  while (true) {
    thread.sleep(qosIntervalMs / 1000.0);
    if (!thread.isRunning()) break;
    if (sessionHandle < 0) continue;
    qosInterval(run, &thread);
  }
  thread.unlock();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "=============threadQos end====================", 1, 0);
}
