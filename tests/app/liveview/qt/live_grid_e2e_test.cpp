// The drawn live grid end to end: four cameras in red, green, blue and yellow in a 2 x 2 grid show
// their colours at the centres of their panes' pictures (as the client's conversion matrix draws the
// samples ffmpeg encodes for those colours); the grid-size chooser gives the 3 x 3 layout with the
// cameras in their panes; hiding the left column widens the grid, and its button, clicked in the
// real window, brings the column back; a pane shown alone and straight back before a slow camera
// answers its stop leaves that camera playing, and alone again before it answers its new start
// stops it again. The screenshots stay in the build folder for a person
// to look at.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <set>

#include "app/gpu/ZoRenderObjects.h"
#include "tests/app/liveview/qt/live_e2e_fixture.h"
#include "tests/app/liveview/qt/pixel_check.h"
#include "zo_test_paths.h"

namespace {

using livepixels::near;

using namespace livee2e;
using namespace e2e;

// What the panes draw for ffmpeg's colour `name`: the Y, Cb and Cr that ffmpeg makes of it, through
// kZoConvertMatrix.
QColor drawnColour(const std::string& name) {
  std::istringstream samples(
      shell("ffmpeg -v error -f lavfi -i color=c=" + name +
            ":size=16x16 -frames:v 1 -pix_fmt yuv420p -f rawvideo - | od -An -tu1 -v | tr -s ' ' '\\n'"));
  std::vector<int> bytes;
  for (int v; samples >> v;) bytes.push_back(v);
  if (bytes.size() != 16 * 16 * 3 / 2) return QColor();
  const double in[3] = {bytes[0] / 255.0, bytes[256] / 255.0, bytes[256 + 64] / 255.0};
  const float* m = kZoConvertMatrix;
  double rgb[3] = {0, 0, 0};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) rgb[row] += m[4 * col + row] * (in[col] + m[12 + col]);
  auto c = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return QColor(c(rgb[0]), c(rgb[1]), c(rgb[2]));
}

QRect rectOf(const QJsonObject& o) {
  return QRect(o["x"].toInt(), o["y"].toInt(), o["width"].toInt(), o["height"].toInt());
}

class LiveGridE2E : public LiveE2E {
 protected:
  // Shots `name`0 .. `name`(n-1) half a second apart: pictures keep coming, and a check takes the
  // first shot that shows what it waits for.
  static std::string shots(const std::string& dir, const std::string& name, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
      out += "shot " + driveWord(dir + "/" + name + std::to_string(i)) + "\nwait 500\n";
    return out;
  }
  // Waits until the first `n` panes' cameras count as playing: a pane shows its first picture a
  // moment before, and ignores a double click until then.
  static std::string playing(int n) {
    std::string out;
    for (int p = 0; p < n; ++p) out += "wait-count live/panes/" + std::to_string(p) + "/playing 1 30\n";
    return out;
  }
  // The second pane shows the second camera and pictures still come at the end: of the shots
  // "after"0 .. "after"(n-1), the last counts more received and drawn frames than the fifth-last.
  void expectSecondPanePlaysAtTheEnd(int n) {
    const QJsonObject before = shot("after" + std::to_string(n - 5))["panes"].toArray()[1].toObject();
    const QJsonObject last = shot("after" + std::to_string(n - 1))["panes"].toArray()[1].toObject();
    EXPECT_EQ(last["uid"].toString().toStdString(), uidOf(2));
    EXPECT_GT(last["receivedFrames"].toDouble(), before["receivedFrames"].toDouble());
    EXPECT_GT(last["drawnFrames"].toDouble(), before["drawnFrames"].toDouble());
  }
};

