// The parameter navigator: its tree from the device rows, the camera each choice binds, the page
// set made anew for each row, and the order in which pages leave and come.
#include <gtest/gtest.h>

#include <map>

#include "app/settings/core/ParamNavigator.h"
#include "fake_camera.h"

namespace zo::settings::testing {
namespace {

// One list shared by the pages of every set, so the order of calls between an old set's page and a
// new set's page can be checked, not only the calls themselves.
struct Log {
  std::vector<std::string> calls;
};

// A page that records its activation and the camera it was given.
class RecordingPage : public BoundPage {
 public:
  RecordingPage(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void activate() override {
    // A page without a camera logs "-", so an entry reads like "activate 2.3 CAM-1" or "activate
    // 1.3 -".
    log_.calls.push_back("activate " + name_ + " " + (myCamera() ? myCamera()->uid() : "-"));
  }
  void deactivate() override { log_.calls.push_back("deactivate " + name_); }
  void endEditing() override { log_.calls.push_back("end editing " + name_); }

 private:
  Log& log_;
  std::string name_;
};

class Cameras : public zo::app::ParamCameras {
 public:
  std::map<std::string, std::shared_ptr<FakeCamera>> byUid;
  // Looks up with find, so asking for an unknown uid answers null and adds no entry to the map.
  // CAM-2 has a device row but no entry here, which gives the tests a device without a camera.
  std::shared_ptr<zo::app::ParamCamera> cameraWithUid(const std::string& uid) override {
    auto it = byUid.find(uid);
    return it == byUid.end() ? nullptr : it->second;
  }
};

// Region and device rows differ by isTheRegion, "1" or "0" as text, and both name their parent by
// its region name in fatherRegion.
SqlRow region(const std::string& name, const std::string& father) {
  return {{"regionName", name}, {"isTheRegion", std::string("1")}, {"fatherRegion", father}};
}
SqlRow device(const std::string& uid, const std::string& name, const std::string& father) {
  return {{"dev_uid", uid}, {"dev_name", name}, {"isTheRegion", std::string("0")}, {"fatherRegion", father}};
}

// Every row's text with its depth, in tree order.
std::vector<std::string> treeLines(const std::shared_ptr<DevItem>& root) {
  std::vector<std::string> lines;
  for (const auto& placed : zo::model::nodesInPreorder(root, true))
    lines.push_back(std::string(size_t(placed.depth) * 2, ' ') + ParamNavigator::displayText(*placed.node));
  return lines;
}

class ParamNavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three levels, a sub-region stored before its parent, a device without a name, a region on a
    // loop and a device whose region does not exist.
    rows = {region("楼层", "大楼"),
            region("大楼", "区域"),
            region("环A", "环B"),
            region("环B", "环A"),
            device("CAM-1", "门口", "楼层"),
            device("CAM-2", "", "大楼"),
            device("CAM-3", "仓库", "不存在")};
    cameras.byUid["CAM-1"] = std::make_shared<FakeCamera>("CAM-1");
    cameras.byUid["CAM-3"] = std::make_shared<FakeCamera>("CAM-3", 0);
    // Nothing is activated here; each test does that itself. The rows are handed over through a
    // callback that copies the fixture's current list, so a test can change `rows` before an
    // activation and have the change seen.
    navigator = std::make_unique<ParamNavigator>(ParamNavigator::Deps{
        view, [this] { return rows; }, &cameras,
        [this] {
          ++builds;
          ParamNavigator::PageSet set;
          // A page is named by its set and its place in it: "2.10" is the page at index 10 of the
          // second set made. A test can thus tell a fresh page from the same page of an earlier
          // set.
          for (size_t i = 0; i < kParamPageCount; ++i)
            set[i] = std::make_unique<RecordingPage>(log, std::to_string(builds) + "." + std::to_string(i));
          return set;
        }});
  }
  std::shared_ptr<DevItem> node(const std::string& text) {
    // Searches the present tree and returns the first row in tree order with this text, or null.
    // CAM-2 has no name and is found by its uid.
    for (const auto& placed : zo::model::nodesInPreorder(navigator->root(), true))
      if (ParamNavigator::displayText(*placed.node) == text) return placed.node;
    return nullptr;
  }
  // The alarm page sits at index 3 of a set, so alert(2) is "2.3".
  static std::string alert(int build) { return std::to_string(build) + ".3"; }

