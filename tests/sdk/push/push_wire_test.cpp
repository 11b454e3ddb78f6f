// Push client without a network: request bytes, payload fields, redirect answers, and the
// binding object's UID, language, target and server rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dispatch.h"
#include "sdk/p2p/ZoConstants.h"
#include "sdk/p2p/ZoGetUid.h"
#include "sdk/push/ZoPushClient.h"
#include "sdk/push/ZoPushConstants.h"
#include "sdk/push/ZoPushSDK.h"
#include "sdk/tools/Zo_Primitives.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Needs at least 16 bytes, the length of the header in front of every payload; a shorter vector
// would be read past its end.
Bytes head(const Bytes& b) { return Bytes(b.begin(), b.begin() + 16); }

// The length handed to ZoPush_Header counts the payload alone, so the finished request is 16 bytes
// longer than the number its header carries.
Bytes plainRequest(uint32_t command, const Bytes& payload) {
  Bytes r = ZoPush_Header(command, int(payload.size()));
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

TEST(PushWire, GoldenRequestHeaders) {
  auto login = ZoPush_LoginPayload(kZoPushUser, kZoPushCredential, kZoPushCompany);
  auto reg = ZoPush_RegisterPayload("AAAA-123456-ABCDE", "xinge:C:ios:T&language=0");
  auto unb = ZoPush_BindPayload(1000, "xinge:C:ios:T&language=0");
  ASSERT_TRUE(login && reg && unb);

  // Bytes 4 and 5 hold the payload length, high byte first: 0x0124 is 292, and 16 + 292 gives the
  // 308 bytes checked below. For the login, 0x00B8 is 184 and the total is 200.
  Bytes r = plainRequest(kZoPushCmdRegister, *reg);
  EXPECT_EQ(head(r), (Bytes{0x02, 0x00, 0x01, 0x00, 0x01, 0x24, 0x00, 0x00, 0x88, 0x88, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00}));
  EXPECT_EQ(r.size(), 308u);
  Bytes l = plainRequest(kZoPushCmdLogin, *login);
  EXPECT_EQ(head(l), (Bytes{0x00, 0x00, 0x01, 0x00, 0x00, 0xB8, 0x00, 0x00, 0x88, 0x88, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00}));
  EXPECT_EQ(l.size(), 200u);

  // A combined request keeps the login's first byte and names the second command at offset 12. Its
  // length covers both payloads: 184 + 292 = 476 = 0x01DC for register, and 184 + 264 = 448 =
  // 0x01C0 for unbind.
  Bytes cb = ZoPush_CombinedRequest(*login, kZoPushCmdRegister, reg->data(), int(reg->size()));
  EXPECT_EQ(head(cb), (Bytes{0x00, 0x00, 0x01, 0x00, 0x01, 0xDC, 0x00, 0x00, 0x88, 0x88, 0x00, 0x00, 0x02,
                             0x00, 0x01, 0x00}));
  EXPECT_EQ(cb.size(), 492u);
  EXPECT_EQ(0, std::memcmp(cb.data() + 16, login->data(), 184));
  // The second payload follows the login without a gap or a header of its own, so it starts at 16
  // + 184 = 200.
  EXPECT_EQ(0, std::memcmp(cb.data() + 200, reg->data(), 292));
  Bytes cu = ZoPush_CombinedRequest(*login, kZoPushCmdUnbind, unb->data(), int(unb->size()));
  EXPECT_EQ(head(cu), (Bytes{0x00, 0x00, 0x01, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x88, 0x88, 0x00, 0x00, 0x06,
                             0x00, 0x01, 0x00}));
  EXPECT_EQ(cu.size(), 464u);
  // Any other second command carries no payload.
  EXPECT_EQ(ZoPush_CombinedRequest(*login, kZoPushCmdBind, unb->data(), int(unb->size())).size(), 200u);
}

TEST(PushWire, PayloadFields) {
  auto login = ZoPush_LoginPayload("admin", "cred", "company");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->size(), 184u);
  EXPECT_EQ(0, std::memcmp(login->data(), "admin", 5));
  // The user field is 32 bytes wide and its unused tail has to be zero, not left over memory.
  for (int i = 5; i < 32; ++i) EXPECT_EQ((*login)[size_t(i)], 0) << i;
  EXPECT_EQ(0, std::memcmp(login->data() + 32, "company", 7));
  char b64[64];
  Zo_Base64Encode("cred:company", b64);
  // The base64 text of "cred:company" sits at offset 56, after 32 bytes of user and 24 of company.
  // The string comparison also relies on a zero byte following the 16 encoded characters.
  EXPECT_STREQ(reinterpret_cast<const char*>(login->data() + 56), b64);
  // Names that fill their fields exactly carry no terminator; a secret over 96 characters is refused.
  auto full = ZoPush_LoginPayload(std::string(40, 'u').c_str(), "c", std::string(24, 'w').c_str());
  ASSERT_TRUE(full);
  // 40 characters are cut to the 32 of the user field, so offset 31 still holds a letter. The 24
  // characters of the company end at offset 55, right before the secret.
  EXPECT_EQ((*full)[31], 'u');
  EXPECT_EQ((*full)[55], 'w');
  // The secret is credential, colon and company: 90 + 1 + 6 = 97 characters, one too many. From
  // offset 56 the payload has 128 bytes left, which is what 96 characters take in base64.
  EXPECT_FALSE(ZoPush_LoginPayload("admin", std::string(90, 'c').c_str(), "varnex"));

  auto reg = ZoPush_RegisterPayload("AAAA-123456-ABCDE", "T");
  ASSERT_TRUE(reg);
  // Four zero bytes come before the UID, so the 21 bytes compared are 4 + 17. The explicit length
  // is needed because the expected literal begins with zeros.
  EXPECT_EQ(0, std::memcmp(reg->data(), "\0\0\0\0AAAA-123456-ABCDE", 21));
  EXPECT_EQ((*reg)[36], 'T');
  // The target starts at offset 36 of 292, which leaves 256 bytes. Unlike the login names it must
  // keep its terminator: 255 characters fit and 256 are refused rather than cut.
  EXPECT_FALSE(ZoPush_RegisterPayload("AAAA-123456-ABCDE", std::string(256, 't').c_str()));
  EXPECT_TRUE(ZoPush_RegisterPayload("AAAA-123456-ABCDE", std::string(255, 't').c_str()));
  auto bind = ZoPush_BindPayload(0x01020304, "T");
  ASSERT_TRUE(bind);
  EXPECT_EQ(bind->size(), 264u);
  // The number goes out low byte first, the reverse of the length in the request header, and the
  // target follows at offset 4.
  EXPECT_EQ(0, std::memcmp(bind->data(), "\x04\x03\x02\x01T", 5));
}

