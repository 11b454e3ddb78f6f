/*
 * Writes a shot of the client window as a PNG plus a JSON description beside it, and answers
 * smaller questions about the same screen. The JSON joins a recursive walk over visible widgets,
 * the open dialogs, the notices handed in, and sections that widgets report through ShotSource.
 * Number lookups read those same live sections, and the colour probe reads the screen in the same
 * way as the full picture, so a script waits on what a shot would show. Nothing is kept between
 * calls.
 */
#include "tools/zo-drive/ShotWriter.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTreeView>
#include <QWidget>

#include "app/shell/qt/ShotSource.h"
#include "tools/zo-drive/TargetFinder.h"

namespace zo::drive {

namespace {

QJsonObject geometryIn(QWidget* w, QWidget* window) {
  // Both origins go through global coordinates because w may sit in a dialog that is a separate
  // window. With the window at (100, 50) and w at (340, 210), the result is (240, 160); it can be
  // negative for a dialog left of or above the window.
  QPoint at = w->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
  return {{"x", at.x()}, {"y", at.y()}, {"width", w->width()}, {"height", w->height()}};
}

// Rows of a table or tree: each with its depth and the texts of its cells.
void addRows(const QAbstractItemModel* model, const QModelIndex& parent, int depth, QJsonArray& out) {
  // The tree is flattened parent first, so a reader rebuilds it from depth: 0, 1, 1, 0 means a row
  // with two children, then a second top row. Collapsed rows are included, since the model is read
  // and not the view.
  for (int r = 0; r < model->rowCount(parent); ++r) {
    QJsonArray cells;
    for (int c = 0; c < model->columnCount(parent); ++c)
      cells << model->index(r, c, parent).data(Qt::DisplayRole).toString();
    out << QJsonObject{{"depth", depth}, {"texts", cells}};
    // Children are looked up under column 0, where Qt's tree views expect them.
    QModelIndex child = model->index(r, 0, parent);
    if (model->hasChildren(child)) addRows(model, child, depth + 1, out);
  }
}

QJsonObject describe(QWidget* w, QWidget* window) {
  QJsonObject o{{"objectName", w->objectName()},
                {"class", QString::fromLatin1(w->metaObject()->className())},
                {"text", widgetText(w)},
                {"enabled", w->isEnabled()},
                {"geometry", geometryIn(w, window)}};
  // "checked" is present only for checkable buttons, so its absence differs from false.
  if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) o["checked"] = b->isChecked();
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    QJsonArray items;
    for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    o["items"] = items;
  }
  if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model()) {
    QJsonArray rows;
    addRows(v->model(), v->rootIndex(), 0, rows);
    o["rows"] = rows;
  }
  return o;
}

void addVisible(QWidget* root, QWidget* window, QJsonArray& out) {
  // A hidden widget ends the walk for its whole subtree. The null check also covers a missing
  // root.
  if (!root || !root->isVisible()) return;
  out << describe(root, window);
  for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    addVisible(child, window, out);
}

// The widgets of the window and of its open dialogs that describe themselves for a shot.
QList<const zo::shell::ShotSource*> shotSources(QWidget* window) {
  QList<QWidget*> all = window->findChildren<QWidget*>();
  all.prepend(window);  // the main window's own section ("app")
  // A dialog parented below the window can enter the list twice. Callers take the first source
  // with a given name, so the order here decides which one counts: main window, its descendants,
  // then dialogs.
  for (QWidget* dialog : openDialogs(window)) all << dialog << dialog->findChildren<QWidget*>();
  QList<const zo::shell::ShotSource*> sources;
  for (QWidget* w : all)
    if (auto* source = dynamic_cast<const zo::shell::ShotSource*>(w)) sources << source;
  return sources;
}

}  // namespace

QStringList visibleNotices(QWidget* window) {
  QStringList texts;
  auto take = [&texts](QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
  };
  // Texts may repeat here; Runner::collectNotices drops those it already holds.
  for (QWidget* dialog : openDialogs(window)) take(dialog);
  for (QWidget* box : window->findChildren<QWidget*>("NoticeBox"))
    if (box->isVisible()) take(box);
  return texts;
}

