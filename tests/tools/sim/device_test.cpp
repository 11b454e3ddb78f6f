// The simulated device's command handling in process: every record read, set and read back,
// requests of the wrong size and out of range refused, PTZ, accounts, Wi-Fi scans, restarts and
// the state file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "sdk/control/ZoCommandFunction.h"
#include "sdk/control/ZoDeviceInfo.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/tools/Zo_Primitives.h"
#include "tests/app/scratch_dir.h"
#include "tools/sim/ZoSimDevice.h"

namespace {

// Stores each value with zoStore32 at the next multiple of four and leaves the rest zero. `size`
// is a minimum, so words({0, 2}, 32) gives 8 bytes of values and 24 zero bytes, and leaving it out
// gives just the values.
std::vector<uint8_t> words(std::initializer_list<uint32_t> w, size_t size = 0) {
  std::vector<uint8_t> out(std::max(size, 4 * w.size()), 0);
  size_t i = 0;
  for (uint32_t v : w) zoStore32(out.data() + 4 * i++, v);
  return out;
}

// The buffer is one byte longer than the encoded size and starts zeroed, so the text ends in a
// zero whatever the encoder writes, and the conversion to std::string stops there.
std::string b64(const std::string& text) {
  std::vector<char> out(size_t(Zo_Base64EncodedSize(int(text.size()))) + 1, 0);
  Zo_Base64EncodeStd(reinterpret_cast<const unsigned char*>(text.data()), out.data(), int(text.size()));
  return out.data();
}

// Calls the device's handle() directly, with no transport or login in between. Options take effect
// only when a device is built, so a test that changes options_ must call make() again, which
// replaces the device SetUp() built.
class Device : public ::testing::Test {
 protected:
  ZoSimAnswer ask(int id, const std::vector<uint8_t>& payload = {}) { return dev_->handle(1, id, payload); }
  // Returns only the first packet, so answers of several packets go through ask(). A wrong status
  // doesn't stop the test, and an answer without packets comes back empty, so callers check the
  // size before they index.
  std::vector<uint8_t> get(int id, const std::vector<uint8_t>& payload = {}) {
    ZoSimAnswer a = ask(id, payload);
    EXPECT_EQ(a.status, 0) << std::hex << id;
    return a.packets.empty() ? std::vector<uint8_t>{} : a.packets[0];
  }
  void SetUp() override { make(); }
  // Password and network list are written again on each call, so a test can't override them
  // through options_. Its other options survive.
  void make() {
    options_.pass = "secret";
    // The last number is the signal, read back as a signed byte in the 0x4105 list. Tests rely on
    // there being five networks and on their order.
    options_.aps = {{"net-a", "key-a", 0, 6, -40},
                    {"net-b", "key-b", 1, 4, -60},
                    {"net-c", "", 0, 1, -70},
                    {"net-d", "k", 0, 2, -80},
                    {"net-e", "k", 0, 3, -90}};
    dev_ = std::make_unique<ZoSimDevice>(options_);
  }
  ZoSimDeviceOptions options_;
  std::unique_ptr<ZoSimDevice> dev_;
};

// `change` edits in place the record that `get` returned for getPayload. The edited bytes are sent
// whole to `set` and must come back identical, so an edit has to stay within what the device
// accepts.
struct RecordCase {
  int get, set;
  std::vector<uint8_t> getPayload;
  std::function<void(std::vector<uint8_t>&)> change;
};

TEST_F(Device, EveryRecordReadSetAndReadBackEqual) {
  // The city name is taken from the SDK's own table because the device refuses names it doesn't
  // know, as the next test shows with "Nowhere/Atlantis".
  const ZoTimeZoneRow* row = ZoTimeZone_GetRow(5);
  ASSERT_NE(row, nullptr);
  std::vector<RecordCase> cases = {
      {0x7109,
       0x7110,
       {},
       [](auto& r) {
         r[4] = 0;
         std::strcpy(reinterpret_cast<char*>(&r[12]), "time.example");
       }},
      {0x4164,
       0x4165,
       {},
       [&](auto& r) {
         // Clears the whole 32-byte name first. The read-back compares every byte, so the tail of
         // a longer old name behind the new terminator would count as well.
         std::memset(&r[0], 0, 32);
         std::strcpy(reinterpret_cast<char*>(&r[0]), row->pszCityName);
         r[32] = 1;
       }},
      {0x7117,
       0x7116,
       {},
       [](auto& r) {
         // Negative offsets travel as two's complement: -5 is stored as 0xFFFFFFFB.
         zoStore32(&r[4], uint32_t(-5));
         r[8] = 1;
       }},
      {0x5105, 0x5106, std::vector<uint8_t>(16),
       [](auto& r) {
         r[4] = 1;
         r[8] = 80;
       }},
      {0x5103, 0x5104, std::vector<uint8_t>(12),
       [](auto& r) {
         r[4] = 1;
         r[8] = 1;
       }},
      {0x5107, 0x5108, std::vector<uint8_t>(40),
       [](auto& r) {
         r[12] = 1;
         r[28] = 9;
         r[32] = 7;
         r[36] = 0x55;
       }},
      {0x4185,
       0x4186,
       {},
       [](auto& r) {
         r[0] = 1;
         r[1] = 3;
         r[2] = 0xFF;
         r[5] = 'x';
         r[7] = 0x7F;
       }},
      {0x6105,
       0x6106,
       {},
       [](auto& r) {
         r[4] = 0;
         // 600 lies between 14 and 901, which the next test expects to be refused.
         zoStore32(&r[8], 600);
       }},
      {0x6107,
       0x6108,
       {},
       [](auto& r) {
         // After a 4-byte head the week holds 49 bytes a day, of which 48 are slot characters. 4 +
         // 49 = 53 is where the second day starts; the day's 49th byte stays as it was read. The
         // next edit, at 4 + 98 + 7 = 109, changes one slot of the third day.
         std::memset(&r[4 + 49], 'N', 48);
         r[4 + 2 * 49 + 7] = 'N';
       }},
      {0x5101, 0x5102, words({0, 2}, 32),
       [](auto& r) {
         r[8] = 1;
         r[12] = 10;
         r[28] = 75;
       }},
      {0x5101, 0x4182, words({0, 3}, 32),
       [](auto& r) {
         // This case reads with 0x5101 like the one before it but writes through 0x4182. The
         // second word of the request, here 3 instead of 2, selects the record.
         r[8] = 1;
         r[16] = 20;
         r[28] = 25;
       }},
  };
  for (const RecordCase& c : cases) {
    // Traces the set id, since 0x5101 is the read id of two cases.
    SCOPED_TRACE(testing::Message() << std::hex << c.set);
    std::vector<uint8_t> rec = get(c.get, c.getPayload);
    // An empty record has to stop the test here: the edits index into it, and the short copy below
    // uses rec.end() - 1.
    ASSERT_FALSE(rec.empty());
    c.change(rec);
    EXPECT_EQ(ask(c.set, rec).status, 0);
    EXPECT_EQ(get(c.get, c.getPayload), rec);
    // One byte more or less is refused and changes nothing.
    std::vector<uint8_t> longer = rec;
    longer.push_back(0);
    EXPECT_EQ(ask(c.set, longer).status, -1);
    EXPECT_EQ(ask(c.set, std::vector<uint8_t>(rec.begin(), rec.end() - 1)).status, -1);
    EXPECT_EQ(get(c.get, c.getPayload), rec);
  }
}

TEST_F(Device, OutOfRangeSetsAndUnknownIdsAreRefused) {
  // These reads serve as valid payloads to spoil one value at a time. The zone and the week are
  // also compared at the end, to show that refused sets left them alone.
  std::vector<uint8_t> zone = get(0x7117), rec = get(0x6105), week = get(0x6107);
  struct Bad {
    int id;
    std::vector<uint8_t> payload;
  };
  // Takes the record by value, so the spoiled copy leaves the caller's record valid for the next
  // entry.
  auto with = [](std::vector<uint8_t> r, size_t at, uint32_t v) {
    zoStore32(&r[at], v);
    return r;
  };
  std::vector<uint8_t> badWeek = week;
  // One wrong character, slot 10 of the fourth day, is enough to have the whole week refused.
  badWeek[4 + 3 * 49 + 10] = 'X';
  std::vector<uint8_t> badZoneName(40, 0);
  std::strcpy(reinterpret_cast<char*>(badZoneName.data()), "Nowhere/Atlantis");
  std::vector<uint8_t> wifi(108, 0);
  std::strcpy(reinterpret_cast<char*>(&wifi[10]), "net-a");
  // Most entries break one rule of an otherwise well-formed request. Preset 256 is too high, and
  // 22 is none of the preset actions 23, 24 and 25 used in the PTZ test. In the date 2024-4-31
  // each number is plausible alone, but April has 30 days.
  std::vector<Bad> bad = {
      {0x7116, with(zone, 4, 13)},
      {0x7116, with(zone, 4, uint32_t(-12))},
      {0x6106, with(rec, 8, 14)},
      {0x6106, with(rec, 8, 901)},
      {0x6108, badWeek},
      {0x4165, badZoneName},
      {0x5102, words({0, 5}, 32)},
      {0x5102, words({0, 0}, 32)},
      {0x5101, words({0, 9}, 32)},
      {0x8103, words({0, 24, 256})},
      {0x8103, words({0, 22, 1})},
      {0x8101, words({0, 77, 0, 0})},
      {0x4104,
       [&] {
         auto w = wifi;
         w[8] = 2;
         w[9] = 6;
         return w;
       }()},
      {0x4104,
       [&] {
         auto w = wifi;
         w[8] = 0;
         w[9] = 0;
         return w;
       }()},
      {0x7108, words({2024, 4, 31, 10, 0, 0})},
      {0x1234, {}},
      {0xABCD, {1, 2, 3}},
  };
  for (const Bad& b : bad) EXPECT_EQ(ask(b.id, b.payload).status, -1) << std::hex << b.id;
  EXPECT_EQ(get(0x7117), zone);
  EXPECT_EQ(get(0x6107), week);
}

TEST_F(Device, ProfilesAndDeviceInformation) {
  // Only the ids listed are checked; one in neither list, such as 0x4187 for "old", may go either
  // way.
  struct Case {
    std::string profile;
    std::vector<int> offered, notOffered;
    uint32_t fish;
  };
  std::vector<Case> cases = {
      {"new", {0x4117, 0x4164, 0x4166, 0x417A, 0x417D, 0x4182, 0x4185, 0x4187}, {}, 0},
      {"old", {}, {0x4117, 0x4164, 0x4166, 0x417A, 0x417D, 0x4182}, 0},
      {"mixed", {0x4166, 0x417A, 0x417B, 0x417C}, {0x417D, 0x4164, 0x4182}, 0},
      {"fish", {0x417D, 0x4182}, {}, 1},
  };
  for (const Case& c : cases) {
    options_.profile = c.profile;
    options_.name = "cam-" + c.profile;
    make();
    // Starts from zero for each profile, so a bit set by the profile before can't leak in.
    std::vector<uint8_t> bitmap(256, 0);
    dev_->offerCapabilities(bitmap);
    ZoCommandFunction f(bitmap.data());
    for (int id : c.offered) EXPECT_TRUE(f.getCmdFunction(id)) << c.profile << std::hex << id;
    for (int id : c.notOffered) EXPECT_FALSE(f.getCmdFunction(id)) << c.profile << std::hex << id;
    std::vector<uint8_t> fish = get(0x4179);
    ASSERT_EQ(fish.size(), 24u);
    EXPECT_EQ(zoLoad32(fish.data()), c.fish);
    // Asked under each profile, including "old", which doesn't offer 0x4117: the bitmap only
    // advertises, and the device answers anyway.
    std::vector<uint8_t> info = get(0x4117);
    ASSERT_EQ(info.size(), 376u);
    EXPECT_EQ(zoFieldText(reinterpret_cast<const char*>(&info[168]), 40), "cam-" + c.profile);
    EXPECT_EQ(get(0x7111), info);
    // A fish-eye device takes only the older motion form.
    EXPECT_EQ(ask(0x4182, get(0x5101, words({0, 1}, 32))).status, c.profile == "fish" ? -1 : 0);
  }
}

TEST_F(Device, PtzMovesCentresAndPresets) {
  EXPECT_EQ(ask(0x8101, words({0, 2, 1, 50 | (50u << 16)})).status, 0);  // right
  int pan = 0, tilt = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The pan advances with time, so the test polls until it has moved at least 2 and gives up after
  // ten seconds.
  while (pan < 2 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dev_->ptzPosition(&pan, &tilt);
  }
  EXPECT_GE(pan, 2);
  EXPECT_EQ(ask(0x8101, words({0, 0, 0, 0})).status, 0);  // stop
  // Read again after the stop, because the pan may have moved on since the last poll. The preset
  // must bring back this value.
  dev_->ptzPosition(&pan, &tilt);
  const int stoppedAt = pan;
  EXPECT_EQ(ask(0x8103, words({0, 24, 7})).status, 0);     // set preset 7 here
  EXPECT_EQ(ask(0x8101, words({0, 20, 0, 0})).status, 0);  // centre
  dev_->ptzPosition(&pan, &tilt);
  EXPECT_EQ(pan, 0);
  EXPECT_EQ(ask(0x8103, words({0, 23, 7})).status, 0);  // call
  dev_->ptzPosition(&pan, &tilt);
  EXPECT_EQ(pan, stoppedAt);
  EXPECT_EQ(ask(0x8103, words({0, 25, 7})).status, 0);   // delete
  EXPECT_EQ(ask(0x8103, words({0, 23, 7})).status, -1);  // now empty
  EXPECT_EQ(ask(0x8103, words({0, 23, 200})).status, -1);
  // ptzCodes() counts requests by code, so 9 sent twice gives 2 and 14 sent once gives 1.
  for (uint32_t code : {9u, 9u, 14u}) EXPECT_EQ(ask(0x8101, words({0, code, 0, 0})).status, 0);
  EXPECT_EQ(dev_->ptzCodes()[9], 2);
  EXPECT_EQ(dev_->ptzCodes()[14], 1);
}

TEST_F(Device, PasswordChangeBothForms) {
  // Lays out four Base64 fields: new user at 0, new password at 64, old user at 132, old password
  // at 196. The older form needs the old pair, so a wrong old password is refused.
  auto older = [](const std::string& user, const std::string& pass, const std::string& oldUser,
                  const std::string& oldPass) {
    std::vector<uint8_t> p(264, 0);
    std::strcpy(reinterpret_cast<char*>(&p[0]), b64(user).c_str());
    std::strcpy(reinterpret_cast<char*>(&p[64]), b64(pass).c_str());
    std::strcpy(reinterpret_cast<char*>(&p[132]), b64(oldUser).c_str());
    std::strcpy(reinterpret_cast<char*>(&p[196]), b64(oldPass).c_str());
    return p;
  };
  EXPECT_EQ(ask(0x7106, older("admin", "next", "admin", "wrong")).status, -1);
  EXPECT_EQ(dev_->password(), "secret");
  ZoSimAnswer a = ask(0x7106, older("admin", "next", "admin", "secret"));
  EXPECT_EQ(a.status, 0);
  EXPECT_TRUE(a.closeAfter);
  EXPECT_EQ(dev_->password(), "next");

  // The longer form has no old password: user at 0, new password at 342, each field 342 bytes
  // wide.
  std::vector<uint8_t> ext(688, 0);
  std::strcpy(reinterpret_cast<char*>(&ext[0]), b64("admin").c_str());
  std::strcpy(reinterpret_cast<char*>(&ext[342]), b64("third").c_str());
  std::vector<uint8_t> notBase64 = ext;
  std::strcpy(reinterpret_cast<char*>(&notBase64[342]), "***=");
  std::vector<uint8_t> noZero = ext;
  // Fills the user field to its last byte, so no terminator is left inside it.
  std::memset(&noZero[0], 'Q', 342);
  std::vector<uint8_t> otherUser = ext;
  std::strcpy(reinterpret_cast<char*>(&otherUser[0]), b64("guest").c_str());
  // Each copy differs from `ext` in one field, and `ext` itself is accepted below, so that field
  // is what gets it refused.
  for (const auto& bad : {notBase64, noZero, otherUser}) EXPECT_EQ(ask(0x4166, bad).status, -1);
  EXPECT_EQ(dev_->password(), "next");
  EXPECT_EQ(ask(0x4166, ext).status, 0);
  EXPECT_EQ(dev_->password(), "third");
}

TEST_F(Device, WifiScansTestsAndSets) {
  options_.scanPerPacket = 2;
  options_.faults.emplace(0x1234, ZoSimFault{});
  make();
  ZoSimAnswer scan = ask(0x417C);
  ASSERT_EQ(scan.packets.size(), 3u);
  std::vector<uint32_t> counts, lasts;
  // A packet is a count, a last-packet flag and 68 bytes per network. Five networks at two per
  // packet give sizes 144, 144 and 76, with the flag set only on the third.
  for (const auto& p : scan.packets) {
    ASSERT_GE(p.size(), 8u);
    counts.push_back(zoLoad32(p.data()));
    lasts.push_back(zoLoad32(p.data() + 4));
    EXPECT_EQ(p.size(), 8 + 68 * counts.back());
  }
  EXPECT_EQ(counts, (std::vector<uint32_t>{2, 2, 1}));
  EXPECT_EQ(lasts, (std::vector<uint32_t>{0, 0, 1}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&scan.packets[2][8])), "net-e");
  std::vector<uint8_t> basic = get(0x4105);
  ASSERT_EQ(basic.size(), 4 + 5 * 36u);
  // Second entry, net-b: 4 + 36 + 34 = byte 74. The cast is needed because -60 is held as 196.
  EXPECT_EQ(int8_t(basic[4 + 36 + 34]), -60);

