// The time and account records of the camera parameter pages: their wire images byte for byte,
// short replies refused, and the Base64 fields checked against the openssl tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/model/PayloadAccount.h"
#include "app/model/PayloadTime.h"
#include "tests/app/model/test_util.h"

using Bytes = std::vector<uint8_t>;
using namespace zo::model;
using namespace std::string_literals;

namespace {

int isize(const Bytes& b) { return static_cast<int>(b.size()); }
// Takes exactly n bytes, zeros included, so a comparison can cover the terminating zero. The range
// must lie inside the image.
std::string at(const Bytes& b, size_t from, size_t n) {
  return std::string(b.begin() + from, b.begin() + from + n);
}
// Each pair is an offset and a length: {342, 12} exempts bytes 342 to 353. Bytes inside the ranges
// are not checked here.
bool zeroOutside(const Bytes& b, std::vector<std::pair<size_t, size_t>> texts) {
  for (size_t i = 0; i < b.size(); ++i) {
    bool inText = false;
    for (auto [from, n] : texts) inText |= i >= from && i < from + n;
    if (!inText && b[i] != 0) return false;
  }
  return true;
}

TEST(TimeRecords, TimeParamFromTheClockAndBack) {
  const char* old = std::getenv("TZ");
  // Copied, because the setenv below may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  TimeParam t;
  // The clock is split into fields while TZ is UTC. The old zone is restored before the first
  // assertion, so a failure cannot leak UTC into later tests.
  t.syncTime(1614780309);  // 2021-03-03 14:05:09 UTC
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  Bytes image = t.model();
  // Six little-endian 32-bit words: 2021 is 0x07E5, hence E5 07, and the month counts from 1.
  Bytes want = {0xE5, 0x07, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 14, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0};
  EXPECT_EQ(image, want);
  auto back = TimeParam::initWithData(image.data(), isize(image));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->model(), want);
  EXPECT_EQ(back->u32Minute, 5u);
}

TEST(TimeRecords, TimeZoneWireOrder) {
  TimeZone z;
  z.u32Channel = 1;
  z.s32TimeZone = -5;
  z.u32DstMode = 1;
  // The signed zone travels as two's complement: -5 is 0xFFFFFFFB, low byte first.
  Bytes want = {1, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0};
  EXPECT_EQ(z.model(), want);
  auto back = TimeZone::initWithData(want.data(), isize(want));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->s32TimeZone, -5);
  EXPECT_EQ(back->u32DstMode, 1u);
  EXPECT_EQ(TimeZone().model(), Bytes(12, 0));
}

TEST(TimeRecords, ShortRepliesAreRefused) {
  Bytes eleven(11, 0), twentyThree(23, 0);
  EXPECT_FALSE(TimeZone::initWithData(eleven.data(), 11));
  EXPECT_FALSE(TimeZone::initWithData(nullptr, 12));
  // A negative length must be refused as such; compared as unsigned, -1 would look like a huge
  // reply.
  EXPECT_FALSE(TimeZone::initWithData(eleven.data(), -1));
  EXPECT_FALSE(TimeParam::initWithData(twentyThree.data(), 23));
  EXPECT_FALSE(TimeParam::initWithData(nullptr, 24));
}

TEST(AccountRecords, ExtendedFormImage) {
  LoginInInfoCredentialRecordExt r;
  r.userName = "admin";
  r.password = " new pass";  // a leading blank is sent as it is
  Bytes image = r.model();
  ASSERT_EQ(image.size(), 688u);
  // Five bytes encode to eight characters, and the ninth byte checked is the terminating zero. The
  // s suffix keeps that zero in the expected string.
  EXPECT_EQ(at(image, 0, 9), "YWRtaW4=\0"s);
  EXPECT_EQ(at(image, 342, 13), "IG5ldyBwYXNz\0"s);
  EXPECT_TRUE(zeroOutside(image, {{0, 8}, {342, 12}}));
  auto back = LoginInInfoCredentialRecordExt::initWithData(image.data(), isize(image));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->userName, "admin");
  EXPECT_EQ(back->password, " new pass");

  r.userName = "";  // an empty user name leaves its field zero
  image = r.model();
  EXPECT_TRUE(zeroOutside(image, {{342, 12}}));
}

TEST(AccountRecords, OlderFormImage) {
  // The new user name is at 0 and the new password at 64, the old user name at 132 and the old
  // password at 196.
  LoginInInfoCredentialRecord r;
  r.userName = r.oldUserName = "admin";
  r.password = "456";
  r.oldPassword = "123";
  Bytes image = r.model();
  ASSERT_EQ(image.size(), 264u);
  EXPECT_EQ(at(image, 0, 9), "YWRtaW4=\0"s);
  EXPECT_EQ(at(image, 64, 5), "NDU2\0"s);
  EXPECT_EQ(at(image, 132, 9), "YWRtaW4=\0"s);
  EXPECT_EQ(at(image, 196, 5), "MTIz\0"s);
  EXPECT_TRUE(zeroOutside(image, {{0, 8}, {64, 4}, {132, 8}, {196, 4}}));
  auto back = LoginInInfoCredentialRecord::initWithData(image.data(), isize(image));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->oldPassword, "123");
  EXPECT_EQ(back->password, "456");
}

