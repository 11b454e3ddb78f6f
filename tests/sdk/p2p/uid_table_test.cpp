// The UID-prefix table in the user defaults: seeding, checks, additions, merges and the line
// parser; and the UID-list exchange against a small TCP server on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/user_defaults.h"
#include "sdk/p2p/ZoConstants.h"
#include "sdk/p2p/ZoGetUid.h"
#include "sdk/p2p/ZoP2P.h"

namespace {

// Gives each test a table on its own defaults file, named after the test. The table works on the
// defaults through a plain pointer and is declared after them, so it is destroyed first.
class UidTable : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "/uid_table_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json";
    // A file left by an earlier run would hold a table already, and the tests of the first start
    // need none.
    std::remove(path_.c_str());
    defaults_ = std::make_unique<zo::UserDefaults>(path_);
    table_ = std::make_unique<ZoGetUid>(defaults_.get());
  }
  // Reads one value of one row and answers with a marker text when it is absent or not a string,
  // so a failed comparison shows which it was instead of crashing.
  std::string field(const std::string& prefix, const char* key) {
    auto t = table_->Read4UserDef();
    if (!t || !t->count(prefix)) return "<none>";
    const auto* e = t->at(prefix).asDictionary();
    if (!e || !e->count(key)) return "<none>";
    const std::string* s = e->at(key).asString();
    return s ? *s : "<not text>";
  }
  std::string path_;
  std::unique_ptr<zo::UserDefaults> defaults_;
  std::unique_ptr<ZoGetUid> table_;
};

// Builds one complete line of a UID-list reply, newline included. The first push server goes after
// ":ip:" and the second after ":ip2:".
std::string line(const std::string& prefix, const std::string& server, const std::string& push,
                 const std::string& sdk, const std::string& push2, const std::string& pwd) {
  return "uid:" + prefix + ":ser:" + server + ":ip:" + push + ":sdk:" + sdk + ":ip2:" + push2 +
         ":pwd:" + pwd + ":end\n";
}

TEST_F(UidTable, FirstStartSeedsTwentyEightRows) {
  // The startup sequence writes the first-start rows and then the additions: FirstW2Defaults alone
  // gives 18 rows, the whole sequence 28.
  table_->runStartupSequence();
  auto t = table_->Read4UserDef();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->size(), 28u);
  EXPECT_EQ(field("AAAA", "p2p"), ZoInitString(2));
  EXPECT_EQ(field("AAAA", "push"), ZoPushServer('A'));
  EXPECT_EQ(field("AAAA", "push2"), ZoPushServer('A'));
  EXPECT_EQ(field("AAAA", "sdkv"), "0");
  EXPECT_EQ(field("AAAA", "pwd"), "0");
  EXPECT_EQ(field("TTTT", "sdkv"), "0");
  EXPECT_EQ(field("TTTT", "pwd"), "1");
  EXPECT_EQ(field("MMMM", "p2p"), ZoInitString(1));
  std::string p2p;
  int sdk = -1, pwd = -1;
  // The stored "1" and "0" texts come back from Find4UserDef as numbers.
  ASSERT_TRUE(table_->Find4UserDef("FFFF", &p2p, &sdk, &pwd));
  EXPECT_EQ(p2p, ZoInitString(4));
  EXPECT_EQ(sdk, 1);
  // A single space is what ZoUidPrefix returns for a malformed UID, so looking it up must find no
  // row.
  EXPECT_FALSE(table_->Find4UserDef(" ", &p2p, &sdk, &pwd));
}

