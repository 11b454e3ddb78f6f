// Geometry of the client's small widgets, in the layout's own coordinates (origin at the bottom-left
// of the superview, y growing upwards; the Qt side flips). Kept apart from the widgets so it can be
// checked exactly.
#pragma once

#include <optional>

#include "app/shell/core/WindowGeometry.h"

namespace zo::shell {

// The floating label that shows a hovered button's or field's whole text when it does not fit.
struct HoverLabelInput {
  RectF view;               // the hovered view's frame in its superview
  double superviewWidth;    // 0 without a superview
  SizeF text;               // the text laid out at most superviewWidth wide
  double oneLineHeight;     // the text's height laid out 10000 wide
  bool isButton = true;     // buttons and fields differ in the widened label's x
  bool alwaysShow = false;  // buttons only: show for every non-empty title
  bool textEmpty = false;
};
// Where the label goes, or nothing when the text fits.
std::optional<RectF> hoverLabelFrame(const HoverLabelInput& in);

// A titled section box of W × H: the bordered inner view and the title label straddling its top.
struct CircleBorderGeometry {
  RectF border;
  RectF title;
};
CircleBorderGeometry circleBorderGeometry(double width, double height);

// The date chooser of W × H: the date field and the calendar button beside it.
struct ChoseDateGeometry {
  RectF picker;
  RectF button;
};
ChoseDateGeometry choseDateGeometry(double width, double height);

// A table cell of W × H in its check form or its text form: a square button of the cell's height
// centred across, and a label over the whole cell.
struct CheckCellGeometry {
  RectF button;
  RectF label;
};
CheckCellGeometry checkCellGeometry(double width, double height);

}  // namespace zo::shell
