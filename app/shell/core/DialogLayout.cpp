/*
 * Turns a dialog kind and a width into rectangles by scaling fixed design measures. For most kinds
 * measuresFor() supplies a row of numbers, and dialogLayout() places the buttons first and then
 * stacks the message above them. Login is laid out separately, because it has captions and fields
 * instead of a message.
 */
#include "app/shell/core/DialogLayout.h"

namespace zo::shell {

namespace {

// Buttons, gap and label each have their own reference width, since a kind may mix them: Warn
// gives its buttons for 350 but its label for 280.
struct Measures {
  double unit;  // the width the fractions are given for
  double buttonW, buttonH, buttonY;
  double gap;  // < 0: one button
  double gapUnit;
  double buttonFont;
  double labelAbove, labelH, labelUnit;
  double labelFont;
  int maxLines;
};

Measures measuresFor(DialogKind kind) {
  switch (kind) {
    case DialogKind::Tip:
      return {280, 100, 30, 10, -1, 280, 15, 11, 30, 280, 15, 0};
    case DialogKind::LongTip:
      return {672, 143, 43, 7, -1, 672, 15, 10, 38, 672, 15, 2};
    case DialogKind::ChoseAndTip:
      return {340, 140, 36, 15, 20, 340, 15, 10, 39, 340, 15, 2};
    case DialogKind::UserLogout:
    case DialogKind::QuitApp:
      return {340, 140, 36, 15, 20, 340, 15, 10, 32, 340, 15, 0};
    case DialogKind::Warn:
      return {350, 140, 37, 20, 19, 350, 13, 11, 30, 280, 17, 0};
    case DialogKind::LongWarning:
      return {672, 143, 43, 7, 19, 350, 13, 10, 52, 672, 15, 2};
    case DialogKind::Form:
      return {400, 100, 28, 16, 40, 400, 15, 0, 0, 400, 15, 0};
    case DialogKind::Login:
      break;
  }
  // Login ends up here, though dialogLayout() returns for that kind before asking for measures.
  return {350, 100, 27, 15, 20, 350, 15, 0, 0, 350, 15, 0};
}

}  // namespace

SizeF dialogWindowSize(DialogKind kind) {
  switch (kind) {
    case DialogKind::Tip:
      return {280, 120};
    case DialogKind::LongTip:
      return {672, 140};
    case DialogKind::ChoseAndTip:
      return {340, 140};
    case DialogKind::UserLogout:
    case DialogKind::QuitApp:
      return {340, 130};
    case DialogKind::Warn:
      return {350, 140};
    case DialogKind::LongWarning:
      return {672, 150};
    case DialogKind::Login:
      return {350, 170};
    case DialogKind::Form:
      return formWindowSize(4);
  }
  return {340, 130};
}

// Four rows give 27 + 16 + 4 * 36 + 60 = 247; the width stays 400 for any row count.
SizeF formWindowSize(int rows) {
  return {400, kDialogTitleStripHeight + 16 + rows * kFormRowHeight + kFormButtonsHeight};
}

DialogLayout dialogLayout(DialogKind kind, double w) {
  DialogLayout layout;
  if (kind == DialogKind::Login) {
    const double u = w / 350;
    const double g = 20 * u;
    layout.ok = {w / 2 - g / 2 - 100 * u, 15 * u, 100 * u, 27 * u};
    layout.cancel = RectF{w / 2 + g / 2, 13 * u, 100 * u, 27 * u};
    // Login is stacked upwards from the Cancel button. At width 350 its top is 40, so the password
    // caption starts at 63 and ends at 83, and the user caption starts at 106.
    double cancelTop = layout.cancel->y + layout.cancel->height;
    layout.passwordCaption = {0, cancelTop + 23 * u, 130 * u, 20 * u};
    double passwordTop = layout.passwordCaption.y + layout.passwordCaption.height;
    layout.userCaption = {0, passwordTop + 23 * u, 130 * u, 20 * u};
    layout.userPopup = {layout.userCaption.width, layout.userCaption.y, 120 * u, 23 * u};
    layout.passwordField = {layout.passwordCaption.width, layout.passwordCaption.y, 120 * u, 20 * u};
    layout.buttonBold = false;
    layout.buttonFontPt = 0;  // the button's own font
    return layout;
  }
  const Measures s = measuresFor(kind);
  const double u = w / s.unit;
  const double bw = s.buttonW * u, bh = s.buttonH * u, by = s.buttonY * u;
  // A single button is centred and cancel stays empty: Tip at width 280 puts OK at x = 90.
  if (s.gap < 0) {
    layout.ok = {(w - bw) / 2, by, bw, bh};
  } else {
    // The gap is split evenly around the middle. LongWarning at width 672 gets 19 * 672 / 350 =
    // 36.48.
    double g = s.gap * w / s.gapUnit;
    layout.ok = {w / 2 - g / 2 - bw, by, bw, bh};
    layout.cancel = RectF{w / 2 + g / 2, by, bw, bh};
  }
  const double lu = w / s.labelUnit;
  // For Warn at width 350 the label scale is 1.25, so the label starts at 20 + 37 + 13.75 = 70.75.
  layout.label = {0, by + bh + s.labelAbove * lu, w, s.labelH * lu};
  // Font sizes are taken as they are and do not scale with the width.
  layout.buttonFontPt = s.buttonFont;
  layout.labelFontPt = s.labelFont;
  layout.maxLines = s.maxLines;
  return layout;
}

}  // namespace zo::shell