  // Declared before the navigator and so destroyed after it: the pages hold a reference to this
  // log, and the navigator's callbacks use the other members.
  Log log;
  ParamNavigator::View view;
  SqlRows rows;
  Cameras cameras;
  int builds = 0;
  std::unique_ptr<ParamNavigator> navigator;
};

TEST_F(ParamNavigatorTest, ShowingBuildsTheTreeWithNothingChosenAndTheAlarmPageWithoutCamera) {
  navigator->activate();
  // The rows' order does not matter for nesting: 楼层 comes before its parent 大楼 and still lands
  // under it. The two regions that name each other as father, and the device whose region has no
  // row, all hang from the root, so no row is lost.
  EXPECT_EQ(treeLines(navigator->root()),
            (std::vector<std::string>{"区域", "  大楼", "    楼层", "      门口", "    CAM-2", "  环A",
                                      "  环B", "  仓库"}));
  EXPECT_EQ(navigator->nowHighLightItem(), nullptr);
  EXPECT_EQ(navigator->selectCam(), nullptr);
  EXPECT_EQ(navigator->itemOn(), kItemAlert);
  EXPECT_EQ(navigator->currentKind(), ParamPageKind::Alert);
  EXPECT_EQ(log.calls, std::vector<std::string>{"activate " + alert(1) + " -"});
}

TEST_F(ParamNavigatorTest, EachRowMakesAFreshSetAndTheOldPageLeavesBeforeTheNewComes) {
  navigator->activate();
  log.calls.clear();
  struct Case {
    const char* row;
    const char* camera;  // "-" for none
  };
  int build = 1;
  // CAM-3 is bound although its state is 0. CAM-2 has no camera object, and the root and a region
  // have no device, so these three give "-".
  for (Case c : {Case{"门口", "CAM-1"}, Case{"仓库", "CAM-3"}, Case{"CAM-2", "-"}, Case{"区域", "-"},
                 Case{"楼层", "-"}}) {
    SCOPED_TRACE(c.row);
    log.calls.clear();
    // Taken before the choice, while `build` still numbers the set on show. The first round
    // expects "deactivate 1.3", then "activate 2.3 CAM-1".
    std::string before = alert(build);
    navigator->chooseRow(node(c.row));
    ++build;
    EXPECT_EQ(log.calls, (std::vector<std::string>{"deactivate " + before,
                                                   "activate " + alert(build) + " " + c.camera}));
    EXPECT_EQ(navigator->nowHighLightItem(), node(c.row));
    EXPECT_EQ(navigator->itemOn(), kItemAlert);
  }
}

TEST_F(ParamNavigatorTest, ItemsShowTheirPageForTheSameCamera) {
  navigator->activate();
  navigator->chooseRow(node("门口"));
  log.calls.clear();
  navigator->clickToChoseTheSettingItem(kItemWireless);
  navigator->clickToChoseTheSettingItem(kItemWireless);  // the page on show: nothing
  navigator->resignAllParamsVCTextFieldToBecomeInValid();
  navigator->clickToChoseTheSettingItem(kItemSystem);
  navigator->resignAllParamsVCTextFieldToBecomeInValid();  // not a page with text fields
  navigator->clickToChoseTheSettingItem(99);
  // All entries begin with 2: changing items stays within the set made for the chosen row. The
  // repeated click, the end of editing on the system page and the unknown item 99 leave no entry.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"deactivate 2.3", "activate 2.10 CAM-1", "end editing 2.10",
                                                 "deactivate 2.10", "activate 2.9 CAM-1"}));
  EXPECT_EQ(navigator->itemOn(), kItemSystem);
  // A row chosen while the Wi-Fi page was on show goes back to the alarm page.
  navigator->chooseRow(node("仓库"));
  EXPECT_EQ(navigator->currentKind(), ParamPageKind::Alert);
  EXPECT_EQ(navigator->itemOn(), kItemAlert);
}

TEST_F(ParamNavigatorTest, LeavingAndComingBackRebuildsFromTheRowsWithNothingChosen) {
  navigator->activate();
  navigator->chooseRow(node("门口"));
  navigator->deactivate();
  EXPECT_EQ(log.calls.back(), "deactivate 2.3");
  // Added while the navigator is inactive, so it can show up only if the next activation reads the
  // rows again.
  rows.push_back(device("CAM-9", "新设备", "区域"));
  log.calls.clear();
  navigator->activate();
  EXPECT_NE(node("新设备"), nullptr);
  EXPECT_EQ(navigator->nowHighLightItem(), nullptr);
  EXPECT_EQ(navigator->selectCam(), nullptr);
  // The old page's leaving was logged before the clear, so a second "deactivate 2.3" would show
  // here. The third set starts without the camera chosen earlier.
  EXPECT_EQ(log.calls, std::vector<std::string>{"activate 3.3 -"});
}

TEST_F(ParamNavigatorTest, AnEmptyTableShowsTheRootAlone) {
  // The root's text comes from no row, so it remains when the table is empty.
  rows.clear();
  navigator->activate();
  EXPECT_EQ(treeLines(navigator->root()), std::vector<std::string>{"区域"});
  EXPECT_EQ(navigator->root()->getBelowSonArrayNumbers(), 0u);
}

}  // namespace
}  // namespace zo::settings::testing
