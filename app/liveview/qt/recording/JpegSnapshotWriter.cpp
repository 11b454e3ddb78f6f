#include "app/liveview/qt/recording/JpegSnapshotWriter.h"

#include <QBuffer>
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
  // Encoded in memory first (the encoder does not pass on its device's write errors), then written
  // and flushed before the commit: the commit itself reports a failed last flush as success and
  // puts the cut file in place, so a full disk gave an empty or cut file reported as saved.
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpg");
  writer.setQuality(kJpegQuality);
  if (!writer.write(image) || jpeg.isEmpty()) return false;
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(jpeg) != jpeg.size() || !file.flush() || file.error() != QFileDevice::NoError) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace zo::liveview
