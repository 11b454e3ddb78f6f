// The simulated camera's SD card on the session: recording lists on channel 0, and remote
// playback of a recording on channel 3 in real time (start, stop, pause toggle, seek), ending with
// the end marker.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "sdk/AES_Code/zo_p2p_aes_ende.h"
#include "sdk/control/ZoCommandFunction.h"
#include "sdk/control/ZoDeviceInfo.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/tools/Zo_Primitives.h"
#include "tools/sim/ZoCameraPeer.h"

namespace {

// Answers the SD-card commands of one session and plays recordings back to the client. List
// requests are answered on the spot in one or more packets, while a start command replies first
// and then hands copies of the chosen recordings to a sender thread. That thread merges pictures
// and sound into one timed schedule and writes it to channel 3 as the clock reaches each item. The
// command side steers it through atomic flags in the session's playback state: stop, pause and a
// pending seek percentage. A new start first stops and joins the running thread, so a session has
// at most one stream.
constexpr int kCmdListNew = 0x4159, kCmdList2 = 0x413D, kCmdList3 = 0x412D, kCmdListOld = 0x2001;
constexpr int kCmdPlayNew = 0x4180, kCmdPlay2 = 0x415D, kCmdPlayOld = 0x2003;
constexpr int kCmdSeekNew = 0x4181, kCmdSeekOld = 0x4125;
constexpr int kCmdPlayRange = 0x418A;

// A packet header holds the packet number, the total over all packets, the last flag and this
// packet's count; an entry holds start, end, size and type.
constexpr size_t kListHeaderBytes = 12;
constexpr size_t kListEntryBytes = 24;
constexpr int kMaxEntriesPerPacket = 255;  // the count is one byte
// The stream thread looks at stop, pause and seek requests at least this often while it waits.
constexpr auto kPoll = std::chrono::milliseconds(5);
constexpr size_t kSoundBlockBytes = 160;  // 20 ms of A-law at 8000 Hz
constexpr int kKeyCipherBytes = 96;

// The 0x4180 family carries the action as 16 bits at offset 4, the range command 0x418A as 32 bits
// at the same offset.
enum Action : uint16_t { kActionStart = 1, kActionStop = 2, kActionPause = 3 };

// One item of the playback stream, in sending order.
struct Item {
  uint32_t timeMs = 0;  // within the whole playback
  bool audio = false;
  bool key = false;
  // Points into the frames or sound of the Programme that holds the item, so it is valid only as
  // long as those vectors are not resized.
  const std::vector<uint8_t>* data = nullptr;
};

// Times and frames of one or more recordings played one after the other.
struct Programme {
  std::vector<std::vector<ZoSimFrame>> frames;  // per recording
  std::vector<std::vector<uint8_t>> sound;      // A-law frames made from the live sound
  std::vector<Item> items;
  // The summed length of the recordings; seek percentages are taken of it, and the end marker is
  // stamped with it.
  uint32_t durationMs = 0;
};

}  // namespace

// The sender thread uses this object and the Session by reference, so both must outlive it; the
// destructor joins the thread for that reason.
struct ZoCameraPeer::PlaybackWork {
  explicit PlaybackWork(const std::atomic<bool>& serveStop) : sessionStop(serveStop) {}
  ~PlaybackWork() { stopStream(); }
  // The flag is lowered only after the join, otherwise the thread could miss it and play on. Pause
  // and a pending seek are cleared too, so the next stream starts running and from its beginning.
  void stopStream() {
    streamStop = true;
    if (sender.joinable()) sender.join();
    streamStop = false;
    paused = false;
    seekPercent = 0;
  }
  bool stopping() const { return streamStop || sessionStop; }

  const std::atomic<bool>& sessionStop;
  std::atomic<bool> streamStop{false};
  std::atomic<bool> paused{false};
  std::atomic<int> seekPercent{0};  // a seek waiting for the stream thread (0: none)
  std::thread sender;
};

