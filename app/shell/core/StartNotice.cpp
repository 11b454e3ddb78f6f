#include "app/shell/core/StartNotice.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/shell/core/Texts.h"
#include "platform/folders.h"

namespace zo::shell {

std::string folderProblem(const std::string& folder) {
  errno = 0;
  if (!zo::folders::makePath(folder)) {
    // Something that is not a folder stands at the path itself (the last mkdir said it exists).
    const int error = errno == 0 || errno == EEXIST ? ENOTDIR : errno;
    return std::strerror(error);
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

std::string startNotice(const StartState& state) {
  std::string notice;
  auto add = [&notice](const std::string& line) {
    if (!notice.empty()) notice += "\n";
    notice += line;
  };
  if (!state.databaseOpened) {
    // The folder's own problem names the real cause; otherwise the file is held or damaged.
    const std::string problem = folderProblem(state.databaseFolder);
    if (!problem.empty())
      add(std::string(text::kDataFolderUnusable) + state.databaseFolder + "（" + problem + "）");
    else
      add(std::string(text::kDatabaseUnusable) + state.databaseFile);
  }
  const std::string settingsProblem = folderProblem(state.settingsFolder);
  if (!settingsProblem.empty())
    add(std::string(text::kSettingsNotKept) + state.settingsFolder + "（" + settingsProblem + "）");
  if (!state.settingsAside.empty()) add(std::string(text::kSettingsSetAside) + state.settingsAside);
  return notice;
}

}  // namespace zo::shell
