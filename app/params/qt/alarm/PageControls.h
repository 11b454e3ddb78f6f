// The small builders the alarm, recording and media pages lay their controls out with: titled
// boxes, captions, check boxes, buttons and pop-ups, each named, placed and shown.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRectF>
#include <QString>

#include "app/params/core/alarm/AlarmValues.h"
#include "app/shell/qt/CommonWidgets.h"

namespace zo::params::controls {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline QString qs(const char* s) { return QString::fromUtf8(s); }

// A page's root look: the settings pages' dark ground.
void pageLook(QWidget* page, const QString& name);
zo::shell::CircleBorderView* box(QWidget* parent, const char* name, const char* title, QRectF frame,
                                 QColor fill);
QLabel* caption(QWidget* parent, const char* name, const char* text, QRectF frame,
                QColor colour = QColor(211, 211, 211));
QCheckBox* check(QWidget* parent, const char* name, const char* text, QRectF frame);
QRadioButton* radio(QWidget* parent, const char* name, const char* text, QRectF frame);
QPushButton* button(QWidget* parent, const char* name, const char* text, QRectF frame);
QComboBox* popUp(QWidget* parent, const char* name, const std::vector<std::string>& items, QRectF frame);
QLineEdit* field(QWidget* parent, const char* name, QRectF frame);
// Shows a choice list: its items and the selected one (signals blocked).
void showChoices(QComboBox* popUp, const ValueChoices& choices);
// Removes every child of a page whose controls are made on each show (they go once the event that
// dropped them has returned).
void dropAll(QWidget* page);
// Every child made so far shown (controls made after the page is on show start hidden).
void showAll(QWidget* root);

}  // namespace zo::params::controls
