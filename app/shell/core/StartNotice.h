// What the operator is told once the window is up about the data the client cannot keep: an
// application database that cannot be opened, a data folder that cannot be made or written to,
// a settings file that could not be read.
#pragma once

#include <string>

namespace zo::shell {

// Why `folder` cannot hold the client's files, in the system's words, after trying to make it
// (with its missing parents): empty when it exists, or now exists, and can be written to.
std::string folderProblem(const std::string& folder);

struct StartState {
  bool databaseOpened = true;
  std::string databaseFile;    // the application database's path
  std::string databaseFolder;  // the folder that holds it
  std::string settingsFolder;  // the folder of the user defaults
  std::string settingsAside;   // where an unreadable settings file was moved; empty when none
};

// The start notice's lines, one per problem; empty when all is well. A folder's problem is looked
// up only where something in it failed or must be written later.
std::string startNotice(const StartState& state);

}  // namespace zo::shell
