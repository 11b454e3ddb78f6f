// zo-cli alarm UID USER PASS [FIELD=VALUE ...] [--timeout S]
// zo-cli sdcard UID USER PASS [FIELD=VALUE ...] [format] [--timeout S]
// Runs the alarm page's or the SD card page's decisions against a real camera, as the page does:
// logs the camera in, opens the page (its get sequence), waits for the replies and prints the form
// ("FIELD=VALUE" lines). With FIELD=VALUE arguments it writes them over the form, presses every
// "设置" of the page and prints each notice ("notice TEXT") and dialog ("dialog TEXT") until the
// replies are in, then the form again. A question the page asks is answered yes ("question TEXT").
// Alarm fields: motion, sensitivity (0..2), voice, volume, external, alwaysOpen, email, ftpPicture,
// ftpVideo, relay, relayTime, preset, sound, soundType, soundDuration (the pop-ups' values: seconds,
// preset number, type). SD card fields: plan, stream (0 main, 1 sub), length, day0..day6 (48 P/N
// each, Sunday first). Exits 0 when the page read what it asks for and every set was accepted.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/core/CameraEvents.h"
#include "app/model/MyDefCamera.h"
#include "app/params/core/alarm/AlertSettings.h"
#include "app/params/core/alarm/SDCardSettings.h"
#include "platform/main_queue_scheduler.h"
#include "tools/common/app_camera_session.h"
#include "tools/common/registry.h"

namespace {

using zo::params::AlertForm;
using zo::params::SDCardForm;
using zo::params::ValueChoices;

void line(const std::string& s) {
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}

class PrintedNotices : public zo::app::Notices {
 public:
  void show(Owner, bool, const std::string& message) override { said("notice " + message); }
  void showFor(Owner, double, bool, const std::string& message) override { said("notice " + message); }
  void remove(Owner) override {}
  void said(const std::string& s) {
    line(s);
    lines.push_back(s);
  }
  std::vector<std::string> lines;
};

class AppParamCamera : public zo::app::ParamCamera {
 public:
  explicit AppParamCamera(std::shared_ptr<MyDefCamera> camera) : camera_(std::move(camera)) {}
  std::string uid() const override { return camera_->uid(); }
  int connectState() const override { return camera_->getConnectState(); }
  int sendIOCtrl(int command, const std::vector<uint8_t>& payload) override {
    return camera_->sendIOCtrl(command, payload.empty() ? nullptr : payload.data(),
                               static_cast<int>(payload.size()));
  }
  bool hasCommand(int command) const override { return camera_->getCommandFunction(command); }
  std::shared_ptr<MyDefCamera> appCamera() const override { return camera_; }

 private:
  std::shared_ptr<MyDefCamera> camera_;
};

// The page's replies counted as the hub delivers them.
struct ReplyCount {
  std::map<int, int> seen;
  zo::app::CameraEvents::Subscription sub;
  ReplyCount(zo::app::CameraEvents& hub) {
    sub = hub.onReply([this](const zo::app::ReplyEvent& e) { ++seen[e.command]; });
  }
  int operator[](int command) const {
    auto it = seen.find(command);
    return it == seen.end() ? 0 : it->second;
  }
};

std::string on(bool b) { return b ? "1" : "0"; }
std::string value(const ValueChoices& c) { return std::to_string(c.selectedValue()); }
void pick(ValueChoices& c, const std::string& v) {
  const int64_t want = std::atoll(v.c_str());
  for (size_t i = 0; i < c.values.size(); ++i)
    if (c.values[i] == want) c.selected = static_cast<int>(i);
}

// Splits the arguments after UID USER PASS into FIELD=VALUE pairs, words and camera options.
struct Split {
  std::map<std::string, std::string> fields;
  std::vector<std::string> words;
  std::vector<char*> rest;
};
Split split(int argc, char** argv) {
  Split s;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    size_t eq = a.find('=');
    if (i > 0 && eq != std::string::npos && a.rfind("--", 0) != 0)
      s.fields[a.substr(0, eq)] = a.substr(eq + 1);
    else if (a == "format")
      s.words.push_back(a);
    else
      s.rest.push_back(argv[i]);
  }
  return s;
}

// One page's run: the camera logged in through the application camera, the page's notices
// printed and its replies counted.
struct PageRun {
  zo::app::CameraEvents hub;
  zo::MainQueueScheduler queue;
  zo::tools::AppCameraSession session{hub, queue};
  PrintedNotices notices;
  ReplyCount replies{hub};
  zo::tools::CameraArgs args;
  Split s;
  std::shared_ptr<MyDefCamera> app;

