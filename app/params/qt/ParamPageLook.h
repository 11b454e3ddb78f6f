// What every camera parameter page's widget shares: its background and the look of its controls.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

namespace zo::params {

// Names the page and gives it the parameter pages' background.
void paramPageLook(QWidget* page, const QString& objectName);

// UTF-8 text of the core as a QString.
inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline QString qs(const char* text) { return QString::fromUtf8(text); }

}  // namespace zo::params