  std::vector<uint8_t> req(336, 0);
  req[8] = 0;
  req[9] = 6;
  std::strcpy(reinterpret_cast<char*>(&req[10]), "net-b");
  std::strcpy(reinterpret_cast<char*>(&req[74]), "wrong");
  // The word at 332 picks the action: 1 tests the key against the listed network, 0 stores the
  // setting.
  zoStore32(&req[332], 1);
  EXPECT_EQ(ask(0x417B, req).status, -1);  // test: key does not match
  std::strcpy(reinterpret_cast<char*>(&req[74]), "key-b");
  EXPECT_EQ(ask(0x417B, req).status, 0);
  zoStore32(&req[332], 0);
  EXPECT_EQ(ask(0x417B, req).status, 0);  // set
  std::vector<uint8_t> cur = get(0x417A);
  ASSERT_EQ(cur.size(), 332u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&cur[10])), "net-b");
  // The older record must show the same setting, with the key at 42 instead of 74.
  std::vector<uint8_t> old = get(0x4103);
  ASSERT_EQ(old.size(), 108u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&old[42])), "key-b");
}

// A client may set a network name that is not UTF-8. The camera keeps answering, and its state
// file is still written, with U+FFFD in place of the bytes (it ended the process before).
TEST_F(Device, NamesThatAreNotUtf8AreSavedReplaced) {
  zo::test::ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  options_.statePath = dir.path() + "/state.json";
  make();
  std::vector<uint8_t> req(336, 0);
  // The word at 332 stays 0, so this is a set, which is accepted although no listed network has
  // this name.
  req[9] = 6;
  const char ssid[] = "net-\xff\xfe";
  std::memcpy(&req[10], ssid, sizeof ssid);
  std::strcpy(reinterpret_cast<char*>(&req[74]), "key");
  ASSERT_EQ(ask(0x417B, req).status, 0);
  dev_->logRequest(1, 0x417B, "0", nullptr, 0);
  std::ifstream in(options_.statePath);
  // With exceptions off, a missing or broken file yields a discarded value instead of a throw.
  nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(saved.is_discarded());
  EXPECT_NE(saved.dump().find("net-\xef\xbf\xbd\xef\xbf\xbd"), std::string::npos) << saved.dump();
  std::vector<uint8_t> cur = get(0x417A);
  ASSERT_EQ(cur.size(), 332u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&cur[10])), ssid);  // the camera keeps the bytes
}

