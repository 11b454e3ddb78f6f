// zo-drive's script parser: every step's shape, the rest-of-line texts, and the line named for
// each kind of mistake.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "tools/zo-drive/StepParser.h"

namespace {

using zo::drive::numberIn;
using zo::drive::parseScript;

// Arguments stay text: "50%" keeps its sign and "!4" its mark. Quotes keep spaces inside one
// argument, and a bare pair gives an empty one. For type, row, double-click-row and menu the rest
// of the line is a single argument: "type passwordTF  two  words " loses its outer spaces but
// keeps the double space between the words.
TEST(StepParser, StepsAndTheirWords) {
  const struct {
    const char* line;
    const char* verb;
    std::vector<std::string> args;
  } cases[] = {
      {"page live", "page", {"live"}},
      {"page settings/系统/网络", "page", {"settings/系统/网络"}},
      {"login admin \"\"", "login", {"admin", ""}},
      {"login \"a b\" pw", "login", {"a b", "pw"}},
      {"confirm no", "confirm", {"no"}},
      {"click topButton1002", "click", {"topButton1002"}},
      {"double-click 预览", "double-click", {"预览"}},
      {"right-click pane3", "right-click", {"pane3"}},
      {"press btn 1500", "press", {"btn", "1500"}},
      {"drag slider 0 5 -20 5", "drag", {"slider", "0", "5", "-20", "5"}},
      {"slide seek 50%", "slide", {"seek", "50%"}},
      {"slide seek 12.5%", "slide", {"seek", "12.5%"}},
      {"slide balance -40", "slide", {"balance", "-40"}},
      {"type passwordTF  two  words ", "type", {"passwordTF", "two  words"}},
      {"type passwordTF \"\"", "type", {"passwordTF", ""}},
      {"key Escape", "key", {"Escape"}},
      {"choose userNamePopBtn admin", "choose", {"userNamePopBtn", "admin"}},
      {"row devices Front door", "row", {"devices", "Front door"}},
      {"double-click-row devices cam 1", "double-click-row", {"devices", "cam 1"}},
      {"menu Delete all", "menu", {"Delete all"}},
      {"invoke paramsVC showPageForTests pictureSetVC",
       "invoke",
       {"paramsVC", "showPageForTests", "pictureSetVC"}},
      {"wait 250", "wait", {"250"}},
      {"wait-for sureBtn \"text=OK now\" 2.5", "wait-for", {"sureBtn", "text=OK now", "2.5"}},
      {"wait-for \"a b\" hidden 3", "wait-for", {"a b", "hidden", "3"}},
      {"wait-for remoteTime text>=00:00:01/00:00:03 20",
       "wait-for",
       {"remoteTime", "text>=00:00:01/00:00:03", "20"}},
      {"wait-colour localPaneVideo3 #FFff00 10", "wait-colour", {"localPaneVideo3", "#FFff00", "10"}},
      {"wait-state AB-123456-CDEFG !4 20", "wait-state", {"AB-123456-CDEFG", "!4", "20"}},
      {"wait-file rig/cam.log \"cmd 0x1001 \" 2 30", "wait-file", {"rig/cam.log", "cmd 0x1001 ", "2", "30"}},
      {"wait-more live/panes/0/drawnFrames 3 10", "wait-more", {"live/panes/0/drawnFrames", "3", "10"}},
      {"wait-count live/recording/snapshots 2 10", "wait-count", {"live/recording/snapshots", "2", "10"}},
      {"set-date remoteDay 2026-05-03", "set-date", {"remoteDay", "2026-05-03"}},
      {"shot out/main.png", "shot", {"out/main.png"}},
      {"quit", "quit", {}},
  };
  for (const auto& c : cases) {
    auto r = parseScript(std::string("# comment\n\n") + c.line + "\n");
    ASSERT_EQ(r.errorLine, 0) << c.line << ": " << r.error;
    // An ASSERT, because steps[0] is read next and would be out of range in an empty list. It ends
    // the whole test, so later rows are not tried.
    ASSERT_EQ(r.steps.size(), 1u) << c.line;
    EXPECT_EQ(r.steps[0].line, 3) << c.line;
    EXPECT_EQ(r.steps[0].verb, c.verb) << c.line;
    EXPECT_EQ(r.steps[0].args, c.args) << c.line;
  }
}

TEST(StepParser, MistakesNameTheirLine) {
  // Each row breaks one rule, and says is a fragment the message must contain. A slider takes a
  // fraction only as a percentage, so "1.5" is refused here while "12.5%" passes above, and
  // percentages outside 0 to 100 are refused. A colour needs exactly six hex digits: "#ffff0" has
  // five and "#ffff0g" ends in a letter that is not one. A date needs its zeros and dashes.
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"jump live", "unknown step"},
      {"page garage", "unknown page"},
      {"page live/x", "only settings"},
      {"click", "usage: click T"},
      {"click a b", "usage: click T"},
      {"press btn soon", "milliseconds"},
      {"wait -5", "milliseconds"},
      {"drag s 1 2 three 4", "pixel position"},
      {"confirm maybe", "yes or no"},
      {"slide seek half", "slider value"},
      {"slide seek 101%", "slider value"},
      {"slide seek -5%", "slider value"},
      {"slide seek -", "slider value"},
      {"slide seek 1.5", "slider value"},
      {"slide seek", "usage: slide"},
      {"wait-for x shiny 3", "visible, hidden"},
      {"wait-for x visible forever", "seconds"},
      {"wait-colour x yellow 3", "colour #RRGGBB"},
      {"wait-colour x #ffff0 3", "colour #RRGGBB"},
      {"wait-colour x #ffff0g 3", "colour #RRGGBB"},
      {"wait-colour x #ffff00 soon", "seconds"},
      {"wait-state UID ! 3", "state number"},
      {"wait-file log \"\" 1 5", "text to look for"},
      {"wait-file log cmd two 5", "not a count"},
      {"wait-file log cmd 1 soon", "seconds"},
      {"wait-more drawnFrames 3 10", "not a path"},
      {"wait-more live/drawn -1 10", "not a count"},
      {"wait-more live/drawn 3 soon", "seconds"},
      {"wait-count snapshots 1 10", "not a path"},
      {"wait-count live/snapshots one 10", "not a count"},
      {"set-date day 2026-5-3", "YYYY-MM-DD"},
      {"set-date day 20260503", "YYYY-MM-DD"},
      {"login admin", "usage: login"},
      {"type field", "usage: type"},
      {"menu", "usage: menu"},
      {"click \"open", "unclosed quote"},
  };
  for (const auto& c : cases) {
    // Two good lines come first and one follows, so a parser that always named the first or the
    // last line would fail.
    auto r = parseScript(std::string("page live\nwait 1\n") + c.line + "\nquit\n");
    EXPECT_EQ(r.errorLine, 3) << c.line;
    // Looking for a fragment leaves the rest of the message free to change.
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.line << " -> " << r.error;
  }
}

