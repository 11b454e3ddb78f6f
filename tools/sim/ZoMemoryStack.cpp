/*
 * Carries bytes between the two ends of sessions held in one map, using one queue per direction
 * and channel. A connect asks the open handler, makes the session and hands the device end to the
 * accept handler; write then appends to the queue that the other end's read drains. A close only
 * records a code on the closing end, and the other end meets it in check, write, or a read that
 * finds its queue empty. All of this state sits behind one mutex, and each change that could end a
 * blocked read signals the condition variable.
 */
#include "tools/sim/ZoMemoryStack.h"

#include <algorithm>
#include <chrono>
#include <cstring>

void ZoMemoryStack::setOpenHandler(OpenHandler h) {
  std::lock_guard<std::mutex> g(mutex_);
  onOpen_ = std::move(h);
}

void ZoMemoryStack::setAcceptHandler(AcceptHandler h) {
  std::lock_guard<std::mutex> g(mutex_);
  onAccept_ = std::move(h);
}

int ZoMemoryStack::createSession() {
  std::lock_guard<std::mutex> g(mutex_);
  // Handles count up from 0 and are not reused, so the handle of a freed session stays unknown
  // instead of reaching a newer one.
  int h = nextHandle_++;
  sessions_[h] = std::make_unique<Session>();
  ++opened_;
  return h;
}

// The caller must hold mutex_, and the pointer is good only while it does. Handle 16777219 is 2^24
// + 3, so it gives the device end of session 3. Once the client has force-closed, handle 3 is
// unknown while 16777219 still resolves.
ZoMemoryStack::Session* ZoMemoryStack::find(int handle, bool* device) {
  bool dev = handle >= kDeviceHandleOffset;
  auto it = sessions_.find(dev ? handle - kDeviceHandleOffset : handle);
  if (it == sessions_.end() || (!dev && it->second->clientGone)) return nullptr;
  if (device) *device = dev;
  return it->second.get();
}

// May destroy s, so callers must not touch it afterwards. Only the toDevice queues count, since a
// client that has gone can no longer read toClient.
void ZoMemoryStack::freeWhenDrained(int client, Session& s) {
  if (!s.clientGone) return;
  for (const auto& q : s.toDevice)
    if (!q.empty()) return;
  sessions_.erase(client);
}

void ZoMemoryStack::closeEnd(int handle, int peerCode) {
  std::lock_guard<std::mutex> g(mutex_);
  bool dev = false;
  Session* s = find(handle, &dev);
  if (!s) return;
  // Each field is named after the end that closed and is read by the opposite end.
  if (dev)
    s->deviceClosed = peerCode;
  else
    s->clientClosed = peerCode;
  changed_.notify_all();
}

void ZoMemoryStack::setReadPlan(std::vector<size_t> plan) {
  std::lock_guard<std::mutex> g(mutex_);
  plan_ = std::move(plan);
  planPos_ = 0;
}

void ZoMemoryStack::setWaitForData(bool wait) {
  std::lock_guard<std::mutex> g(mutex_);
  wait_ = wait;
}

void ZoMemoryStack::setAcknowledging(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  acknowledging_ = on;
}

size_t ZoMemoryStack::pending(int handle, int channel) const {
  std::lock_guard<std::mutex> g(mutex_);
  if (channel < 0 || channel >= kChannels) return 0;
  // The lookup bypasses find, so bytes a force-closed client left behind are still counted under
  // its handle.
  bool dev = handle >= kDeviceHandleOffset;
  auto it = sessions_.find(dev ? handle - kDeviceHandleOffset : handle);
  if (it == sessions_.end()) return 0;
  return dev ? it->second->toClient[channel].size() : it->second->toDevice[channel].size();
}

void ZoMemoryStack::inject(int handle, int channel, const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> g(mutex_);
  bool dev = false;
  Session* s = find(handle, &dev);
  if (!s || channel < 0 || channel >= kChannels) return;
  // This picks the queue the handle's own end reads, the reverse of the choice in write and
  // takeWritten.
  auto& q = dev ? s->toDevice[channel] : s->toClient[channel];
  q.insert(q.end(), data, data + size);
  changed_.notify_all();
}

std::vector<uint8_t> ZoMemoryStack::takeWritten(int handle, int channel) {
  std::lock_guard<std::mutex> g(mutex_);
  bool dev = false;
  Session* s = find(handle, &dev);
  if (!s || channel < 0 || channel >= kChannels) return {};
  auto& q = dev ? s->toClient[channel] : s->toDevice[channel];
  std::vector<uint8_t> out(q.begin(), q.end());
  q.clear();
  return out;
}

int ZoMemoryStack::openCount() const {
  std::lock_guard<std::mutex> g(mutex_);
  return opened_;
}

int ZoMemoryStack::liveSessions() const {
  std::lock_guard<std::mutex> g(mutex_);
  // A force-closed session can stay in the map while its device end drains it, so the map's size
  // would count too many.
  return int(
      std::count_if(sessions_.begin(), sessions_.end(), [](const auto& s) { return !s.second->clientGone; }));
}

int ZoMemoryStack::netDetect(ZoNetInfo* out) {
  std::memset(out, 0, sizeof *out);
  out->InternetReachable = out->ServerIPResolved = out->ServerHelloAck = 1;
  std::strcpy(out->MyLanIP, "127.0.0.1");
  std::strcpy(out->MyWanIP, "127.0.0.1");
  return 0;
}

