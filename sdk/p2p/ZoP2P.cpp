// The transport wrappers and the channel framing. One implementation serves both stacks; where
// the two forms differ (extended request headers, payload read chunks, the drain), the stack's
// nativeForm() decides.
#include "sdk/p2p/ZoP2P.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/ipv4_text.h"
#include "sdk/p2p/ZoP2PStack.h"
#include "sdk/tools/Zo_Log.h"

namespace {

constexpr int kAbortSlots = 200;           // handles 0..199 have an abort flag
constexpr int kFramePayloadChunk = 32768;  // native form: bytes per payload read
constexpr uint32_t kPayloadChunkWaitMs = 100;
// Equals four write chunks of 32768 bytes. It also caps the length of one frame, since a longer
// one is refused even when nothing is waiting on the channel.
constexpr uint32_t kFrameWriteWindow = 131072;  // unacknowledged bytes a frame write may leave
constexpr int kFrameWriteChunk = 32768;
constexpr int kDrainBuffer = 51200;
constexpr uint32_t kDrainWaitMs = 100;  // per drain read; a drain of n quiet reads lasts n × this
// Waiting longer is the normal answer to this code, so the read loops go on after it and treat
// other failing codes as final.
constexpr int kReadWouldTimeOut = -3;   // the stacks' time-out code

// One table of abort flags per transport number, written by the thread that stops a stream and
// polled by the reader.
std::atomic<uint8_t> g_abort[2][kAbortSlots];

// Yields null for a transport or handle outside the table. The helpers below accept null, so a
// stream on handle 200 can still be read, but ZO_P2P_AbortRead cannot stop it.
std::atomic<uint8_t>* abortFlag(int transport, int handle) {
  if (transport < 0 || transport > 1 || handle < 0 || handle >= kAbortSlots) return nullptr;
  return &g_abort[transport][handle];
}
// The acquire load pairs with the release stores in ZO_P2P_AbortRead and clearAbort. A null flag
// reads as not aborted.
bool aborted(std::atomic<uint8_t>* flag) { return flag && flag->load(std::memory_order_acquire); }
void clearAbort(std::atomic<uint8_t>* flag) {
  if (flag) flag->store(0, std::memory_order_release);
}

// Channels whose byte stream may not stand at a frame's start: a drain that read part of a frame
// before it ended, or a reader stopped part way through one. The next frame read there passes over
// bytes up to the next whole frame header instead of taking them for one. Elsewhere a header that
// is not one means a broken stream, and the caller closes the session.
constexpr int kFrameChannels = 8;
constexpr size_t kMostPassedOver = size_t(4) << 20;  // then the stream is taken for broken
std::atomic<uint8_t> g_unsynced[2][kAbortSlots][kFrameChannels];

// Uses abortFlag only as the range check for transport and handle, which keeps the two tables'
// bounds the same. Channel 8 or above gives null, and such a channel is handled as always in step.
std::atomic<uint8_t>* unsyncedFlag(int transport, int handle, int channel) {
  if (!abortFlag(transport, handle) || channel < 0 || channel >= kFrameChannels) return nullptr;
  return &g_unsynced[transport][handle][channel];
}
void setUnsynced(std::atomic<uint8_t>* flag, bool on) {
  if (flag) flag->store(on ? 1 : 0, std::memory_order_release);
}

// A header a frame can start with: its magic, and a payload that fits `room`.
bool frameHeaderFits(const uint8_t* header, bool download, uint32_t room) {
  uint32_t magic = zoLoad32(header);
  uint32_t length = zoLoad32(header + 4);
  if (download) return magic == kZoDownloadMagic && length <= room;
  // A marker's length field is not tested, because readFrame returns a marker without reading any
  // payload for it.
  return zoIsFrameMarker(magic) || (zoIsFramePayloadMagic(magic) && length <= room);
}

#define ZO_ERR(text, v1, v2) Zo_LogE2(__FILE__, __func__, __LINE__, (text), (v1), (v2), 0, 1, 1)
#define ZO_INFO1(text, v1) Zo_LogE1(__FILE__, __func__, __LINE__, (text), (v1), 0, 1, 0)

// Reads exactly `n` bytes into `dst`, continuing after time-outs; 0, or the failing read's code.
int readFully(ZoP2PStack& s, int handle, int channel, uint8_t* dst, int n, uint32_t timeoutMs,
              std::atomic<uint8_t>* abort, bool abortBeforeEachRead) {
  // The time-out applies to each read, not to the whole call: time-outs repeat until the bytes are
  // in, a read fails otherwise, or the abort flag is seen.
  int got = 0;
  bool first = true;
  while (got < n) {
    // The first read always takes place. Later passes look at the flag first, so an abort is
    // noticed within about one read time-out.
    if (abortBeforeEachRead && !first && aborted(abort)) return kZoErrAborted;
    first = false;
    int len = n - got;
    // len goes in as the space left and comes back as the bytes delivered.
    int r = s.read(handle, channel, dst + got, &len, timeoutMs);
    // Bytes are counted before the result is judged, since a read that timed out may still have
    // taken some from the stream. With n = 16, a time-out that brought 10 bytes leaves got at 10,
    // and the next read asks for 6 at dst + 10. Dropping the 10 would shift everything that
    // follows.
    if (len > 0 && len <= n - got) got += len;
    if (r != 0 && r != kReadWouldTimeOut) return r;
  }
  return 0;
}

int request(int transport, int handle, int channel, int command, const uint8_t* payload, int length,
            bool extended, uint16_t check, uint32_t extra) {
  ZoP2PStack* s = ZoP2P_Stack(transport);
  if (!s) return 0;
  // The sign is tested first, so the cast to unsigned sees only non-negative lengths.
  if (length < 0 || uint32_t(length) > kZoIOCtrlMaxPayload) {
    ZO_ERR("request payload too long", handle, length);
    return kZoErrRequest;
  }
  if (channel != kZoChannelIOCtrl) {
    ZO_ERR("request on a channel other than 0", handle, channel);
    return kZoErrRequest;
  }
  // Header and payload go into one buffer so that a single write carries the whole message. The
  // vector starts zeroed, so a null payload with a positive length is sent as that many zero
  // bytes.
  std::vector<uint8_t> message(kZoIOCtrlHeaderSize + size_t(length));
  ZoIOCtrlHeader h;
  h.length = uint32_t(length);
  h.command = uint32_t(command);
  // The LKCS form never carries the extended fields.
  if (extended && s->nativeForm()) {
    h.flag = kZoIOCtrlFlagExtended;
    h.check = check;
    h.extra = extra;
    ZO_ERR("extended request check / extra", check, int(extra));
  }
  h.encode(message.data());
  if (payload && length > 0) std::memcpy(message.data() + kZoIOCtrlHeaderSize, payload, size_t(length));
  int r = s->write(handle, channel, message.data(), int(message.size()));
  // A non-negative result counts as success, and the caller gets 0, not the stack's value.
  if (r < 0) {
    ZO_ERR("request write failed", handle, r);
    return r;
  }
  return 0;
}

int readResponse(int transport, int handle, int channel, uint32_t* command, uint8_t* buffer, int* flag,
                 uint16_t* check, int bufferSize, int timeoutMs) {
  ZoP2PStack* s = ZoP2P_Stack(transport);
  if (!s) return 0;
  if (channel != kZoChannelIOCtrl && channel != kZoChannelTalk && channel != kZoChannelEvent)
    return kZoErrBadChannel;
  if (!buffer || bufferSize < 0) return kZoErrBadChannel;
  uint32_t written = 0, readable = 0;
  int r = s->bufferCheck(handle, channel, &written, &readable);
  if (r < 0) {
    ZO_ERR("channel check failed", handle, r);
    return r;
  }
  // An idle channel is reported at once, without waiting timeoutMs. Once at least one byte is
  // there, the code commits to the whole message and waits through time-outs for the rest.
  if (readable == 0) return kZoErrNothing;

  uint8_t head[kZoIOCtrlHeaderSize];
  // No abort flag is passed, so ZO_P2P_AbortRead does not cut a reply short; it acts on frame
  // reads only.
  r = readFully(*s, handle, channel, head, int(kZoIOCtrlHeaderSize), uint32_t(timeoutMs), nullptr, false);
  if (r != 0) {
    ZO_ERR("reply header read failed", handle, r);
    return r;
  }
  ZoIOCtrlHeader h = ZoIOCtrlHeader::decode(head);
  // The outputs are set before the magic, length and status tests, so a caller may find them
  // filled although the result is negative. check is written only for a reply with the extended
  // flag, so the caller must give it a starting value.
  if (command) *command = h.command;
  if (flag) *flag = h.flag;
  if (h.flag == kZoIOCtrlFlagExtended && check) *check = h.check;
  if (s->nativeForm())
    Zo_LogE6(__FILE__, __func__, __LINE__, "reply", int(h.magic), int(h.command), int(h.length), h.status,
             h.flag, h.check, 1, 1, 0);
  else
    Zo_LogE6(__FILE__, __func__, __LINE__, "reply", channel, int(h.magic), int(h.command), int(h.length),
             h.status, h.flag, 0, 1, 0);

  if (h.magic != kZoIOCtrlMagic) {
    std::memset(buffer, 0, size_t(bufferSize));
    ZO_ERR("reply with a bad magic", handle, int(h.magic));
    return kZoErrBadMagic;
  }
  // Replies on channels 0 and 4 are at most 10240 bytes; the alarm log on channel 1 may use the
  // whole buffer its reader gives. A longer announcement is a framing error: its payload stays
  // unread, so the caller must close the session.
  uint32_t limit = uint32_t(bufferSize);
  // For a 20000-byte buffer the limit becomes 10240 on channels 0 and 4 and stays 20000 on the
  // talk channel.
  if (channel != kZoChannelTalk && limit > kZoIOCtrlMaxPayload) limit = kZoIOCtrlMaxPayload;
  if (h.length > limit) {
    std::memset(buffer, 0, size_t(bufferSize));
    ZO_ERR("reply longer than allowed", handle, int(h.length));
    return kZoErrReplyTooLong;
  }
  if (h.length > 0) {
    r = readFully(*s, handle, channel, buffer, int(h.length), uint32_t(timeoutMs), nullptr, false);
    if (r != 0) {
      ZO_ERR("reply payload read failed", handle, r);
      return r;
    }
  }
  // The status is judged only after the payload has been read. An error reply is thereby taken
  // from the stream whole, and the next read starts at a header. The buffer is then cleared so
  // that no error payload passes for data.
  if (h.status == -2) {
    std::memset(buffer, 0, size_t(bufferSize));
    return kZoErrUnsupported;
  }
  if (h.status < 0) {
    std::memset(buffer, 0, size_t(bufferSize));
    return kZoErrReply;
  }
  return int(h.length);
}

int readFrame(int transport, int handle, int channel, uint8_t* buffer, int bufferSize, int timeoutMs,
              size_t headerSize, bool download) {
  ZoP2PStack* s = ZoP2P_Stack(transport);
  if (!s) return 0;
  std::atomic<uint8_t>* abort = abortFlag(transport, handle);
  // An abort concerns only the read in progress: a request left from before this call is dropped
  // here, otherwise a stopped stream could not be read again on this handle.
  clearAbort(abort);
  // The buffer must hold at least the header. The unsigned subtractions of headerSize from
  // bufferSize further down rely on this.
  if (!buffer || bufferSize < int(headerSize)) return kZoErrBadFrame;
  uint32_t written = 0, readable = 0;
  int r = s->bufferCheck(handle, channel, &written, &readable);
  if (r < 0) {
    ZO_ERR("channel check failed", handle, r);
    return r;
  }
  // No waiting data gives 0, meaning no frame yet; the caller may simply ask again.
  if (readable == 0) return 0;

  // From the first byte taken until the frame is whole, an abort leaves the stream inside a frame
  // (a failed read ends the session, whose stream is not read again).
  std::atomic<uint8_t>* unsynced = unsyncedFlag(transport, handle, channel);
  // Passes the result through and marks the channel only for an abort. Returns made before the
  // first byte is taken, or after the last one, do not go through it, because the stream then
  // stands between frames.
  auto cut = [unsynced](int result) -> int {
    if (result == kZoErrAborted) setUnsynced(unsynced, true);
    return result;
  };
  // Reads header bytes from `got` on, continuing after time-outs.
  auto readHeader = [&](size_t got) -> int {
    // got is 0 for a fresh header and headerSize - 1 when the search below needs just one more
    // byte at the end.
    while (got < headerSize) {
      if (aborted(abort)) return kZoErrAborted;
      int len = int(headerSize - got);
      int rr = s->read(handle, channel, buffer + got, &len, uint32_t(timeoutMs));
      if (len > 0 && size_t(len) <= headerSize - got) got += size_t(len);
      if (rr != 0 && rr != kReadWouldTimeOut) {
        ZO_ERR("frame header read failed", handle, rr);
        return rr;
      }
    }
    return 0;
  };
  if (aborted(abort)) return kZoErrAborted;
  r = readHeader(0);
  if (r != 0) return cut(r);
  if (aborted(abort)) return cut(kZoErrAborted);
  const uint32_t room = uint32_t(bufferSize) - uint32_t(headerSize);
  // The search runs only on a channel marked as out of step. Elsewhere a wrong header goes
  // straight to the checks below and fails as kZoErrBadFrame.
  if (unsynced && unsynced->load(std::memory_order_acquire)) {
    size_t passed = 0;
    // Slides a header-sized window over the stream one byte at a time. With three stray bytes
    // before a fitting header, and no chance match among them, the loop drops three bytes and ends
    // with passed = 3. If the limit is reached first, the checks below judge whatever the window
    // then holds.
    for (; passed < kMostPassedOver && !frameHeaderFits(buffer, download, room); ++passed) {
      std::memmove(buffer, buffer + 1, headerSize - 1);
      r = readHeader(headerSize - 1);
      if (r != 0) return cut(r);
    }
    if (passed > 0)
      ZO_ERR("bytes passed over to the next frame", handle, int(std::min<size_t>(passed, INT32_MAX)));
    // Cleared only once the search has ended. An abort or a failed read during it returns earlier
    // and leaves the mark set, so the next call goes on searching.
    setUnsynced(unsynced, false);
  }

  uint32_t magic = zoLoad32(buffer);
  uint32_t length = zoLoad32(buffer + 4);
  if (download) {
    if (magic != kZoDownloadMagic) {
      ZO_ERR("download packet with a bad magic", handle, int(magic));
      return kZoErrBadFrame;
    }
  } else if (zoIsFrameMarker(magic)) {
    // A marker has no payload here: the result is its magic value instead of a byte count, and the
    // caller has to tell the two apart.
    ZO_INFO1("marker frame", int(magic));
    return int(magic);
  } else if (!zoIsFramePayloadMagic(magic)) {
    ZO_ERR("frame with a bad magic", handle, int(magic));
    return kZoErrBadFrame;
  }
  // Needed for channels in step, whose header has not been through frameHeaderFits. It keeps the
  // payload reads inside the buffer.
  if (length > uint32_t(bufferSize) - uint32_t(headerSize)) {
    ZO_ERR("frame longer than the buffer", handle, int(length));
    return kZoErrBadFrame;
  }

  uint8_t* payload = buffer + headerSize;
  // The native form reads in bounded pieces with a fixed 100 ms wait and ignores timeoutMs here.
  // When each read is filled, a payload of 70000 bytes arrives as 32768, 32768 and 4464.
  if (s->nativeForm() && !download) {
    uint32_t done = 0;
    while (done < length) {
      int len = int(std::min<uint32_t>(length - done, kFramePayloadChunk));
      int want = len;
      r = s->read(handle, channel, payload + done, &len, kPayloadChunkWaitMs);
      // Counted before the result is examined, as a read that timed out may have delivered part of
      // the chunk.
      if (len > 0 && len <= want) done += uint32_t(len);
      if (r == kReadWouldTimeOut) {
        // Nothing came in the whole wait: pause before asking again. A read that brought part
        // of the chunk goes straight on.
        if (len <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(kPayloadChunkWaitMs));
      } else if (r < 0) {
        ZO_ERR("frame payload read failed", handle, r);
        return cut(r);
      }
      // Checked only while bytes are still missing. An abort that comes with the last piece is
      // left to the test after the payload, which does not mark the channel.
      if (done < length && aborted(abort)) return cut(kZoErrAborted);
    }
  } else if (length > 0) {
    // Here the whole payload is asked for at once with the caller's time-out, and the abort flag
    // is looked at between reads.
    r = readFully(*s, handle, channel, payload, int(length), uint32_t(timeoutMs), abort, true);
    if (r != 0) {
      if (r != kZoErrAborted) ZO_ERR("frame payload read failed", handle, r);
      return cut(r);
    }
  }
  // The frame is complete, so the caller is told of the abort but the channel is not marked: the
  // next byte starts a new frame.
  if (aborted(abort)) return kZoErrAborted;
  // The count includes the header, which stays at the start of the buffer with the payload right
  // behind it.
  return int(headerSize + length);
}

int writeFrame(int transport, int handle, int channel, const uint8_t* data, int length) {
  ZoP2PStack* s = ZoP2P_Stack(transport);
  if (!s) return 0;
  if (length <= 0) return 0;
  if (!data) return kZoErrRequest;
  uint32_t written = 0, readable = 0;
  int r = s->bufferCheck(handle, channel, &written, &readable);
  if (r < 0) {
    ZO_ERR("channel check failed", handle, r);
    return r;
  }
  // The first test keeps the unsigned subtraction from wrapping when more than the window is
  // already waiting. With 100000 bytes unacknowledged, 31072 are left, so a frame of 31073 is
  // refused. The refusal comes before the first write, so a full window never leaves half a frame
  // in the stream.
  if (written >= kFrameWriteWindow || kFrameWriteWindow - written < uint32_t(length)) {
    ZO_ERR("frame write window full", handle, int(written));
    return kZoErrRequest;
  }
  int done = 0;
  while (done < length) {
    int n = std::min(length - done, kFrameWriteChunk);
    r = s->write(handle, channel, data + done, n);
    // When a later chunk fails, the earlier ones have already been handed to the stack, so the
    // peer may receive the start of a frame without its end.
    if (r < 0) {
      ZO_ERR("frame write failed", handle, r);
      return r;
    }
    done += n;
  }
  return 0;
}

// Empties a channel of old data by reading until `count` reads have brought nothing. A count of 10
// allows ten quiet reads, about one second, and the deadline is set to the same 1000 ms. A count
// of 0 or less reads nothing.
int startChannel(int transport, int handle, int channel, int count) {
  ZoP2PStack* s = ZoP2P_Stack(transport);
  if (!s) return 0;
  std::vector<uint8_t> scratch(kDrainBuffer);
  // A camera that goes on sending (a stop it has not acted on yet, or never will) gives no quiet
  // reads: the drain then ends when its quiet reads would have, so a start never hangs in it.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(int64_t(std::max(count, 0)) * kDrainWaitMs);
  while (count > 0) {
    // Failed reads do not end the drain in this form, so a broken session has to be noticed
    // through the channel check, whose code is returned.
    if (!s->nativeForm()) {
      uint32_t w = 0, rd = 0;
      int c = s->bufferCheck(handle, channel, &w, &rd);
      if (c < 0) return c;
    }
    int len = kDrainBuffer;
    int r = s->read(handle, channel, scratch.data(), &len, kDrainWaitMs);
    // In the native form a failing read ends the drain, yet the call still returns 0; the failure
    // will show in the caller's next operation if it lasts.
    if (s->nativeForm() && ((r < 0 && r != kReadWouldTimeOut) || len < 0)) break;
    if (r < 0 && r != kReadWouldTimeOut) ZO_ERR("drain read failed", handle, r);
    if (len > 0) {
      ZO_ERR("drained bytes", count, len);
      setUnsynced(unsyncedFlag(transport, handle, channel), true);  // a frame may end after the drain
    } else {
      // Only a read that brought nothing counts down; one with data leaves the count as it is, and
      // the deadline bounds that case.
      --count;
    }
    if (count > 0 && std::chrono::steady_clock::now() >= deadline) {
      ZO_ERR("drain ended with the channel still busy", handle, channel);
      break;
    }
  }
  return 0;
}

int sessionStatus(int transport, int handle, int* mode) {
  ZoP2PStack* s = ZoP2P_Stack(transport);
  if (!s) return 0;
  ZoSessionStatus st;
  int r = s->check(handle, &st);
  // On failure the mode is left unwritten, so the caller must look at the result first.
  if (r != 0) {
    if (s->nativeForm()) ZO_ERR("session check failed", handle, r);
    return r;
  }
  if (mode)
    *mode = s->nativeForm() ? ZoP2P_NativeConnectMode(st.relay, st.remoteIPv4)
                            : ZoP2P_LkcsConnectMode(st.relay, st.localPort, st.wanPort, st.remoteIPv4);
  return 0;
}

bool isPrivate(uint32_t ip) {
  return (ip >> 24) == 10 || (ip >> 20) == ((172u << 4) | 1) || (ip >> 16) == ((192u << 8) | 168) ||
         (ip >> 16) == ((169u << 8) | 254);
}

void printNetInfo(const char* stackName, int code, const ZoNetInfo& info) {
  const char* file = __FILE__;
  if (code != 0)
    std::printf("(%s%d)%s: \n%s_NetworkDetect error %d \n", file, __LINE__, __func__, stackName, code);
  std::printf("(%s%d)%s: \n-------------- NetInfo: -------------------\n", file, __LINE__, __func__);
  std::printf("(%s%d)%s: \nInternet Reachable     : %s\n", file, __LINE__, __func__,
              info.InternetReachable == 1 ? "YES" : "NO");
  std::printf("(%s%d)%s: \nP2P Server IP resolved : %s\n", file, __LINE__, __func__,
              info.ServerIPResolved == 1 ? "YES" : "NO");
  std::printf("(%s%d)%s: \nP2P Server Hello Ack   : %s\n", file, __LINE__, __func__,
              info.ServerHelloAck == 1 ? "YES" : "NO");
  std::printf("(%s%d)%s: \nLocal NAT Type         :", file, __LINE__, __func__);
  static const char* const kNat[] = {"Unknow", "IP-Restricted Cone", "Port-Restricted Cone", "Symmetric"};
  // The range test guards the table index; for another value only the heading is printed.
  if (info.NAT_Type >= 0 && info.NAT_Type <= 3)
    std::printf("(%s%d)%s: \n %s\n", file, __LINE__, __func__, kNat[int(info.NAT_Type)]);
  // One byte longer than the 16 copied and zeroed beforehand, so the text ends even when the field
  // fills all 16.
  char lan[17] = {0}, wan[17] = {0};
  std::memcpy(lan, info.MyLanIP, 16);
  std::memcpy(wan, info.MyWanIP, 16);
  std::printf("(%s%d)%s: \nMy Wan IP : %s\n", file, __LINE__, __func__, wan);
  std::printf("(%s%d)%s: \nMy Lan IP : %s\n", file, __LINE__, __func__, lan);
  std::fflush(stdout);
}

int initStack(int transport, const char* initString) {
  ZoP2PStack* s = ZoP2P_Stack(transport);
  if (!s) return 0;
  // The init string itself is a server list: it is not logged.
  uint32_t v = s->version();
  Zo_LogE4(__FILE__, __func__, __LINE__, "stack version", int(v >> 24), int((v >> 16) & 255),
           int((v >> 8) & 255), int(v & 255), 0, 1, 0);
  int r = s->init(initString);
  Zo_LogE1(__FILE__, __func__, __LINE__, "stack init", r, 0, 1, s->nativeForm() ? 1 : 0);
  // Set only after a successful init; a failed one returns its code with nothing further done.
  if (r == 0) s->superNode(0);
  return r;
}

int openSession(int transport, int* handle, const char* uid, const char* initString) {
  ZoP2PStack* s = ZoP2P_Stack(transport);
  if (!s) return 0;
  if (!uid) return -4;
  // A null init string selects the plain connect. ZO_P2P_SessionOpenByServer turns null into an
  // empty string before calling, so it always takes the by-server path, and ZO_P2P_SessionOpen
  // passes null on purpose to take the other.
  int r = initString ? s->connectByServer(uid, initString) : s->connect(uid);
  // A non-negative result is the session handle itself. It goes out through the pointer, and the
  // function returns 0.
  if (r < 0) {
    Zo_LogE1(__FILE__, __func__, __LINE__, uid, r, 0, 1, 1);
    return r;
  }
  if (handle) *handle = r;
  // A new session on a handle that an earlier one used starts at a frame's start on every channel.
  for (int channel = 0; channel < kFrameChannels; ++channel)
    setUnsynced(unsyncedFlag(transport, r, channel), false);
  return 0;
}

}  // namespace

