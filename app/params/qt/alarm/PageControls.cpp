/*
 * Creates named and placed controls for the settings pages, and refills, shows or removes them as
 * a group. Each builder hands the new widget to its parent, which owns it, so callers keep plain
 * or guarded pointers and delete nothing themselves.
 */
#include "app/params/qt/alarm/PageControls.h"

#include <QSignalBlocker>

#include "app/shell/qt/Theme.h"

namespace zo::params::controls {

namespace {
// Rounds to the nearest whole pixel, so a left edge of 13.9 lands on 14.
QRect at(QRectF frame) { return frame.toRect(); }
}  // namespace

void pageLook(QWidget* page, const QString& name) {
  page->setObjectName(name);
  // A plain QWidget subclass paints a style sheet background only with this attribute. The #name
  // selector below keeps the colour from spreading to the page's children.
  page->setAttribute(Qt::WA_StyledBackground, true);
  page->setStyleSheet(QString("#%1 { background-color: rgb(33, 50, 62); }").arg(name));
}

zo::shell::CircleBorderView* box(QWidget* parent, const char* name, const char* title, QRectF frame,
                                 QColor fill) {
  auto* b = new zo::shell::CircleBorderView(parent);
  b->setObjectName(name);
  b->setGeometry(at(frame));
  b->setTotalBgColor(fill);
  b->setTitle(qs(title));
  return b;
}

QLabel* caption(QWidget* parent, const char* name, const char* text, QRectF frame, QColor colour) {
  auto* l = new QLabel(qs(text), parent);
  l->setObjectName(name);
  l->setGeometry(at(frame));
  l->setFont(zo::shell::theme::font(13));
  l->setStyleSheet(QString("color: %1; background: transparent;").arg(colour.name()));
  return l;
}

QCheckBox* check(QWidget* parent, const char* name, const char* text, QRectF frame) {
  auto* c = new QCheckBox(qs(text), parent);
  c->setObjectName(name);
  c->setToolTip(qs(text));
  c->setGeometry(at(frame));
  c->setStyleSheet("color: rgb(211, 211, 211);");
  return c;
}

QRadioButton* radio(QWidget* parent, const char* name, const char* text, QRectF frame) {
  auto* r = new QRadioButton(qs(text), parent);
  r->setObjectName(name);
  r->setToolTip(qs(text));
  r->setAutoExclusive(false);  // each pair's actions set both states
  r->setGeometry(at(frame));
  r->setStyleSheet("color: rgb(211, 211, 211);");
  return r;
}

QPushButton* button(QWidget* parent, const char* name, const char* text, QRectF frame) {
  auto* b = new zo::shell::TbxButton(qs(text), parent);
  b->setObjectName(name);
  b->setGeometry(at(frame));
  return b;
}

QComboBox* popUp(QWidget* parent, const char* name, const std::vector<std::string>& items, QRectF frame) {
  auto* p = new QComboBox(parent);
  p->setObjectName(name);
  for (const auto& item : items) p->addItem(qs(item));
  p->setGeometry(at(frame));
  return p;
}

QLineEdit* field(QWidget* parent, const char* name, QRectF frame) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(name);
  f->setGeometry(at(frame));
  return f;
}

void showChoices(QComboBox* popUp, const ValueChoices& choices) {
  // Clearing and refilling move the current index, which would otherwise reach the page's handlers
  // as if the operator had chosen a stream or other value.
  QSignalBlocker block(popUp);
  popUp->clear();
  for (const auto& text : choices.texts) popUp->addItem(qs(text));
  popUp->setCurrentIndex(choices.selected);
}

void dropAll(QWidget* page) {
  // deleteLater() leaves the child list unchanged during the loop, and hiding takes the widgets
  // off the screen at once.
  for (QObject* child : page->children())
    if (auto* w = qobject_cast<QWidget*>(child)) {
      w->hide();
      w->deleteLater();
    }
}

void showAll(QWidget* root) {
  // The search goes through all levels and skips windows, such as dialogs parented to the page. It
  // also shows controls hidden on purpose, so visibility must be set after this call.
  for (QWidget* child : root->findChildren<QWidget*>())
    if (!child->isWindow()) child->show();
}

}  // namespace zo::params::controls