TEST_F(Device, NeverLastFaultKeepsEveryScanPacketOpen) {
  options_.faults.emplace(0x417C, ZoSimFault{ZoSimFault::Kind::NeverLast, 0});
  make();
  for (const auto& p : ask(0x417C).packets) EXPECT_EQ(zoLoad32(p.data() + 4), 0u);
}

TEST_F(Device, RestartAndFactoryReset) {
  // A minute is long enough for up() to be still false when it is checked. handle() goes on
  // answering meanwhile, which the reads below depend on.
  options_.rebootMs = 60000;
  make();
  std::vector<uint8_t> zone = get(0x7117);
  zoStore32(&zone[4], 3);
  ASSERT_EQ(ask(0x7116, zone).status, 0);
  const int generation = dev_->generation();
  ZoSimAnswer a = ask(0x9101);
  EXPECT_TRUE(a.closeAfter && a.rebootAfter);
  EXPECT_FALSE(dev_->up());
  EXPECT_NE(dev_->generation(), generation);
  EXPECT_EQ(get(0x7117), zone);  // a restart keeps the settings
  ask(0x9102);
  EXPECT_EQ(int32_t(zoLoad32(get(0x7117).data() + 4)), 8);  // a reset restores the defaults
}

TEST_F(Device, ClockSetKeepsItsOffset) {
  // The clock runs on after the set, so only the date is compared; starting at 12:30 keeps
  // midnight far away.
  ASSERT_EQ(ask(0x7108, words({2031, 6, 15, 12, 30, 0})).status, 0);
  std::vector<uint8_t> t = get(0x7107);
  ASSERT_EQ(t.size(), 24u);
  EXPECT_EQ(zoLoad32(t.data()), 2031u);
  EXPECT_EQ(zoLoad32(t.data() + 4), 6u);
  EXPECT_EQ(zoLoad32(t.data() + 8), 15u);
}