TEST_F(LiveGridE2E, FourColouredCamerasDrawInTheirPanesAndTheChooserGivesThreeByThree) {
  const char* colours[4] = {"red", "green", "blue", "yellow"};
  // Each shot is taken once the first `panes` panes show their cameras' colours on the screen.
  auto shotOnceDrawn = [&](int panes, const std::string& name) {
    std::string out;
    for (int p = 0; p < panes; ++p)
      out += "wait-colour livePane" + std::to_string(p) + " " + drawnColour(colours[p]).name().toStdString() +
             " 30\n";
    return out + "shot " + driveWord(home + "/" + name) + "\n";
  };
  std::string script = "wait-for liveShowVC visible 10\n";
  for (int i = 0; i < 4; ++i)
    script += "wait-for livePaneLabel" + std::to_string(i) + " text=" + uidOf(i + 1) + " 30\n";
  script += shotOnceDrawn(4, "grid") + playing(4);
  script += "double-click livePane0\nwait-for livePane1 hidden 30\n" + shotOnceDrawn(1, "alone");
  script += "double-click livePane0\nwait-for livePane1 visible 30\n";
  for (int i = 2; i <= 4; ++i)
    script += "wait-for livePaneLabel" + std::to_string(i - 1) + " text=" + uidOf(i) + " 30\n";
  script += shotOnceDrawn(4, "back");
  script += "page local\nwait-for UserLoginWindowController visible 10\nlogin admin \"\"\n";
  script += "wait-for localPlayVC visible 10\npage live\nwait-for liveShowVC visible 10\n";
  script += "click liveBarGridSize\nwait-for liveGridChooser visible 30\nclick liveGridMode4\n";
  script += shotOnceDrawn(4, "nine");
  script += "click liveLeftColumnButton\nwait-for liveDeviceTree hidden 30\n";
  script += "shot " + driveWord(home + "/wide") + "\n";
  // The button of the hidden column is clicked in the real window, whose edges resize it: the
  // click reaches the button and the column comes back.
  script += "click liveLeftColumnButton\nwait-for liveDeviceTree visible 30\n";
  script += "shot " + driveWord(home + "/narrow") + "\nquit\n";
  ASSERT_EQ(drive(script, 4, "--log-commands", "320x180"), 0) << slurp(home + "/rig.log");

  QImage image(QString::fromStdString(home + "/grid"), "PNG");
  ASSERT_FALSE(image.isNull());
  image.save(ZO_BINARY_DIR "/live_grid_e2e_2x2.png");
  const QJsonObject grid = shot("grid");
  EXPECT_EQ(grid["mode"].toInt(), 1);
  const QJsonArray panes = grid["panes"].toArray();
  ASSERT_EQ(panes.size(), 4);
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(colours[p]);
    const QJsonObject pane = panes[p].toObject();
    EXPECT_EQ(pane["uid"].toString().toStdString(), uidOf(p + 1));
    EXPECT_GT(pane["drawnFrames"].toDouble(), 0);
    EXPECT_EQ(pane["videoWidth"].toInt(), 320);
    EXPECT_EQ(pane["videoHeight"].toInt(), 180);
    const QRect picture = rectOf(pane["picture"].toObject());
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_TRUE(rectOf(pane["pane"].toObject()).contains(picture));
    EXPECT_TRUE(near(image.pixelColor(picture.center()), drawnColour(colours[p])));
  }

  // Pane 0 alone fills the grid in red while the other cameras were told to stop; back in the grid
  // each of them was asked for live video again.
  const QJsonObject alone = shot("alone");
  EXPECT_EQ(alone["alone"].toInt(), 0);
  const QJsonObject alonePane = alone["panes"].toArray()[0].toObject();
  const QRect aloneFrame = rectOf(alonePane["pane"].toObject());
  EXPECT_GT(aloneFrame.width(), rectOf(panes[0].toObject()["pane"].toObject()).width() * 3 / 2);
  QImage aloneImage(QString::fromStdString(home + "/alone"), "PNG");
  EXPECT_TRUE(
      near(aloneImage.pixelColor(rectOf(alonePane["picture"].toObject()).center()), drawnColour("red")));
  aloneImage.save(ZO_BINARY_DIR "/live_grid_e2e_alone.png");
  EXPECT_EQ(countOf(slurp(home + "/rig/" + uidOf(1) + ".log"), "cmd 0x1002 "), 0u);
  for (int i = 2; i <= 4; ++i) {
    const std::string log = slurp(home + "/rig/" + uidOf(i) + ".log");
    EXPECT_GE(countOf(log, "cmd 0x1002 "), 1u) << uidOf(i);
    EXPECT_EQ(countOf(log, "cmd 0x1001 "), 2u) << uidOf(i);
  }
  EXPECT_EQ(shot("back")["alone"].toInt(), -1);

  // Mode 4: nine panes in three columns of equal width, the cameras still in panes 0 to 3.
  const QJsonObject nine = shot("nine");
  EXPECT_EQ(nine["mode"].toInt(), 4);
  const QJsonArray ninePanes = nine["panes"].toArray();
  ASSERT_EQ(ninePanes.size(), 9);
  std::set<int> xs;
  for (int p = 0; p < 9; ++p) xs.insert(rectOf(ninePanes[p].toObject()["pane"].toObject()).x());
  EXPECT_EQ(xs.size(), 3u);
  QImage nineImage(QString::fromStdString(home + "/nine"), "PNG");
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(colours[p]);
    EXPECT_EQ(ninePanes[p].toObject()["uid"].toString().toStdString(), uidOf(p + 1));
    const QRect picture = rectOf(ninePanes[p].toObject()["picture"].toObject());
    EXPECT_TRUE(near(nineImage.pixelColor(picture.center()), drawnColour(colours[p])));
  }
  nineImage.save(ZO_BINARY_DIR "/live_grid_e2e_3x3.png");

  // Without the left column the grid is 200 points wider: the panes of the right-hand column start
  // further left and are wider.
  const QJsonObject wide = shot("wide");
  EXPECT_FALSE(wide["leftColumn"].toBool());
  const QRect before = rectOf(ninePanes[2].toObject()["pane"].toObject());
  const QRect after = rectOf(wide["panes"].toArray()[2].toObject()["pane"].toObject());
  EXPECT_LT(after.left(), before.left());
  EXPECT_NEAR(after.width() - before.width(), (200 - 5) / 3, 2);  // less the edge's resize strip
  const QJsonObject narrow = shot("narrow");
  EXPECT_TRUE(narrow["leftColumn"].toBool());
  EXPECT_EQ(rectOf(narrow["panes"].toArray()[2].toObject()["pane"].toObject()), before);
}

}  // namespace

