// An in-memory peer-to-peer stack: sessions whose two ends live in this process, with ordered
// byte pipes per channel. The framing, the IO threads and a whole camera run over it without
// sockets (install it with ZoP2P_SetStack). Reads can be cut into pieces of chosen sizes to
// exercise reassembly, and a session can be closed from either end with any code.
//
// Handles: a client end has handle h, its device end h + kDeviceHandleOffset.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/p2p/ZoP2PStack.h"

class ZoMemoryStack : public ZoP2PStack {
 public:
  // Far above any number of sessions a test opens, so that a client handle never reads as a
  // device end (a long stress run opens thousands).
  static constexpr int kDeviceHandleOffset = 1 << 24;
  static constexpr int kChannels = 8;
  static constexpr int kTimeOut = -3;
  static constexpr int kInvalidSession = -11;
  static constexpr int kClosedByPeer = -12;
  static constexpr int kClosedByCall = -14;

  explicit ZoMemoryStack(bool nativeForm = true) : native_(nativeForm) {}

  // Decides what an open of `uid` gives: return a code (< 0) to refuse, or 0 to accept, in which
  // case the new session's device end is passed to `onAccept`. Without a handler every open is
  // accepted.
  using OpenHandler = std::function<int(const std::string& uid, const std::string& initString)>;
  using AcceptHandler = std::function<void(const std::string& uid, int deviceHandle)>;
  void setOpenHandler(OpenHandler h);
  void setAcceptHandler(AcceptHandler h);

  // A connected session without an open call; returns the client handle.
  int createSession();
  static int deviceHandleOf(int clientHandle) { return clientHandle + kDeviceHandleOffset; }

  // Closes a session from `handle`'s end: reads and writes of the other end then fail with
  // `peerCode` once its pending bytes are read.
  void closeEnd(int handle, int peerCode = kClosedByPeer);

  // Reads of any end return at most these many bytes per call, in turn (0: one byte); an empty
  // plan means whole reads. For fuzzing and reassembly tests.
  void setReadPlan(std::vector<size_t> plan);
  // With wait == false a read that finds too little returns a time-out at once.
  void setWaitForData(bool wait);
  // With false, what a client writes is never reported acknowledged, as with a peer gone silent
  // (by default written bytes count as acknowledged at once).
  void setAcknowledging(bool on);

  // Everything written to `handle`'s end and not yet read by the other end.
  size_t pending(int handle, int channel) const;
  // Puts bytes where `handle`'s end will read them (as if the other end had written them).
  void inject(int handle, int channel, const uint8_t* data, size_t size);
  // Removes and returns what `handle`'s end wrote on a channel.
  std::vector<uint8_t> takeWritten(int handle, int channel);
  // Sessions opened so far and open now (not closed by their client).
  int openCount() const;
  int liveSessions() const;

  // --- ZoP2PStack ---
  bool nativeForm() const override { return native_; }
  const char* name() const override { return native_ ? "MEMN" : "MEML"; }
  int init(const char*) override { return 0; }
  int deInit() override { return 0; }
  uint32_t version() override { return 0x01000000; }
  int superNode(int) override { return 0; }
  int netDetect(ZoNetInfo* out) override;
  int connect(const char* uid) override { return connectByServer(uid, ""); }
  int connectByServer(const char* uid, const char* initString) override;
  int connectBreak(const char*) override { return 0; }
  int forceClose(int handle) override;
  int check(int handle, ZoSessionStatus* out) override;
  int write(int handle, int channel, const uint8_t* data, int length) override;
  int read(int handle, int channel, uint8_t* buffer, int* length, uint32_t timeoutMs) override;
  int bufferCheck(int handle, int channel, uint32_t* written, uint32_t* readable) override;

 private:
  struct Session {
    std::deque<uint8_t> toDevice[kChannels];
    std::deque<uint8_t> toClient[kChannels];
    int clientClosed = 0;  // code seen by the device end, 0 while open
    int deviceClosed = 0;  // code seen by the client end
    // The client closed its handle: it is unknown from then on, and the session is freed once the
    // device end has read what was written to it before (as a transport's acknowledged bytes).
    bool clientGone = false;
    uint32_t clientWrote[kChannels] = {};  // bytes, for the unacknowledged count
  };
  // Frees a session the client has closed once nothing is left for the device end to read.
  void freeWhenDrained(int client, Session& s);
  // The session of a handle and whether the handle is the device end; nullptr when unknown.
  Session* find(int handle, bool* device);

  const bool native_;
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  std::map<int, std::unique_ptr<Session>> sessions_;
  int nextHandle_ = 0;
  int opened_ = 0;
  std::vector<size_t> plan_;
  size_t planPos_ = 0;
  bool wait_ = true;
  bool acknowledging_ = true;
  OpenHandler onOpen_;
  AcceptHandler onAccept_;
};
