/*
 * Turns the menu's table into a QMenu whose items pass their PaneAction to act when chosen. It
 * does not show the menu, so the caller has to pop it up.
 */
#include "app/liveview/qt/recording/PaneMenuWidget.h"

namespace zo::liveview {

namespace {
const char* nameOf(PaneAction a) {
  switch (a) {
    case PaneAction::FullScreen:
      return "paneMenuFullScreen";
    case PaneAction::Fit:
      return "paneMenuFit";
    case PaneAction::Snapshot:
      return "paneMenuSnapshot";
    case PaneAction::Record:
      return "paneMenuRecord";
    case PaneAction::StopAndRemove:
      return "paneMenuStop";
    case PaneAction::ControlPanel:
      return "paneMenuControlPanel";
    case PaneAction::StatusBar:
      return "paneMenuStatusBar";
  }
  // Reached only for a value outside the cases above; as the switch has no default, the compiler
  // can warn when a new action has no name.
  return "paneMenuItem";
}
}  // namespace

QMenu* makePaneMenu(const PaneMenu& menu, QWidget* parent, std::function<void(PaneAction)> act) {
  if (menu.outcome != PaneMenu::Outcome::Menu) return nullptr;
  auto* widget = new QMenu(QString::fromUtf8(kPaneMenuTitle), parent);
  widget->setObjectName("paneMenu");
  widget->setAttribute(Qt::WA_DeleteOnClose);
  for (const PaneMenuItem& item : menu.items) {
    QAction* action = widget->addAction(QString::fromStdString(item.title));
    action->setObjectName(nameOf(item.action));
    action->setEnabled(item.enabled);
    // Set before setChecked, which has no effect on an action that is not checkable. An unchecked
    // item stays a plain one.
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    const PaneAction which = item.action;
    QObject::connect(action, &QAction::triggered, widget, [act, which] {
      if (act) act(which);
    });
  }
  return widget;
}

}  // namespace zo::liveview