TEST(Redirect, LocationOfAnAnswer) {
  struct Case {
    const char* what;
    std::string answer;
    const char* location;  // nullptr: nothing
  };
  // Both 301 and 302 give a location, and it is returned as written, even when it is only a path.
  // A Location line counts only with a redirect status, a value and a line end.
  const Case cases[] = {
      {"302", "HTTP/1.1 302 Found\r\nLocation: http://10.0.0.5/fw.bin\r\nContent-Length: 0\r\n\r\n",
       "http://10.0.0.5/fw.bin"},
      {"301", "HTTP/1.1 301 Moved Permanently\r\nServer: x\r\nLocation: /new\r\n\r\n", "/new"},
      {"200", "HTTP/1.1 200 OK\r\nLocation: http://x/\r\n\r\n", nullptr},
      {"no Location", "HTTP/1.1 302 Found\r\nServer: x\r\n\r\n", nullptr},
      {"Location without newline", "HTTP/1.1 302 Found\r\nLocation: http://x/", nullptr},
      {"Location line too short", "HTTP/1.1 302 Found\r\nLocation:\r\n\r\n", nullptr},
      {"empty value", "HTTP/1.1 302 Found\r\nLocation: \r\n\r\n", nullptr},
  };
  for (const Case& c : cases) {
    auto got = ZoRedirect_ParseAnswer(c.answer.data(), c.answer.size());
    if (c.location) {
      // ASSERT leaves the test here, so an empty result is never dereferenced on the next line.
      ASSERT_TRUE(got) << c.what;
      EXPECT_EQ(*got, c.location) << c.what;
    } else {
      EXPECT_FALSE(got) << c.what;
    }
  }
  EXPECT_FALSE(ZOUPGrade_GetRedirctUrl("", 80, "/x"));
  EXPECT_FALSE(ZOUPGrade_GetRedirctUrl("127.0.0.1", 80, ""));
  // The path is 301 characters long with its slash; like an empty host or an empty path, it yields
  // nothing.
  EXPECT_FALSE(ZOUPGrade_GetRedirctUrl("127.0.0.1", 80, ("/" + std::string(300, 'p')).c_str()));
}

