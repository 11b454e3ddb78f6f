// zo-drive's script: one step a line. Blank lines and lines starting with '#' are skipped. Words are
// separated by blanks; "" is an empty word and "a b" one word with a blank. For the steps that end
// in TEXT (type, choose, row, double-click-row, menu, invoke) the text is the rest of the line as
// written.
#pragma once

#include <string>
#include <vector>

namespace zo::drive {

struct Step {
  int line = 0;                   // 1-based line of the script
  std::string verb;               // "click", "wait-for", ...
  std::vector<std::string> args;  // the words after the verb (TEXT as one word)
  std::string source;             // the line as written, for messages
};

struct ParseResult {
  std::vector<Step> steps;
  int errorLine = 0;  // 0 when the script is fine
  std::string error;
};

ParseResult parseScript(const std::string& text);

// The number `s` spells ("0.5", "12", "1e3"), read with a decimal point whatever the locale: the
// client's toolkit adopts the user's, where strtod wants "0,5". NaN unless all of `s` is one finite
// number.
double numberIn(const std::string& s);

}  // namespace zo::drive
