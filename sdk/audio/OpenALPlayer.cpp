/*
 * Plays PCM blocks as a queue of OpenAL buffers on one source per player, over a device and
 * context shared by the process. joinShared opens that pair for the first player and leaveShared
 * closes it after the last, both under the SharedDevice lock. Once initOpenAL has made a source,
 * openAudioFromQueue recycles finished buffers through queuedMs, fills a free or new one, queues
 * it and lets updateQueueBuffer keep the source going. queuedBytes_ mirrors the source's queue,
 * and free_ holds the buffers taken off it.
 */
#include "sdk/audio/OpenALPlayer.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <mutex>
#include <numeric>

#include "sdk/tools/Zo_Log.h"

namespace {

// The device and context every player shares; made for the first player, closed with the last.
// The context is made current once, process-wide, so every player's calls reach it.
struct SharedDevice {
  std::mutex lock;  // guards everything below
  int users = 0;
  zo::openal::Output output = zo::openal::Output::Default;
  int loopbackRate = 8000;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
};

SharedDevice& shared() {
  static SharedDevice s;
  return s;
}

// Whether the shared device went away. A loopback device, rendered by its owner, never does.
bool lostLocked(SharedDevice& s) {
  if (!s.device || s.output == zo::openal::Output::Loopback) return false;
  if (!alcIsExtensionPresent(s.device, "ALC_EXT_disconnect")) return false;
  ALCint connected = 1;
  alcGetIntegerv(s.device, ALC_CONNECTED, 1, &connected);
  return connected == 0;
}

// Takes one reference on the shared device; each true must be matched by one leaveShared. On false
// the count is unchanged.
bool joinShared() {
  SharedDevice& s = shared();
  std::lock_guard<std::mutex> g(s.lock);
  // A device that went away plays nothing more; it is closed when its last player lets go, and
  // the next player then opens the output that is there.
  if (s.users > 0 && lostLocked(s)) {
    ZO_NSLOG("sound output device lost", 1, 1);
    return false;
  }
  if (s.users == 0) {
    if (s.output == zo::openal::Output::None) {
      return false;
    } else if (s.output == zo::openal::Output::Loopback) {
      s.device = alcLoopbackOpenDeviceSOFT(nullptr);
      if (s.device) {
        const ALCint attrs[] = {ALC_FREQUENCY,
                                s.loopbackRate,
                                ALC_FORMAT_CHANNELS_SOFT,
                                ALC_MONO_SOFT,
                                ALC_FORMAT_TYPE_SOFT,
                                ALC_SHORT_SOFT,
                                0};
        s.context = alcCreateContext(s.device, attrs);
      }
    } else {
      s.device = alcOpenDevice(nullptr);
      if (s.device) s.context = alcCreateContext(s.device, nullptr);
    }
    // Whatever part of the setup succeeded is undone, so a failure leaves users at 0 and both
    // pointers null, and the next call tries afresh.
    if (!s.device || !s.context || !alcMakeContextCurrent(s.context)) {
      ZO_NSLOG("no sound output device", 1, 1);
      if (s.context) alcDestroyContext(s.context);
      if (s.device) alcCloseDevice(s.device);
      s.context = nullptr;
      s.device = nullptr;
      return false;
    }
    alSpeedOfSound(1.0f);
    alDopplerVelocity(1.0f);
    alDopplerFactor(1.0f);
  }
  ++s.users;
  return true;
}

void leaveShared() {
  SharedDevice& s = shared();
  std::lock_guard<std::mutex> g(s.lock);
  // The count drops only while positive, so an unmatched call does nothing; with other players
  // left, the device stays open.
  if (s.users <= 0 || --s.users > 0) return;
  // The order matters: a context stops being current before it is destroyed, and a device is
  // closed after its context is gone.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(s.context);
  alcCloseDevice(s.device);
  s.context = nullptr;
  s.device = nullptr;
}

bool sharedLost() {
  SharedDevice& s = shared();
  std::lock_guard<std::mutex> g(s.lock);
  return lostLocked(s);
}

}  // namespace

