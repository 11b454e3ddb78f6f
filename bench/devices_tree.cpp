// The device-management page's tree for 5,000 devices in 500 regions (regions five levels deep,
// every tenth stored before its parent): the page's rebuild (the shared region-tree builder, the
// flat list by the placement rule, the check marks carried over with every node ticked), next to
// a plain build of the same rows into a map of child lists in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/devices/core/DeviceTree.h"

namespace {

using zo::app::ShellDevice;

constexpr int kRegions = 500;
constexpr int kDevices = 5000;

std::string regionName(int i) { return "区域" + std::to_string(i) + "号"; }

const std::vector<ShellDevice>& rows() {
  static const std::vector<ShellDevice> made = [] {
    std::vector<ShellDevice> out;
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < kRegions; ++i) {
        if ((i % 10 == 9) != (pass == 0)) continue;  // every tenth region comes first
        ShellDevice r;
        r.isTheRegion = true;
        r.regionName = regionName(i);
        r.fatherRegion = i < 4 ? "区域" : regionName(i / 4 - 1);
        out.push_back(r);
      }
    for (int d = 0; d < kDevices; ++d) {
      ShellDevice dev;
      char uid[32];
      std::snprintf(uid, sizeof uid, "ABCD-%06d-ABCDE", d);
      dev.dev_uid = uid;
      dev.dev_name = "门口" + std::to_string(d);
      dev.fatherRegion = regionName(d % kRegions);
      out.push_back(dev);
    }
    return out;
  }();
  return made;
}

void BM_PlainMapBuild(benchmark::State& state) {
  for (auto _ : state) {
    std::map<std::string, std::vector<const ShellDevice*>> children;
    for (const ShellDevice& r : rows()) children[r.fatherRegion].push_back(&r);
    benchmark::DoNotOptimize(children);
  }
}
BENCHMARK(BM_PlainMapBuild)->Unit(benchmark::kMillisecond);

void BM_PageTreeRebuild(benchmark::State& state) {
  zo::devices::DeviceTree tree;
  tree.rebuild(rows());
  if (tree.totalItemArr().size() != rows().size() + 1) state.SkipWithError("rows not placed");
  tree.tick(tree.root(), true);  // every node ticked: each rebuild carries 5,501 marks
  for (auto _ : state) {
    tree.rebuild(rows());
    benchmark::DoNotOptimize(tree.totalItemArr().data());
  }
  if (tree.checkList().size() != rows().size() + 1) state.SkipWithError("marks lost");
}
BENCHMARK(BM_PageTreeRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
