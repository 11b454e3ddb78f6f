// Usage: `if (!zo::qt::fileManager().showFile(path)) notices.show(text);`
//
// The one way the client shows a file or folder in the desktop's file manager. A file is shown
// selected through the file manager's D-Bus service (org.freedesktop.FileManager1.ShowItems) when
// one answers on the session bus; otherwise its folder is opened with the desktop's handler for
// folders. Calls return false when nothing could be shown, so the caller can say so.
// Tests put a stand-in in place with setFileManager() (RecordingFileManager records the calls).
#pragma once

#include <functional>
#include <string>
#include <vector>

class QDBusConnection;
class QUrl;

namespace zo::qt {

class FileManager {
 public:
  virtual ~FileManager() = default;
  // Shows the file (or folder) at `path` selected in its folder. False for a path that does not
  // exist or when neither way worked.
  virtual bool showFile(const std::string& path) = 0;
  // Opens the folder at `path`. False for a path that is no folder or when the desktop refused.
  virtual bool openFolder(const std::string& path) = 0;
};

// The desktop's file manager. `busAddress` empty: the session bus; `openUrl` empty:
// QDesktopServices::openUrl (needs the GUI application).
class DesktopFileManager : public FileManager {
 public:
  explicit DesktopFileManager(std::string busAddress = {}, std::function<bool(const QUrl&)> openUrl = {});
  bool showFile(const std::string& path) override;
  bool openFolder(const std::string& path) override;

  // How long a file manager may take to answer before the folder is opened instead.
  static constexpr int kReplyTimeoutMs = 2000;

 private:
  bool showItemsOverBus(const std::string& path);
  static bool showItemsOn(const QDBusConnection& bus, const std::string& path);
  bool open(const QUrl& url);

  std::string busAddress_;
  std::function<bool(const QUrl&)> openUrl_;
};

// A stand-in that records every call and answers `answer`.
class RecordingFileManager : public FileManager {
 public:
  bool showFile(const std::string& path) override {
    shownFiles.push_back(path);
    return answer;
  }
  bool openFolder(const std::string& path) override {
    openedFolders.push_back(path);
    return answer;
  }
  bool answer = true;
  std::vector<std::string> shownFiles;
  std::vector<std::string> openedFolders;
};

// The file manager the client uses: the desktop's unless a stand-in was set. Main thread.
FileManager& fileManager();
// Puts `stand_in` in place (not owned); null puts the desktop's back.
void setFileManager(FileManager* standIn);

}  // namespace zo::qt
