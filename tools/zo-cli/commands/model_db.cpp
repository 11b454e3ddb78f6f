// zo-cli db: the application database in the configured Library folder (ZO_HOME moves it), through
// the same store code the application uses.
//   db init                                 create the file and its tables
//   db add-region NAME [PARENT]             a region under PARENT (the root region by default)
//   db add-device UID NAME USER PASS REGION [--connect]
//                                           a device (and, with --connect, on the connect list)
//   db assign UID PANE                      the device in live pane PANE (0..35), in place of
//                                           its earlier pane and of the pane's earlier device
//   db delete-region NAME                   the region, everything below it, and their panes
//   db list                                 regions and devices as a tree
//   db registry                             the cameras the registry makes, one UID a line
// Several commands separated by ";" words run in turn on one opening of the store (a rig seeds
// many devices with one process); the first that fails ends the list with its code. A usage
// error in any of them is found before any runs.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "tools/common/registry.h"

using namespace zo::model;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: zo-cli db init | add-region NAME [PARENT] | add-device UID NAME USER PASS "
               "REGION [--connect] | assign UID PANE | delete-region NAME | list | registry\n"
               "       several commands separated by \";\" words run in turn\n");
  return 2;
}

DataBase* openStore() {
  DataBase* db = DataBase::shareDataBase();
  if (!db) std::fprintf(stderr, "db: the database cannot be opened\n");
  return db;
}

bool regionExists(DataBase& db, const std::string& name) {
  if (name == DataBase::kRootRegion) return true;
  return db.isExistObjectInDevices_TableForTheCondition(
      {{"regionName", name}, {"isTheRegion", std::string("1")}});
}

int addRegion(DataBase& db, const std::string& name, const std::string& parent) {
  if (name.empty() || name == DataBase::kRootRegion || regionExists(db, name)) {
    std::fprintf(stderr, "db: region \"%s\" exists already\n", name.c_str());
    return 1;
  }
  if (!regionExists(db, parent)) {
    std::fprintf(stderr, "db: no region \"%s\"\n", parent.c_str());
    return 1;
  }
  DevItem region("", "", "", "", "", "", "", 0, name, true, parent, false);
  return db.insertIntoDevicesListWithAnDevice(region) ? 0 : 1;
}

int addDevice(DataBase& db, const std::string* a, bool connect) {
  UidJudgement j = DataBase::JudgeInputUidMidlle(6, 5, a[0]);
  if (j.judgeType != 99) {
    std::fprintf(stderr, "db: \"%s\" is not a device UID (code %d)\n", a[0].c_str(), j.judgeType);
    return 1;
  }
  if (!regionExists(db, a[4])) {
    std::fprintf(stderr, "db: no region \"%s\"\n", a[4].c_str());
    return 1;
  }
  if (db.isExistObjectInDevices_TableForTheCondition({{"dev_uid", j.tureUid}})) {
    std::fprintf(stderr, "db: device %s exists already\n", j.tureUid.c_str());
    return 1;
  }
  DevItem device(j.tureUid, "", a[1], a[3], a[2], a[3], "", 0, "", false, a[4], true);
  if (!db.insertIntoDevicesListWithAnDevice(device)) return 1;
  if (connect && !db.isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", j.tureUid}}) &&
      !db.insertIntoNeedConnectedDevicesListWithAnDevice(device))
    return 1;
  std::printf("%s\n", j.tureUid.c_str());
  return 0;
}

// The live grid has at most 36 panes.
constexpr long kPanes = 36;

int assign(DataBase& db, const std::string& uid, const std::string& paneText) {
  UidJudgement j = DataBase::JudgeInputUidMidlle(6, 5, uid);
  if (j.judgeType != 99 || !db.isExistObjectInDevices_TableForTheCondition({{"dev_uid", j.tureUid}})) {
    std::fprintf(stderr, "db: no device %s\n", uid.c_str());
    return 1;
  }
  char* end = nullptr;
  long pane = std::strtol(paneText.c_str(), &end, 10);
  if (paneText.empty() || *end != 0 || pane < 0 || pane >= kPanes) {
    std::fprintf(stderr, "db: pane \"%s\" is not 0..%ld\n", paneText.c_str(), kPanes - 1);
    return 1;
  }
  // One pane per device and one device per pane.
  bool ok = db.deleteDeviceInLiveShowViewOfOurDevicesListWithDeleteConditionDict({{"dev_uid", j.tureUid}});
  ok &= db.deleteDeviceInLiveShowViewOfOurDevicesListWithDeleteConditionDict(
      {{"num_inLiveShowV", int64_t(pane)}});
  ok &= db.insertIntoInLiveShowViewDevicesListWithAnDeviceUID(j.tureUid, pane);
  return ok ? 0 : 1;
}

