// Finds a step's target T: a widget whose objectName is T, else a visible widget whose own text is
// exactly T. Open dialogs are searched first, from the top down, then the page on show, then the
// whole window.
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace zo::drive {

// The visible dialogs and other top-level windows besides `window`, topmost first.
QList<QWidget*> openDialogs(QWidget* window);

// The text a widget shows (button, label, field, pop-up, group box), or "".
QString widgetText(QWidget* w);

struct Found {
  QWidget* widget = nullptr;
  QString problem;  // why not, when widget is null: "no widget", "hidden", "disabled"
};

// `needEnabled`: a disabled widget is refused (steps that act on it); waits ask without it.
Found findTarget(const QString& target, QWidget* window, QWidget* currentPage, bool needEnabled = true);

}  // namespace zo::drive
