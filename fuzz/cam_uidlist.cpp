// The UID-list reply body (fed over TCP from the network) on arbitrary bytes: the line parser
// never reads past the body and keeps every value within its bounds, and merging the body into
// a prefix table changes at most the row of the prefix that was asked for.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/user_defaults.h"
#include "sdk/p2p/ZoGetUid.h"

namespace {

// One prefix table for the run, in a scratch folder removed at exit.
struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/zo-fuzz-uidlist-XXXXXX";
    const char* d = mkdtemp(tmpl);
    dir = d ? d : "";
  }
  ~Scratch() {
    if (dir.empty()) return;
    ::unlink((dir + "/defaults.json").c_str());
    ::rmdir(dir.c_str());
  }
  std::string dir;
};

bool within(const std::string& s, size_t lo, size_t hi) { return s.size() >= lo && s.size() <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap copy, so that a read one byte past the body is caught.
  std::vector<char> body(data, data + size);
  const auto entries = parReadData(body.data(), body.size());
  if (entries) {
    if (entries->size() > size_t(kZoUidListMaxEntries)) std::abort();
    for (const ZoUidListEntry& e : *entries) {
      if (!within(e.prefix, 4, 8) || !within(e.server, 16, 128) || !within(e.push, 8, 32) ||
          !within(e.push2, 8, 32) || e.transport < 0 || e.transport > 9 || e.loginKind < 0 || e.loginKind > 9)
        std::abort();
    }
  }
  if (!entries || entries->empty() || size > size_t(kZoUidListMaxBody)) return 0;
  static const Scratch scratch;
  if (scratch.dir.empty()) return 0;
  zo::UserDefaults store(scratch.dir + "/defaults.json");
  store.remove("user");
  ZoGetUid table(&store);
  table.SetRow("KEEP", "keep-server-string-0001", "push.example", 0, "push2.example", 0);
  table.WriteUid2UserDef(body.data(), int(body.size()), "ABCD");
  // Only the asked prefix may change: the other row stays as it was.
  std::string p2p;
  int sdkv = -1, pwd = -1;
  if (!table.Find4UserDef("KEEP", &p2p, &sdkv, &pwd) || p2p != "keep-server-string-0001" || sdkv != 0 ||
      pwd != 0)
    std::abort();
  return 0;
}
