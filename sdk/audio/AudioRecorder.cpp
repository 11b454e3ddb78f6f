/*
 * Captures sound and hands it to a delegate in blocks of fixed size. AudioRecorder::start takes
 * the injected source or else the one makeSource chooses, opens and starts it, then runs
 * captureProc on a ZoThread. That loop polls available(), reads whole blocks into block_, turns
 * them into little-endian bytes in place and passes them on until stop() or a lost source ends it.
 * The microphone and file sources are driven in the same order: open, start, available and read,
 * close.
 */
#include "sdk/audio/AudioRecorder.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "sdk/control/ZoThread.h"
#include "sdk/tools/Zo_Log.h"

namespace {

// How often the capture thread looks for whole blocks: half a 20-ms block.
constexpr double kPollSeconds = 0.010;
// OpenAL's capture ring: one second of sound, far more than a poll period.
constexpr int kCaptureRingSamples = 8000;

class MicrophoneSource : public ZoCaptureSource {
 public:
  ~MicrophoneSource() override { close(); }
  int open(int sampleRate) override {
    device_ = alcCaptureOpenDevice(nullptr, ALCuint(sampleRate), AL_FORMAT_MONO16, kCaptureRingSamples);
    return device_ ? 0 : -1;
  }
  int start() override {
    if (!device_) return -1;
    alcCaptureStart(device_);
    return alcGetError(device_) == ALC_NO_ERROR ? 0 : -2;
  }
  int available() override {
    if (!device_) return 0;
    ALCint n = 0;
    alcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &n);
    return n;
  }
  int read(int16_t* out, int samples) override {
    if (!device_ || samples <= 0) return 0;
    // Asking OpenAL for more samples than it has ready is an error, so the caller checks
    // available() first, as captureProc does.
    alcCaptureSamples(device_, out, samples);
    return samples;
  }
  bool lost() override {
    // ALC_CONNECTED belongs to this extension; without it a vanished device cannot be told from a
    // silent one, and the answer stays false.
    if (!device_ || !alcIsExtensionPresent(device_, "ALC_EXT_disconnect")) return false;
    ALCint connected = 1;
    alcGetIntegerv(device_, ALC_CONNECTED, 1, &connected);
    return connected == 0;
  }
  void close() override {
    if (!device_) return;
    alcCaptureStop(device_);
    alcCaptureCloseDevice(device_);
    device_ = nullptr;
  }

 private:
  ALCdevice* device_ = nullptr;
};

std::mutex gFactoryLock;  // guards gFactory
ZoCaptureSourceFactory gFactory;

std::unique_ptr<ZoCaptureSource> makeSource() {
  {
    std::lock_guard<std::mutex> g(gFactoryLock);
    // The factory runs with gFactoryLock held, so it must not call ZoSetCaptureSourceFactory or
    // ZoCaptureAvailable itself. A null it returns is passed on as a failure, without falling back
    // to the file or the microphone.
    if (gFactory) return gFactory();
  }
  if (const char* file = std::getenv("ZO_CAPTURE_FILE"); file && *file)
    return std::make_unique<ZoFileCaptureSource>(file, true);
  return ZoMakeMicrophoneSource();
}

}  // namespace

std::unique_ptr<ZoCaptureSource> ZoMakeMicrophoneSource() { return std::make_unique<MicrophoneSource>(); }

void ZoSetCaptureSourceFactory(ZoCaptureSourceFactory factory) {
  std::lock_guard<std::mutex> g(gFactoryLock);
  gFactory = std::move(factory);
}

bool ZoCaptureAvailable() {
  std::unique_ptr<ZoCaptureSource> src = makeSource();
  if (!src || src->open(AudioRecorder::kSampleRate) != 0) return false;
  src->close();
  return true;
}

// --- file source ---

ZoFileCaptureSource::ZoFileCaptureSource(std::string path, bool realTime)
    : path_(std::move(path)), realTime_(realTime) {}

ZoFileCaptureSource::ZoFileCaptureSource(std::vector<uint8_t> pcm, bool realTime)
    : pcm_(std::move(pcm)), realTime_(realTime) {}

int ZoFileCaptureSource::open(int sampleRate) {
  sampleRate_ = sampleRate > 0 ? sampleRate : 8000;
  if (!path_.empty()) {
    FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) return -1;
    pcm_.clear();
    uint8_t buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) pcm_.insert(pcm_.end(), buf, buf + n);
    std::fclose(f);
  }
  return 0;
}

int ZoFileCaptureSource::start() {
  startMs_ = zo::clock::source().monotonicMs();
  return 0;
}

