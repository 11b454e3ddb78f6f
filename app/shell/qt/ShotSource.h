// A widget that describes itself for zo-drive's `shot`: the JSON FILE.json gets one section per
// source on show, under pages.<shotSectionName()>. Pages (and widgets within them) implement it
// beside QWidget; the driver finds them by walking the window's visible widgets.
#pragma once

#include <QJsonObject>
#include <QString>

namespace zo::shell {

class ShotSource {
 public:
  virtual ~ShotSource() = default;
  // The section's key, such as "live" or "local".
  virtual QString shotSectionName() const = 0;
  // What a test needs to read of the widget's state, as plain values.
  virtual QJsonObject shotSection() const = 0;
};

}  // namespace zo::shell