TEST(PushSdk, UidNormalisation) {
  // Dashes are put in only for a known prefix and the right length. MMMM and TTTT stay as they
  // are, a UID that already has dashes is not given more, and one that is a character short is
  // left alone.
  const std::pair<const char*, const char*> cases[] = {
      {"AAAA123456ABCDE", "AAAA-123456-ABCDE"},   {"AAES123456ABCDE", "AAES-123456-ABCDE"},
      {"MMMM123456ABCDE", "MMMM123456ABCDE"},     {"TTTT123456ABCDE", "TTTT123456ABCDE"},
      {"AAAA-123456-ABCDE", "AAAA-123456-ABCDE"}, {"AAAA123456ABCD", "AAAA123456ABCD"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(ZoPushSDK::normalizeUid(in), out) << in;
  std::string five = kZoPrefixFive;
  // The first dash follows the prefix, whatever its length, and the second comes six digits later.
  EXPECT_EQ(ZoPushSDK::normalizeUid(five + "123456ABCDE"), five + "-123456-ABCDE");
}

TEST(PushSdk, LanguageCodes) {
  // A bare "de" matches as well as a code with a region. Languages outside the list fall back to
  // 0, and the match is case-sensitive, so "ZH-HANS" gives 0 too.
  const std::pair<const char*, int> cases[] = {
      {"en", 0},     {"zh-Hans-CN", 1}, {"zh-Hant-TW", 2}, {"fr-FR", 3}, {"de", 4},
      {"es-ES", 5},  {"pt-BR", 6},      {"ko-KR", 7},      {"ja-JP", 8}, {"it-IT", 9},
      {"tr-TR", 10}, {"th-TH", 11},     {"en-GB", 0},      {"nl-NL", 0}, {"ZH-HANS", 0},
  };
  for (auto [lang, code] : cases) EXPECT_EQ(ZoPushSDK::languageCode(lang), code) << lang;

  const char* saved = std::getenv("LANGUAGE");
  // The value is copied because setenv may invalidate the pointer from getenv; after this, saved
  // serves only to tell set from unset.
  std::string keep = saved ? saved : "";
  // Only the first entry of the colon-separated list counts, without its character set: zh_TW
  // becomes zh-Hant-TW, which is code 2. The checks are EXPECT, not ASSERT, so a failure still
  // reaches the restore at the end.
  setenv("LANGUAGE", "zh_TW.UTF-8:en", 1);
  EXPECT_EQ(ZoPushSDK::preferredLanguage(), "zh-Hant-TW");
  EXPECT_EQ(ZoPushSDK::JudgeSelfLanguage(), 2);
  setenv("LANGUAGE", "zh_CN", 1);
  EXPECT_EQ(ZoPushSDK::JudgeSelfLanguage(), 1);
  setenv("LANGUAGE", "C", 1);
  EXPECT_EQ(ZoPushSDK::preferredLanguage(), "en");
  if (saved)
    setenv("LANGUAGE", keep.c_str(), 1);
  else
    unsetenv("LANGUAGE");
}

// Pins LANGUAGE to English for tests that compare whole push targets, since the target ends in the
// language code; with "en" that is "&language=0" on any machine.
class PushSdkEnglish : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* v = std::getenv("LANGUAGE");
    // Unset and empty are kept apart, so TearDown can remove the variable instead of leaving an
    // empty one behind.
    had_ = v != nullptr;
    saved_ = v ? v : "";
    setenv("LANGUAGE", "en", 1);
  }
  void TearDown() override {
    if (had_)
      setenv("LANGUAGE", saved_.c_str(), 1);
    else
      unsetenv("LANGUAGE");
  }
  bool had_ = false;
  std::string saved_;
};

TEST_F(PushSdkEnglish, PushTargetForms) {
  auto plain = ZoPushSDK::initWithXGToken("T", "AAAA123456ABCDE", "C", {});
  EXPECT_EQ(plain->uid(), "AAAA-123456-ABCDE");
  // The target is built as name, company, "ios" and token, joined by colons, then the language.
  // initWithXGToken supplies "xinge" as the name, while initWithPushToken takes it from the
  // caller.
  EXPECT_EQ(plain->pushTarget(), std::optional<std::string>("xinge:C:ios:T&language=0"));
  auto named = ZoPushSDK::initWithPushToken("T", "AAAA123456ABCDE", "C", "N", {});
  EXPECT_EQ(named->pushTarget(), std::optional<std::string>("N:C:ios:T&language=0"));
  auto huge = ZoPushSDK::initWithXGToken(std::string(300, 't'), "AAAA123456ABCDE", "C", {});
  // A 300-character token cannot fit the target field, so there is no target at all rather than a
  // shortened one.
  EXPECT_FALSE(huge->pushTarget());
}