std::shared_ptr<ZoCameraPeer::PlaybackWork> ZoCameraPeer::newPlaybackWork(Session&,
                                                                          const std::atomic<bool>& stop) {
  return std::make_shared<PlaybackWork>(stop);
}

void ZoCameraPeer::offerSdCommands(std::vector<uint8_t>& bitmap) const {
  if (config_.sdDir.empty() || config_.sdOldCommands) return;
  // Each command has a bit, lowest bit first: index 10 is bit 2 of byte 1. An id without an index,
  // or one beyond the bitmap's end, is skipped.
  for (int id : {kCmdListNew, kCmdPlayNew, kCmdSeekNew, kCmdPlayRange, 0x4131}) {
    int index = ZoCommandId_Index(id);
    if (index >= 0 && size_t(index / 8) < bitmap.size())
      bitmap[size_t(index / 8)] |= uint8_t(1u << (index % 8));
  }
}

// Sends the recordings between the two requested times, split over as many packets as needed. A
// request needs 20 bytes: two 8-byte times at offsets 4 and 12. The first failed reply ends the
// list and its code is returned.
int ZoCameraPeer::recordList(Session& s, int command, const std::vector<uint8_t>& payload) {
  if (config_.listDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(config_.listDelayMs));
  if (config_.listFault == 3 || payload.size() < 20) return reply(s, uint32_t(command), -1, {});
  ZoTimeDay from = ZoTimeDay::decode(payload.data() + 4), to = ZoTimeDay::decode(payload.data() + 12);
  std::vector<ZoSimRecording> list = sdCard_.between(from, to);
  if (config_.device && config_.device->sdFormatted()) list.clear();  // a formatted card lists nothing
  // At least one entry per packet, or the loop below would never advance.
  const size_t per = size_t(std::clamp(config_.listPerPacket, 1, kMaxEntriesPerPacket));
  size_t at = 0;
  uint32_t packet = 0;
  // With 600 recordings and 255 per packet this sends 255, 255 and 90 entries, the last flag set
  // on packet number 2. The body runs once even for an empty list, so the client still gets a
  // packet with count 0 and the last flag.
  do {
    size_t n = std::min(per, list.size() - at);
    bool last = at + n == list.size();
    std::vector<uint8_t> p(kListHeaderBytes + n * kListEntryBytes, 0);
    zoStore32(p.data(), packet);
    zoStore32(p.data() + 4, uint32_t(list.size()));
    p[8] = last && config_.listFault != 1 ? 1 : 0;
    // The false count is capped at 255 so that it does not wrap in its single byte.
    p[9] = uint8_t(config_.listFault == 2 ? std::min<size_t>(n + 5, 255) : n);
    for (size_t k = 0; k < n; ++k) {
      const ZoSimRecording& r = list[at + k];
      uint8_t* e = p.data() + kListHeaderBytes + k * kListEntryBytes;
      r.start.encode(e);
      r.end.encode(e + 8);
      zoStore32(e + 16, r.size);
      e[20] = uint8_t(r.type);
    }
    int rc = reply(s, uint32_t(command), 0, std::move(p));
    if (rc < 0) return rc;
    if (stats_) ++stats_->listPackets;
    at += n;
    ++packet;
  } while (at < list.size());
  return 0;
}