int ZoP2P_NativeConnectMode(int relay, uint32_t remoteIPv4) {
  // Only the value 1 means relayed here, while the LKCS form takes any non-zero value. A relay of
  // 2 is therefore judged by address in this form and reported as relayed in the other.
  if (relay == 1) return 1;
  return isPrivate(remoteIPv4) ? 2 : 0;
}

int ZoP2P_LkcsConnectMode(int relay, uint16_t localPort, uint16_t wanPort, uint32_t remoteIPv4) {
  if (relay != 0) return 1;
  return (localPort == wanPort && isPrivate(remoteIPv4)) ? 2 : 0;
}

int ZO_NT_P2P_IsIPv4Text(const char* text) { return zo::checkIPv4Text(text); }

// --- dispatch ---
int ZO_P2P_Init(int t, const char* initString) { return initStack(t, initString); }

int ZO_P2P_DeInit(int t) {
  ZoP2PStack* s = ZoP2P_Stack(t);
  if (!s) return 0;
  // The stack's result is only logged; callers get 0 either way.
  int r = s->deInit();
  Zo_LogE1(__FILE__, __func__, __LINE__, "stack deinit", r, 0, 1, 0);
  return 0;
}

int ZO_P2P_GetSDKInfo(int t) {
  ZoP2PStack* s = ZoP2P_Stack(t);
  if (!s) return 0;
  uint32_t v = s->version();
  Zo_LogE4(__FILE__, __func__, __LINE__, "stack version", int(v >> 24), int((v >> 16) & 255),
           int((v >> 8) & 255), int(v & 255), 0, 1, 0);
  return int(v);
}