namespace {

using namespace livee2e;
using namespace e2e;

QRect paneRect(const QJsonObject& live, int p) {
  const QJsonObject r = live["panes"].toArray()[p].toObject()["pane"].toObject();
  return QRect(r["x"].toInt(), r["y"].toInt(), r["width"].toInt(), r["height"].toInt());
}

// Full screen from the pane menu and back, and left again with Escape; then the sub stream of a live device
// from the tree's menu: the camera is asked for it, the pane plays its size and both device tables keep "1";
// and filling a fitted pane from the tree's menu: its picture covers the pane's picture area, the black bars
// gone, and both device tables keep "0".
TEST_F(LiveGridE2E, FullScreenFromThePaneMenuAndTheSubStreamAndFillFromTheTree) {
  constexpr int kShots = 12;
  const std::string uid = uidOf(1);
  const std::string sub = home + "/sub.h264";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=white:size=80x48:rate=25 -t 4 -c:v libx264 "
                         "-g 25 -bf 0 -bsf:v h264_mp4toannexb -f h264 '" +
                         sub + "'")
                            .c_str()),
            0);
  std::string script = "wait-for liveShowVC visible 10\n";
  script += "wait-for livePaneLabel0 text=" + uid + " 30\nwait-for livePaneLabel1 text=" + uidOf(2) + " 30\n";
  script += "page local\nwait-for UserLoginWindowController visible 10\nlogin admin \"\"\n";
  script += "wait-for localPlayVC visible 10\npage live\nwait-for liveShowVC visible 10\n";
  script += "shot " + driveWord(home + "/normal") + "\n";
  script += "right-click livePane0\nmenu 全屏\nwait-for liveDeviceTree hidden 10\n";
  script += "wait-for liveControlBar hidden 10\nshot " + driveWord(home + "/full") + "\n";
  script += "right-click livePane0\nmenu 全屏\nwait-for liveDeviceTree visible 10\n";
  script += "wait-for liveControlBar visible 10\nshot " + driveWord(home + "/back") + "\n";
  // Full screen again, left with Escape typed after a click on a pane.
  script += "right-click livePane0\nmenu 全屏\nwait-for liveDeviceTree hidden 10\nclick livePane0\n";
  script += "key Escape\nwait-for liveDeviceTree visible 10\nwait-for liveControlBar visible 10\n";
  script += "shot " + driveWord(home + "/escaped") + "\n";
  script += "row liveDeviceTree " + uid + "\nright-click liveDeviceTree\nmenu 画质:流畅\n";
  script += "wait-state " + uid + " !4 20\nwait-state " + uid + " 4 30\n";
  // The sub stream is white, the main one red.
  script += "wait-for livePaneLabel0 text=" + uid + " 30\nwait-colour livePane0 " +
            drawnColour("white").name().toStdString() + " 30\nshot " + driveWord(home + "/sub") + "\n";
  script += "row liveDeviceTree " + uidOf(2) + "\nright-click liveDeviceTree\nmenu 设备满屏显示画面\n";
  script += shots(home, "fill", kShots) + "quit\n";
  ASSERT_EQ(drive(script, 2, "--log-commands --sub " + shellWord(sub) + " --sub-size 80x48"), 0)
      << slurp(home + "/rig.log");

  const QJsonObject normal = shot("normal"), full = shot("full"), back = shot("back");
  EXPECT_TRUE(full["fullScreen"].toBool());
  EXPECT_FALSE(full["leftColumn"].toBool());
  // The grid fills the window's content: all of it but the columns' gap on the left and the
  // even-flooring's remainders on the right and on top, under 2 pixels a column or row (rows are
  // laid out from the bottom, so a window 1026 pixels high gets two rows of 512 under a 2-pixel
  // strip, and one 1297 wide two columns of 644 beside a 3-pixel one); no bar, no left column, no
  // chrome above.
  const QJsonObject window = QJsonDocument::fromJson(QByteArray::fromStdString(slurp(home + "/full.json")))
                                 .object()["window"]
                                 .toObject();
  const QRect grid = paneRect(full, 0).united(paneRect(full, 3));
  EXPECT_LE(grid.left(), 7);
  EXPECT_LE(grid.top(), 3);
  EXPECT_GE(grid.right() + 1, window["width"].toInt() - 3);
  EXPECT_EQ(grid.bottom() + 1, window["height"].toInt());
  EXPECT_GT(grid.height(), paneRect(normal, 0).united(paneRect(normal, 3)).height());
  EXPECT_FALSE(back["fullScreen"].toBool());
  EXPECT_TRUE(back["leftColumn"].toBool());
  for (int p = 0; p < 4; ++p) EXPECT_EQ(paneRect(back, p), paneRect(normal, p)) << p;
  const QJsonObject escaped = shot("escaped");
  EXPECT_FALSE(escaped["fullScreen"].toBool());
  EXPECT_TRUE(escaped["leftColumn"].toBool());
  for (int p = 0; p < 4; ++p) EXPECT_EQ(paneRect(escaped, p), paneRect(normal, p)) << p;

  // The camera was asked for live video again, now on stream 0 (the sub stream; 1 is the main
  // one), and the pane plays the other stream's size.
  const std::string log = slurp(home + "/rig/" + uid + ".log");
  const size_t lastStart = log.rfind("cmd 0x1001 status 0 payload ");
  ASSERT_NE(lastStart, std::string::npos);
  EXPECT_EQ(log.substr(lastStart + 28, 11), "00 00 00 00") << log.substr(lastStart, 80);
  EXPECT_EQ(countOf(log, "cmd 0x1001 "), 2u);
  const int before = back["panes"].toArray()[0].toObject()["videoWidth"].toInt();
  EXPECT_NE(before, 80) << "high definition played the sub stream";
  EXPECT_EQ(shot("sub")["panes"].toArray()[0].toObject()["videoWidth"].toInt(), 80);
  EXPECT_EQ(sql("select video_quality from tab_Devices where dev_uid='" + uid + "'"), "1");
  EXPECT_EQ(sql("select video_quality from tab_DevicesNeedConnect where dev_uid='" + uid + "'"), "1");

  // The second camera (green) was fitted with black bars; filled, its picture covers the pane but
  // for the status bar, and the pixels along its edges are the camera's colour.
  const QRect pane = paneRect(back, 1),
              fitted = rectOf(back["panes"].toArray()[1].toObject()["picture"].toObject());
  const QColor green = drawnColour("green");
  std::string why = "no shot after the fill";
  QRect area;
  for (int i = 0; i < kShots && area.isNull(); ++i) {
    const QJsonObject fill = shot("fill" + std::to_string(i));
    const QRect picture = rectOf(fill["panes"].toArray()[1].toObject()["picture"].toObject());
    why = "picture " + std::to_string(picture.width()) + "x" + std::to_string(picture.height()) +
          " in a pane of " + std::to_string(pane.width()) + "x" + std::to_string(pane.height());
    if (picture.width() != pane.width() || picture.height() != pane.height() - 20 || !pane.contains(picture))
      continue;
    QImage image(QString::fromStdString(home + "/fill" + std::to_string(i)), "PNG");
    const QPoint edges[] = {{picture.left() + 2, picture.center().y()},
                            {picture.right() - 2, picture.center().y()},
                            {picture.center().x(), picture.top() + 2},
                            {picture.center().x(), picture.bottom() - 2}};
    bool greenEdges = true;
    for (const QPoint& at : edges) {
      const auto near = livepixels::near(image.pixelColor(at), green);
      if (!near) why = near.message(), greenEdges = false;
    }
    if (!greenEdges) continue;
    area = picture;
    image.save(ZO_BINARY_DIR "/live_grid_e2e_fill.png");
  }
  ASSERT_FALSE(area.isNull()) << why;
  // Before, the fitted picture left a black bar inside that area.
  ASSERT_TRUE(area.contains(fitted));
  ASSERT_NE(area, fitted) << "the picture was not fitted with bars before";
  QImage backImage(QString::fromStdString(home + "/back"), "PNG");
  ASSERT_FALSE(backImage.isNull());
  const QPoint bar = fitted.top() > area.top()
                         ? QPoint(fitted.center().x(), (area.top() + fitted.top()) / 2)
                         : QPoint((area.left() + fitted.left()) / 2, fitted.center().y());
  EXPECT_TRUE(livepixels::near(backImage.pixelColor(bar), QColor(0, 0, 0)));
  EXPECT_EQ(sql("select isAutoSize from tab_Devices where dev_uid='" + uidOf(2) + "'"), "0");
  EXPECT_EQ(sql("select isAutoSize from tab_DevicesNeedConnect where dev_uid='" + uidOf(2) + "'"), "0");
}