bool ZoCameraPeer::playbackCommand(Session& s, PlaybackWork& work, int command,
                                   const std::vector<uint8_t>& payload, int* result) {
  switch (command) {
    case kCmdListNew:
    case kCmdList2:
    case kCmdList3:
    case kCmdListOld:
      *result = recordList(s, command, payload);
      return true;
    case kCmdPlayNew:
    case kCmdPlay2:
    case kCmdPlayOld: {
      const bool withCodec = command != kCmdPlayOld;
      // Stop and pause are acknowledged with the result word alone: no picture size, so the
      // reply can never be taken for a start.
      std::vector<uint8_t> ack(withCodec ? 20 : 16, 0);
      zoStore32(ack.data() + 12, 1);
      // 14 bytes reach to the end of the start time at offset 6, so the decode below stays inside
      // the payload. Anything shorter becomes action 0 and is refused like an unknown action.
      uint16_t action = payload.size() >= 14 ? zoLoad16(payload.data() + 4) : 0;
      if (action == kActionStop) {
        work.stopStream();
        *result = reply(s, uint32_t(command), 0, ack);
        return true;
      }
      if (action == kActionPause) {
        if (stats_) ++stats_->playbackPauses;
        // One command both pauses and resumes. The stream thread only reads this flag.
        work.paused = !work.paused;
        *result = reply(s, uint32_t(command), 0, ack);
        return true;
      }
      if (action == kActionStart && config_.playStartFault == 2) {
        *result = reply(s, uint32_t(command), -1, {});
        return true;
      }
      const ZoSimRecording* rec = action == kActionStart && config_.playStartFault != 1
                                      ? sdCard_.find(ZoTimeDay::decode(payload.data() + 6))
                                      : nullptr;
      std::vector<uint8_t> answer(withCodec ? 20 : 16, 0);
      // A recording whose picture size is unknown is refused as well, since the answer has to
      // state it. A refused start leaves a running playback untouched.
      if (!rec || rec->width <= 0 || rec->height <= 0) {
        *result = reply(s, uint32_t(command), 0, answer);  // result word 0: refused
        return true;
      }
      // Stopped before the reply goes out, so no frame of the old playback can follow the answer
      // to the new start.
      work.stopStream();
      zoStore32(answer.data() + 0, uint32_t(rec->width));
      zoStore32(answer.data() + 4, uint32_t(rec->height));
      zoStore32(answer.data() + 8, 0);  // G.711 A-law
      zoStore32(answer.data() + 12, 1);
      if (withCodec) zoStore32(answer.data() + 16, uint32_t(rec->codec));
      *result = reply(s, uint32_t(command), 0, answer);
      if (*result < 0) return true;
      if (stats_) ++stats_->playbackStarts;
      // Only 0x4180 selects the longer frame header; 0x415D gets the codec in its answer but still
      // the older header.
      const bool newForm = command == kCmdPlayNew;
      std::vector<ZoSimRecording> one{*rec};
      work.sender =
          std::thread([this, &s, &work, one, newForm] { streamPlayback(s, work, one, newForm, false); });
      return true;
    }
    case kCmdSeekNew:
    case kCmdSeekOld: {
      // A payload too short to hold the percentage counts as 0, which is refused: 0 means "no seek
      // waiting" in seekPercent.
      uint32_t percent = payload.size() >= 8 ? zoLoad32(payload.data() + 4) : 0;
      if (percent >= 1 && percent <= 100) {
        if (stats_) ++stats_->playbackSeeks;
        // Only noted here; the stream thread takes it on its next turn. A second seek arriving
        // before that replaces the first.
        work.seekPercent = int(percent);
      }
      *result = reply(s, uint32_t(command), percent >= 1 && percent <= 100 ? 0 : -1, {});
      return true;
    }
    case kCmdPlayRange: {
      uint32_t action = payload.size() >= 24 ? zoLoad32(payload.data() + 4) : 0;
      // Whatever the action, the current stream ends here; an action other than start then just
      // gets a success reply.
      work.stopStream();
      if (action == kActionStart) {
        std::vector<ZoSimRecording> list =
            sdCard_.between(ZoTimeDay::decode(payload.data() + 8), ZoTimeDay::decode(payload.data() + 16));
        // Recordings without a known width are left out; if none remains, the start is answered
        // with status -1.
        list.erase(
            std::remove_if(list.begin(), list.end(), [](const ZoSimRecording& r) { return r.width <= 0; }),
            list.end());
        *result = reply(s, uint32_t(command), list.empty() ? -1 : 0, {});
        if (*result < 0 || list.empty()) return true;
        if (stats_) ++stats_->playbackStarts;
        work.sender = std::thread([this, &s, &work, list] { streamPlayback(s, work, list, false, true); });
        return true;
      }
      *result = reply(s, uint32_t(command), 0, {});
      return true;
    }
    default:
      return false;
  }
}