int ZO_P2P_GetNetworkDetect(int t) {
  ZoP2PStack* s = ZoP2P_Stack(t);
  if (!s) return 0;
  ZoNetInfo info;
  // Zeroed first because the report is printed even when detection fails, and fields left unfilled
  // then print as NO or as empty text.
  std::memset(&info, 0, sizeof info);
  int r = s->netDetect(&info);
  printNetInfo(s->name(), r, info);
  return r;
}

int ZO_P2P_SessionOpenByServer(int t, int* handle, const char* uid, const char* initString) {
  return openSession(t, handle, uid, initString ? initString : "");
}
int ZO_P2P_SessionOpen(int t, int* handle, const char* uid) { return openSession(t, handle, uid, nullptr); }

int ZO_P2P_CheckServerString(int t, const char* initString) {
  ZoP2PStack* s = ZoP2P_Stack(t);
  return s ? s->checkServerString(initString) : 0;
}

int ZO_P2P_SessionClose(int t, int handle) {
  ZoP2PStack* s = ZoP2P_Stack(t);
  if (!s) return 0;
  // As with deinit, a failed close shows only in the log and the result is 0.
  int r = s->forceClose(handle);
  Zo_LogE2(__FILE__, __func__, __LINE__, "session close", handle, r, 0, 1, 0);
  return 0;
}

