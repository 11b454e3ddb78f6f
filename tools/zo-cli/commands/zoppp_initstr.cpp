// zo-cli initstr HOST...: prints the native stack's init string for that server list. With --lkcs
// it hands over to the LKCS form.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/registry.h"
#include "transport/zoppp/ZO_CommonUtils.h"

namespace {

int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lkcs") == 0) {
      // The option is looked for before hosts are counted, so the 1 to 6 limit below applies just
      // to the native form.
      auto& all = zo::tools::entries();
      auto it = all.find("lkcs-initstr");
      if (it == all.end()) {
        std::fprintf(stderr, "zo-cli initstr: --lkcs: the LKCS form is not built in\n");
        return 2;
      }
      // The other entry gets its own name as argv[0]. For "initstr a --lkcs b" the vector becomes
      // "lkcs-initstr", "a", "b" and a closing null.
      std::vector<char*> rest{const_cast<char*>("lkcs-initstr")};
      for (int k = 1; k < argc; ++k)
        if (k != i) rest.push_back(argv[k]);
      // The null ends the array as argv does and is left out of the count, so that example passes
      // 3.
      rest.push_back(nullptr);
      return it->second.run(static_cast<int>(rest.size() - 1), rest.data());
    }
  }
  std::vector<std::string> hosts(argv + 1, argv + argc);
  if (hosts.empty() || hosts.size() > 6) {
    std::fprintf(stderr, "usage: zo-cli initstr HOST... (1 to 6 servers) [--lkcs]\n");
    return 2;
  }
  std::printf("%s\n", zo::p2p::ZO_MakeInitString(hosts.data(), hosts.size()).c_str());
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("initstr", "print the init string for the server list HOST... (--lkcs: LKCS form)", run);