TEST_F(UidTable, MalformedEntryDropsTheWholeTable) {
  table_->runStartupSequence();
  // Two entries that fail the check: one has five keys because "pwd" is absent, the other has all
  // six but a p2p string of 15 characters.
  struct Case {
    const char* name;
    zo::DefaultsDictionary entry;
  } cases[] = {
      {"five keys",
       {{"uid", "QWER"},
        {"p2p", std::string(20, 'A')},
        {"push", "1.2.3.4.5"},
        {"push2", "1.2.3.4.5"},
        {"sdkv", "1"}}},
      {"p2p of 15",
       {{"uid", "QWER"},
        {"p2p", std::string(15, 'A')},
        {"push", "1.2.3.4.5"},
        {"push2", "1.2.3.4.5"},
        {"sdkv", "1"},
        {"pwd", "0"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = *table_->Read4UserDef();
    t["QWER"] = c.entry;
    defaults_->set("user", t);
    // One bad row is enough for the check to remove the whole table, good rows included, rather
    // than just that row.
    EXPECT_EQ(table_->CheckUserDefData(), -1);
    EXPECT_FALSE(table_->Read4UserDef());
    // The table has to be written again here, because the next case starts by dereferencing what
    // Read4UserDef returns.
    table_->FirstW2Defaults();
    EXPECT_EQ(table_->Read4UserDef()->size(), 18u);
  }
  defaults_->set("user", zo::DefaultsDictionary{});
  EXPECT_EQ(table_->CheckUserDefData(), 1) << "an empty table passes";
}

TEST_F(UidTable, AdditionsKeepMatchingRowsAndResetChangedOnes) {
  table_->FirstW2Defaults();
  table_->Add2def2({"TTTT"}, ZoInitString(10), "10.0.0.99", 0, "10.0.0.99", 1);
  table_->Add2def2({"TTTT", "WWWW", "UUUU"}, ZoInitString(10), ZoPushServer('F'), 0, ZoPushServer('F'), 1);
  EXPECT_EQ(field("TTTT", "push"), "10.0.0.99") << "same server string: row unchanged";
  EXPECT_EQ(field("WWWW", "push"), ZoPushServer('F'));
  EXPECT_EQ(field("UUUU", "pwd"), "1");

  table_->runStartupSequence();
  std::string q = line("QQQQ", std::string(20, 'Q'), "10.1.1.1", "1", "10.2.2.2", "1");
  // Gives QQQQ a server string other than the built-in one, as a reply from the list server would.
  ASSERT_EQ(table_->WriteUid2UserDef(q.c_str(), int(q.size())), 1);
  EXPECT_EQ(field("QQQQ", "p2p"), std::string(20, 'Q'));
  std::string a = line("AAAA", std::string(20, 'A'), "10.1.1.1", "1", "10.2.2.2", "1");
  ASSERT_EQ(table_->WriteUid2UserDef(a.c_str(), int(a.size())), 1);
  // The second start runs the additions again. QQQQ is one of them and its string differs, so it
  // is reset, while AAAA comes from the first-start rows, which are not written over an existing
  // table.
  table_->runStartupSequence();
  EXPECT_EQ(field("QQQQ", "p2p"), ZoInitString(11)) << "a built-in addition is set back";
  EXPECT_EQ(field("AAAA", "p2p"), std::string(20, 'A')) << "a first-start row learnt later stays";
}

TEST_F(UidTable, MergeOfOneLine) {
  table_->runStartupSequence();
  std::string q = line("QQQQ", std::string(20, 'x'), "10.1.1.10", "1", "10.2.2.20", "1");
  EXPECT_EQ(table_->WriteUid2UserDef(q.c_str(), int(q.size())), 1);
  EXPECT_EQ(field("QQQQ", "push"), "10.1.1.10");
  EXPECT_EQ(field("QQQQ", "push2"), "10.1.1.10") << "both keys take the first push server";
  EXPECT_EQ(field("QQQQ", "sdkv"), "1");
  EXPECT_EQ(field("QQQQ", "pwd"), "1");
}

TEST_F(UidTable, MergeLimitedToTheAskedPrefix) {
  table_->runStartupSequence();
  std::string text = line("ZZZZ", std::string(20, 'e'), "10.6.6.6", "0", "10.6.6.6", "0") +
                     line("TEST", std::string(20, 't'), "10.7.7.7", "1", "10.7.7.7", "0");
  // With a prefix as the last argument, only rows of that prefix are merged. Both lines are well
  // formed, so ZZZZ is left out because of the limit, not because of its contents.
  EXPECT_EQ(table_->WriteUid2UserDef(text.c_str(), int(text.size()), "TEST"), 1);
  EXPECT_EQ(field("TEST", "p2p"), std::string(20, 't'));
  EXPECT_EQ(field("ZZZZ", "p2p"), ZoInitString(5)) << "a reply may not rewrite another prefix";
}

TEST(UidListParser, LineRules) {
  const std::string good = line("QQQQ", std::string(20, 'a'), "10.1.1.1", "1", "10.2.2.2", "1");
  // One bad complete line fails the whole text, so a good first line does not save it. A last line
  // without its newline is merely left out, which is why "uid:QQQQ" alone gives an empty list and
  // not a failure.
  struct Case {
    const char* name;
    std::string text;
    int entries;  // -1: the parse fails
  } cases[] = {
      {"one line", good, 1},
      {"two lines", good + good, 2},
      {"second line with a three-letter prefix",
       good + line("QQQ", std::string(20, 'a'), "10.1.1.1", "1", "10.2.2.2", "1"), -1},
      {"second line without its newline", good + good.substr(0, good.size() - 1), 1},
      {"name before the first colon is not examined", "xyz" + good.substr(3), 1},
      {"transport that is not a digit reads 0",
       line("QQQQ", std::string(20, 'a'), "10.1.1.1", "x", "10.2.2.2", "1"), 1},
      {"second push server of 7", line("QQQQ", std::string(20, 'a'), "10.1.1.1", "1", "1.2.3.4", "1"), -1},
      {"server string of 15", line("QQQQ", std::string(15, 'a'), "10.1.1.1", "1", "10.2.2.2", "1"), -1},
      {"markers out of order",
       "uid:QQQQ:ip:10.1.1.1:ser:" + std::string(20, 'a') + ":sdk:1:ip2:10.2.2.2:pwd:1:end\n", -1},
      {"missing :end", "uid:QQQQ:ser:" + std::string(20, 'a') + ":ip:10.1.1.1:sdk:1:ip2:10.2.2.2:pwd:1\n",
       -1},
      {"no complete line", "uid:QQQQ", 0},
      {"line of 1024 bytes", "uid:" + std::string(1020, 'a') + "\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = parReadData(c.text.data(), c.text.size());
    if (c.entries < 0) {
      EXPECT_FALSE(r);
    } else {
      // An empty list still counts as a successful parse, so success is tested apart from the
      // number of entries.
      ASSERT_TRUE(r);
      EXPECT_EQ(int(r->size()), c.entries);
    }
  }
  auto r = parReadData(good.data(), good.size());
  ASSERT_TRUE(r && r->size() == 1);
  EXPECT_EQ((*r)[0].prefix, "QQQQ");
  // The parser keeps the second push server apart from the first; it is the merge into the
  // defaults that writes the first under both keys.
  EXPECT_EQ((*r)[0].push2, "10.2.2.2");
  EXPECT_EQ((*r)[0].transport, 1);
  std::string many;
  // Fifty-eight good lines are refused altogether rather than cut down to as many as fit.
  for (int i = 0; i < 58; ++i) many += good;
  EXPECT_FALSE(parReadData(many.data(), many.size())) << "more lines than the list may hold";
}

// The prefix is the text before the first dash. Three letters are too few, and a UID with no dash
// or nothing after it has no prefix either; the answer is then a single space, not an empty
// string.
TEST(UidPrefix, Rules) {
  EXPECT_EQ(ZoUidPrefix("AAAA-123456-ABCDE"), "AAAA");
  EXPECT_EQ(ZoUidPrefix("RVNXAB-123456-ABCDE"), "RVNXAB");
  EXPECT_EQ(ZoUidPrefix("AAA-123456"), " ");
  EXPECT_EQ(ZoUidPrefix("AAAA123456"), " ");
  EXPECT_EQ(ZoUidPrefix("AAAA-"), " ");
}

// A one-shot server on a loopback port that answers with `reply` after reading a request.
class OneShotServer {
 public:
  explicit OneShotServer(std::string reply) : reply_(std::move(reply)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system picks a free one, and getsockname then
    // reads back which.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Listening starts before the thread does, so a client can connect as soon as the constructor
    // returns, even if accept has not been reached.
    listen(fd_, 1);
    thread_ = std::thread([this] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      ssize_t n = recv(c, buf, sizeof buf, 0);
      request_.assign(buf, n > 0 ? size_t(n) : 0);
      // MSG_NOSIGNAL keeps a client that has already closed from ending the test process with
      // SIGPIPE.
      send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      close(c);
    });
  }
  ~OneShotServer() {
    // On Linux this wakes a thread still blocked in accept when no client ever came; otherwise the
    // join below would wait for good.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  std::string request_;

 private:
  int fd_;
  int port_;
  std::string reply_;
  std::thread thread_;
};

TEST(UidListTcp, ReadsExactlyAndRefusesWrongHeaders) {
  // The explicit length of 9 is needed because the reply contains a zero byte, at which a plain C
  // string would end. It is a four-byte header, whose last byte gives the length 5, and five bytes
  // of body.
  OneShotServer good(std::string("\x30\x01\x00\x05hello", 9));
  int s = -1;
  ASSERT_EQ(ZO_Push_Connect_Host("127.0.0.1", good.port(), 1000, &s), 0);
  // The write reports success as 0, while the reads below return the number of bytes.
  EXPECT_EQ(ZO_Push_Socket_Write(s, "ping", 4, 1000), 0);
  char head[4];
  EXPECT_EQ(ZO_Push_Socket_Read(s, head, 4, 1000), 4);
  char body[5];
  EXPECT_EQ(ZO_Push_Socket_Read(s, body, 5, 1000), 5);
  EXPECT_EQ(std::string(body, 5), "hello");
  close(s);
  EXPECT_EQ(ZO_Push_Connect_Host("not-an-address", 1, 100, &s), -1);
  // A failed connect sets the descriptor to -1, so the number of the socket closed above does not
  // remain in s.
  EXPECT_EQ(s, -1);
}

}  // namespace

namespace {

// Which built-in rows name a server their transport can use; the others are listed in the README
// as not reachable. A string that names no server never reaches the stacks' own opens.
TEST_F(UidTable, BuiltInRowsThatNameNoServer) {
  table_->runStartupSequence();
  auto t = table_->Read4UserDef();
  ASSERT_TRUE(t);
  // The prefixes are gathered in the order the table yields them, and the expected text is
  // alphabetical, so the comparison depends on the table being walked in key order.
  std::string unusable;
  for (const auto& [prefix, row] : *t) {
    std::string p2p;
    int sdk = -1, pwd = -1;
    ASSERT_TRUE(table_->Find4UserDef(prefix, &p2p, &sdk, &pwd));
    // Each string is checked against the transport of its own row, as a string that one stack can
    // use may be useless to the other. Twenty of the 28 rows fail.
    if (ZO_P2P_CheckServerString(sdk, p2p.c_str()) != 0) unusable += prefix + " ";
  }
  EXPECT_EQ(
      unusable,
      "AABB AACC AAES DEAA IIII JJJJ KKKK MMMM NNNN QQQQ RVNXA RVNXAB SSAA SSSS TTTT UUUU WWWW XXXX YYYY "
      "ZZZZ ");
  // Each stack refuses such a string at once with its "no server" result.
  EXPECT_EQ(ZoP2P_NativeStack().connectByServer("IIII-000001-ABCDE", ZoInitString(3)), kZoOpenNoServer);
  EXPECT_EQ(ZoP2P_NativeStack().checkServerString(ZoInitString(4)), 0);
  EXPECT_EQ(ZoP2P_LkcsStack().checkServerString(ZoInitString(2)), 0);
  EXPECT_EQ(ZoP2P_LkcsStack().checkServerString(ZoInitString(6)), kZoServerStringUndecodable);
  // The LKCS check has two refusals: one for a string it cannot decode and one for a string that
  // yields no server name.
  EXPECT_EQ(ZoP2P_LkcsStack().checkServerString(":k3y"), kZoServerStringNoName);
}

}  // namespace
