// zo-cli devices list
// zo-cli devices add-region PARENT NAME | rename-region NAME NEW
// zo-cli devices add UID [--name N] [--user U] [--password P] [--region R] [--connect S]
// zo-cli devices edit UID [--name N] [--user U] [--password P] [--region R] [--connect S]
// zo-cli devices delete-regions HIGHLIGHTED TICKED... | delete-devices TICKED...
// zo-cli devices lan [--count N] [--seconds S] [--add REGION]
// The device-management page's decisions on the database in ZO_HOME, as the page makes them: the
// same manager, the same notices. Regions are named by their names, devices by their UIDs, the root
// by "区域". Prints each notice as "notice TEXT", then the tree ("list" prints only the tree): one
// line per node, indented two spaces per level, regions ending in "/". Exits 1 after a refusal or
// a failed write (any notice), 2 on bad arguments. With --connect the application's camera of the
// UID connects after the add, and before and after the edit (the same camera object, as in the
// running client), each time printing "state N" once it logged in or was refused (at most S
// seconds), then disconnects.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/devices/core/DeviceManager.h"
#include "app/devices/core/DeviceTexts.h"
#include "app/devices/core/LanList.h"
#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "app/shell/adapters/ModelBackends.h"
#include "platform/dispatch.h"
#include "platform/user_defaults.h"
#include "tools/common/camera_args.h"
#include "tools/common/registry.h"

namespace {

using zo::devices::DeviceManager;
using zo::devices::Node;

int usage() {
  std::fprintf(stderr,
               "usage: zo-cli devices list\n"
               "       zo-cli devices add-region PARENT NAME | rename-region NAME NEW\n"
               "       zo-cli devices add|edit UID [--name N] [--user U] [--password P] [--region R]\n"
               "       zo-cli devices delete-regions HIGHLIGHTED TICKED... | delete-devices TICKED...\n"
               "       zo-cli devices lan [--count N] [--seconds S] [--add REGION]\n");
  return 2;
}

// The page's notices as lines; any notice counts as a refusal.
class PrintedView : public zo::devices::DeviceManageView {
 public:
  bool refused = false;
  void notice(const std::string& text) override { line(text); }
  void longNotice(const std::string& text) override { line(text); }

