#include "app/liveview/qt/recording/JpegSnapshotWriter.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

namespace zo::liveview {

namespace {
constexpr int kJpegQuality = 90;
}

bool writeJpegSnapshot(const ZoRgbImage& picture, const std::string& path) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  const size_t stride = size_t(picture.width) * 3;
  if (picture.rgb.size() < stride * size_t(picture.height)) return false;
  const QImage image(picture.rgb.data(), picture.width, picture.height, qsizetype(stride),
                     QImage::Format_RGB888);
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&file, "jpg");
  writer.setQuality(kJpegQuality);
  if (!writer.write(image)) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace zo::liveview
