// The client's colours and the text measure shared by overlays, dialogs and hover labels.
#pragma once

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>

namespace zo::shell::theme {

inline QColor listBackground() { return QColor(81, 117, 141); }
inline QColor header() { return QColor(80, 97, 126); }
inline QColor scrollerTrack() { return QColor(123, 151, 180); }
inline QColor dialogContent() { return QColor(33, 50, 62); }
inline QColor topBar() { return QColor(32, 48, 61); }
inline QColor titleText() { return QColor(204, 204, 204); }  // the title strips' text
inline QColor lightGrey() { return QColor(192, 192, 192); }

// A font of `size` in the interface's family; sizes are in device-independent pixels (what the
// layout's numbers are measured in).
QFont font(double size, bool bold = false);

// The size `text` needs in `font` when laid out at most `maxWidth` wide (lines wrap at words);
// a null text gives (0, 0).
QSizeF sizeForLblContent(const QString& text, double maxWidth, const QFont& font);

}  // namespace zo::shell::theme