 private:
  void line(const std::string& text) {
    refused = true;
    std::printf("notice %s\n", text.c_str());
    std::fflush(stdout);
  }
};

// The node that shows `name` (a region name or a device UID), or null.
Node nodeNamed(DeviceManager& manager, const std::string& name) {
  for (const Node& n : manager.tree().totalItemArr())
    if ((n->isNodeAsRegion() ? n->regionName : n->dev_uid) == name) return n;
  return nullptr;
}

void printTree(const Node& node, int depth) {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  if (node->isNodeAsRegion())
    std::printf("%s%s/\n", indent.c_str(), node->regionName.c_str());
  else
    std::printf("%s%s\n", indent.c_str(), zo::devices::nodeText(*node).c_str());
  for (const Node& below : node->belowArr) printTree(below, depth + 1);
}

// "--key value" pairs after the positional words.
bool options(int argc, char** argv, int from, std::map<std::string, std::string>* out) {
  for (int i = from; i < argc; i += 2) {
    if (std::strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc) return false;
    (*out)[argv[i] + 2] = argv[i + 1];
  }
  return true;
}

// Waits on the main queue for `done` (false after `seconds`).
bool waitFor(const std::function<bool()>& done, double seconds) {
  return zo::dispatch::runMainUntil(done, std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
}

// Connects the application's camera of `uid` (the every-camera set's) and prints the state it ends
// in: logged in (4), refused (3), or what it reached within `seconds`. The SDK starts at the first.
void connectOnce(zo::app::AppServices& services, const std::string& uid, double seconds) {
  static bool started = false;
  if (!started && services.sdk) {
    bool done = false;
    services.sdk->initAsync([&](int) { done = true; });
    waitFor([&] { return done; }, seconds);
    started = true;
  }
  auto camera =
      services.database ? DataBase::cameraWithUid(services.database->allCameras_TbxSet(), uid) : nullptr;
  if (!camera) {
    std::printf("state none\n");
    return;
  }
  camera->connect();
  waitFor(
      [&] {
        int state = camera->getConnectState();
        return state == ZO_CONNECT_LOGGED_IN || state == ZO_CONNECT_WRONG_PASSWORD || state < 0;
      },
      seconds);
  std::printf("state %d\n", camera->getConnectState());
  std::fflush(stdout);
  camera->disconnect();
}

int deviceForm(DeviceManager& manager, zo::app::AppServices& services, PrintedView& view, bool add,
               const std::string& uid, const std::map<std::string, std::string>& given) {
  const bool connect = given.count("connect") > 0;
  double seconds = 0;  // checked by numbersOk()
  if (connect) zo::tools::parseSeconds(given.at("connect").c_str(), &seconds);
  auto value = [&](const char* key, std::string& field) {
    if (auto it = given.find(key); it != given.end()) field = it->second;
  };
  zo::devices::DeviceDialog dialog;
  Node device;
  if (add) {
    std::string region = zo::devices::rootRegionName();
    value("region", region);
    Node highlighted = nodeNamed(manager, region);
    if (!highlighted) highlighted = manager.tree().root();
    manager.select(highlighted);
    dialog = manager.addDeviceDialog();
    dialog.fields.uid = uid;
  } else {
    manager.select(nodeNamed(manager, uid));
    device = manager.deviceToEdit();
    if (!device) return 1;
    if (connect) connectOnce(services, device->dev_uid, seconds);
    dialog = manager.editDeviceDialog(device);
  }
  const std::string password = dialog.fields.password;
  std::set<std::string> before;
  for (const Node& n : manager.tree().totalItemArr()) before.insert(n->dev_uid);
  value("name", dialog.fields.name);
  value("user", dialog.fields.user);
  value("password", dialog.fields.password);
  value("region", dialog.fields.region);
  if (dialog.passwordLocked && dialog.fields.password != password) {
    view.notice(zo::devices::text::kPasswordLocked);
    return 1;
  }
  zo::devices::FormResult result =
      add ? manager.addDevice(dialog.fields) : manager.editDevice(device, dialog.fields);
  if (!result.close || view.refused) return 1;
  if (connect) {
    // The device added is the one whose UID was not in the tree before (the UID as stored).
    std::string stored = add ? "" : device->dev_uid;
    for (const Node& n : manager.tree().totalItemArr())
      if (add && !n->isNodeAsRegion() && !before.count(n->dev_uid)) stored = n->dev_uid;
    connectOnce(services, stored, seconds);
  }
  return 0;
}

int deletion(DeviceManager& manager, PrintedView& view, bool regions, const std::string& highlighted,
             const std::vector<std::string>& ticked) {
  for (const std::string& name : ticked) {
    Node node = nodeNamed(manager, name);
    if (!node) {
      std::fprintf(stderr, "zo-cli devices: no node %s\n", name.c_str());
      return 2;
    }
    manager.tick(node, true);
  }
  if (!highlighted.empty()) manager.select(nodeNamed(manager, highlighted));
  if (regions && !manager.canDeleteRegions()) return 1;
  bool ended = false, closed = false;
  manager.deleteTicked(regions, [&](bool close) { ended = true, closed = close; });
  // The cameras' stop is bounded by the manager's own limit.
  waitFor([&] { return ended; }, DeviceManager::kStopCamerasLimitMs / 1000.0 + 5);
  return ended && closed && !view.refused ? 0 : 1;
}

int lan(DeviceManager& manager, zo::app::AppServices& services, PrintedView& view,
        const std::map<std::string, std::string>& given) {
  auto number = [&](const char* key, double fallback) {
    auto it = given.find(key);
    double v = fallback;  // checked by numbersOk()
    if (it != given.end()) zo::tools::parseSeconds(it->second.c_str(), &v);
    return v;
  };
  zo::devices::LanList list(*services.scheduler, services.lanSearch);
  list.search();
  const size_t count = static_cast<size_t>(number("count", 0));
  // Until the rows asked for are listed, or the time is up (the page's own no-answer time unless given).
  waitFor([&] { return count > 0 && list.rows().size() >= count; },
          number("seconds", zo::devices::LanList::kNoAnswerMs / 1000.0 + 1));
  list.stop();
  for (size_t i = 0; i < list.rows().size(); ++i)
    std::printf("lan %zu %s %s\n", i + 1, list.rows()[i].uid.c_str(), list.rows()[i].ip.c_str());
  if (list.rows().empty()) view.notice(zo::devices::text::kNoAnswer);
  if (auto it = given.find("add"); it != given.end() && !list.rows().empty()) {
    manager.select(nodeNamed(manager, it->second));
    list.selectAll();
    manager.addFound(list.checkedRows());
  }
  return view.refused || (count > 0 && list.rows().size() < count) ? 1 : 0;
}

// The options read as numbers are numbers: seconds for "connect" and "seconds", a row count for
// "count".
bool numbersOk(const std::map<std::string, std::string>& given) {
  double seconds = 0;
  int count = 0;
  for (const char* key : {"connect", "seconds"})
    if (auto it = given.find(key);
        it != given.end() && !zo::tools::parseSeconds(it->second.c_str(), &seconds))
      return false;
  auto it = given.find("count");
  return it == given.end() || zo::tools::parseWhole(it->second.c_str(), 0, 100000, &count);
}

int run(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string action = argv[1];
  zo::dispatch::setMainThread();
  zo::shell::ShellServices services(zo::UserDefaults::standard());
  if (!zo::shell::connectModelBackends(services)) return 1;
  PrintedView view;
  DeviceManager manager(services, nullptr, &view);

  int result = 0;
  std::map<std::string, std::string> given;
  if (action == "list") {
    if (argc != 2) return usage();
  } else if (action == "add-region" || action == "rename-region") {
    if (argc != 4) return usage();
    manager.select(nodeNamed(manager, argv[2]));
    if (action == "add-region") {
      result = manager.canAddRegion() && manager.addRegion(argv[3]).close ? 0 : 1;
    } else {
      Node region = manager.regionToEdit();
      result = region && manager.renameRegion(region, argv[3]).close ? 0 : 1;
    }
  } else if (action == "add" || action == "edit") {
    if (argc < 3 || !options(argc, argv, 3, &given) || !numbersOk(given)) return usage();
    if (given.count("connect") && services.database) services.database->connectCameras();
    result = deviceForm(manager, services, view, action == "add", argv[2], given);
  } else if (action == "delete-regions" || action == "delete-devices") {
    const bool regions = action == "delete-regions";
    if (argc < (regions ? 4 : 3)) return usage();
    result = deletion(manager, view, regions, regions ? argv[2] : "",
                      std::vector<std::string>(argv + (regions ? 3 : 2), argv + argc));
  } else if (action == "lan") {
    if (!options(argc, argv, 2, &given) || !numbersOk(given)) return usage();
    result = lan(manager, services, view, given);
  } else {
    return usage();
  }
  manager.reload();
  printTree(manager.tree().root(), 0);
  return view.refused ? 1 : result;
}

}  // namespace

ZO_TOOL_ENTRY("devices", "the device-management page's decisions: list, regions, add, edit, delete, lan",
              run);