// On a scaled display the shot is the screen's picture in its own pixels, the window's size times
// the ratio its JSON gives, and shows the panes' colours where the JSON's window coordinates, scaled,
// put them (the window's own drawing, which leaves the GL panes black, is only the fallback). The
// ratio is small enough for the window, at least 1200 x 800, to stay inside the tests' 1280 x 1024
// screen.
TEST_F(LiveGridE2E, AScaledDisplayIsShotInItsOwnPixelsWithThePanesDrawn) {
  const char* colours[2] = {"red", "green"};
  std::string script = "wait-for liveShowVC visible 10\n";
  for (int p = 0; p < 2; ++p)
    script += "wait-colour livePane" + std::to_string(p) + " " +
              drawnColour(colours[p]).name().toStdString() + " 30\n";
  script += "shot " + driveWord(home + "/scaled") + "\nquit\n";
  ASSERT_EQ(drive(script, 2, "--log-commands", "320x180", {{"QT_SCALE_FACTOR", "1.04"}}), 0)
      << slurp(home + "/rig.log");

  QImage image(QString::fromStdString(home + "/scaled"), "PNG");
  ASSERT_FALSE(image.isNull());
  image.save(ZO_BINARY_DIR "/live_grid_e2e_scaled.png");
  const QJsonObject window = QJsonDocument::fromJson(QByteArray::fromStdString(slurp(home + "/scaled.json")))
                                 .object()["window"]
                                 .toObject();
  const double ratio = window["devicePixelRatio"].toDouble();
  EXPECT_NEAR(ratio, 1.04, 0.001);
  EXPECT_NEAR(image.width(), window["width"].toInt() * ratio, 1);
  EXPECT_NEAR(image.height(), window["height"].toInt() * ratio, 1);
  const QJsonArray panes = shot("scaled")["panes"].toArray();
  ASSERT_GE(panes.size(), 2);
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(colours[p]);
    const QPoint centre = rectOf(panes[p].toObject()["picture"].toObject()).center();
    EXPECT_TRUE(near(image.pixelColor(QPoint(int(centre.x() * ratio), int(centre.y() * ratio))),
                     drawnColour(colours[p])));
  }
}

