/*
 * Turns script text into steps in one pass, line by line, and stops at the first line it cannot
 * accept. A line is split into words, its verb is looked up in a table that gives the word count
 * and the usage text, the arguments are collected, and their spelling is checked by verb before
 * the step is kept. Whether a target or file exists is not looked at here. The helpers share
 * nothing but that constant table, and they rely on the order: check() indexes arguments whose
 * count parseScript() has already verified.
 */
#include "tools/zo-drive/StepParser.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace zo::drive {

namespace {

// Words, with "..." quoting; false on an unclosed quote.
bool words(const std::string& s, std::vector<std::string>& out) {
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // Trailing blanks end the line here; without this they would add an empty word and upset the
    // word count.
    if (i >= s.size()) break;
    std::string w;
    // A quote opens a quoted word only at the word's start, and there is no escape for a quote
    // inside. In text="a b" the quote is an ordinary character, so the line gives two words;
    // "text=a b" keeps them together.
    if (s[i] == '"') {
      size_t end = s.find('"', i + 1);
      if (end == std::string::npos) return false;
      w = s.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < s.size() && s[i] != ' ' && s[i] != '\t') w += s[i++];
    }
    out.push_back(w);
  }
  return true;
}

// The rest of `line` after `skip` words (blanks after them dropped); a quoted rest loses its quotes.
std::string restAfter(const std::string& line, int skip) {
  // Walks over words by the same rules as words(), but keeps the position in the line, so that
  // blanks inside the text survive. With skip 2, "type name  big  red " gives "big  red".
  size_t i = 0;
  for (int k = 0; k <= skip; ++k) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // The last pass only drops the blanks in front of the text; hence skip + 1 passes.
    if (k == skip) break;
    if (i < line.size() && line[i] == '"') {
      size_t end = line.find('"', i + 1);
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    }
  }
  std::string rest = line.substr(i);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
  // The size test keeps a single quote from counting as both ends; "" becomes an empty text.
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
  return rest;
}

// Accepts no negative number. With `allowFraction` "0.5" and "1e3" pass; without it only digits
// do, so "1e3" is refused as a count or as milliseconds.
bool isNumber(const std::string& s, bool allowFraction) {
  const double v = numberIn(s);
  if (!(v >= 0)) return false;  // NaN too
  return allowFraction || s.find_first_not_of("0123456789") == std::string::npos;
}

// `words` is the exact count for an ordinary step and the least count for one with `textLast`,
// whose text may hold several words.
struct Shape {
  int words;         // words after the verb (the TEXT counts as one)
  bool textLast;     // the last word is the rest of the line
  const char* form;  // for messages
};

const std::map<std::string, Shape>& shapes() {
  static const std::map<std::string, Shape> m = {
      {"page", {1, false, "page live|local|remote|settings[/ITEM[/PAGE]]"}},
      {"login", {2, false, "login USER PASS"}},
      {"confirm", {1, false, "confirm yes|no"}},
      {"click", {1, false, "click T"}},
      {"double-click", {1, false, "double-click T"}},
      {"right-click", {1, false, "right-click T"}},
      {"press", {2, false, "press T MS"}},
      {"drag", {5, false, "drag T X1 Y1 X2 Y2"}},
      {"slide", {2, false, "slide T N|P%"}},
      {"type", {2, true, "type T TEXT"}},
      {"key", {1, false, "key NAME"}},
      {"choose", {2, true, "choose T TEXT"}},
      {"row", {2, true, "row T TEXT"}},
      {"double-click-row", {2, true, "double-click-row T TEXT"}},
      {"menu", {1, true, "menu TEXT"}},
      {"invoke", {3, true, "invoke T METHOD TEXT"}},
      {"wait", {1, false, "wait MS"}},
      {"wait-for", {3, false, "wait-for T visible|hidden|enabled|text=TEXT|text>=TEXT SECONDS"}},
      {"wait-colour", {3, false, "wait-colour T #RRGGBB SECONDS"}},
      {"wait-state", {3, false, "wait-state UID N|!N SECONDS"}},
      {"wait-file", {4, false, "wait-file FILE TEXT N SECONDS"}},
      {"wait-more", {3, false, "wait-more PATH N SECONDS"}},
      {"wait-count", {3, false, "wait-count PATH N SECONDS"}},
      {"set-date", {2, false, "set-date T YYYY-MM-DD"}},
      {"shot", {1, false, "shot FILE"}},
      {"quit", {0, false, "quit"}},
  };
  return m;
}

