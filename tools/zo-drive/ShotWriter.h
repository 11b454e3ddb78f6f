// zo-drive's `shot FILE`: the window as a PNG, and FILE.json describing what is on show: every
// visible widget of the window and of the open dialogs, the notices and dialog texts seen so far,
// and a section per page.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace zo::drive {

// Texts of the notices and dialogs on show now (dialog labels, notice boxes), in screen order.
QStringList visibleNotices(QWidget* window);

// The description written to FILE.json. `pages` holds one object per page (by objectName).
QJsonObject describeWindow(QWidget* window, QWidget* currentPage, const QStringList& noticesSoFar,
                           const QJsonObject& pages);

// Writes FILE (PNG) and FILE.json; false with `error` set when either cannot be written.
bool writeShot(QWidget* window, QWidget* currentPage, const QStringList& noticesSoFar,
               const QJsonObject& pages, const QString& file, QString* error);

}  // namespace zo::drive