// Runs on the sender thread: builds the whole schedule in memory, then sends it in real time until
// it ends, is stopped or a write fails.
void ZoCameraPeer::streamPlayback(Session& s, PlaybackWork& work, std::vector<ZoSimRecording> recordings,
                                  bool newForm, bool sizeFrame) {
  // Everything to send, timed from the start of the first recording.
  Programme prog;
  // A stack in native form gets five blocks per sound frame, 800 bytes for 100 ms; otherwise a
  // frame is 160 bytes for 20 ms.
  const size_t blocksPerFrame = stack_.nativeForm() ? 5 : 1;
  const size_t soundBytes = kSoundBlockBytes * blocksPerFrame;
  const uint32_t soundMs = uint32_t(20 * blocksPerFrame);
  uint32_t offset = 0;
  // Sized once before any item is made, because the items keep pointers to the frames inside.
  prog.frames.resize(recordings.size());
  for (size_t r = 0; r < recordings.size(); ++r) {
    // An unreadable recording takes no time: the next one starts at the same offset.
    if (!ZoSimReadFrames(recordings[r], &prog.frames[r])) continue;
    uint32_t end = 0;
    for (const ZoSimFrame& f : prog.frames[r]) {
      prog.items.push_back({offset + f.timeMs, f.audio, f.key, &f.data});
      // The end includes the duration of the last picture or sound frame, so the next recording
      // does not start on top of it.
      end = std::max(end, f.timeMs + (f.audio ? 20u : 1000u / ZoSimSdCard::kFrameRate));
    }
    // A frame-stream recording carries the live sound alongside, like the camera recorded it.
    if (!recordings[r].avi && config_.liveAudio.size() >= kSoundBlockBytes) {
      size_t pos = 0;
      // Only whole sound frames that fit are made; the live sound is looped when it is shorter
      // than the recording.
      for (uint32_t t = 0; t + soundMs <= end; t += soundMs) {
        std::vector<uint8_t> frame(soundBytes);
        for (size_t k = 0; k < soundBytes; ++k)
          frame[k] = config_.liveAudio[(pos + k) % config_.liveAudio.size()];
        pos = (pos + soundBytes) % config_.liveAudio.size();
        prog.sound.push_back(std::move(frame));
        // Stamped with the time of its last block.
        prog.items.push_back({offset + t + soundMs - 20, true, false, nullptr});
      }
    }
    offset += end;
  }
  // Pointers into prog.sound are taken once it no longer grows.
  size_t nextSound = 0;
  // Must run before the sort: the items without data are still in the order in which their sound
  // was added, so counting up pairs them correctly.
  for (Item& it : prog.items)
    if (it.audio && !it.data) it.data = &prog.sound[nextSound++];
  // Stable, so at equal times a picture stays ahead of the live sound, which was added after its
  // recording's pictures.
  std::stable_sort(prog.items.begin(), prog.items.end(),
                   [](const Item& a, const Item& b) { return a.timeMs < b.timeMs; });
  prog.durationMs = offset;

  const size_t headerSize = newForm ? kZoFrameHeaderNewSize : kZoFrameHeaderSize;
  auto send = [&](uint32_t magic, uint32_t timeMs, bool key, const std::vector<uint8_t>* data) {
    std::vector<uint8_t> frame(headerSize);
    ZoFrameHeaderNew h;
    h.base.magic = magic;
    h.base.length = data ? uint32_t(data->size()) : 0;
    h.base.timestamp = timeMs;
    h.base.keyFrame = key ? 1 : 0;
    h.startFlag = key ? 1 : 0;
    if (newForm)
      h.encode(frame.data());
    else
      h.base.encode(frame.data());
    if (data) frame.insert(frame.end(), data->begin(), data->end());
    // Only the first 96 bytes of a key picture's payload, or fewer if it is shorter, are
    // enciphered, after the clear header. The newer login form scrambles them on top of that; a
    // basic session gets them in clear.
    if (magic == kZoFrameMagicVideo && key && (s.mode == Mode::Newer || s.mode == Mode::Older)) {
      int n = int(std::min<size_t>(data->size(), kKeyCipherBytes));
      ZoAes_EncryptBlocks(s.key, frame.data() + headerSize, n);
      if (s.mode == Mode::Newer) ZoAes_Scramble(frame.data() + headerSize, n);
    }
    return stack_.write(s.handle, kZoChannelPlayback, frame.data(), int(frame.size())) >= 0;
  };

  // The reply to 0x418A carries no payload, so the picture size, that of the first recording,
  // travels ahead of the pictures.
  if (sizeFrame && !recordings.empty()) {
    std::vector<uint8_t> info(8);
    zoStore32(info.data(), uint32_t(recordings.front().width));
    zoStore32(info.data() + 4, uint32_t(recordings.front().height));
    if (!send(kZoFrameMagicInfo, 0, false, &info)) return;
  }
  using Clock = std::chrono::steady_clock;
  // The wall-clock moment of playback time 0. Each item is due at base plus its time, so pausing
  // and seeking only have to move base.
  Clock::time_point base = Clock::now();
  size_t i = 0;
  int picturesSent = 0;
  while (i < prog.items.size()) {
    if (work.stopping()) return;
    // The exchange takes the request and clears it in one step, so a seek arriving meanwhile is
    // kept for the next turn.
    if (int pct = work.seekPercent.exchange(0)) {
      if (stats_) stats_->playbackPicturesAtSeek = picturesSent;
      // To the key frame at or before the position, timestamps as in the recording.
      uint32_t target = uint32_t(uint64_t(prog.durationMs) * uint64_t(pct) / 100);
      size_t to = 0;
      for (size_t k = 0; k < prog.items.size() && prog.items[k].timeMs <= target; ++k)
        if (!prog.items[k].audio && prog.items[k].key) to = k;
      i = to;
      // Makes the chosen item due at once and keeps the spacing of those after it.
      base = Clock::now() - std::chrono::milliseconds(prog.items[i].timeMs);
    }
    if (work.paused) {
      Clock::time_point pausedAt = Clock::now();
      while (work.paused && !work.stopping() && work.seekPercent == 0) std::this_thread::sleep_for(kPoll);
      // Shifts the schedule by the time spent paused, so the items are not sent in a burst on
      // resuming. A seek also ends the wait; it is carried out at the top of the loop and the
      // pause then goes on.
      base += Clock::now() - pausedAt;
      continue;
    }
    const Item& it = prog.items[i];
    Clock::time_point due = base + std::chrono::milliseconds(it.timeMs);
    // Sleeps in short steps rather than up to the due time, so a stop, pause or seek is noticed
    // soon. An item already late goes out at once; none is dropped.
    if (Clock::now() < due) {
      std::this_thread::sleep_until(std::min(due, Clock::now() + kPoll));
      continue;
    }
    if (!send(it.audio ? kZoFrameMagicAudio : kZoFrameMagicVideo, it.timeMs, it.key && !it.audio, it.data))
      return;
    if (stats_) ++stats_->playbackFrames;
    if (!it.audio) ++picturesSent;
    ++i;
  }
  // A stopped playback gets no end marker; only one that ran to its end does.
  if (work.stopping()) return;
  if (send(kZoFrameMarkerEnd, prog.durationMs, false, nullptr) && stats_) ++stats_->playbackEnds;
}