class Results : public OnPushResult {
 public:
  void pushBindResult(int subId, int type, int result) override { got.push_back({subId, type, result}); }
  std::vector<std::vector<int>> got;
};

TEST_F(PushSdkEnglish, BindWithoutTokenReportsOnTheMainQueue) {
  zo::dispatch::setMainThread();
  // Runs whatever was queued earlier, so that the reports counted below come from this test's
  // calls.
  zo::dispatch::drainMain();
  auto results = std::make_shared<Results>();
  auto sdk = ZoPushSDK::initWithXGToken("x", "AAAA123456ABCDE", "C", results);
  sdk->setAlarmPushServerIPAddress_EXT("127.0.0.1", 1);  // nothing may be contacted anyway
  sdk->bind();
  EXPECT_TRUE(results->got.empty());  // not before the main queue runs
  zo::dispatch::drainMain();
  ASSERT_EQ(results->got.size(), 1u);
  // The order is subId, type, result, as Results stores them.
  EXPECT_EQ(results->got[0], (std::vector<int>{0, 0, -2}));
  // A UID of the wrong length: no report at all.
  auto shortUid = ZoPushSDK::initWithXGToken("token", "MMMM123456ABCDE", "C", results);
  shortUid->bind();
  shortUid->unbind();
  zo::dispatch::drainMain();
  EXPECT_EQ(results->got.size(), 1u);
  // A delegate that has gone away is not called.
  results.reset();
  sdk->bind();
  // The recorder is gone, so there is nothing to compare; the check is that the queued work runs
  // to its end without it.
  zo::dispatch::drainMain();
}

TEST(PushSdk, PushServerChoice) {
  // The table lives in this test's own user defaults (ZO_HOME).
  ZoGetUid table;
  table.SetRow("MMMM", "EBGBEMBMKGJMGAJPEIGI-$$", "198.51.100.12", 1, "198.51.100.12", 1);
  // The two addresses differ so that the checks below can tell which of them was picked; in the
  // MMMM row they are equal.
  table.SetRow("LRNT", "EBGBEMBMKGJMGAJPEIGI-$$", "192.0.2.7", 1, "192.0.2.8", 1);
  const std::string a = ZoPushServer('A');

  auto n = ZoPushSDK::initWithXGToken("T", "NNNN-123456-ABCDE", "C", {});
  // Every object starts with server A until a setter changes it. For the NNNN prefix the setter
  // takes the address it is given.
  EXPECT_EQ(n->getPushServer(), a);
  n->setAlarmPushServerIPAddress("10.1.1.1");
  EXPECT_EQ(n->getPushServer(), "10.1.1.1");

  auto m = ZoPushSDK::initWithXGToken("T", "MMMM-123456-ABCDE", "C", {});
  m->setAlarmPushServerIPAddress("10.1.1.1");
  EXPECT_EQ(m->getPushServer(), "198.51.100.12");  // the table's "push" of MMMM

  auto learnt = ZoPushSDK::initWithXGToken("T", "LRNT-123456-ABCDE", "C", {});
  // With 0 as second argument the address passed in is ignored and the table decides: a third
  // argument of 2 picks the row's second address, and leaving it out picks the first.
  learnt->setAlarmPushServerIPAddress_EXT("10.1.1.1", 0, 2);
  EXPECT_EQ(learnt->getPushServer(), "192.0.2.8");
  learnt->setAlarmPushServerIPAddress_EXT("10.1.1.1", 0);
  EXPECT_EQ(learnt->getPushServer(), "192.0.2.7");
  // With 1 the given address wins, although LRNT has a row.
  learnt->setAlarmPushServerIPAddress_EXT("10.9.9.9", 1);
  EXPECT_EQ(learnt->getPushServer(), "10.9.9.9");

  auto unknown = ZoPushSDK::initWithXGToken("T", "QXQX-123456-ABCDE", "C", {});
  unknown->setAlarmPushServerIPAddress("10.1.1.1");
  EXPECT_EQ(unknown->getPushServer(), a);  // no table entry: stays
  auto noDash = ZoPushSDK::initWithXGToken("T", "QXQX123456", "C", {});
  noDash->setAlarmPushServerIPAddress("10.1.1.1");
  EXPECT_EQ(noDash->getPushServer(), a);  // no prefix: stays
  EXPECT_EQ(ZoPushSDK::Find4UserDef("MMMM"), std::optional<std::string>("198.51.100.12"));
  EXPECT_FALSE(ZoPushSDK::Find4UserDef("QXQX"));
}

}  // namespace