TEST(AccountRecords, TextsThatDoNotFitAreNotSent) {
  // Base64 turns n bytes into 4 * ceil(n / 3) characters, and a zero must follow. In the extended
  // form 255 user bytes give 340 characters, which fit the 342-byte field, while 256 give 344. The
  // password has 346 bytes: 258 give 344 characters and fit, 259 give 348. In the older form 45
  // bytes give 60 characters and pass; 46 give 64 and are refused for the password too, although
  // its field starts 68 bytes before the next one.
  struct Case {
    size_t userBytes, passwordBytes;
    bool extended, fits;
  } cases[] = {
      {255, 258, true, true}, {256, 1, true, false}, {1, 259, true, false},
      {45, 45, false, true},  {46, 1, false, false}, {1, 46, false, false},
  };
  for (const Case& c : cases) {
    std::string user(c.userBytes, 'u'), password(c.passwordBytes, 'p');
    Bytes image;
    if (c.extended) {
      LoginInInfoCredentialRecordExt r;
      r.userName = user, r.password = password;
      image = r.model();
    } else {
      LoginInInfoCredentialRecord r;
      r.userName = r.oldUserName = user, r.password = r.oldPassword = password;
      image = r.model();
    }
    // A record that does not fit yields an empty image rather than a shortened text.
    EXPECT_EQ(!image.empty(), c.fits) << c.userBytes << "/" << c.passwordBytes;
  }
}

TEST(AccountRecords, BrokenPayloadsAreRefused) {
  LoginInInfoCredentialRecordExt ext;
  ext.userName = "admin", ext.password = "secret";
  Bytes good = ext.model();
  EXPECT_FALSE(LoginInInfoCredentialRecordExt::initWithData(good.data(), 687));
  Bytes noZero = good;
  for (size_t i = 342; i < 688; ++i) noZero[i] = 'A';  // the password field never ends
  EXPECT_FALSE(LoginInInfoCredentialRecordExt::initWithData(noZero.data(), 688));
  Bytes notBase64 = good;
  notBase64[2] = '*';
  EXPECT_FALSE(LoginInInfoCredentialRecordExt::initWithData(notBase64.data(), 688));
  Bytes userRunsOn = good;
  // The password behind it still ends in a zero, so a search running past byte 342 would find that
  // one and take both fields as a single text.
  for (size_t i = 0; i < 342; ++i) userRunsOn[i] = 'Q';  // its zero byte is not before 342
  EXPECT_FALSE(LoginInInfoCredentialRecordExt::initWithData(userRunsOn.data(), 688));

  LoginInInfoCredentialRecord old;
  old.userName = old.oldUserName = "admin", old.password = "1", old.oldPassword = "2";
  Bytes oldGood = old.model();
  EXPECT_FALSE(LoginInInfoCredentialRecord::initWithData(oldGood.data(), 263));
  Bytes badPad = oldGood;
  badPad[196 + 2] = '=';  // padding followed by a letter: "Mg=A"
  badPad[196 + 3] = 'A';
  EXPECT_FALSE(LoginInInfoCredentialRecord::initWithData(badPad.data(), 264));
}

TEST(AccountRecords, Base64AgreesWithOpenssl) {
  // The lengths 0 to 3 cover each padding case; the others bring in multi-byte characters, a zero
  // byte and a byte that is not valid UTF-8.
  const std::string texts[] = {"", "a", "ab", "abc", "pässwörd €", std::string("\xff\x00\x7f", 3)};
  for (const std::string& t : texts) {
    std::string octal;  // the shell's printf takes octal escapes
    // Unsigned, since a negative char would shift to a negative digit. Three digits are written
    // for each byte, 0xFF as \377, so a following digit cannot be read into the escape.
    for (unsigned char c : t)
      octal += "\\" + std::to_string(c >> 6) + std::to_string((c >> 3) & 7) + std::to_string(c & 7);
    // With -A the tool prints one line without a newline, so its output can be compared directly.
    std::string tool = testutil::run("printf '" + octal + "' | openssl base64 -A");
    EXPECT_EQ(base64Encode(t), tool);
    auto back = base64Decode(tool);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
  }
  // Refused in turn: a length that is not a multiple of four, padding at the front, and data after
  // padding.
  EXPECT_FALSE(base64Decode("YWJ"));
  EXPECT_FALSE(base64Decode("=WJj"));
  EXPECT_FALSE(base64Decode("YQ==YWJj"));
}

}  // namespace
