/*
 * Names a page widget and styles its background through a selector built from that name.
 */
#include "app/params/qt/ParamPageLook.h"

namespace zo::params {

void paramPageLook(QWidget* page, const QString& objectName) {
  page->setObjectName(objectName);
  // Without this attribute a QWidget subclass does not paint a style sheet background.
  page->setAttribute(Qt::WA_StyledBackground, true);
  // Selecting by object name keeps the colour off the page's child widgets.
  page->setStyleSheet(QString("#%1 { background-color: rgb(33, 50, 62); }").arg(objectName));
}

}  // namespace zo::params
