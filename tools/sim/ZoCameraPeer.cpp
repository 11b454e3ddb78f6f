/*
 * Plays the camera's end of a peer-to-peer session. serve() reads requests one after another from
 * the control channel, and reply() frames the answers. A login sets the session's mode and key,
 * which decide how later payloads and key pictures are enciphered; until one succeeds, other
 * commands get status -1 unless a fault is configured for them. Live pictures and talk run on
 * threads of their own that share the Session with serve(), so they must be joined before it goes
 * away.
 */
#include "tools/sim/ZoCameraPeer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "sdk/AES_Code/zo_p2p_aes_ende.h"
#include "sdk/control/ZoDeviceInfo.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/p2p/ZoConstants.h"
#include "sdk/tools/Zo_Primitives.h"

namespace {

// Bounds how long readExactly() takes to notice its stop flag, since the flag is tested only
// between reads.
constexpr uint32_t kReadWaitMs = 100;
constexpr int kTimeOut = -3;
// The size alone tells an extended login from a basic one. It leaves room for the two 320-byte
// records that checkExtended() takes from offsets 4 and 346, the second ending at 666.
constexpr size_t kExtendedLoginSize = 688;

constexpr int kCmdLogin = 0x1000;
constexpr int kCmdLoginOld = 0x481B;

// The unused bytes hold the character '0', not zero. The credential fills at most bytes 0 to 254
// and the uid 256 to 286, so bytes 255 and 287 are '0' whatever the input. checkExtended()
// compares all 288 bytes, so the fill matters as much as the text.
void credentialText(const std::string& credential, const std::string& uid, uint8_t out[288]) {
  std::memset(out, '0', 288);
  std::memcpy(out, credential.data(), std::min<size_t>(credential.size(), 255));
  std::memcpy(out + 256, uid.data(), std::min<size_t>(uid.size(), 31));
}

// The fill depends on the password: zero bytes when it is empty, '0' characters otherwise. A
// 20-character uid with a 6-character password fills bytes 0 to 25 and leaves '0' in 26 to 31;
// text beyond 32 bytes is cut off.
void keyText(const std::string& uid, const std::string& password, uint8_t out[32]) {
  std::memset(out, password.empty() ? 0 : '0', 32);
  std::string k = uid + password;
  std::memcpy(out, k.data(), std::min<size_t>(k.size(), 32));
}

// The text is cut to width - 1 so that the field ends in a zero byte; width must be at least 1, or
// the subtraction wraps.
void copyText(char* field, size_t width, const std::string& text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

}  // namespace

// stats may be null, so each use of it is behind a test. Without stats every session gets index 0
// in serve().
ZoCameraPeer::ZoCameraPeer(ZoP2PStack& stack, const ZoCameraPeerConfig& config, ZoCameraPeerStats* stats)
    : stack_(stack), config_(config), stats_(stats) {
  if (!config_.sdDir.empty()) sdCard_.load(config_.sdDir);
}

// Returns a copy made under the lock, so a caller can go through it while sessions keep counting.
std::map<int, int> ZoCameraPeer::commandCounts() const {
  std::lock_guard<std::mutex> g(countsMutex_);
  return counts_;
}

std::vector<std::array<uint32_t, 7>> ZoCameraPeer::videoParams() const {
  std::lock_guard<std::mutex> g(countsMutex_);
  return videoParams_;
}

// Returns 1 once all n bytes are there, 0 when stop is set, or the stack's error code. A time-out
// just polls again, with no limit on the total wait, so an idle client keeps its session until
// stop or an error.
int ZoCameraPeer::readExactly(int handle, uint8_t* dst, size_t n, const std::atomic<bool>& stop) {
  size_t got = 0;
  while (got < n) {
    if (stop) return 0;
    // Asks only for what is missing, so bytes of the next message stay in the channel.
    int len = int(n - got);
    int r = stack_.read(handle, kZoChannelIOCtrl, dst + got, &len, kReadWaitMs);
    if (len > 0) got += size_t(len);
    if (r != 0 && r != kTimeOut) return r;
  }
  return 1;
}

int ZoCameraPeer::reply(Session& s, uint32_t command, int32_t status, std::vector<uint8_t> payload) {
  // The override serves a single reply and is then reset to -1, which means none. It has to come
  // before the length and checksum are taken, as both must describe the resized payload.
  if (s.sizeOverride >= 0) {
    payload.resize(size_t(s.sizeOverride), 0);
    s.sizeOverride = -1;
  }
  s.replied = true;
  s.lastStatus = status;
  ZoIOCtrlHeader h;
  h.command = command;
  h.status = status;
  h.length = uint32_t(payload.size());
  if (s.mode == Mode::Newer) {
    h.flag = kZoIOCtrlFlagExtended;
    // The checksum covers the plain bytes, so it must be taken before the payload is enciphered in
    // place.
    h.check = ZoAes_ByteSum16(payload.data(), payload.size());
    ZoAes_EncryptBlocks(s.key, payload.data(), int(payload.size()));
    ZoAes_Scramble(payload.data(), int(payload.size()));
  } else if (s.mode == Mode::Older) {
    ZoAes_EncryptBlocks(s.key, payload.data(), int(payload.size()));
  }
  std::vector<uint8_t> message(kZoIOCtrlHeaderSize);
  h.encode(message.data());
  message.insert(message.end(), payload.begin(), payload.end());
  int r = stack_.write(s.handle, kZoChannelIOCtrl, message.data(), int(message.size()));
  // A successful write may return a positive count; callers get 0 for success and a negative code
  // for failure.
  return r < 0 ? r : 0;
}

// Checks a login by undoing the client's steps with this camera's own credentials and comparing
// the result. sessionKey is written only on success. The request must hold at least 666 bytes,
// which handleLogin() ensures by its size test.
bool ZoCameraPeer::checkExtended(const std::vector<uint8_t>& request, bool newer, uint32_t extra,
                                 uint8_t sessionKey[16]) {
  // The key the client enciphered with: the key text enciphered under the fixed payload key
  // (older form) or under the key made from the credentials and the client's timestamp.
  const std::string userName = currentUser(), password = currentPass();
  uint8_t base[16] = {};
  if (newer) {
    // The timestamp goes in as signed decimal text: an extra of 0xFFFFFFFF becomes "-1". Only the
    // first 16 characters of the digest text become the base key.
    std::string text = std::to_string(int32_t(extra)) + password + config_.uid + userName;
    char digest[33] = {};
    if (ZO_P2P_MD5_Get(text.c_str(), digest) != 0) return false;
    std::memcpy(base, digest, 16);
  } else {
    std::memcpy(base, kZoPayloadKey, kZoPayloadKeyLength);
  }
  uint8_t key[32];
  keyText(config_.uid, password, key);
  ZoAes_EncryptBlocks(base, key, 32);
  // Deciphers a copy, because handleLogin() may try the same request again in the older form.
  std::vector<uint8_t> payload = request;
  ZoAes_DecryptBlocks(key, payload.data(), int(payload.size()));

  uint8_t user[320], pass[320], insertedA[32], insertedB[32];
  std::memcpy(user, payload.data() + 4, 320);
  std::memcpy(pass, payload.data() + 346, 320);
  // Each 320-byte record is 288 bytes of credential text with 32 bytes inserted. Unpacking
  // separates the two in place, and it must precede the deciphering, which expects the 288 bytes
  // to be contiguous.
  ZO_P2P_LoginNewExt_Unpack(nullptr, user, insertedA, 0);
  ZO_P2P_LoginNewExt_Unpack(nullptr, pass, insertedB, 1);
  ZoAes_DecryptBlocks(key, user, 288);
  ZoAes_DecryptBlocks(key, pass, 288);
  uint8_t expectUser[288], expectPass[288];
  credentialText(userName, config_.uid, expectUser);
  credentialText(password, config_.uid, expectPass);
  if (std::memcmp(user, expectUser, 288) != 0 || std::memcmp(pass, expectPass, 288) != 0) return false;
  if (!newer) {
    std::memcpy(sessionKey, key, 16);
    return true;
  }
  // The newer form's session key comes from the two random blocks the records carried.
  ZoAesContext ctx;
  std::memcpy(ctx.randomA, insertedA, 32);
  std::memcpy(ctx.randomB, insertedB, 32);
  if (P2PPublicKey(&ctx, config_.uid.c_str(), userName.c_str(), password.c_str()) != 0) return false;
  std::memcpy(sessionKey, ctx.key, 16);
  return true;
}

// Sets mode and key before replying, so the answer to an accepted extended login is already
// enciphered. A refusal clears the mode first and goes out plain.
int ZoCameraPeer::handleLogin(Session& s, uint32_t command, uint32_t extra, std::vector<uint8_t>& payload) {
  auto refuse = [&] {
    if (stats_) ++stats_->loginsRefused;
    s.mode = Mode::None;
    return reply(s, command, -1, {});
  };
  if (payload.size() != kExtendedLoginSize) {
    // Basic form: u32 0, then Base64 of "user:password".
    if (config_.login != ZoPeerLogin::Basic || payload.size() < 4) return refuse();
    std::string b64(payload.begin() + 4, payload.end());
    std::vector<unsigned char> plain(b64.size() + 4, 0);
    int n = Zo_Base64DecodeStd(b64.c_str(), plain.data());
    // A failed decode gives an empty text, which cannot match because the expected text contains
    // at least the colon.
    std::string text(reinterpret_cast<char*>(plain.data()), size_t(n > 0 ? n : 0));
    if (text != currentUser() + ":" + currentPass()) return refuse();
    s.mode = Mode::Basic;
    // The comma keeps both updates under the null test.
    if (stats_) ++stats_->loginsAccepted, stats_->lastLoginForm = 0;
    return reply(s, command, 0, {1, 0, 0, 0});
  }
  if (config_.login == ZoPeerLogin::Basic) return refuse();
  uint8_t key[16];
  // A camera set to the newer form tries that first and falls back to the older one below, so it
  // accepts clients of either kind.
  if (config_.login == ZoPeerLogin::NewExt && checkExtended(payload, true, extra, key)) {
    s.mode = Mode::Newer;
    std::memcpy(s.key, key, 16);
    if (stats_) ++stats_->loginsAccepted, stats_->lastLoginForm = 2;
    return reply(s, command, 0, {1, 0, 0, 0});
  }
  if (checkExtended(payload, false, extra, key)) {
    s.mode = Mode::Older;
    std::memcpy(s.key, key, 16);
    if (stats_) ++stats_->loginsAccepted, stats_->lastLoginForm = 1;
    return reply(s, command, 0, {1, 0, 0, 0});
  }
  return refuse();
}

// Sends pictures in a loop until stop is set or a write fails. With neither pictures nor size
// changes configured it returns at once.
void ZoCameraPeer::streamLive(Session& s, const std::atomic<bool>& stop,
                              const std::vector<std::vector<uint8_t>>& frames, int width, int height) {
  auto fps = [&] {
    // Read anew for each picture, so a rate set by the client during the stream takes effect with
    // the next one. The lower bound of 1 keeps the divisions by the rate valid.
    int f = config_.followVideoParam ? s.liveFps.load() : 0;
    return std::max(1, f > 0 ? f : config_.liveFps);
  };
  const double speed = config_.liveSpeed > 0 ? config_.liveSpeed : 1.0;
  auto next = std::chrono::steady_clock::now();
  uint32_t timestamp = 0;
  // One 20 ms A-law block is 160 bytes. The LKCS form carries one block per sound frame, the
  // native form five (100 ms, 800 bytes), stamped with the time of its last block.
  constexpr size_t kAudioBlockBytes = 160;
  const size_t blocksPerFrame = stack_.nativeForm() ? 5 : 1;
  const size_t audioFrameBytes = kAudioBlockBytes * blocksPerFrame;
  uint32_t audioTimestamp = 0;  // of the next sound frame's first block
  size_t audioPos = 0;
  for (size_t i = 0; !stop && (!frames.empty() || config_.liveSizeChangeEvery > 0); ++i) {
    const int rate = fps();
    // Speed changes only the pacing, not the timestamps: at rate 25 and speed 2 a picture leaves
    // every 20 ms but is stamped 40 ms after the one before.
    const auto period = std::chrono::microseconds(int64_t(1000000 / (rate * speed)));
    // Every N periods the stream size changes: a 0x46000003 frame with the new width and height,
    // alternating between the configured size and half of it.
    if (config_.liveSizeChangeEvery > 0 && i % size_t(config_.liveSizeChangeEvery) == 0) {
      // With a change every 50 periods, i = 0 announces the full size, 50 the half, 100 the full
      // again.
      bool half = (i / size_t(config_.liveSizeChangeEvery)) % 2 == 1;
      std::vector<uint8_t> info(kZoFrameHeaderSize + 8);
      ZoFrameHeader ih;
      ih.magic = kZoFrameMagicInfo;
      ih.length = 8;
      ih.timestamp = timestamp;
      ih.keyFrame = 0;
      ih.encode(info.data());
      zoStore32(info.data() + kZoFrameHeaderSize, uint32_t(half ? width / 2 : width));
      zoStore32(info.data() + kZoFrameHeaderSize + 4, uint32_t(half ? height / 2 : height));
      if (stack_.write(s.handle, kZoChannelLive, info.data(), int(info.size())) < 0) return;
    }
    if (frames.empty()) {
      next += period;
      std::this_thread::sleep_until(next);
      continue;
    }
    const std::vector<uint8_t>& au = frames[i % frames.size()];
    bool key = ZoIsKeyAccessUnit(au.data(), au.size(), config_.liveCodec);
    ZoFrameHeader h;
    h.magic = kZoFrameMagicVideo;
    h.length = uint32_t(au.size());
    h.timestamp = timestamp;
    h.keyFrame = key ? 1 : 0;
    std::vector<uint8_t> frame(kZoFrameHeaderSize);
    h.encode(frame.data());
    frame.insert(frame.end(), au.begin(), au.end());
    if (key && (s.mode == Mode::Newer || s.mode == Mode::Older)) {
      // At most the first 96 bytes of a key picture are enciphered; the frame header, the rest of
      // the picture and other pictures stay plain.
      int n = int(std::min<size_t>(au.size(), 96));
      ZoAes_EncryptBlocks(s.key, frame.data() + kZoFrameHeaderSize, n);
      if (s.mode == Mode::Newer) ZoAes_Scramble(frame.data() + kZoFrameHeaderSize, n);
    }
    // A dropped picture still advances the timestamp and the picture index, so the client sees a
    // gap as from a lost frame.
    if (!(config_.liveDrop && config_.liveDrop())) {
      if (stack_.write(s.handle, kZoChannelLive, frame.data(), int(frame.size())) < 0) return;
      if (stats_) ++stats_->liveFramesSent;
    }
    // Sound up to the next picture's time.
    uint32_t nextVideo = timestamp + uint32_t(1000 / rate);
    // At 25 pictures a second in native form, the picture at 0 brings the sound for 0 to 100 ms,
    // stamped 80. The picture at 40 brings none, as 100 is not below 80; the one at 80 brings the
    // next, as 100 is below 120.
    while (config_.liveAudio.size() >= kAudioBlockBytes && audioTimestamp < nextVideo) {
      ZoFrameHeader a;
      a.magic = kZoFrameMagicAudio;
      a.length = uint32_t(audioFrameBytes);
      a.timestamp = audioTimestamp + uint32_t(20 * (blocksPerFrame - 1));
      a.keyFrame = 0;
      std::vector<uint8_t> sound(kZoFrameHeaderSize + audioFrameBytes);
      a.encode(sound.data());
      for (size_t k = 0; k < audioFrameBytes; ++k)
        sound[kZoFrameHeaderSize + k] = config_.liveAudio[(audioPos + k) % config_.liveAudio.size()];
      audioPos = (audioPos + audioFrameBytes) % config_.liveAudio.size();
      if (stack_.write(s.handle, kZoChannelLive, sound.data(), int(sound.size())) < 0) return;
      if (stats_) ++stats_->liveAudioFramesSent;
      audioTimestamp += uint32_t(20 * blocksPerFrame);
    }
    timestamp += uint32_t(1000 / rate);
    // Counting from the previous due time instead of from now keeps the time spent in writes from
    // adding up to a drift.
    next += period;
    std::this_thread::sleep_until(next);
  }
}

// Reads talk units on channel 1 and counts them; a foreign header ends the reading. Once talk is
// stopped the reading goes on until the channel has been quiet for a while: the stop comes on
// channel 0, which may overtake the last talk frames still on their way on channel 1.
void ZoCameraPeer::receiveTalk(Session& s, const std::atomic<bool>& talkStop, const std::atomic<bool>& stop) {
  constexpr int kQuietReads = 5;  // of 50 ms each
  std::vector<uint8_t> unit;
  uint8_t buffer[2048];
  int quiet = 0;
  while (!stop && quiet < kQuietReads) {
    int len = int(sizeof buffer);
    int r = stack_.read(s.handle, kZoChannelTalk, buffer, &len, 50);
    if (len > 0) unit.insert(unit.end(), buffer, buffer + len);
    // Quiet reads count only after talk was stopped, and any data starts the count again, so a
    // pause while talk is on does not end the reading.
    quiet = len > 0 || !talkStop ? 0 : quiet + 1;
    if (r != 0 && r != kTimeOut) return;
    // A read may hold several units or end inside one; an incomplete unit stays in the buffer
    // until more bytes arrive.
    while (unit.size() >= kZoFrameHeaderSize) {
      ZoFrameHeader h = ZoFrameHeader::decode(unit.data());
      if (h.magic != kZoFrameMagicAudio || h.length > 1024) return;
      size_t whole = kZoFrameHeaderSize + h.length;
      if (unit.size() < whole) break;
      if (stats_) {
        ++stats_->talkFrames;
        stats_->talkBytes += int64_t(whole);
        stats_->talkFrameSize = int(whole);
      }
      unit.erase(unit.begin(), unit.begin() + long(whole));
    }
  }
}

// Runs one session on the calling thread. Returns 0 when it ends by itself, or the code of the
// failure that ended it.
int ZoCameraPeer::serve(int handle, const std::atomic<bool>& stop) {
  Session s;
  s.handle = handle;
  s.index = stats_ ? stats_->sessions++ : 0;
  ZoSimDevice* device = config_.device.get();
  // A restarting device takes no connection.
  if (device && !device->up()) return 0;
  s.generation = device ? device->generation() : 0;
  s.alarmsAtStart = device ? device->alarms() : 0;
  std::atomic<bool> watchDone{false};
  // Only the watcher is given stop; the command loop and the reads below go by s.end.
  std::thread watcher([this, &s, &stop, &watchDone] { watch(s, stop, watchDone); });
  struct Joiner {
    std::function<void()> f;
    ~Joiner() { f(); }
  } watchJoiner{[&] {
    // Runs on every return from here on. Destroying a std::thread that is still joinable
    // terminates the program, so the same pattern guards the live and talk threads.
    watchDone = true;
    watcher.join();
  }};
  std::atomic<bool> liveStop{false};
  std::thread live;
  // Harmless when nothing is running. The flag is cleared only after the join, so the old thread
  // cannot miss it and the next one starts with it unset.
  auto stopLive = [&] {
    liveStop = true;
    if (live.joinable()) live.join();
    liveStop = false;
  };
  std::atomic<bool> talkStop{false};
  std::thread talk;
  auto stopTalk = [&] {
    talkStop = true;
    if (talk.joinable()) talk.join();
    talkStop = false;
  };
  // Declared after the threads and flags it uses, so it is destroyed before them, in reverse order
  // of declaration.
  Joiner joiner{stopLive};
  Joiner talkJoiner{stopTalk};
  std::shared_ptr<DownloadWork> download = newDownloadWork(s);  // ends before the live and talk threads
  std::shared_ptr<PlaybackWork> playback = newPlaybackWork(s, s.end);  // ends first of all
  // The first failed reply: the client has closed, but what it wrote before its close is still
  // readable, and a camera carries those requests out (the PTZ stops of a client that quits).
  int replyFailed = 0;
  while (!s.end) {
    uint8_t head[kZoIOCtrlHeaderSize];
    int r = readExactly(handle, head, sizeof head, s.end);
    if (r <= 0) return replyFailed < 0 ? replyFailed : r;
    ZoIOCtrlHeader h = ZoIOCtrlHeader::decode(head);
    // Tested before the payload is allocated, so a corrupt length cannot ask for a huge buffer.
    if (h.magic != kZoIOCtrlMagic || h.length > kZoIOCtrlMaxPayload) return kZoErrBadMagic;
    std::vector<uint8_t> payload(h.length);
    if (h.length > 0) {
      r = readExactly(handle, payload.data(), h.length, s.end);
      if (r <= 0) return r;
    }
    if (stats_) ++stats_->requests;
    {
      std::lock_guard<std::mutex> g(countsMutex_);
      ++counts_[int(h.command)];
    }
    if (config_.silent) continue;

    int cmd = int(h.command);
    bool isLogin = cmd == kCmdLogin || cmd == kCmdLoginOld;
    if (isLogin && payload.size() != kExtendedLoginSize && stats_) ++stats_->basicLoginsSeen;
    // A configured fault takes the place of all normal handling, logins included. A faulted login
    // also logs the session out.
    if (auto fault = config_.faultStatus.find(h.command); fault != config_.faultStatus.end()) {
      if (isLogin) s.mode = Mode::None;
      if (fault->second == ZoCameraPeerConfig::kFaultSilent) continue;
      r = reply(s, h.command, fault->second, {});
      if (r < 0) return r;
      continue;
    }
    s.replied = false;
    bool close = false;
    if (cmd == kCmdLogin || cmd == kCmdLoginOld) {
      // A new login discards the old one, so a failed repeat leaves the session logged out.
      s.mode = Mode::None;
      if (device && !device->up()) return 0;
      if (!deviceCommand(s, h.command, payload, &r, &close)) r = handleLogin(s, h.command, h.extra, payload);
      if (device)
        device->logRequest(s.index, cmd, s.replied ? std::to_string(s.lastStatus).c_str() : "none",
                           payload.data(), payload.size(), true);
      if (r < 0 || close) return r;
      s.loggedIn = s.mode != Mode::None;
      if (s.loggedIn) armDrop(s, "login");
      if (config_.dropAfterLogin && s.mode != Mode::None) {
        stack_.forceClose(handle);
        return 0;
      }
      continue;
    }
    if (s.mode == Mode::None) {
      r = reply(s, h.command, -1, {});
    } else {
      // Requests of an enciphered session are deciphered like the replies are enciphered.
      if (s.mode == Mode::Newer) {
        // Reverses the order used in reply(), where enciphering comes before scrambling. This
        // happens in place, so the device log below gets the plain payload.
        ZoAes_Scramble(payload.data(), int(payload.size()));
        ZoAes_DecryptBlocks(s.key, payload.data(), int(payload.size()));
      } else if (s.mode == Mode::Older) {
        ZoAes_DecryptBlocks(s.key, payload.data(), int(payload.size()));
      }
      // The device may handle a command itself; the switch runs only for those it leaves.
      if (!deviceCommand(s, h.command, payload, &r, &close)) switch (cmd) {
          case 0x4179:
          case 0x4178:
            r = reply(s, h.command, 0, {0, 0, 0, 0});
            break;
          case 0xF005: {
            std::vector<uint8_t> bitmap(256, 0);
            // Offers what the SDK asks about: the capability and set-video ids, live start and stop.
            bitmap[0] = 0x3F;  // 0x1001 0x1002 0xF001 0xF002 0x3101 0x3102
            offerSdCommands(bitmap);
            if (device) device->offerCapabilities(bitmap);
            r = reply(s, h.command, 0, bitmap);
            break;
          }
          case 0x4117: {
            ZoDeviceInfoRecord rec;
            std::memset(&rec, 0, sizeof rec);
            copyText(rec.aszSystemModel, sizeof rec.aszSystemModel, config_.model);
            copyText(rec.aszSystemSoftVersion, sizeof rec.aszSystemSoftVersion, config_.firmware);
            copyText(rec.aszSystemName, sizeof rec.aszSystemName, "zo-sim camera");
            std::vector<uint8_t> bytes(sizeof rec);
            std::memcpy(bytes.data(), &rec, sizeof rec);
            r = reply(s, h.command, 0, bytes);
            break;
          }
          case 0x1001: {
            // Stream 1 is the main stream (the client's high definition); any other number asks for
            // the sub stream, when there is one.
            bool sub = payload.size() >= 4 && zoLoad32(payload.data()) != 1 && !config_.subFrames.empty();
            const int width = sub ? config_.subWidth : config_.liveWidth;
            const int height = sub ? config_.subHeight : config_.liveHeight;
            using LR = ZoCameraPeerConfig::LiveReply;
            if (config_.liveReply == LR::Fail) {
              r = reply(s, h.command, -1, {});
              break;
            }
            // The wait blocks the command loop, so requests that follow are answered late too.
            if (config_.liveReply == LR::Late)
              std::this_thread::sleep_for(std::chrono::milliseconds(config_.liveReplyLateMs));
            std::vector<uint8_t> reply16(16, 0);
            reply16[0] = uint8_t(config_.liveCodec);
            if (config_.liveReply != LR::ZeroSize) {
              zoStore32(reply16.data() + 4, uint32_t(width));
              zoStore32(reply16.data() + 8, uint32_t(height));
            }
            // Eleven bytes cut off the last byte of the height, which occupies bytes 8 to 11.
            if (config_.liveReply == LR::Short) reply16.resize(11);
            r = reply(s, h.command, 0, reply16);
            // Must come before the assignment below, as assigning to a std::thread that is still
            // running terminates the program.
            stopLive();
            armDrop(s, "live");
            const std::vector<std::vector<uint8_t>>* frames = sub ? &config_.subFrames : &config_.liveFrames;
            live = std::thread([this, &s, &liveStop, frames, width, height] {
              // streamLive() takes a single flag, but either liveStop or the session's end must
              // stop it, so a helper thread joins the two into one.
              std::atomic<bool> merged{false};
              std::thread watch([&] {
                while (!liveStop && !s.end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                merged = true;
              });
              // Stopped or ended meanwhile: no picture at all.
              for (auto until = std::chrono::steady_clock::now() +
                                std::chrono::milliseconds(config_.liveFirstPictureMs);
                   !merged && std::chrono::steady_clock::now() < until;)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
              if (!merged) streamLive(s, merged, *frames, width, height);
              // When streamLive() returns on a failed write, neither flag is set; without this the
              // helper would keep looping and the join would hang.
              merged = true;
              watch.join();
            });
            break;
          }
          case 0x1011:
            r = reply(s, h.command, 0, {});
            stopTalk();
            talk = std::thread([this, &s, &talkStop] { receiveTalk(s, talkStop, s.end); });
            break;
          case 0x4131:
            armDrop(s, "download");
            r = downloadCommand(s, *download, cmd, payload);
            break;
          case 0x4123:
            r = downloadCommand(s, *download, cmd, payload);
            break;
          case 0x418C:
            stopTalk();  // one reader of channel 1 at a time
            r = downloadCommand(s, *download, cmd, payload);
            break;
          case 0x1012:
            // Waits until the talk channel has been quiet for five reads, so the reply goes out
            // after the last frames were counted.
            stopTalk();
            r = reply(s, h.command, 0, {});
            break;
          case 0x1002:
            // Joining first means that no picture is written after the reply.
            stopLive();
            r = reply(s, h.command, 0, {});
            break;
          case 0xF001:
            r = reply(s, h.command, config_.refuseStreamCapability ? -1 : 0, {});
            break;
          case 0x3102:
          case 0xF002:
            // Set-video parameters: noted; the frame rate (word 3) is followed when configured so.
            if (payload.size() >= 28) {
              std::array<uint32_t, 7> words;
              for (size_t k = 0; k < 7; ++k) words[k] = zoLoad32(payload.data() + 4 * k);
              {
                std::lock_guard<std::mutex> g(countsMutex_);
                videoParams_.push_back(words);
              }
              // Values outside 1 to 60 are recorded but leave the rate as it was.
              if (words[3] >= 1 && words[3] <= 60) s.liveFps = int(words[3]);
            } else if (device) {
              r = reply(s, h.command, -1, {});
              break;
            }
            r = reply(s, h.command, 0, {});
            break;
          case 0x413C: {
            std::string text = config_.answerUid.empty() ? config_.uid : config_.answerUid;
            // With a setting of 2, the sessions with index 0 and 1 get the foreign uid and later
            // ones the real one.
            if (s.index < config_.wrongUidSessions) text = "WRNG-999999-ZZZZZ";
            std::vector<uint8_t> bytes(32, 0);
            std::memcpy(bytes.data(), text.data(), std::min<size_t>(text.size(), 31));
            r = reply(s, h.command, 0, bytes);
            break;
          }
          default: {
            // Comparing the counter before and after shows whether the command started a playback,
            // the only case that arms the drop.
            const int startsBefore = stats_ ? stats_->playbackStarts.load() : 0;
            if (playbackCommand(s, *playback, cmd, payload, &r)) {
              if (stats_ && stats_->playbackStarts.load() != startsBefore) armDrop(s, "playback");
            } else {
              // Without a device every other id gets an empty success; the device refuses ids no
              // client sends.
              r = reply(s, h.command, device ? -1 : 0, {});
            }
            break;
          }
        }
    }
    if (device)
      device->logRequest(s.index, cmd, s.replied ? std::to_string(s.lastStatus).c_str() : "none",
                         payload.data(), payload.size());
    if (close) return r < 0 ? r : 0;
    // Keeps the first failure and reads on; once the remaining requests are used up, that code is
    // returned.
    if (r < 0 && replyFailed == 0) replyFailed = r;
  }
  return replyFailed;
}
