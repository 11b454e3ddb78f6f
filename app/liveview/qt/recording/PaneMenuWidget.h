// The pane menu "编辑直播视图" as a widget, built from its table (buildPaneMenu): one action per
// item in the table's order, enabled and checked as the table says, each named "paneMenu<Action>"
// for scripts. A chosen item reaches `act`; the caller opens the menu where the pane was clicked.
#pragma once

#include <QMenu>
#include <functional>

#include "app/liveview/core/recording/PaneMenu.h"

namespace zo::liveview {

// Null unless the table's outcome is the menu. The menu deletes itself once closed.
QMenu* makePaneMenu(const PaneMenu& menu, QWidget* parent, std::function<void(PaneAction)> act);

}  // namespace zo::liveview