int deleteRegion(DataBase& db, const std::string& name) {
  if (name == DataBase::kRootRegion || !regionExists(db, name)) {
    std::fprintf(stderr, "db: no region \"%s\" to delete\n", name.c_str());
    return 1;
  }
  auto rows = db.showAllDeviceItem();
  std::set<std::string> seen;
  bool ok = true;
  std::function<void(const std::string&)> remove = [&](const std::string& region) {
    if (!seen.insert(region).second) return;  // a loop of regions is walked once
    for (const auto& row : rows) {
      if (rowText(row, "fatherRegion") != region) continue;
      if (rowBool(row, "isTheRegion")) {
        remove(rowText(row, "regionName"));
      } else {
        SqlPairs byUid = {{"dev_uid", rowText(row, "dev_uid")}};
        ok &= db.deleteOneDevItemOfOurDevicesListWithDeleteConditionDict(byUid);
        ok &= db.deleteTheOneNeedConnectedDevItemOfOurDevicesListWithDeleteConditionDict(byUid);
        ok &= db.deleteDeviceInLiveShowViewOfOurDevicesListWithDeleteConditionDict(byUid);
      }
    }
    ok &= db.deleteOneDevItemOfOurDevicesListWithDeleteConditionDict(
        {{"regionName", region}, {"isTheRegion", std::string("1")}});
  };
  remove(name);
  return ok ? 0 : 1;
}

int list(DataBase& db) {
  auto rows = db.showAllDeviceItem();
  std::set<std::string> shown;
  std::function<void(const std::string&, int)> print = [&](const std::string& region, int depth) {
    if (!shown.insert(region).second) return;
    std::printf("%*s%s\n", depth * 2, "", region.c_str());
    for (const auto& row : rows)
      if (rowText(row, "fatherRegion") == region && rowBool(row, "isTheRegion"))
        print(rowText(row, "regionName"), depth + 1);
    for (const auto& row : rows)
      if (rowText(row, "fatherRegion") == region && !rowBool(row, "isTheRegion"))
        std::printf("%*s%s %s\n", (depth + 1) * 2, "", rowText(row, "dev_uid").c_str(),
                    rowText(row, "dev_name").c_str());
  };
  print(DataBase::kRootRegion, 0);
  // Rows whose parent region is gone still show, under their own heading.
  for (const auto& row : rows) {
    std::string parent = rowText(row, "fatherRegion");
    if (!shown.count(parent)) {
      std::printf("(no region \"%s\")\n", parent.c_str());
      print(parent, 1);
    }
  }
  return 0;
}

int registry(DataBase& db) {
  db.connectCameras();
  for (const auto& cam : db.allCameras_TbxSet().itemArray()) std::printf("%s\n", cam->uid().c_str());
  // The cameras stay in the sets until the process ends; disconnect them before it does.
  for (const auto& cam : db.allCameras_TbxSet().itemArray()) cam->delete_camera();
  return 0;
}

using Words = std::vector<std::string>;

bool valid(const Words& w) {
  if (w.empty()) return false;
  const std::string& cmd = w[0];
  const size_t n = w.size();
  return (cmd == "init" && n == 1) || (cmd == "add-region" && (n == 2 || n == 3)) ||
         (cmd == "add-device" && (n == 6 || (n == 7 && w[6] == "--connect"))) ||
         (cmd == "assign" && n == 3) || (cmd == "delete-region" && n == 2) || (cmd == "list" && n == 1) ||
         (cmd == "registry" && n == 1);
}

int runOne(DataBase& db, const Words& w) {
  const std::string& cmd = w[0];
  if (cmd == "init") return 0;
  if (cmd == "add-region") return addRegion(db, w[1], w.size() == 3 ? w[2] : DataBase::kRootRegion);
  if (cmd == "add-device") return addDevice(db, &w[1], w.size() == 7);
  if (cmd == "assign") return assign(db, w[1], w[2]);
  if (cmd == "delete-region") return deleteRegion(db, w[1]);
  if (cmd == "list") return list(db);
  return registry(db);
}

int run(int argc, char** argv) {
  const std::vector<Words> commands = zo::tools::commandLists(argc, argv, 1);
  for (const Words& w : commands)
    if (!valid(w)) return usage();
  DataBase* db = openStore();
  if (!db) return 1;
  for (const Words& w : commands)
    if (int code = runOne(*db, w)) return code;
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("db",
              "the application database: init, add-region, add-device, assign, delete-region, list, registry",
              run);