TEST_F(Device, StateSeedsAnotherDevice) {
  std::vector<uint8_t> link = get(0x5107, std::vector<uint8_t>(40));
  zoStore32(&link[28], 42);  // a relay time no page shows
  ASSERT_EQ(ask(0x5108, link).status, 0);
  ASSERT_EQ(ask(0x8103, words({0, 24, 9})).status, 0);
  std::vector<uint8_t> week = get(0x6107);
  std::memset(&week[4 + 6 * 49], 'N', 48);
  ASSERT_EQ(ask(0x6108, week).status, 0);
  // Requests are counted here and not in handle(): 0x5108 was handled once and logged once, and
  // the count below is 1.
  dev_->logRequest(1, 0x5108, "0", nullptr, 0);
  nlohmann::json state = dev_->stateJson();
  EXPECT_EQ(state["AlarmLinkageParam"]["u32RelayTime"], 42);
  EXPECT_EQ(state["QuantumTime"]["days"][6], std::string(48, 'N'));
  EXPECT_EQ(state["counts"]["0x5108"], 1);

  // Built from the same options, so whatever differs from a fresh device came from the loaded
  // state.
  ZoSimDevice other(options_);
  ASSERT_TRUE(other.loadState(state));
  EXPECT_EQ(other.handle(1, 0x5107, std::vector<uint8_t>(40)).packets[0], link);
  EXPECT_EQ(other.handle(1, 0x6107, {}).packets[0], week);
  // Calling an empty preset is refused, so success shows that preset 9 was carried over.
  EXPECT_EQ(other.handle(1, 0x8103, words({0, 23, 9})).status, 0);
  // Text where a number belongs makes loadState() return false rather than throw.
  EXPECT_FALSE(other.loadState(nlohmann::json{{"TimeZone", {{"s32TimeZone", "eight"}}}}));
}