  // 2 after printing `usage` for a bad command line, 1 when the camera does not log in, else 0.
  int open(int argc, char** argv, const char* usage) {
    s = split(argc, argv);
    if (!zo::tools::parseCameraArgs(int(s.rest.size()), s.rest.data(), {}, {}, &args)) {
      std::fprintf(stderr, "%s\n", usage);
      return 2;
    }
    if (!session.open(args)) return 1;
    app = session.camera;
    return 0;
  }
  zo::settings::ParamPage::Deps deps() { return {queue, &hub, &notices}; }
  // The page's camera, and how it finds the application camera behind it.
  std::shared_ptr<AppParamCamera> pageCamera() { return std::make_shared<AppParamCamera>(app); }
  std::function<std::shared_ptr<MyDefCamera>(const zo::app::ParamCamera&)> finder() {
    return [app = app](const zo::app::ParamCamera&) { return app; };
  }
};

class CliAlertPage : public zo::params::AlertSettings {
 public:
  using AlertSettings::AlertSettings;
  std::vector<std::string> dialogs;

 protected:
  void showDialog(const std::string& message) override {
    line("dialog " + message);
    dialogs.push_back(message);
  }
};

void printAlert(const AlertForm& f) {
  line("motion=" + on(f.motionOn));
  line("sensitivity=" + std::to_string(f.sensitivity.selected));
  line("voice=" + on(f.voiceOn));
  line("volume=" + f.volume);
  line("external=" + on(f.externalOn));
  line("alwaysOpen=" + on(f.alwaysOpen));
  line("email=" + on(f.email));
  line("ftpPicture=" + on(f.ftpPicture));
  line("ftpVideo=" + on(f.ftpVideo));
  line("relay=" + on(f.relay));
  line("relayTime=" + value(f.relayTime));
  line("sdPicture=" + on(f.sdPicture));
  line("sdVideo=" + on(f.sdVideo));
  line("preset=" + value(f.preset));
  line("soundUnlocked=" + on(f.soundUnlocked));
  line("sound=" + on(f.soundOn));
  line("soundType=" + value(f.soundType));
  line("soundDuration=" + value(f.soundDuration));
}

int runAlarm(int argc, char** argv) {
  PageRun run;
  if (int bad = run.open(argc, argv, "usage: zo-cli alarm UID USER PASS [FIELD=VALUE ...] [--timeout S]"))
    return bad;
  CliAlertPage page(run.deps(), run.finder());
  page.setMyCamera(run.pageCamera());
  page.activate();
  const bool sound = run.app->supportAlarmSound;
  auto gotAll = [&] {
    return run.replies[0x5101] >= 4 && run.replies[0x5105] && run.replies[0x5103] && run.replies[0x5107] &&
           (!sound || run.replies[0x4185]);
  };
  bool read = run.session.waitFor(gotAll, run.args.timeout);
  printAlert(page.form());
  int result = read ? 0 : 1;
  if (!run.s.fields.empty()) {
    AlertForm& f = page.editForm();
    auto flag = [&](const char* name, bool& field) {
      if (run.s.fields.count(name)) field = run.s.fields[name] == "1";
    };
    flag("motion", f.motionOn);
    if (run.s.fields.count("sensitivity"))
      f.sensitivity.selected = std::atoi(run.s.fields["sensitivity"].c_str());
    if (run.s.fields.count("voice")) page.chooseVoice(run.s.fields["voice"] == "1");
    if (run.s.fields.count("volume")) page.editVolume(run.s.fields["volume"]);
    flag("external", f.externalOn);
    if (run.s.fields.count("alwaysOpen")) page.chooseAlwaysOpen(run.s.fields["alwaysOpen"] == "1");
    for (auto [name, field] : std::initializer_list<std::pair<const char*, bool AlertForm::*>>{
             {"email", &AlertForm::email},
             {"ftpPicture", &AlertForm::ftpPicture},
             {"ftpVideo", &AlertForm::ftpVideo},
             {"relay", &AlertForm::relay},
             {"sdPicture", &AlertForm::sdPicture},
             {"sdVideo", &AlertForm::sdVideo}})
      flag(name, f.*field);
    if (run.s.fields.count("relayTime")) pick(f.relayTime, run.s.fields["relayTime"]);
    if (run.s.fields.count("preset")) pick(f.preset, run.s.fields["preset"]);
    if (run.s.fields.count("sound")) page.toggleAlarmSound(run.s.fields["sound"] == "1");
    if (run.s.fields.count("soundType")) pick(f.soundType, run.s.fields["soundType"]);
    if (run.s.fields.count("soundDuration")) pick(f.soundDuration, run.s.fields["soundDuration"]);
    const size_t before = run.notices.lines.size();
    page.setForTheInfosOfMoveDetection();
    page.setForTheInfosOfVoiceAlert();
    page.setForTheInfosOfExternalAlert();
    page.setForAlarmLinkage();
    // Motion: 2 records on, 5 off (with four areas); then sound, external, linkage and alarm sound.
    const size_t expected = (f.motionOn ? 2 : 5) + 3 + (page.form().soundUnlocked ? 1 : 0);
    run.session.waitFor([&] { return run.notices.lines.size() - before >= expected; }, run.args.timeout);
    for (size_t i = before; i < run.notices.lines.size(); ++i)
      if (run.notices.lines[i] != "notice 设置成功!") result = 1;
    if (run.notices.lines.size() - before < expected || !page.dialogs.empty()) result = 1;
    // Read back as a fresh visit does.
    page.deactivate();
    run.replies.seen.clear();
    page.activate();
    run.session.waitFor(gotAll, run.args.timeout);
    line("read back");
    printAlert(page.form());
  }
  page.deactivate();
  run.session.idle(0.2);
  return result;
}

