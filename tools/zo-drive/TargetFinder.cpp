/*
 * Looks a target up among the application's live widgets, afresh on each call and without keeping
 * anything. findTarget() tries the open dialogs, then the page, then the window, and the first of
 * them that holds a match decides the answer, even when that match is hidden or disabled and so
 * refused.
 */
#include "tools/zo-drive/TargetFinder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

namespace zo::drive {

QList<QWidget*> openDialogs(QWidget* window) {
  QList<QWidget*> out;
  if (QWidget* modal = QApplication::activeModalWidget()) out << modal;
  // An open popup lies above the modal dialog, so it goes to the front; contains() keeps a widget
  // that is both from being listed twice.
  if (QWidget* popup = QApplication::activePopupWidget(); popup && !out.contains(popup)) out.prepend(popup);
  const QList<QWidget*> tops = QApplication::topLevelWidgets();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {  // newest first
    QWidget* w = *it;
    if (w == window || !w->isVisible() || out.contains(w)) continue;
    if (qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w)) out << w;
  }
  return out;
}

QString widgetText(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  return {};
}

namespace {

// In `root` and its descendants: by objectName (any state), else by text (visible ones only).
QWidget* search(QWidget* root, const QString& target, bool& byName) {
  if (!root) return nullptr;
  if (root->objectName() == target) return byName = true, root;
  const QList<QWidget*> named = root->findChildren<QWidget*>(target);
  if (!named.isEmpty()) {
    // Several widgets can share a name; a visible one wins. A hidden one is returned only so that
    // findTarget() can report "hidden" rather than "no widget".
    for (QWidget* w : named)
      if (w->isVisible()) return byName = true, w;
    return byName = true, named.first();
  }
  // Reached only when no widget under this root has the name, so within a root a name beats a
  // text.
  const QList<QWidget*> all = root->findChildren<QWidget*>();
  for (QWidget* w : all)
    if (w->isVisible() && !target.isEmpty() && widgetText(w) == target) return byName = false, w;
  return nullptr;
}

}  // namespace

Found findTarget(const QString& target, QWidget* window, QWidget* currentPage, bool needEnabled) {
  QList<QWidget*> roots = openDialogs(window);
  roots << currentPage << window;
  for (QWidget* root : roots) {
    bool byName = false;
    QWidget* w = search(root, target, byName);
    if (!w) continue;
    if (!w->isVisible()) return {nullptr, "hidden"};
    if (needEnabled && !w->isEnabled()) return {nullptr, "disabled"};
    return {w, {}};
  }
  return {nullptr, "no widget"};
}

}  // namespace zo::drive
