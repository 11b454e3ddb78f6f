// Microphone capture: 8000 Hz mono 16-bit linear PCM, handed to the delegate in blocks of the
// size given to start() (the camera uses 320 bytes: 160 samples, 20 ms). The sound comes from a
// capture source: the default microphone through OpenAL Soft's capture, or, for tests and tools,
// a file of raw PCM.
//
// Only whole blocks are delivered; a block is never handed on partly filled.
// Threads: recvRecording runs on the recorder's own capture thread, one call at a time; the
// delegate copies the bytes before it returns. start() and stop() come from the owner's threads;
// stop() waits for the capture thread to end.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZoThread;

class AudioRecordDelegate {
 public:
  virtual ~AudioRecordDelegate() = default;
  virtual void recvRecording(const uint8_t* data, int64_t length) = 0;
  // The capture source went away while running (the microphone unplugged, the sound server
  // ended). Called once, on the capture thread, which then ends; nothing is delivered after it.
  virtual void recordingLost() {}
};

// Where captured sound comes from.
class ZoCaptureSource {
 public:
  virtual ~ZoCaptureSource() = default;
  // Opens capture of mono 16-bit samples at `sampleRate`; 0, or a negative status.
  virtual int open(int sampleRate) = 0;
  // Starts capturing; 0, or a negative status.
  virtual int start() = 0;
  // Samples ready to be read now.
  virtual int available() = 0;
  // Reads `samples` samples (at most available()); returns the count read.
  virtual int read(int16_t* out, int samples) = 0;
  virtual void close() = 0;
  // The source went away after it started and delivers nothing more.
  virtual bool lost() { return false; }
};

// The default microphone through OpenAL Soft capture.
std::unique_ptr<ZoCaptureSource> ZoMakeMicrophoneSource();

// Raw 16-bit little-endian mono PCM from a file or from memory, as if a microphone produced it:
// at the pace of its sample rate (realTime) or all at once. Ends when the sound does.
class ZoFileCaptureSource : public ZoCaptureSource {
 public:
  ZoFileCaptureSource(std::string path, bool realTime);
  ZoFileCaptureSource(std::vector<uint8_t> pcm, bool realTime);
  int open(int sampleRate) override;
  int start() override;
  int available() override;
  int read(int16_t* out, int samples) override;
  void close() override;
  // Every sample has been read.
  bool drained() const;

 private:
  std::string path_;
  std::vector<uint8_t> pcm_;
  bool realTime_;
  int sampleRate_ = 8000;
  int64_t startMs_ = 0;
  mutable std::mutex lock_;  // guards readPos_
  size_t readPos_ = 0;       // in samples
};

// Makes the source of every recorder started from now on. An empty factory restores the default:
// the file named by the environment variable ZO_CAPTURE_FILE (raw PCM, real time) when it is
// set, else the microphone.
using ZoCaptureSourceFactory = std::function<std::unique_ptr<ZoCaptureSource>()>;
void ZoSetCaptureSourceFactory(ZoCaptureSourceFactory factory);

// Whether a recorder started now could capture: the source it would get (factory, file or
// microphone) opens. That source is closed again at once.
bool ZoCaptureAvailable();

class AudioRecorder {
 public:
  static constexpr int kSampleRate = 8000;

  // initAudioRecorderWithDelegate: stores the delegate (not owned); nothing is opened yet.
  explicit AudioRecorder(AudioRecordDelegate* delegate);
  // The same with a source of the caller's instead of the factory's.
  AudioRecorder(AudioRecordDelegate* delegate, std::unique_ptr<ZoCaptureSource> source);
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  // Opens the source and starts capturing blocks of `size` bytes (an even number, at least 2).
  // Failures are logged with "AudioQueueNewInput" and the status; the delegate is then never
  // called. A recorder that runs already is left as it is.
  void start(int size);
  // Stops at once and closes the source; nothing is delivered after it returns. Harmless when
  // not started, or twice.
  void stop();

  AudioRecordDelegate* delegate() const { return delegate_; }
  void setDelegate(AudioRecordDelegate* d) { delegate_ = d; }
  bool isRunning() const;
  // The source went away while capturing: the capture thread has ended (or is ending). Cleared by
  // the next start().
  bool lost() const { return lost_.load(); }

 private:
  void captureProc();

  AudioRecordDelegate* delegate_;
  std::unique_ptr<ZoCaptureSource> injected_;
  std::unique_ptr<ZoCaptureSource> source_;
  std::unique_ptr<ZoThread> thread_;
  int blockBytes_ = 0;
  std::vector<int16_t> block_;
  std::atomic<bool> lost_{false};
};