// Checks the words of a step; "" when fine.
std::string check(const Step& s) {
  // The count has been matched against the verb's Shape before this call, so a[0], a.back() and
  // the fixed indexes below exist for each verb. A word itself can still be empty, from "".
  const auto& a = s.args;
  if (s.verb == "page") {
    // Without a slash find() gives npos and substr() takes the whole word, so "live" and
    // "settings/ITEM" both yield their first part.
    std::string top = a[0].substr(0, a[0].find('/'));
    if (top != "live" && top != "local" && top != "remote" && top != "settings")
      return "unknown page \"" + a[0] + "\"";
    if (top != "settings" && a[0].find('/') != std::string::npos) return "only settings has sub-pages";
  } else if (s.verb == "confirm") {
    if (a[0] != "yes" && a[0] != "no") return "confirm wants yes or no";
  } else if (s.verb == "press" || s.verb == "wait") {
    // The time is the last word of both forms: a[1] for press, a[0] for wait.
    if (!isNumber(a.back(), false)) return "\"" + a.back() + "\" is not a number of milliseconds";
  } else if (s.verb == "drag") {
    for (size_t i = 1; i < 5; ++i)
      if (a[i].empty() || a[i].find_first_not_of("-0123456789") != std::string::npos)
        return "\"" + a[i] + "\" is not a pixel position";
  } else if (s.verb == "slide") {
    const std::string& v = a[1];
    const bool percent = !v.empty() && v.back() == '%';
    const std::string n = percent ? v.substr(0, v.size() - 1) : v;
    const std::string digits = !percent && !n.empty() && n[0] == '-' ? n.substr(1) : n;
    // "12.5%" is checked as 12.5, fractions allowed, up to 100; "-5%" fails because isNumber()
    // refuses negatives. A plain value may carry a minus: "-20" is checked as "20". Nine digits at
    // most keep it within a 32-bit int.
    if (percent ? !isNumber(n, true) || numberIn(n) > 100 : !isNumber(digits, false) || digits.size() > 9)
      return "\"" + v + "\" is not a slider value or a percentage from 0 to 100";
  } else if (s.verb == "wait-for") {
    // rfind(prefix, 0) == 0 asks whether the word starts with the prefix. "text>=" needs its own
    // test, since it does not start with "text=".
    if (a[1] != "visible" && a[1] != "hidden" && a[1] != "enabled" && a[1].rfind("text=", 0) != 0 &&
        a[1].rfind("text>=", 0) != 0)
      return "wait-for wants visible, hidden, enabled, text=TEXT or text>=TEXT";
    if (!isNumber(a[2], true)) return "\"" + a[2] + "\" is not a number of seconds";
  } else if (s.verb == "wait-colour") {
    const std::string& c = a[1];
    if (c.size() != 7 || c[0] != '#' || c.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
      return "\"" + c + "\" is not a colour #RRGGBB";
    if (!isNumber(a[2], true)) return "\"" + a[2] + "\" is not a number of seconds";
  } else if (s.verb == "wait-state") {
    // "!3" is checked as "3", and "!" alone leaves nothing and is refused. For an empty word [0]
    // is the null character, so the word stays empty and is refused too.
    std::string n = a[1][0] == '!' ? a[1].substr(1) : a[1];
    if (n.empty() || n.find_first_not_of("-0123456789") != std::string::npos)
      return "\"" + a[1] + "\" is not a state number";
    if (!isNumber(a[2], true)) return "\"" + a[2] + "\" is not a number of seconds";
  } else if (s.verb == "wait-file") {
    if (a[1].empty()) return "wait-file wants a text to look for";
    // Nine digits at most, so that the count fits a 32-bit int.
    if (!isNumber(a[2], false) || a[2].size() > 9) return "\"" + a[2] + "\" is not a count";
    if (!isNumber(a[3], true)) return "\"" + a[3] + "\" is not a number of seconds";
  } else if (s.verb == "wait-more" || s.verb == "wait-count") {
    if (a[0].find('/') == std::string::npos) return "\"" + a[0] + "\" is not a path SECTION/KEY...";
    if (!isNumber(a[1], false) || a[1].size() > 9) return "\"" + a[1] + "\" is not a count";
    if (!isNumber(a[2], true)) return "\"" + a[2] + "\" is not a number of seconds";
  } else if (s.verb == "set-date") {
    const std::string& d = a[1];
    bool shape = d.size() == 10 && d[4] == '-' && d[7] == '-';
    // `shape` stands first in the condition, so a word of the wrong length is never indexed.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) shape = shape && d[i] >= '0' && d[i] <= '9';
    if (!shape) return "\"" + d + "\" is not a day YYYY-MM-DD";
  }
  return {};
}

}  // namespace

ParseResult parseScript(const std::string& text) {
  // On an error the steps read before it stay in the result; errorLine, not an empty list, tells
  // the caller that the script is bad.
  ParseResult r;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // getline() leaves the '\r' of a CRLF line, which would otherwise become part of the last
    // word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> w;
    if (!words(line, w)) {
      r.errorLine = number, r.error = "unclosed quote";
      return r;
    }
    if (w.empty() || w[0][0] == '#') continue;
    auto it = shapes().find(w[0]);
    if (it == shapes().end()) {
      r.errorLine = number, r.error = "unknown step \"" + w[0] + "\"";
      return r;
    }
    const Shape& shape = it->second;
    Step s{number, w[0], {}, line};
    if (shape.textLast) {
      if (int(w.size()) - 1 < shape.words) {
        r.errorLine = number, r.error = std::string("usage: ") + shape.form;
        return r;
      }
      // For "type T big red", Shape.words is 2: the range gives [T], and restAfter() skips "type"
      // and "T" to add "big red". For menu, with one word, the range is empty and the text is the
      // only argument.
      s.args.assign(w.begin() + 1, w.begin() + shape.words);
      s.args.push_back(restAfter(line, shape.words));
    } else {
      if (int(w.size()) - 1 != shape.words) {
        r.errorLine = number, r.error = std::string("usage: ") + shape.form;
        return r;
      }
      s.args.assign(w.begin() + 1, w.end());
    }
    if (std::string why = check(s); !why.empty()) {
      r.errorLine = number, r.error = why;
      return r;
    }
    r.steps.push_back(std::move(s));
  }
  return r;
}

// from_chars() stops at the first character that does not fit, so `at` must have reached the end:
// "5s" is refused. It also reads "inf" and "nan", which isfinite() turns away.
double numberIn(const std::string& s) {
  double v = std::numeric_limits<double>::quiet_NaN();
  const char* end = s.data() + s.size();
  const auto [at, error] = std::from_chars(s.data(), end, v);
  if (s.empty() || error != std::errc() || at != end || !std::isfinite(v))
    return std::numeric_limits<double>::quiet_NaN();
  return v;
}

}  // namespace zo::drive