// The script runs inside the client, whose toolkit takes the user's locale; where the decimal mark
// is a comma, the C library reads "0.5" as 0 and stops at the point.
TEST(StepParser, NumbersReadTheSameInADecimalCommaLocale) {
  // With a null second argument setlocale only reports the current locale. The text it points to
  // may be overwritten by the next call, so it is copied before the change.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  // Without the locale the checks would run under the old one and prove nothing, so the test stops
  // here. A failed setlocale changes nothing, so there is nothing to restore.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
      << "no de_DE.UTF-8 locale: run scripts/install-deps";
  // "0,5" must be refused although the comma is the decimal mark in this locale. A leading space
  // is refused too, unlike in zo-cli's --seconds.
  const struct {
    const char* text;
    double value;  // NaN: not a number
  } cases[] = {
      {"0.5", 0.5}, {"12", 12},  {"1e3", 1000}, {"-2.25", -2.25}, {"0,5", NAN},
      {"", NAN},    {"5s", NAN}, {" 5", NAN},   {"inf", NAN},     {"nan", NAN},
  };
  for (const auto& c : cases) {
    // NaN is not equal even to itself, so EXPECT_EQ could never pass for the refused texts.
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(numberIn(c.text))) << c.text;
    else
      EXPECT_EQ(numberIn(c.text), c.value) << c.text;
  }
  // The same reading through whole steps: a limit in seconds, a percentage and a second limit,
  // each with a decimal point. A reader that stopped at the point would leave ".5" over or lose
  // it.
  auto r = parseScript("wait-for x visible 0.5\nslide volume 37.5%\nwait-more live/drawn 3 2.5\nquit\n");
  // An EXPECT, so that a failure still reaches the restoring line below.
  EXPECT_EQ(r.errorLine, 0) << r.error;
  // The locale belongs to the whole process, so leaving it changed would reach the tests that run
  // after this one.
  std::setlocale(LC_NUMERIC, before.c_str());
}

}  // namespace