int ZoFileCaptureSource::available() {
  std::lock_guard<std::mutex> g(lock_);
  const size_t total = pcm_.size() / 2;
  size_t ready = total;
  if (realTime_) {
    const int64_t elapsed = zo::clock::source().monotonicMs() - startMs_;
    // At 8000 Hz, 50 ms after start() 50 * 8000 / 1000 = 400 samples are ready, or all of them if
    // the sound is shorter. A negative elapsed time is clamped first, since as size_t it would
    // become huge.
    ready = std::min(total, size_t(std::max<int64_t>(0, elapsed)) * size_t(sampleRate_) / 1000);
  }
  // read() does not apply the pacing, so readPos_ may be ahead of ready; comparing first keeps the
  // unsigned subtraction from wrapping.
  return ready > readPos_ ? int(std::min<size_t>(ready - readPos_, 1u << 30)) : 0;
}

int ZoFileCaptureSource::read(int16_t* out, int samples) {
  std::lock_guard<std::mutex> g(lock_);
  const size_t total = pcm_.size() / 2;
  const size_t n = std::min(size_t(std::max(samples, 0)), total - readPos_);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = pcm_.data() + 2 * (readPos_ + i);
    out[i] = int16_t(uint16_t(p[0] | (p[1] << 8)));
  }
  readPos_ += n;
  return int(n);
}

void ZoFileCaptureSource::close() {}

bool ZoFileCaptureSource::drained() const {
  std::lock_guard<std::mutex> g(lock_);
  return readPos_ >= pcm_.size() / 2;
}

// --- recorder ---

AudioRecorder::AudioRecorder(AudioRecordDelegate* delegate) : delegate_(delegate) {}

AudioRecorder::AudioRecorder(AudioRecordDelegate* delegate, std::unique_ptr<ZoCaptureSource> source)
    : delegate_(delegate), injected_(std::move(source)) {}

AudioRecorder::~AudioRecorder() { stop(); }

bool AudioRecorder::isRunning() const { return thread_ && thread_->isAlive(); }

void AudioRecorder::start(int size) {
  if (source_ && !lost_) return;
  stop();  // a source that went away is closed before a new one opens
  if (size < 2 || size % 2 != 0) {
    ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "AudioQueueNewInput", size, 0, 1, 1);
    return;
  }
  // The injected source serves one start only: it is moved out here, and later starts use
  // makeSource().
  std::unique_ptr<ZoCaptureSource> src = injected_ ? std::move(injected_) : makeSource();
  int status = src ? src->open(kSampleRate) : -1;
  ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "AudioQueueNewInput", status, 0, 1, status ? 1 : 0);
  if (status != 0) return;
  status = src->start();
  ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "AudioQueueNewInput", status, 0, 1, status ? 1 : 0);
  if (status != 0) {
    src->close();
    return;
  }
  blockBytes_ = size;
  lost_ = false;
  block_.assign(size_t(size / 2), 0);
  // Stored only after open and start both succeeded, so a failed attempt leaves source_ null and
  // start() can be tried again.
  source_ = std::move(src);
  // captureProc reads thread_, source_, block_ and blockBytes_, so all of them are set before the
  // thread starts.
  thread_ = std::make_unique<ZoThread>([this] { captureProc(); }, "zo-capture");
  thread_->start();
}

void AudioRecorder::stop() {
  if (thread_) {
    // The thread ends before the source is closed, because captureProc uses source_ until its last
    // pass.
    thread_->stop();
    thread_.reset();
  }
  if (source_) {
    source_->close();
    source_.reset();
  }
}

void AudioRecorder::captureProc() {
  ZoThread& t = *thread_;
  t.lock();
  const int samples = blockBytes_ / 2;
  while (t.isRunning()) {
    // Catches up after a late poll: with 160-sample blocks and 500 samples ready, three blocks go
    // out and 20 samples wait in the source.
    while (t.isRunning() && source_->available() >= samples) {
      if (source_->read(block_.data(), samples) != samples) break;
      // Little-endian bytes for the delegate, whatever the host.
      uint8_t* bytes = reinterpret_cast<uint8_t*>(block_.data());
      for (int i = 0; i < samples; ++i) {
        // v is copied out before its two bytes are overwritten, so the conversion can happen in
        // place: 0x1234 becomes 34 12.
        const uint16_t v = uint16_t(block_[size_t(i)]);
        bytes[2 * i] = uint8_t(v & 0xFF);
        bytes[2 * i + 1] = uint8_t(v >> 8);
      }
      if (delegate_) delegate_->recvRecording(bytes, blockBytes_);
    }
    // A source that went away would only ever report nothing ready: say so once and end, rather
    // than capture silence for the owner's talk without end.
    if (t.isRunning() && source_->lost()) {
      ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "capture source lost", 0, 0, 1, 1);
      // Set before the callback, so that lost() is already true when the delegate is told.
      lost_ = true;
      if (delegate_) delegate_->recordingLost();
      break;
    }
    t.sleep(kPollSeconds);
  }
  t.unlock();
}
