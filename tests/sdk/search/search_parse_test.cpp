// LAN search without a network: the request and magic-packet bytes, the reply rules, and the
// once-per-UID report of ZoSearchSDK (also from two receive threads at once).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/tools/ZoSearchSDK.h"
#include "sdk/tools/callbackSearch.h"

namespace {

// Shared by reply() and parse(), so a reply counts as an answer to our own search unless a test
// overrides its Client-ID.
const char* kClient = "AbCdEfGhIjKlMnOpQrStUvWxYzAbCdEf";

// Builds a valid reply with chosen fields replaced or left out. Keys must be spelled with their
// separator, as in "UID=" or "Client-ID:"; one that matches no field is ignored and the reply
// stays valid.
std::string reply(const std::map<std::string, std::string>& override = {},
                  const std::vector<std::string>& drop = {}) {
  std::vector<std::pair<std::string, std::string>> fields = {
      {"Client-ID:", kClient},        {"Platform-Type=", "7"},         {"UID=", "AAAA-123456-ABCDE"},
      {"MAC=", "00:11:22:33:44:55"},  {"IP=", "192.168.1.20"},         {"Http-Port=", "8080"},
      {"Device-Name=", "Front door"}, {"Software-Version=", "V5.2.1"},
  };
  std::string text = "HDS/1.0 200 OK\r\nCSeq:1\r\n";
  for (auto& [key, value] : fields) {
    if (std::find(drop.begin(), drop.end(), key) != drop.end()) continue;
    auto it = override.find(key);
    text += key + (it == override.end() ? value : it->second) + "\r\n";
  }
  return text + "\r\n";
}

// Passes the exact length, so the parser has to stay within the text and an empty string is a
// datagram of 0 bytes.
int parse(const std::string& text, ZoSearchInfo* info) {
  return SearchReply_Parse(text.data(), int(text.size()), kClient, info);
}

TEST(SearchRequest, IsTheTextThenZeros) {
  uint8_t req[kZoSearchRequestSize];
  SearchRequest_Build(kClient, req);
  // Reads up to the first zero, which is there because the request buffer is larger than its 112
  // bytes of text.
  std::string text(reinterpret_cast<char*>(req));
  EXPECT_EQ(text, std::string("SEARCH * HDS/1.0\r\nCSeq:1\r\nClient-ID:") + kClient +
                      "\r\nAccept-Type:text/HDP\r\nContent-Length:0\r\n\r\n");
  EXPECT_EQ(text.size(), 112u);
  for (int i = 112; i < kZoSearchRequestSize; ++i) ASSERT_EQ(req[i], 0) << i;
}

TEST(SearchRequest, ClientIdIs32LettersAndStable) {
  std::string id = ZoSearch_ClientID();
  ASSERT_EQ(id.size(), 32u);
  for (char c : id) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << id;
  // The ID must not change between calls: replies are matched against it, so a new one would make
  // the answers to an earlier request look like another client's.
  EXPECT_EQ(id, ZoSearch_ClientID());
}

TEST(WakeOnLan, MagicPacket) {
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  uint8_t p[kZoWolPacketSize];
  Wol_BuildPacket(mac, p);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i], 0xFF);
  // The 16 copies of the address follow the six 0xFF bytes: copy r starts at 6 + 6 * r, so the
  // last one covers bytes 96 to 101 and the packet needs 102 bytes.
  for (int r = 0; r < 16; ++r) EXPECT_EQ(0, std::memcmp(p + 6 + 6 * r, mac, 6)) << r;
}

TEST(SearchReply, AcceptsAValidReply) {
  ZoSearchInfo info;
  ASSERT_EQ(parse(reply(), &info), 0);
  EXPECT_STREQ(info.uid, "AAAA-123456-ABCDE");
  EXPECT_STREQ(info.mac, "00:11:22:33:44:55");
  EXPECT_STREQ(info.ip, "192.168.1.20");
  EXPECT_EQ(info.port, 8080);
  EXPECT_STREQ(info.name, "Front door");
  EXPECT_STREQ(info.version, "V5.2.1");
  // Quoted values lose their quotes; fields may come in any order; platform 8 is accepted.
  std::string quoted = "Device-Name=\"Yard\"\r\nHDS/1.0 200 OK\r\n" +
                       reply({{"UID=", "\"BBBB-000001-XYZAB\""}, {"Platform-Type=", "8"}}, {"Device-Name="});
  // Here Device-Name even comes before the status line, so the status need not open the datagram.
  // The usual Device-Name is dropped to leave only the quoted one.
  ASSERT_EQ(parse(quoted, &info), 0);
  EXPECT_STREQ(info.uid, "BBBB-000001-XYZAB");
  EXPECT_STREQ(info.name, "Yard");
}