int ZO_P2P_ConnectBreak(int t, const char* uid) {
  ZoP2PStack* s = ZoP2P_Stack(t);
  if (!s || !uid) return 0;
  return s->connectBreak(uid);
}

int ZO_P2P_SessionStatus(int t, int handle, int* mode) { return sessionStatus(t, handle, mode); }

int ZO_P2P_Cmd_Request(int t, int h, int ch, int cmd, const uint8_t* p, int n) {
  return request(t, h, ch, cmd, p, n, false, 0, 0);
}
int ZO_P2P_Cmd_RequestExt(int t, int h, int ch, int cmd, const uint8_t* p, int n, uint16_t check) {
  return request(t, h, ch, cmd, p, n, true, check, 0);
}
int ZO_P2P_Cmd_RequestNewExt(int t, int h, int ch, int cmd, const uint8_t* p, int n, uint16_t check,
                             uint32_t extra) {
  return request(t, h, ch, cmd, p, n, true, check, extra);
}
int ZO_P2P_Cmd_ReadResponse(int t, int h, int ch, uint32_t* cmd, uint8_t* buf, int* flag, uint16_t* check,
                            int size, int timeoutMs) {
  return readResponse(t, h, ch, cmd, buf, flag, check, size, timeoutMs);
}
int ZO_P2P_StartChannel(int t, int h, int ch, int count) { return startChannel(t, h, ch, count); }
int ZO_P2P_ChannelQuery(int, int, int) { return 0; }
int ZO_P2P_WriteFrame(int t, int h, int ch, const uint8_t* d, int n) { return writeFrame(t, h, ch, d, n); }
// The three frame readers share readFrame and differ in header size and accepted magic. A caller
// must use the one that matches the stream, because the header size decides where the payload
// begins.
int ZO_P2P_ReadFrame(int t, int h, int ch, uint8_t* b, int size, int timeoutMs) {
  return readFrame(t, h, ch, b, size, timeoutMs, kZoFrameHeaderSize, false);
}
int ZO_P2P_ReadFrame_New(int t, int h, int ch, uint8_t* b, int size, int timeoutMs) {
  return readFrame(t, h, ch, b, size, timeoutMs, kZoFrameHeaderNewSize, false);
}
int ZO_P2P_ReadDownLoad(int t, int h, int ch, uint8_t* b, int size, int timeoutMs) {
  return readFrame(t, h, ch, b, size, timeoutMs, kZoDownloadHeaderSize, true);
}
void ZO_P2P_AbortRead(int t, int h) {
  // Meant to be called from a thread other than the reader's. It only sets the flag: a read
  // already waiting in the stack finishes or times out before the reader notices. Handles outside
  // the table are ignored.
  if (auto* f = abortFlag(t, h)) f->store(1, std::memory_order_release);
}

