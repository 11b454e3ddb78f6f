// zo-drive's `shot FILE`: the window as a PNG, and FILE.json describing what is on show: every
// visible widget of the window and of the open dialogs, the notices and dialog texts seen so far,
// and a section per page.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class QPixmap;
class QWidget;

namespace zo::drive {

// Texts of the notices and dialogs on show now (dialog labels, notice boxes), in screen order.
QStringList visibleNotices(QWidget* window);

// The description written to FILE.json. `pages` holds one object per page (by objectName).
QJsonObject describeWindow(QWidget* window, QWidget* currentPage, const QStringList& noticesSoFar,
                           const QJsonObject& pages);

// The number at `path` in the page sections a shot would write: the section's name, then keys and
// array indexes separated by "/" ("live/panes/0/drawnFrames"). False when there is none.
bool sectionNumber(QWidget* window, const QString& path, double* value);

// The window's picture as it is on the screen (what the X server shows), else as the widgets
// draw themselves.
QPixmap grabWindow(QWidget* window);

// The colour on the screen at the centre of `w`, a widget of `window` (invalid when it is not
// on show).
QColor centreColour(QWidget* window, QWidget* w);

// Writes FILE (PNG) and FILE.json; false with `error` set when either cannot be written.
bool writeShot(QWidget* window, QWidget* currentPage, const QStringList& noticesSoFar,
               const QJsonObject& pages, const QString& file, QString* error);

}  // namespace zo::drive