TEST(SearchReply, DropsWhatBreaksARule) {
  struct Case {
    const char* what;
    std::string text;
  };
  // A UID that does not fit is refused, while long names and versions are merely cut: a shortened
  // UID would name a different device.
  std::string longUid(48, 'U');
  // Each reply made from reply() breaks one rule and is otherwise valid. 65616 is 65536 + 80,
  // which would pass as port 80 if it were narrowed before the range check. substr(16) removes
  // exactly "HDS/1.0 200 OK" and its line end. The overlong client ID begins with the right 32
  // letters, so matching the beginning is not enough.
  const Case cases[] = {
      {"platform 9", reply({{"Platform-Type=", "9"}})},
      {"empty MAC", reply({{"MAC=", ""}})},
      {"other client", reply({{"Client-ID:", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ"}})},
      {"no Http-Port", reply({}, {"Http-Port="})},
      {"empty Http-Port", reply({{"Http-Port=", ""}})},
      {"Http-Port not a number", reply({{"Http-Port=", "abc"}})},
      {"Http-Port 0", reply({{"Http-Port=", "0"}})},
      {"Http-Port over 65535", reply({{"Http-Port=", "65536"}})},
      {"Http-Port that wraps to 80 in 16 bits", reply({{"Http-Port=", "65616"}})},
      {"negative Http-Port", reply({{"Http-Port=", "-1"}})},
      {"Http-Port with letters after it", reply({{"Http-Port=", "80x"}})},
      {"no status", reply().substr(16)},
      {"empty UID", reply({{"UID=", ""}})},
      {"UID too long for its field", reply({{"UID=", longUid}})},
      {"not an address", reply({{"IP=", "camera.local"}})},
      {"client ID over 127 characters",
       reply({{"Client-ID:", std::string(kClient) + std::string(200, 'x')}})},
      {"our own request", std::string("SEARCH * HDS/1.0\r\nCSeq:1\r\nClient-ID:") + kClient + "\r\n\r\n"},
      {"last field without CR LF", reply().substr(0, reply().rfind("V5.2.1") + 6)},
      {"empty datagram", ""},
  };
  for (const Case& c : cases) {
    ZoSearchInfo info;
    EXPECT_EQ(parse(c.text, &info), -1) << c.what;
  }
}

TEST(SearchReply, LongNamesAreCutOnACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 20; ++i) name += "门";  // 3 bytes each: 60 bytes
  ZoSearchInfo info;
  ASSERT_EQ(parse(reply({{"Device-Name=", name}, {"Software-Version=", std::string(300, 'v')}}), &info), 0);
  // At most 39 bytes are kept, plus the terminator. With 3 bytes to a character, 39 - 39 % 3 is
  // 39, which is 13 whole characters; the plain ASCII version is cut to 39 as well.
  EXPECT_EQ(std::string(info.name), name.substr(0, 39 - 39 % 3));
  EXPECT_EQ(std::strlen(info.version), 39u);
}

TEST(SearchReply, GetFieldModes) {
  // Mode 0 reads a number into an int32_t and mode 1 copies text without its quotes. The fields
  // cover a plain number, a quoted text, a lone quote, a number too large for 32 bits and a last
  // line without an end.
  const std::string t = "A=12\r\nB=\"x\"\r\nC=\"\r\nD=99999999999999999999\r\nE=5";
  char out[8];
  // Starts at -1 so that the 12 checked below must have been written by the call.
  int32_t v = -1;
  EXPECT_EQ(SearchReply_GetField(t.data(), int(t.size()), "A=", 0, &v, sizeof v), 0);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(SearchReply_GetField(t.data(), int(t.size()), "B=", 1, out, sizeof out), 0);
  EXPECT_STREQ(out, "x");
  EXPECT_EQ(SearchReply_GetField(t.data(), int(t.size()), "C=", 1, out, sizeof out), 0);
  // A lone quote is a field that is present but empty, so the call succeeds; a missing key such as
  // "F=" returns -1.
  EXPECT_STREQ(out, "");
  EXPECT_EQ(SearchReply_GetField(t.data(), int(t.size()), "D=", 0, &v, sizeof v), 0);
  // Too large a number is held at the maximum instead of wrapping, so it cannot turn into a small
  // value that looks valid.
  EXPECT_EQ(v, INT32_MAX);
  EXPECT_EQ(SearchReply_GetField(t.data(), int(t.size()), "E=", 1, out, sizeof out), -1);
  EXPECT_EQ(SearchReply_GetField(t.data(), int(t.size()), "F=", 1, out, sizeof out), -1);
  EXPECT_EQ(SearchReply_GetField(nullptr, 3, "A=", 1, out, sizeof out), -1);
  // The key is searched only within the given length.
  EXPECT_EQ(SearchReply_GetField(t.data(), 3, "A=", 0, &v, sizeof v), -1);
}

// Takes the lock on each report because the two-thread test below lets both threads deliver to the
// same recorder.
class Recorder : public OnSearchResult {
 public:
  void receiveSearchResult(const char* uid, const char* ip, int port, const char*, const char*) override {
    std::lock_guard<std::mutex> guard(mutex);
    reports.push_back(std::string(uid) + "@" + ip + ":" + std::to_string(port));
  }
  std::mutex mutex;
  std::vector<std::string> reports;
};

TEST(ZoSearchSDK, ReportsEachUidOnce) {
  Recorder rec;
  ZoSearchSDK sdk;
  sdk.setDelegate(&rec);
  sdk.callback("AAAA-1", "10.0.0.1", 80, "a", "1");
  sdk.callback("AAAA-1", "10.0.0.1", 80, "a", "1");
  sdk.callback("BBBB-2", "10.0.0.2", 81, "b", "1");
  // ASSERT, because the lines below index the vector.
  ASSERT_EQ(rec.reports.size(), 2u);
  EXPECT_EQ(rec.reports[0], "AAAA-1@10.0.0.1:80");
  EXPECT_EQ(rec.reports[1], "BBBB-2@10.0.0.2:81");
  // A delegate that keeps the default method receives nothing, and no delegate is fine.
  OnSearchResult silent;
  sdk.setDelegate(&silent);
  sdk.callback("CCCC-3", "10.0.0.3", 80, "c", "1");
  sdk.setDelegate(nullptr);
  sdk.callback("DDDD-4", "10.0.0.4", 80, "d", "1");
  // The last two UIDs were listed although nobody recorded them: a device is remembered whether or
  // not a delegate takes the report.
  EXPECT_EQ(sdk.deviceListUid().size(), 4u);
}

TEST(ZoSearchSDK, TwoReceiveThreadsReportEachUidOnce) {
  Recorder rec;
  ZoSearchSDK sdk;
  sdk.setDelegate(&rec);
  std::atomic<bool> go{false};
  // Both threads spin on go so that they start together. Each runs through all 200 UIDs two and a
  // half times, 100 apart, so each UID arrives from both threads and the check for a known one has
  // to hold across them.
  auto receiver = [&](int offset) {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 500; ++i) {
      std::string uid = "AAAA-" + std::to_string((i + offset) % 200);
      ZoSearch_OnResult(uid.c_str(), "mac", "10.0.0.1", 80, "n", "v");  // no current search
      sdk.callback(uid.c_str(), "10.0.0.1", 80, "n", "v");
    }
  };
  std::thread a(receiver, 0), b(receiver, 100);
  go = true;
  a.join();
  b.join();
  // The threads are joined, so the reports can be read without the lock. The count shows that no
  // UID was lost, and after sorting, unique returns end() only if none appears twice.
  EXPECT_EQ(rec.reports.size(), 200u);
  std::sort(rec.reports.begin(), rec.reports.end());
  EXPECT_EQ(std::unique(rec.reports.begin(), rec.reports.end()), rec.reports.end());
}

TEST(ZoSearchSDK, WolRefusesAMalformedMac) {
  ZoSearchSDK sdk;
  // Five groups, none and seven are all refused; the last check shows that no wake-up was left
  // running by these calls.
  EXPECT_EQ(sdk.Wol_WakeUp("00:11:22:33:44"), -1);
  EXPECT_EQ(sdk.Wol_WakeUp(""), -1);
  EXPECT_EQ(sdk.Wol_WakeUp("00:11:22:33:44:55:66"), -1);
  EXPECT_FALSE(wol_is_running());
}

}  // namespace
