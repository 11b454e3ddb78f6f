// ZoCamera: QoS. Every 2 s the QoS thread reports the live frames and bytes of the interval and,
// when the link keeps up or falls behind, sends the next video parameters along the ladder.
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/control/ZoQosParam.h"
#include "sdk/tools/Zo_Log.h"

namespace {
constexpr double kQosInterval = 2.0;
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

void ZoCamera::Impl::doQos() {
  ZoThread& thread = *threadQos;
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "=============threadQos start====================", 1, 0);
  thread.lock();
  qosFrameCountInInterval = 0;
  qosRecvBitCount = 0;
  ZoVideoParam P;
  {
    std::lock_guard<std::mutex> g(mediaMutex);
    P = ZoVideoParam::decode(videoParam);
  }
  ZoVideoParam N = P;
  ZoQosParam::Link link;
  link.qosType = (self->getCommandFunction(kCmdQosForm) && mconnecttype != 1) ? 1 : 0;
  link.isLite = mconnecttype;
  uint32_t T = 0;
  while (true) {
    thread.sleep(kQosInterval);
    if (!thread.isRunning()) break;
    if (sessionHandle < 0) continue;
    int frames = qosFrameCountInInterval;
    int bytes = qosRecvBitCount;
    self->CallVideoInfo(frames, bytes);
    if (int(P.words[3]) <= 0) {
      ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "qos: no frame rate", 1, 0);
      continue;
    }
    uint32_t saved = qosSaveFrameTime;
    link.connectMode = connectMode;
    link.height = videoHeight;
    link.width = videoWidth;
    {
      std::lock_guard<std::mutex> g(infoMutex);
      link.chipType = deviceInfo ? deviceInfo->getChipVersion() : 0;
      link.maxBitLimit = deviceInfo ? deviceInfo->isLimitMaxBitRate() : false;
    }
    ZoQosParam::decide(P, &frames, bytes, int(saved - T), link, &N);
    bool changed = N.words[3] != P.words[3] || N.words[4] != P.words[4] || N.words[5] != P.words[5] ||
                   N.words[6] != P.words[6];
    // The first pass only sets the interval's start: nothing is sent.
    if (T != 0 && changed) {
      P = N;
      isQosSetVideo = true;
      if (self->getmold() == 1) P.words[5] = 1;
      if (thread.isRunning() && P.words[1] <= 1 && (self->getmold() != 1 || P.words[3] <= 15)) {
        uint8_t bytes28[28];
        P.encode(bytes28);
        self->sendIOCtrl(cmdSetVideoParam, bytes28, sizeof bytes28);
        ++qosParamsSent;
      }
    }
    T = saved;
    qosFrameCountInInterval = 0;
    qosRecvBitCount = 0;
  }
  thread.unlock();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "=============threadQos end====================", 1, 0);
}
