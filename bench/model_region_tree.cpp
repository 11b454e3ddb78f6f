// The region tree of 200 regions and 5,000 devices: reading the rows from a real SQLite file
// through DataBase (the reference), reading and building, and building alone from rows in memory,
// in the same run. About a fifth of the regions are stored before their parent.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/model/DataBase.h"
#include "app/model/RegionTree.h"

using namespace zo::model;

namespace {

constexpr int kRegions = 200;
constexpr int kDevices = 5000;

std::string regionName(int i) { return "区域" + std::to_string(i) + "号"; }

// Region i sits below region (i - 1) / 4 (the first below the root); every fifth region is stored
// after the ones below it.
// The file lives in a scratch folder that goes when the run ends.
struct Scratch {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zo-bench-region-tree-" + std::to_string(::getpid()));
  std::unique_ptr<DataBase> db;
  ~Scratch() {
    db.reset();
    std::filesystem::remove_all(dir);
  }
};

DataBase& store() {
  static Scratch scratch;
  static DataBase* db = [] {
    std::filesystem::remove_all(scratch.dir);
    std::filesystem::create_directories(scratch.dir);
    scratch.db = DataBase::openAtPath((scratch.dir / "mirvane.sqlite").string());
    DataBase* made = scratch.db.get();
    if (!made) std::abort();
    auto parentOf = [](int i) {
      return i == 0 ? std::string(DataBase::kRootRegion) : regionName((i - 1) / 4);
    };
    for (int pass = 0; pass < 2; ++pass)
      for (int i = kRegions - 1; i >= 0; --i)
        if ((i % 5 == 0) == (pass == 1))
          made->insertIntoDevicesListWithAnDevice(
              DevItem("", "", "", "", "", "", "", 0, regionName(i), true, parentOf(i), false));
    for (int d = 0; d < kDevices; ++d) {
      char uid[32];
      std::snprintf(uid, sizeof uid, "ABCD-%06d-ABCDE", d);
      made->insertIntoDevicesListWithAnDevice(DevItem(uid, "", "门口" + std::to_string(d), "pw", "admin",
                                                      "pw", "", 0, "", false, regionName(d % kRegions),
                                                      true));
    }
    return made;
  }();
  return *db;
}

void BM_ReadRowsOnly(benchmark::State& state) {
  DataBase& db = store();
  for (auto _ : state) {
    SqlRows rows = db.showAllDeviceItem();
    if (rows.size() != size_t(kRegions + kDevices)) state.SkipWithError("rows missing");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ReadRowsOnly)->Unit(benchmark::kMillisecond);

void BM_ReadRowsAndBuildTree(benchmark::State& state) {
  DataBase& db = store();
  for (auto _ : state) {
    RegionTree tree = buildRegionTree(db.showAllDeviceItem());
    if (!tree.misplaced.empty()) state.SkipWithError("rows misplaced");
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_ReadRowsAndBuildTree)->Unit(benchmark::kMillisecond);

void BM_BuildTreeFromRowsInMemory(benchmark::State& state) {
  SqlRows rows = store().showAllDeviceItem();
  for (auto _ : state) {
    RegionTree tree = buildRegionTree(rows);
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_BuildTreeFromRowsInMemory)->Unit(benchmark::kMillisecond);

}  // namespace
