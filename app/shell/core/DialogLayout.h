// Where everything sits inside the common dialogs. Every length is a fraction of the dialog's width
// W; rectangles are measured from the content's bottom-left corner with y growing upwards (the
// Qt side flips them).
#pragma once

#include <optional>

#include "app/shell/core/WindowGeometry.h"

namespace zo::shell {

enum class DialogKind {
  Tip,          // one button, message set by the opener
  LongTip,      // one button, message of at most two lines sized to its text
  ChoseAndTip,  // two buttons, message of at most two lines
  UserLogout,   // two buttons, fixed message
  QuitApp,      // two buttons, fixed message
  Warn,         // two buttons, larger message font
  LongWarning,  // two buttons, message of at most two lines
  Login,        // user pop-up and password field
  Form,         // OK and Cancel at the bottom; the dialog lays out its own fields above them
};

struct DialogLayout {
  RectF ok;
  std::optional<RectF> cancel;
  RectF label;  // the message (not for Login)
  double buttonFontPt = 15;
  bool buttonBold = true;  // Login sets the colour only
  double labelFontPt = 15;
  int maxLines = 0;  // 0: not limited
  // Login only.
  RectF userCaption, passwordCaption, userPopup, passwordField;
};

// The dialog's window size (our choice; everything inside follows from the width). A form's
// height is the default for a form of four rows; a form dialog may be given another height with
// formWindowSize().
SizeF dialogWindowSize(DialogKind kind);
// A form of `rows` field rows: the title strip, the rows (kFormRowHeight each) and the buttons.
SizeF formWindowSize(int rows);
inline constexpr double kFormRowHeight = 36;
inline constexpr double kFormButtonsHeight = 60;
DialogLayout dialogLayout(DialogKind kind, double width);
// The title strip across the top of every dialog, and its title label's top and left inset.
inline constexpr double kDialogTitleStripHeight = 27;
inline constexpr double kDialogTitleTop = 7;
inline constexpr double kDialogTitleLeft = 3;

}  // namespace zo::shell