// --- the two named families ---
#define ZO_FAMILY(PRE, T)                                                                                   \
  int PRE##Init(const char* s) { return ZO_P2P_Init(T, s); }                                                \
  int PRE##DeInit() { return ZO_P2P_DeInit(T); }                                                            \
  int PRE##GetSDKInfo() { return ZO_P2P_GetSDKInfo(T); }                                                    \
  int PRE##GetNetworkDetect() { return ZO_P2P_GetNetworkDetect(T); }                                        \
  int PRE##SessionOpenByServer(int* h, const char* u, const char* s) {                                      \
    return ZO_P2P_SessionOpenByServer(T, h, u, s);                                                          \
  }                                                                                                         \
  int PRE##SessionOpen(int* h, const char* u) { return ZO_P2P_SessionOpen(T, h, u); }                       \
  int PRE##SessionClose(int h) { return ZO_P2P_SessionClose(T, h); }                                        \
  int PRE##SessionStatus(int h, int* m) { return ZO_P2P_SessionStatus(T, h, m); }                           \
  int PRE##Cmd_Request(int h, int ch, int c, const uint8_t* p, int n) {                                     \
    return ZO_P2P_Cmd_Request(T, h, ch, c, p, n);                                                           \
  }                                                                                                         \
  int PRE##Cmd_ReadResponse(int h, int ch, uint32_t* c, uint8_t* b, int* f, uint16_t* k, int sz, int to) {  \
    return ZO_P2P_Cmd_ReadResponse(T, h, ch, c, b, f, k, sz, to);                                           \
  }                                                                                                         \
  int PRE##StartChannel(int h, int ch, int n) { return ZO_P2P_StartChannel(T, h, ch, n); }                  \
  int PRE##ChannelQuery(int, int) { return 0; }                                                             \
  int PRE##WriteFrame(int h, int ch, const uint8_t* d, int n) { return ZO_P2P_WriteFrame(T, h, ch, d, n); } \
  int PRE##ReadFrame(int h, int ch, uint8_t* b, int sz, int to) {                                           \
    return ZO_P2P_ReadFrame(T, h, ch, b, sz, to);                                                           \
  }                                                                                                         \
  int PRE##ReadFrame_New(int h, int ch, uint8_t* b, int sz, int to) {                                       \
    return ZO_P2P_ReadFrame_New(T, h, ch, b, sz, to);                                                       \
  }                                                                                                         \
  int PRE##ReadDownLoad(int h, int ch, uint8_t* b, int sz, int to) {                                        \
    return ZO_P2P_ReadDownLoad(T, h, ch, b, sz, to);                                                        \
  }                                                                                                         \
  void PRE##AbortRead(int h) { ZO_P2P_AbortRead(T, h); }

// Each expansion defines one full set of named functions that forward to the numbered ones with a
// fixed transport.
ZO_FAMILY(ZO_NT_P2P_, kZoTransportNative)
ZO_FAMILY(ZO_LK_P2P_, kZoTransportLkcs)

int ZO_NT_P2P_Cmd_RequestExt(int h, int ch, int c, const uint8_t* p, int n, uint16_t k) {
  // The extended requests are written by hand for the native family only, since request() drops
  // the extended fields on a stack without the native form.
  return ZO_P2P_Cmd_RequestExt(kZoTransportNative, h, ch, c, p, n, k);
}
int ZO_NT_P2P_Cmd_RequestNewExt(int h, int ch, int c, const uint8_t* p, int n, uint16_t k, uint32_t x) {
  return ZO_P2P_Cmd_RequestNewExt(kZoTransportNative, h, ch, c, p, n, k, x);
}