class CliSDPage : public zo::params::SDCardSettings {
 public:
  using SDCardSettings::SDCardSettings;
  std::vector<std::string> dialogs;

 protected:
  void confirm(const std::string& message, std::function<void()> yes) override {
    line("question " + message);
    yes();
  }
  void showDialog(const std::string& message) override {
    line("dialog " + message);
    dialogs.push_back(message);
  }
};

void printSD(const CliSDPage& page) {
  const SDCardForm& f = page.form();
  line("total=" + f.total);
  line("available=" + f.available);
  line("format=" + on(f.formatEnabled));
  line("plan=" + on(f.planRecord));
  line("streamEnabled=" + on(f.streamEnabled));
  line("stream=" + std::to_string(f.streamIndex));
  line("length=" + f.length);
  for (int d = 0; d < 7; ++d) {
    std::string day;
    for (int h = 0; h < 48; ++h) day += page.grid().selected({d, h}) ? 'P' : 'N';
    line("day" + std::to_string(d) + "=" + day);
  }
}

int runSDCard(int argc, char** argv) {
  PageRun run;
  if (int bad =
          run.open(argc, argv, "usage: zo-cli sdcard UID USER PASS [FIELD=VALUE ...] [format] [--timeout S]"))
    return bad;
  CliSDPage page(run.deps(), run.finder());
  page.setMyCamera(run.pageCamera());
  page.activate();
  auto gotAll = [&] { return run.replies[0x7112] && run.replies[0x6105] && run.replies[0x6107]; };
  const bool read = run.session.waitFor(gotAll, run.args.timeout);
  printSD(page);
  int result = read ? 0 : 1;
  if (!run.s.words.empty()) {  // format
    const size_t before = run.notices.lines.size();
    page.clickToFormatSDCard();
    run.session.waitFor([&] { return !page.formatPending(); },
                        zo::params::SDCardSettings::kFormatTimeoutMs / 1000.0 + 3);
    if (run.notices.lines.size() == before || run.notices.lines.back() != "notice SD卡格式化成功!")
      result = 1;
  }
  if (!run.s.fields.empty()) {
    SDCardForm& f = page.editForm();
    if (run.s.fields.count("plan")) f.planRecord = run.s.fields["plan"] == "1";
    if (run.s.fields.count("stream")) f.streamIndex = std::atoi(run.s.fields["stream"].c_str());
    if (run.s.fields.count("length")) page.editLength(run.s.fields["length"]);
    for (int d = 0; d < 7; ++d) {
      auto it = run.s.fields.find("day" + std::to_string(d));
      if (it == run.s.fields.end()) continue;
      for (int h = 0; h < 48 && h < int(it->second.size()); ++h)
        page.grid().set({d, h}, it->second[size_t(h)] == 'P');
    }
    page.clickToSetInfosOfSDCard();
    run.session.waitFor([&] { return !page.savePending() && page.form().setEnabled; },
                        zo::params::SDCardSettings::kSaveTimeoutMs / 1000.0 + 3);
    if (page.dialogs != std::vector<std::string>{"设置成功!"}) result = 1;
    // A stream change restarts the device: wait for it to be back before reading again.
    run.session.idle(0.5);
    run.session.waitFor([&] { return run.app->getConnectState() == 4; }, run.args.timeout);
    line("state " + std::to_string(run.app->getConnectState()));
    page.deactivate();
    run.replies.seen.clear();
    page.activate();
    run.session.waitFor(gotAll, run.args.timeout);
    line("read back");
    printSD(page);
  }
  page.deactivate();
  run.session.idle(0.2);
  return result;
}

}  // namespace

ZO_TOOL_ENTRY("alarm", "alarm UID USER PASS [FIELD=VALUE ...]: the alarm page's decisions against a camera",
              runAlarm);
ZO_TOOL_ENTRY(
    "sdcard",
    "sdcard UID USER PASS [FIELD=VALUE ...] [format]: the SD card page's decisions against a camera",
    runSDCard);
