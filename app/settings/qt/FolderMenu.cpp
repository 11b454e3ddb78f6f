/*
 * Attaches a right-click menu to path fields and sends its action through openFolder().
 */
#include "app/settings/qt/FolderMenu.h"

#include "platform/folders.h"
#include "platform/qt/file_manager.h"

namespace zo::settings {

void FolderMenu::attach(QLineEdit* field, const std::string& path) {
  field->setContextMenuPolicy(Qt::CustomContextMenu);
  // The handlers capture this, so the FolderMenu must outlive the field's signals.
  QObject::connect(field, &QWidget::customContextMenuRequested, field, [this, field, path](const QPoint& at) {
    // One menu at a time; the QPointer turns null once a closed menu deletes itself.
    if (menu_) menu_->close();
    auto* menu = new QMenu(field);
    menu->setObjectName("folderMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* show = menu->addAction(QString::fromUtf8(kShowInFileManager));
    QObject::connect(show, &QAction::triggered, field, [this, path] { openFolder(path); });
    menu_ = menu;
    menu->popup(field->mapToGlobal(at));
  });
}

bool FolderMenu::openFolder(const std::string& path) {
  // When the folder cannot be made, opening is not tried.
  bool ok = zo::folders::makePath(path) && zo::qt::fileManager().openFolder(path);
  if (!ok && failed_) failed_(kOpenFolderFailed);
  return ok;
}

}  // namespace zo::settings
