// The one Base64 encoder agrees with the openssl tool on every tail length; the decoders read back
// what it wrote, and the shape check used by stored files refuses what they must not take.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/base64.h"
#include "platform/ipv4_text.h"

namespace {

// The bytes reach the tool through a file, so NULs and quotes in them never meet the shell. A
// failed popen gives "?", which is outside the Base64 alphabet and so equals no encoded text.
std::string opensslBase64(const std::string& bytes) {
  const char* tmp = std::getenv("TEST_TMPDIR");
  std::string path = std::string(tmp ? tmp : "/tmp") + "/base64-in.bin";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // tool opens it.
  std::ofstream(path, std::ios::binary) << bytes;
  FILE* p = popen(("openssl base64 -A -in '" + path + "'").c_str(), "r");
  if (!p) return "?";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(Base64, EncoderMatchesTheOpensslToolAndDecodesBack) {
  if (std::system("openssl version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl tool";
  std::mt19937 rng(7);
  // The lengths leave remainders 0, 1 and 2 when divided by 3, which decides the padding. 4099
  // bytes make 1367 groups, 5468 characters, more than one 4096-byte read of the pipe.
  for (size_t len : {0u, 1u, 2u, 3u, 4u, 5u, 57u, 1000u, 4099u}) {
    std::string bytes(len, '\0');
    for (auto& c : bytes) c = char(rng());
    std::string text = zo::base64::encode(bytes);
    EXPECT_EQ(text, opensslBase64(bytes)) << "length " << len;
    EXPECT_EQ(text.size(), zo::base64::encodedLength(len));
    EXPECT_TRUE(zo::base64::isWellFormed(text));
    // One byte becomes 4 characters, which stand for up to 3 bytes, so len + 2 has room for a
    // padded last group stored in full.
    std::vector<uint8_t> back(len + 2);
    ASSERT_EQ(zo::base64::decodeGroups(text.c_str(), back.data()), len);
    EXPECT_EQ(std::string(back.begin(), back.begin() + long(len)), bytes);

    std::string url = zo::base64::encode(bytes, true);
    EXPECT_EQ(url.find_first_of("+/"), std::string::npos);
    ASSERT_EQ(zo::base64::decodeGroups(url.c_str(), back.data(), true), len);
    EXPECT_EQ(std::string(back.begin(), back.begin() + long(len)), bytes);
  }
}

TEST(Base64, ShapeCheck) {
  // Padding may only end the text: "Zg=a" has a letter after it, and "Zg==Zm9v" a whole group.
  // "Zm-_" belongs to the URL alphabet, which this check refuses.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"", true},          {"Zm9v", true},  {"Zm8=", true},  {"Zg==", true},
      {"Zm9vYmFy", true},  {"Zm9", false},  {"Z===", false}, {"Zg=a", false},
      {"Zg==Zm9v", false}, {"@@@@", false}, {"Zm-_", false}, {"Zm9v\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(zo::base64::isWellFormed(c.text), c.ok) << c.text;
}

TEST(IPv4Text, LenientDottedQuad) {
  // A leading space or plus sign and text after the fourth number are let through; four dotted
  // numbers from 0 to 255 are still required.
  struct Case {
    const char* text;
    int result;
  } cases[] = {
      {"192.168.1.1", 0}, {"0.0.0.0", 0},    {"1.2.3.4xyz", 0}, {" 1.2.3.4", 0},
      {"+1.2.3.4", 0},    {"256.1.1.1", -1}, {"-1.2.3.4", -1},  {"1.2.3", -1},
      {"1,2.3.4", -1},    {"a.b.c.d", -1},   {"", -1},          {"1.2.3.256", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(zo::checkIPv4Text(c.text), c.result) << c.text;
  EXPECT_EQ(zo::checkIPv4Text(nullptr), -1);
}

}  // namespace
