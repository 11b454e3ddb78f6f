#include "app/liveview/qt/grid/LiveIcons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <utility>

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

// Draws the icon into `rect`, its shapes laid out on a 32-pixel square scaled to the rectangle, so
// that every size and screen ratio gets a picture drawn in its own pixels (a fixed-size picture
// stretched to a scaled screen shows soft edges).
void draw(QPainter& p, const QRectF& rect, const Look& look) {
  const qreal side = qMin(rect.width(), rect.height());
  if (side <= 0) return;
  p.save();
  p.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
  p.scale(side / 32, side / 32);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(look.on ? QColor(0, 170, 255) : QColor(90, 110, 125));
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(look.glyph.size() > 1 ? 14 : 18);
  font.setBold(true);
  // The glyph is scaled with the painter; hinting would fit it to the 32-pixel grid instead.
  font.setHintingPreference(QFont::PreferNoHinting);
  p.setFont(font);
  p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, look.glyph);
  p.restore();
}

// Draws the icon at whatever size Qt asks for: QIcon asks for the widget's size times its screen's
// ratio.
class LiveIconEngine : public QIconEngine {
 public:
  explicit LiveIconEngine(Look look) : look_(std::move(look)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    draw(*painter, rect, look_);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    QPixmap pixmap(size.expandedTo(QSize(1, 1)));
    pixmap.fill(Qt::transparent);
    {
      QPainter p(&pixmap);
      draw(p, QRectF(QPointF(0, 0), QSizeF(size)), look_);
    }
    if (mode != QIcon::Normal) {
      // Disabled and selected looks as the style makes them for any icon.
      QStyleOption option;
      option.palette = QApplication::palette();
      return QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    }
    return pixmap;
  }
  QIconEngine* clone() const override { return new LiveIconEngine(look_); }

 private:
  Look look_;
};

}  // namespace

QIcon liveIcon(const QString& name) { return QIcon(new LiveIconEngine(lookOf(name))); }

void showLiveIcon(QWidget* widget, const QString& name) {
  if (!widget) return;
  widget->setProperty("iconName", name);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setIcon(liveIcon(name));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    // Drawn at the label's size in its screen's pixels (the owner shows it again after a resize).
    label->setPixmap(liveIcon(name).pixmap(label->size().expandedTo(QSize(1, 1)), label->devicePixelRatio()));
  }
}

}  // namespace zo::liveview::qt
