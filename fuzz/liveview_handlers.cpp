// Feeds the live view's camera handlers a stream of events of any shape: connection states, replies
// (start and stop live, video parameters, alarms, anything else) with payloads of any size and any
// status, and play states, for a camera on the connect list with a pane assigned. Each event is
// three bytes (kind, value, status) and a length byte; the payload copy holds exactly those bytes.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/liveview/core/LiveController.h"
#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "app/shell/core/GeneralSetsSingleClass.h"
#include "platform/manual_scheduler.h"
#include "platform/user_defaults.h"

namespace {

// The database and defaults of one run, in a folder of the run's own that goes at exit.
struct World {
  World() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-liveview-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    db = DataBase::openAtPath((dir / "mirvane.sqlite").string());
    defaults = std::make_unique<zo::UserDefaults>((dir / "defaults.json").string());
    DevItem item("FUZZ-000001-ABCDE", "", "cam", "pw", "admin", "", "0", 1, "", false, "区域", true);
    db->insertIntoDevicesListWithAnDevice(item);
    db->insertIntoNeedConnectedDevicesListWithAnDevice(item);
    db->insertIntoInLiveShowViewDevicesListWithAnDeviceUID("FUZZ-000001-ABCDE", 0);
  }
  ~World() {
    db.reset();
    defaults.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::filesystem::path dir;
  std::unique_ptr<DataBase> db;
  std::unique_ptr<zo::UserDefaults> defaults;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  zo::ManualScheduler queue;
  zo::liveview::IdleCameraCommands commands;
  auto& sets = zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass();
  zo::liveview::LiveController controller(
      {queue, *world.defaults, *world.db, sets, commands, nullptr, nullptr, nullptr});
  controller.viewDidLoad(true, false);
  auto node = DevItem::initWithNSDictionary(world.db->showAllJustTheDeviceItem().at(0));
  node->addSonItem(DevItem::initAsOneDeviceDeStateItem());
  controller.setDeviceNodes({node});
  controller.viewWillAppear();
  auto camera = DataBase::cameraWithUid(world.db->cameras_TbxSet(), "FUZZ-000001-ABCDE");
  if (!camera) return 0;
  static const int kTypes[] = {0x1001, 0x1002, 0xF002, 0xF004, 0x7109, 0};
  size_t at = 0;
  while (at + 4 <= size) {
    const uint8_t kind = data[at], value = data[at + 1], status = data[at + 2], length = data[at + 3];
    at += 4;
    const size_t take = std::min<size_t>(length, size - at);
    std::vector<uint8_t> payload(data + at, data + at + take);
    at += take;
    const int signedStatus = int(int8_t(status));
    switch (kind % 4) {
      case 0:
        camera->setConnectState(int(int8_t(value)) % 10);
        controller.onSessionState(*camera, int(int8_t(value)));
        break;
      case 1: {
        const int type = value < 6 * 40 ? kTypes[value % 6] : int(value) << 8;
        // The size told may be smaller than the bytes held, or negative.
        const int told = status & 0x80 ? -int(status & 0x7F) : int(payload.size()) - (status & 0x0F) % 13;
        controller.onIOCtrl(*camera, type, payload.empty() ? nullptr : payload.data(),
                            std::min<int>(told, int(payload.size())), signedStatus);
        break;
      }
      case 2:
        controller.onPlayState(*camera, int(int8_t(value)));
        break;
      default:
        queue.advance(int64_t(value) * 100);
        break;
    }
  }
  queue.advance(60000);
  // The next run's page makes its cameras anew; the live set the page filled would keep this
  // run's camera (and its buffers) for good, and a long run would end out of memory.
  world.db->LiveShowCameras_TbxSet().setItemArray({});
  return 0;
}