namespace zo::openal {

bool useOutput(Output output, int sampleRate) {
  SharedDevice& s = shared();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.users > 0) return false;
  s.output = output;
  s.loopbackRate = sampleRate > 0 ? sampleRate : 8000;
  return true;
}

bool renderLoopback(int16_t* out, int frames) {
  SharedDevice& s = shared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.device || s.output != Output::Loopback || !out || frames <= 0) return false;
  // Rendering under the lock keeps leaveShared from closing the device meanwhile. The device is
  // mono, so out needs room for frames int16_t values.
  alcRenderSamplesSOFT(s.device, out, frames);
  return true;
}

int users() {
  SharedDevice& s = shared();
  std::lock_guard<std::mutex> g(s.lock);
  return s.users;
}

bool outputAvailable() {
  if (!joinShared()) return false;
  leaveShared();
  return true;
}

}  // namespace zo::openal

OpenALPlayer::~OpenALPlayer() { cleanUpOpenAL(); }

// Mono 16-bit at 8000 Hz gives 2 * 8000 = 16000. An unknown format counts as 2 bytes a frame and a
// rate of 0 or less as 8000, so the result can serve as a divisor.
int OpenALPlayer::bytesPerSecond() const {
  int frame = 2;
  switch (audioFormat_) {
    case AL_FORMAT_MONO8:
      frame = 1;
      break;
    case AL_FORMAT_MONO16:
      frame = 2;
      break;
    case AL_FORMAT_STEREO8:
      frame = 2;
      break;
    case AL_FORMAT_STEREO16:
      frame = 4;
      break;
    default:
      break;
  }
  return frame * (sampleRate_ > 0 ? sampleRate_ : 8000);
}

void OpenALPlayer::initOpenAL(int format, int sampleRate) {
  audioFormat_ = format;
  sampleRate_ = sampleRate;
  if (source_) return;
  // joined_ stays true when making the source fails below, so a repeated call does not take a
  // second reference.
  if (!joined_) {
    if (!joinShared()) return;
    joined_ = true;
  }
  // Clears an older error, so that the check below speaks only of alGenSources.
  alGetError();
  alGenSources(1, &source_);
  if (alGetError() != AL_NO_ERROR) {
    source_ = 0;
    ZO_NSLOG("no sound source", 1, 1);
    return;
  }
  alSourcef(source_, AL_PITCH, 1.0f);
  alSourcef(source_, AL_GAIN, gain_);
  alSourcei(source_, AL_LOOPING, AL_FALSE);
  // The source becomes a streaming source by the buffers queued on it (the type is read-only).
}

// Takes finished buffers off the source for reuse. A source that is not playing has heard all it
// had: everything on it is finished.
void OpenALPlayer::unqueueProcessed() {
  ALint state = 0, processed = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  if (state != AL_PLAYING && state != AL_PAUSED) processed = ALint(queuedBytes_.size());
  processed = std::min<ALint>(processed, ALint(queuedBytes_.size()));
  if (processed <= 0) return;
  std::vector<ALuint> names(static_cast<size_t>(processed));
  alSourceUnqueueBuffers(source_, processed, names.data());
  free_.insert(free_.end(), names.begin(), names.end());
  // OpenAL unqueues oldest first, so the same number of sizes goes from the front.
  queuedBytes_.erase(queuedBytes_.begin(), queuedBytes_.begin() + processed);
}

bool OpenALPlayer::deviceLost() const { return source_ != 0 && sharedLost(); }

int OpenALPlayer::queuedMs() {
  if (!source_) return 0;
  unqueueProcessed();
  size_t total = std::accumulate(queuedBytes_.begin(), queuedBytes_.end(), size_t(0));
  ALint offset = 0;
  if (!queuedBytes_.empty()) alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
  if (offset < 0 || size_t(offset) > total) offset = 0;
  // The offset counts from the start of the queue: two 320-byte blocks with 160 bytes played at
  // 16000 bytes a second leave 480 * 1000 / 16000 = 30 ms.
  return int((total - size_t(offset)) * 1000 / size_t(bytesPerSecond()));
}

