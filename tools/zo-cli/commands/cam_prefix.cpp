// zo-cli prefix add PREFIX INITSTR TRANSPORT LOGINKIND [PUSH]: adds or replaces a row of the
// UID-prefix table in the user defaults (under ZO_HOME when set), so any UID can be pointed at a
// test server. zo-cli prefix list prints the table.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdk/p2p/ZoGetUid.h"
#include "tools/common/camera_args.h"
#include "tools/common/registry.h"

namespace {

int run(int argc, char** argv) {
  std::string verb = argc > 1 ? argv[1] : "";
  ZoGetUid table;
  if (verb == "add" && (argc == 6 || argc == 7)) {
    std::string push = argc == 7 ? argv[6] : "127.0.0.1";
    int transport = 0, login = 0;
    if (!zo::tools::parseWhole(argv[4], 0, 1, &transport) || !zo::tools::parseWhole(argv[5], 0, 1, &login)) {
      std::fprintf(stderr, "zo-cli prefix add: TRANSPORT and LOGINKIND are 0 or 1\n");
      return 2;
    }
    table.SetRow(argv[2], argv[3], push, transport, push, login);
    std::printf("prefix %s: transport %d, login %d\n", argv[2], transport, login);
    return 0;
  }
  if (verb == "list" && argc == 2) {
    auto rows = table.Read4UserDef();
    if (!rows) return 0;
    for (const auto& [prefix, value] : *rows) {
      std::string p2p;
      int sdk = 0, pwd = 0;
      table.Find4UserDef(prefix, &p2p, &sdk, &pwd);
      std::printf("%s transport %d login %d server %zu chars\n", prefix.c_str(), sdk, pwd, p2p.size());
    }
    return 0;
  }
  std::fprintf(stderr,
               "usage: zo-cli prefix add PREFIX INITSTR TRANSPORT LOGINKIND [PUSH]\n"
               "       zo-cli prefix list\n");
  return 2;
}

}  // namespace

ZO_TOOL_ENTRY("prefix", "prefix add PREFIX INITSTR TRANSPORT LOGINKIND | prefix list", run);
