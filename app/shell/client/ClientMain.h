// The client's whole start-up, options included, as one function: the desktop client `mirvane` is
// just this, and the scripted driver runs the very same start-up with its own additions.
#pragma once

#include <functional>

class QCommandLineParser;

namespace zo::shell {

class ShellApp;

struct ClientHooks {
  // The program's name (help text, messages).
  const char* programName = "mirvane";
  // Describes the program's own arguments and options on top of the client's.
  std::function<void(QCommandLineParser&)> addOptions;
  // Runs once the shell has started, before the event loop; a non-zero result ends the program
  // with that code at once.
  std::function<int(QCommandLineParser&, ShellApp&)> started;
  // When a client already runs over the same data folder: true brings its window to the front and
  // ends with 0 (a desktop start); false ends with 1 and says so (a program whose own work needs a
  // client of its own).
  bool showRunningClient = true;
};

// Parses the options, makes the application and the shell, runs the event loop and shuts down.
// Returns the exit code (2 without a display); on a normal run it does not return but ends the
// process once the shell has shut down.
int runClient(int argc, char** argv, const ClientHooks& hooks = {});

}  // namespace zo::shell
