// The parameter navigator's rebuild (what each showing and each row choice costs): the tree from N
// device rows in 10 regions, the model of the outline, the twelve pages and the alarm page's visit,
// next to reading the same rows and filling a plain QStandardItemModel with them in the same run.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_shell_settings_navigator
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <cstdio>
#include <map>

#include "app/model/DataBase.h"
#include "app/settings/qt/ParamPages.h"
#include "app/settings/qt/ParametersViewController.h"
#include "platform/manual_scheduler.h"

namespace {

using zo::model::rowText;

QApplication& app() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* instance = new QApplication(argc, argv);
  return *instance;
}

// A database file with 10 regions and `devices` devices spread over them.
std::unique_ptr<DataBase> databaseWith(int devices) {
  std::string path = "/tmp/bench_settings_navigator_" + std::to_string(devices) + ".sqlite";
  std::remove(path.c_str());
  std::unique_ptr<DataBase> db = DataBase::openAtPath(path);
  for (int r = 0; r < 10; ++r)
    db->insertIntoDevicesListWithAnDevice(
        DevItem("", "", "", "", "", "", "", 1, "区域" + std::to_string(r), true, "区域", false));
  for (int d = 0; d < devices; ++d)
    db->insertIntoDevicesListWithAnDevice(DevItem("BENCH-" + std::to_string(100000 + d) + "-ABCDE", "",
                                                  "设备" + std::to_string(d), "", "", "", "", 1, "", false,
                                                  "区域" + std::to_string(d % 10), false));
  return db;
}

void NavigatorRebuild(benchmark::State& state) {
  app();
  zo::ManualScheduler scheduler;
  zo::app::AppServices services;
  services.scheduler = &scheduler;
  std::unique_ptr<DataBase> db = databaseWith(int(state.range(0)));
  services.database = db.get();
  zo::settings::SettingContext context{services, {}, {}, {}};
  zo::settings::ParametersViewController page(context, [&] { return zo::settings::makeParamPages(context); });
  page.resize(1000, 700);
  for (auto _ : state) {
    page.activate();
    page.deactivate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.SetLabel("navigator");
}

void PlainModel(benchmark::State& state) {
  app();
  std::unique_ptr<DataBase> db = databaseWith(int(state.range(0)));
  for (auto _ : state) {
    // The same rows read the same way, into a model of regions with their devices.
    QStandardItemModel model;
    std::map<std::string, QStandardItem*> regions;
    for (const SqlRow& row : db->showAllDeviceItem()) {
      bool isRegion = rowText(row, "isTheRegion") == "1";
      auto* item =
          new QStandardItem(QString::fromStdString(rowText(row, isRegion ? "regionName" : "dev_name")));
      if (isRegion) {
        model.appendRow(item);
        regions[rowText(row, "regionName")] = item;
      } else if (auto it = regions.find(rowText(row, "fatherRegion")); it != regions.end()) {
        it->second->appendRow(item);
      }
    }
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetLabel("reference: QStandardItemModel");
}

BENCHMARK(NavigatorRebuild)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainModel)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