int ZoMemoryStack::connectByServer(const char* uid, const char* initString) {
  OpenHandler open;
  AcceptHandler accept;
  {
    // The handlers are copied out and called without the lock. The mutex is not recursive, so a
    // handler that called back into the stack would otherwise deadlock, as would createSession
    // below.
    std::lock_guard<std::mutex> g(mutex_);
    open = onOpen_;
    accept = onAccept_;
  }
  if (open) {
    int r = open(uid ? uid : "", initString ? initString : "");
    if (r < 0) return r;
  }
  int h = createSession();
  // The device end is handed over before the client learns its handle, so bytes may already be
  // waiting when this returns.
  if (accept) accept(uid ? uid : "", deviceHandleOf(h));
  return h;
}

int ZoMemoryStack::forceClose(int handle) {
  std::lock_guard<std::mutex> g(mutex_);
  bool dev = false;
  Session* s = find(handle, &dev);
  if (!s) return kInvalidSession;
  const int client = dev ? handle - kDeviceHandleOffset : handle;
  if (dev) {
    // The session stays in the map so that the client can read what was sent before the close.
    // With the client gone too, nobody is left to free it later, so it goes now.
    s->deviceClosed = kClosedByPeer;
    if (s->clientGone) sessions_.erase(client);
  } else {
    // The client's handle is gone at once; the device end still reads what came before the
    // close, then sees a close by its peer.
    s->clientClosed = kClosedByPeer;
    s->clientGone = true;
    freeWhenDrained(client, *s);
  }
  changed_.notify_all();
  return 0;
}

int ZoMemoryStack::check(int handle, ZoSessionStatus* out) {
  std::lock_guard<std::mutex> g(mutex_);
  bool dev = false;
  Session* s = find(handle, &dev);
  if (!s) return kInvalidSession;
  int closed = dev ? s->clientClosed : s->deviceClosed;
  // The peer's close shows here at once, even with bytes still unread, whereas read and
  // bufferCheck hold it back until the queue is empty.
  if (closed) return closed;
  if (out) {
    out->relay = 0;
    out->remoteIPv4 = 0x7F000001;
    out->localPort = out->wanPort = 40000;
  }
  return 0;
}

int ZoMemoryStack::write(int handle, int channel, const uint8_t* data, int length) {
  std::lock_guard<std::mutex> g(mutex_);
  bool dev = false;
  Session* s = find(handle, &dev);
  if (!s) return kInvalidSession;
  if (channel < 0 || channel >= kChannels || length < 0) return -5;
  // An end's own close is tested before its peer's, so with both closed the caller gets
  // kClosedByCall.
  if ((dev ? s->deviceClosed : s->clientClosed)) return kClosedByCall;
  if (int peer = dev ? s->clientClosed : s->deviceClosed) return peer;
  auto& q = dev ? s->toClient[channel] : s->toDevice[channel];
  if (length > 0) q.insert(q.end(), data, data + length);
  if (!dev) s->clientWrote[channel] += uint32_t(length);
  changed_.notify_all();
  return length;
}

int ZoMemoryStack::read(int handle, int channel, uint8_t* buffer, int* length, uint32_t timeoutMs) {
  int want = length ? *length : 0;
  if (length) *length = 0;
  if (!buffer || want <= 0 || channel < 0 || channel >= kChannels) return -5;
  std::unique_lock<std::mutex> g(mutex_);
  // The deadline is fixed once, so wake-ups meant for other sessions don't lengthen the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int got = 0;
  while (true) {
    bool dev = false;
    // The session is looked up again on each pass because the wait releases the mutex, and another
    // thread may have freed it meanwhile.
    Session* s = find(handle, &dev);
    if (!s) return kInvalidSession;
    auto& q = dev ? s->toDevice[channel] : s->toClient[channel];
    if (!q.empty()) {
      size_t n = std::min<size_t>(q.size(), size_t(want - got));
      if (!plan_.empty()) {
        // The plan position is shared by all sessions and moves only when there is data. With plan
        // {0, 5}, ten bytes queued and 8 wanted, the first call gives 1 byte and the next 5, both
        // with kTimeOut.
        size_t cut = plan_[planPos_++ % plan_.size()];
        n = std::min(n, std::max<size_t>(cut, 1));
      }
      std::copy(q.begin(), q.begin() + long(n), buffer + got);
      q.erase(q.begin(), q.begin() + long(n));
      got += int(n);
      *length = got;
      if (got == want) return 0;
      if (!plan_.empty()) return kTimeOut;  // a cut read ends like a time-out with part of it
      continue;
    }
    // Reached only with an empty queue, so bytes written before a close are delivered first.
    if (int closed = dev ? s->clientClosed : s->deviceClosed) {
      // This may free the session, which is why the code was copied first; the device end's next
      // call then gets kInvalidSession.
      if (dev) freeWhenDrained(handle - kDeviceHandleOffset, *s);
      return closed;
    }
    if (!wait_ || std::chrono::steady_clock::now() >= deadline) return kTimeOut;
    changed_.wait_until(g, deadline);
  }
}

int ZoMemoryStack::bufferCheck(int handle, int channel, uint32_t* written, uint32_t* readable) {
  std::lock_guard<std::mutex> g(mutex_);
  bool dev = false;
  Session* s = find(handle, &dev);
  if (!s) return kInvalidSession;
  if (channel < 0 || channel >= kChannels) return -30;
  auto& in = dev ? s->toDevice[channel] : s->toClient[channel];
  if (in.empty()) {
    if (int closed = dev ? s->clientClosed : s->deviceClosed) return closed;
  }
  // Written bytes count as acknowledged at once (the pipe has no window), unless told otherwise.
  if (written) *written = acknowledging_ || dev ? 0 : s->clientWrote[channel];
  if (readable) *readable = uint32_t(in.size());
  return 0;
}