// A pane shown alone and straight back while the camera is slow to answer its stop (1.5 s): the
// other camera's stop is answered only after the grid is back, and its pane still plays once the
// stop has gone through; the camera was asked for live video again after the stop.
TEST_F(LiveGridE2E, AloneAndBackBeforeTheStopIsAnsweredLeavesThePanePlaying) {
  constexpr int kShots = 24;
  std::string script = "wait-for liveShowVC visible 10\n";
  script += "wait-colour livePane1 " + drawnColour("green").name().toStdString() + " 30\n" + playing(2);
  script += "double-click livePane0\nwait-for livePane1 hidden 30\n";
  script += "double-click livePane0\nwait-for livePane1 visible 30\n";
  script += shots(home, "after", kShots) + "quit\n";
  ASSERT_EQ(drive(script, 2, "--log-commands --fault 0x1002:delay=1500", "320x180"), 0)
      << slurp(home + "/rig.log");

  const std::string log = slurp(home + "/rig/" + uidOf(2) + ".log");
  const size_t stop = log.rfind("cmd 0x1002 ");
  ASSERT_NE(stop, std::string::npos);
  EXPECT_NE(log.find("cmd 0x1001 ", stop), std::string::npos) << "no live start after the stop";
  EXPECT_EQ(countOf(slurp(home + "/rig/" + uidOf(1) + ".log"), "cmd 0x1002 "), 0u);
  expectSecondPanePlaysAtTheEnd(kShots);
}

