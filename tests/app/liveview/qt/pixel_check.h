// Pixels of a screenshot against the colour the live panes should draw.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <cstdlib>

namespace livepixels {

// Each channel of `got` within `tolerance` of `want`'s.
inline ::testing::AssertionResult near(QColor got, QColor want, int tolerance = 8) {
  if (std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
      std::abs(got.blue() - want.blue()) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.red() << "," << got.green() << "," << got.blue() << ") want (" << want.red() << ","
         << want.green() << "," << want.blue() << ")";
}

}  // namespace livepixels
