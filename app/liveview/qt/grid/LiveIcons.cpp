#include "app/liveview/qt/grid/LiveIcons.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace zo::liveview::qt {
namespace {

// Glyph and whether the icon is the "on" one, by name.
struct Look {
  QString glyph;
  bool on = false;
};

Look lookOf(const QString& name) {
  static const struct {
    const char* prefix;
    const char* glyph;
  } kGlyphs[] = {{"talkback", "T"}, {"talk", "T"},  {"barV_Voice", "L"}, {"voiceClose", "L"}, {"record", "R"},
                 {"videoRec", "R"}, {"alarm", "!"}, {"takePhoto", "S"},  {"showMode", "#"}};
  Look look;
  if (name.startsWith("choseWinModeIMG_")) {
    static const char* kPanes[] = {"1", "4", "6", "8", "9", "16", "25", "36"};
    const int n = name.mid(16).toInt();
    look.glyph = n >= 1 && n <= 8 ? kPanes[n - 1] : "?";
    return look;
  }
  for (const auto& g : kGlyphs) {
    if (name.startsWith(g.prefix)) {
      look.glyph = g.glyph;
      break;
    }
  }
  look.on =
      name.endsWith("_sel") || name.endsWith("_Sel") || name.endsWith("_open") || name.endsWith("_moveOn");
  return look;
}

}  // namespace

QIcon liveIcon(const QString& name) {
  const Look look = lookOf(name);
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(look.on ? QColor(0, 170, 255) : QColor(90, 110, 125));
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(look.glyph.size() > 1 ? 14 : 18);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, look.glyph);
  return QIcon(pixmap);
}

void showLiveIcon(QWidget* widget, const QString& name) {
  if (!widget) return;
  widget->setProperty("iconName", name);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setIcon(liveIcon(name));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    const int side = qMax(1, qMin(label->width(), label->height()));
    label->setPixmap(liveIcon(name).pixmap(side, side));
  }
}

}  // namespace zo::liveview::qt
