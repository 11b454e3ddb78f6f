// The grid the live page remembers from one start of the client to the next
// ("Saved_Local_Picture_Number_Mode"), against the largest grid the preferences allow
// ("Total_Picture_Number_Mode"), which takes effect only at the next start.
#include "tests/app/liveview/core/live_fixture.h"

namespace {

using namespace livetest;

class GridMemory : public LiveFixture {
 protected:
  // A new start of the client over the same stored settings.
  void restart() {
    controller.reset();
    zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass().resetForTests();
    start();
  }
  // What the preferences page does when it lowers the largest grid to `mode` in this run.
  void lowerLargestGrid(int64_t mode) {
    defaults->set("Total_Picture_Number_Mode", mode);
    if (defaults->integer("Saved_Local_Picture_Number_Mode") > mode)
      defaults->set("Saved_Local_Picture_Number_Mode", mode);
    zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass().hasSettedTotalPicNumStyle = true;
  }
};

// The largest grid lowered to nine panes, then sixteen chosen in the same run (the grid built at
// this start still has them): the next start shows nine, and after the largest grid is raised again
// the start after that still comes back with the nine panes last shown, not the sixteen of two
// starts before.
TEST_F(GridMemory, AGridAboveALoweredLargestOneIsNotRememberedForLaterStarts) {
  defaults->set("Total_Picture_Number_Mode", int64_t(7));
  start();
  lowerLargestGrid(4);
  controller->showGridMode(5);  // sixteen panes, still offered in this run
  EXPECT_EQ(controller->grid().mode(), 5);

  restart();
  EXPECT_EQ(controller->grid().panes().size(), 9u);
  EXPECT_EQ(controller->grid().mode(), 4);

  defaults->set("Total_Picture_Number_Mode", int64_t(7));  // raised again: nothing lowered
  restart();
  EXPECT_EQ(controller->grid().panes().size(), 36u);
  EXPECT_EQ(controller->grid().mode(), 4);
  EXPECT_EQ(controller->rememberedMode(), 4);
}

// Without a lowered largest grid in this run every choice is remembered as it is.
TEST_F(GridMemory, AChosenGridComesBackAtTheNextStart) {
  defaults->set("Total_Picture_Number_Mode", int64_t(7));
  start();
  for (int64_t mode : {7, 0, 3}) {
    SCOPED_TRACE(mode);
    controller->showGridMode(mode);
    restart();
    EXPECT_EQ(controller->grid().mode(), mode);
    EXPECT_EQ(controller->rememberedMode(), mode);
  }
}

}  // namespace