void OpenALPlayer::openAudioFromQueue(const uint8_t* data, size_t size) {
  if (!source_ || !data || size == 0 || size > size_t(bytesPerSecond())) return;
  const int blockMs = int(size * 1000 / size_t(bytesPerSecond()));
  // With 480 ms waiting, a 20 ms block just fits the 500 ms cap; with 481 it is dropped.
  // queuedMs() also recycles finished buffers, which refills free_ for the step below.
  if (queuedMs() + blockMs > kMaxQueuedMs) {
    ++dropped_;
    // A paused source would keep the queue full, so it is set going again even though this block
    // is dropped.
    playSound();
    return;
  }
  ALuint buffer = 0;
  if (!free_.empty()) {
    buffer = free_.back();
    free_.pop_back();
  } else {
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return;
  }
  alBufferData(buffer, audioFormat_, data, ALsizei(size), sampleRate_);
  alSourceQueueBuffers(source_, 1, &buffer);
  queuedBytes_.push_back(size);
  updateQueueBuffer();
}

bool OpenALPlayer::updateQueueBuffer() {
  if (!source_) return true;
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING || state == AL_PAUSED) {
    unqueueProcessed();
    return true;
  }
  // The source ran dry: all but the newest block were heard already; take them off before
  // starting again so that nothing is heard twice.
  const ALint stale = ALint(queuedBytes_.size()) - 1;
  if (stale > 0) {
    std::vector<ALuint> names(static_cast<size_t>(stale));
    alSourceUnqueueBuffers(source_, stale, names.data());
    free_.insert(free_.end(), names.begin(), names.end());
    queuedBytes_.erase(queuedBytes_.begin(), queuedBytes_.begin() + stale);
  }
  if (!queuedBytes_.empty()) alSourcePlay(source_);
  return false;
}

void OpenALPlayer::playSound() {
  if (!source_ || queuedBytes_.empty()) return;
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  // alSourcePlay on a playing source would start it again from the beginning of its queue; a
  // paused one resumes.
  if (state != AL_PLAYING) alSourcePlay(source_);
}

void OpenALPlayer::setGain(float gain) {
  gain_ = gain >= 0.0f ? (gain <= 1.0f ? gain : 1.0f) : 0.0f;  // NaN reads as silence
  if (source_) alSourcef(source_, AL_GAIN, gain_);
}

void OpenALPlayer::stopSound() {
  ZO_NSLOG("", 1, 0);
  // The buffers stay queued; a later unqueueProcessed collects them as finished.
  if (source_) alSourceStop(source_);
}

void OpenALPlayer::cleanUpOpenAL() {
  // A buffer cannot be deleted while it is queued on a source, so the buffers are taken off first;
  // the AL calls need the shared context, so that is given up last. With source_, free_ and
  // joined_ reset, a second call finds nothing to release.
  if (source_) {
    ZO_NSLOG("", 1, 0);
    alSourceStop(source_);
    unqueueProcessed();  // a stopped source has finished every buffer
    alDeleteSources(1, &source_);
    source_ = 0;
  }
  if (!free_.empty()) {
    alDeleteBuffers(ALsizei(free_.size()), free_.data());
    free_.clear();
  }
  soundDictionary_.clear();
  if (joined_) {
    joined_ = false;
    leaveShared();
    ZO_NSLOG("", 1, 0);
  }
}

void OpenALPlayer::playSound(const std::string& key) {
  // find() rather than [] keeps an unknown key from being added with source 0.
  auto it = soundDictionary_.find(key);
  if (it != soundDictionary_.end()) alSourcePlay(it->second);
}

void OpenALPlayer::stopSound(const std::string& key) {
  auto it = soundDictionary_.find(key);
  if (it != soundDictionary_.end()) alSourceStop(it->second);
}

void OpenALPlayer::cleanUpOpenALEffects() {
  for (auto& [key, source] : soundDictionary_) alDeleteSources(1, &source);
  soundDictionary_.clear();
}
