/*
 * Derives fonts from the application's font and measures wrapped text with them.
 */
#include "app/shell/qt/Theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <algorithm>

namespace zo::shell::theme {

QFont font(double size, bool bold) {
  QFont f = QApplication::font();
  // Rounds to whole pixels, 12.5 becoming 13, and stays at 1 or more because Qt rejects smaller
  // sizes.
  f.setPixelSize(std::max(1, static_cast<int>(size + 0.5)));
  f.setBold(bold);
  return f;
}

QSizeF sizeForLblContent(const QString& text, double maxWidth, const QFont& font) {
  if (text.isNull()) return {0, 0};
  QFontMetricsF metrics(font);
  QRectF bounds = metrics.boundingRect(QRectF(0, 0, maxWidth, 0), Qt::TextWordWrap, text);
  return bounds.size();
}

}  // namespace zo::shell::theme