QJsonObject describeWindow(QWidget* window, QWidget* currentPage, const QStringList& noticesSoFar,
                           const QJsonObject& pages) {
  QJsonArray widgets;
  addVisible(window, window, widgets);
  QJsonArray dialogs;
  for (QWidget* dialog : openDialogs(window)) {
    QJsonArray inside;
    addVisible(dialog, window, inside);
    dialogs << QJsonObject{{"objectName", dialog->objectName()}, {"widgets", inside}};
  }
  QJsonObject pageSections = pages;
  // Every widget that describes itself adds its section, shown or not (a page off screen still
  // tells what it keeps); a section passed in by the caller wins.
  for (const zo::shell::ShotSource* source : shotSources(window))
    if (!pageSections.contains(source->shotSectionName()))
      pageSections[source->shotSectionName()] = source->shotSection();
  // Set last, so it replaces any section that is itself named "current".
  pageSections["current"] = currentPage ? currentPage->objectName() : QString();
  return {{"window", QJsonObject{{"objectName", window->objectName()},
                                 {"width", window->width()},
                                 {"height", window->height()},
                                 {"devicePixelRatio", window->devicePixelRatioF()}}},
          {"widgets", widgets},
          {"dialogs", dialogs},
          {"notices", QJsonArray::fromStringList(noticesSoFar)},
          {"pages", pageSections}};
}

// The first part of the path names a section and the rest walk down its JSON. If section "app"
// holds {"list": [{"n": 4}, {"n": 7}]}, then "app/list/1/n" gives 7.
bool sectionNumber(QWidget* window, const QString& path, double* value) {
  const QStringList keys = path.split('/');
  QJsonValue at;
  for (const zo::shell::ShotSource* source : shotSources(window))
    if (source->shotSectionName() == keys[0]) {
      at = source->shotSection();
      break;
    }
  // An array takes the part as an index, an object as a key. A bad index, a missing key or a step
  // into a plain value makes the result undefined, which ends the loop.
  for (qsizetype k = 1; k < keys.size() && !at.isUndefined(); ++k) {
    bool index = false;
    const int n = keys[k].toInt(&index);
    if (at.isArray())
      at =
          index && n >= 0 && n < at.toArray().size() ? at.toArray().at(n) : QJsonValue(QJsonValue::Undefined);
    else
      at = at.isObject() ? at.toObject().value(keys[k]) : QJsonValue(QJsonValue::Undefined);
  }
  // Numbers held as strings are refused too, and *value stays untouched on failure.
  if (!at.isDouble()) return false;
  *value = at.toDouble();
  return true;
}

QPixmap grabWindow(QWidget* window) {
  QPixmap picture;
  // For an 800 by 600 window at pixel ratio 2 the grab should be 1600 by 1200 pixels, which is 800
  // by 600 after division. Any other size, such as a cropped grab, leads to the fallback.
  if (QScreen* screen = window->screen()) picture = screen->grabWindow(window->winId());
  // On a scaled display the screen's picture has the window's size times the pixel ratio. The
  // window's own drawing is the fallback: it misses what GL surfaces draw.
  if (picture.isNull() || picture.deviceIndependentSize().toSize() != window->size())
    picture = window->grab();
  return picture;
}

QColor centreColour(QWidget* window, QWidget* w) {
  // mapTo below needs w to be inside this window, so a widget in a separate dialog window yields
  // an invalid colour. Runner's wait-colour step counts that as not matching yet and keeps
  // polling.
  if (!w->isVisible() || w->window() != window) return QColor();
  // Only the one pixel, read from the screen as the shot reads the whole window.
  const QRect pixel(w->mapTo(window, w->rect().center()), QSize(1, 1));
  QPixmap picture;
  if (QScreen* screen = window->screen())
    picture = screen->grabWindow(window->winId(), pixel.x(), pixel.y(), 1, 1);
  if (picture.isNull()) picture = window->grab(pixel);
  // On a scaled display the one logical pixel can cover several device pixels; the top left one is
  // taken.
  return picture.isNull() ? QColor() : picture.toImage().pixelColor(0, 0);
}

bool writeShot(QWidget* window, QWidget* currentPage, const QStringList& noticesSoFar,
               const QJsonObject& pages, const QString& file, QString* error) {
  // The picture is taken before the widgets are described, keeping the JSON close to the moment
  // shown.
  const QPixmap picture = grabWindow(window);
  if (!picture.save(file, "PNG")) {
    if (error) *error = "cannot write " + file;
    return false;
  }
  // The description goes to the full file name plus ".json", as in "a.png.json". If this part
  // fails, the PNG already written stays on disk.
  QFile json(file + ".json");
  if (!json.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      json.write(QJsonDocument(describeWindow(window, currentPage, noticesSoFar, pages)).toJson()) < 0) {
    if (error) *error = "cannot write " + file + ".json";
    return false;
  }
  return true;
}

}  // namespace zo::drive
