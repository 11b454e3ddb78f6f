// The live screen's small state icons (talk, listen, record, snapshot, grid size, the status-bar
// icons and the chooser's mode pictures), drawn in code and named as the screen names them
// ("talkback_nor", "voiceClose_sel", "choseWinModeIMG_5", ...). A widget showing one keeps the name
// in its "iconName" property, so tests and the driver can tell which is shown.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

namespace zo::liveview::qt {

QIcon liveIcon(const QString& name);
// Shows the icon `name` on `widget` (a button or a label) and records the name.
void showLiveIcon(QWidget* widget, const QString& name);

}  // namespace zo::liveview::qt