// What a simulated camera logs for the video parameters a live start of these clips sends first.
constexpr const char* kStartParameters =
    "cmd 0xF002 status 0 payload 00 00 00 00 01 00 00 00 00 00 00 00 06 00 00 00 80 03 00 00 01 00 00 00 0C "
    "00 00 00";

// Alone, back and alone again while a slow camera (its live start answered 1.5 s late) has not
// answered the start the grid's return asked for: it is stopped again rather than streaming behind
// the pane shown alone, and plays in its pane once the grid is back for good.
TEST_F(LiveGridE2E, AloneAgainBeforeAStartIsAnsweredStopsTheHiddenCameraAndItPlaysAfter) {
  constexpr int kShots = 24;
  std::string script = "wait-for liveShowVC visible 10\n";
  script += "wait-colour livePane1 " + drawnColour("green").name().toStdString() + " 30\n" + playing(2);
  script += "double-click livePane0\nwait-for livePane1 hidden 30\n";
  script += "double-click livePane0\nwait-for livePane1 visible 30\n";
  // The grid's restart has reached the camera (a start begins with its video parameters, the same
  // record each time; the stream's own later adjustments differ) and waits for its answer.
  script +=
      "wait-file " + driveWord(home + "/rig/" + uidOf(2) + ".log") + " \"" + kStartParameters + "\" 2 30\n";
  // The operator's pause between the double clicks, and the time spent on the pane alone.
  script += "wait 300\ndouble-click livePane0\nwait-for livePane1 hidden 30\nwait 3000\n";
  script += "double-click livePane0\nwait-for livePane1 visible 30\n";
  script += shots(home, "after", kShots) + "quit\n";
  ASSERT_EQ(drive(script, 2, "--log-commands --live-reply late:1500", "320x180"), 0)
      << slurp(home + "/rig.log");

  // Each time alone stops it: the second stop finds the grid's restart still on its way (the camera
  // starts with its video parameters and answers the start itself only 1.5 s later).
  EXPECT_EQ(countOf(slurp(home + "/rig/" + uidOf(2) + ".log"), "cmd 0x1002 "), 2u)
      << "not stopped behind the pane alone";
  EXPECT_EQ(countOf(slurp(home + "/rig/" + uidOf(1) + ".log"), "cmd 0x1002 "), 0u);
  expectSecondPanePlaysAtTheEnd(kShots);
}

}  // namespace
