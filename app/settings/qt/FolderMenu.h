// The folder menu of the settings pages' path fields: a right click on a field offers
// "在文件管理器中显示" for the field's folder; the folder is made when missing and opened through
// the client's one file-manager call (zo::qt::fileManager()); a failure shows a notice.
#pragma once

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <string>

namespace zo::settings {

inline constexpr const char* kShowInFileManager = "在文件管理器中显示";
inline constexpr const char* kOpenFolderFailed = "文件夹打开失败!";

class FolderMenu {
 public:
  // `failed` shows the failure notice.
  explicit FolderMenu(std::function<void(const std::string&)> failed) : failed_(std::move(failed)) {}
  // Gives `field` the menu for `path` (the full path, whatever the field shows).
  void attach(QLineEdit* field, const std::string& path);
  // The menu on show (for tests), or none.
  QMenu* openMenu() const { return menu_; }
  // Makes the folder when missing and opens it; false (and the notice) when that fails.
  bool openFolder(const std::string& path);

 private:
  std::function<void(const std::string&)> failed_;
  QPointer<QMenu> menu_;
};

}  // namespace zo::settings