TEST(SimFault, Parsing) {
  // For texts that must be refused, the loop stops after the result, so their id, kind and value
  // are not compared.
  struct Case {
    const char* text;
    bool ok;
    int id;
    ZoSimFault::Kind kind;
    int value;
  };
  using K = ZoSimFault::Kind;
  const Case cases[] = {
      {"0x7107:refuse", true, 0x7107, K::Refuse, 0},
      {"0x1000:status=-2", true, 0x1000, K::Status, -2},
      {"0x4117:size=168", true, 0x4117, K::Size, 168},
      {"0x7110:silent", true, 0x7110, K::Silent, 0},
      {"0x417C:never-last", true, 0x417C, K::NeverLast, 0},
      {"0x7113:delay=500", true, 0x7113, K::Delay, 500},
      {"0x7113:drop", true, 0x7113, K::Drop, 0},
      {"0x7113:size=-1", false, 0, K::Refuse, 0},
      {"0x7113:size=20000", false, 0, K::Refuse, 0},
      {"7113", false, 0, K::Refuse, 0},
      {"0x7113:explode", false, 0, K::Refuse, 0},
      {":refuse", false, 0, K::Refuse, 0},
  };
  for (const Case& c : cases) {
    int id = 0;
    ZoSimFault f;
    ASSERT_EQ(ZoSimParseFault(c.text, &id, &f), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(id, c.id) << c.text;
    EXPECT_EQ(f.kind, c.kind) << c.text;
    EXPECT_EQ(f.value, c.value) << c.text;
  }
}

}  // namespace
