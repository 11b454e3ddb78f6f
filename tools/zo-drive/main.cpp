// zo-drive SCRIPT [client options]: starts the client exactly as mirvane does and runs the steps
// of SCRIPT against it, one a line (see README). Exit codes: the client's own, 2 without a display,
// 1 when a client already runs over the same data folder, 3 for a missing, hidden or disabled
// target (or a script it cannot read), 4 for a step past its limit (a shot is written first).
#include <QCommandLineParser>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "app/shell/client/ClientMain.h"
#include "app/shell/qt/ShellApp.h"
#include "tools/zo-drive/Runner.h"
#include "tools/zo-drive/StepParser.h"

namespace {

zo::drive::StateReader cameraStates() {
  return [](const std::string& uid, int* state) {
    DataBase* db = DataBase::shareDataBase();
    auto camera = db ? DataBase::cameraWithUid(db->allCameras_TbxSet(), uid) : nullptr;
    if (!camera) return false;
    *state = camera->getConnectState();
    return true;
  };
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string script;
  if (argc > 1 && argv[1][0] != '-') {
    script = argv[1];
    args.erase(args.begin() + 1);
  }
  bool splashGiven = false;
  for (char* a : args) splashGiven |= std::strncmp(a, "--splash-ms", 11) == 0;
  static char splashOption[] = "--splash-ms", splashZero[] = "0";
  if (!splashGiven) args.insert(args.end(), {splashOption, splashZero});
  int count = int(args.size());
  args.push_back(nullptr);

  QCommandLineOption stepTimeout("step-timeout", "Longest a step may take, in seconds (default 10).", "S",
                                 "10");
  std::unique_ptr<zo::drive::Runner> runner;
  zo::shell::ClientHooks hooks;
  hooks.programName = "zo-drive";
  // A script drives a client of its own: one already running over the same folder is not it.
  hooks.showRunningClient = false;
  hooks.addOptions = [&](QCommandLineParser& parser) {
    parser.addPositionalArgument("SCRIPT", "The steps to run, one a line (see README).", "SCRIPT");
    parser.addOption(stepTimeout);
  };
  hooks.started = [&](QCommandLineParser& parser, zo::shell::ShellApp& shell) -> int {
    if (script.empty()) {
      std::fprintf(stderr, "zo-drive: usage: zo-drive SCRIPT [client options]\n");
      return zo::drive::kExitNoTarget;
    }
    bool ok = false;
    double seconds = parser.value(stepTimeout).toDouble(&ok);
    if (!ok || seconds <= 0) {
      std::fprintf(stderr, "zo-drive: --step-timeout wants a number of seconds\n");
      return zo::drive::kExitNoTarget;
    }
    QFile file(QString::fromStdString(script));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "zo-drive: cannot read %s\n", script.c_str());
      return zo::drive::kExitNoTarget;
    }
    zo::drive::ParseResult parsed = zo::drive::parseScript(file.readAll().toStdString());
    if (parsed.errorLine) {
      std::fprintf(stderr, "zo-drive: line %d: %s\n", parsed.errorLine, parsed.error.c_str());
      return zo::drive::kExitNoTarget;
    }
    runner = std::make_unique<zo::drive::Runner>(shell, std::move(parsed.steps), seconds, cameraStates());
    runner->start();
    return 0;
  };
  return zo::shell::runClient(count, args.data(), hooks);
}
