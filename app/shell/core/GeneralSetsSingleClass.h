// The application-wide run-time state shared by the main window and the pages: window and
// activation flags, the grid-size preference in force, playback flags and the live view's pane
// policy, and the render objects every video pane draws with. Made on first use, never stored;
// used from the main thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace zo::shell {

class GeneralSetsSingleClass {
 public:
  static GeneralSetsSingleClass& shareGeneralSetsSingleClass();

  bool needStopLiveShowWhenDoubleClick = false;
  bool hasSettedTotalPicNumStyle = false;
  bool hasLocalVideoPlayBack = false;
  bool hasOnlineVideoPlayBack = false;
  bool isInMiniaturizeState = false;
  bool isInTheFrontGround = true;
  int32_t totalPicNumStyle = 0;

  // The shared render objects, as the live screen hands them over (opaque here; the pane views
  // know their type). Empty until the live screen has loaded.
  std::shared_ptr<void> mzomainmtkview;
  std::shared_ptr<void> commandQueue;
  std::shared_ptr<void> pipelineState;
  std::shared_ptr<void> vertices;
  std::shared_ptr<void> convertMatrix;
  uint64_t numVertices = 0;

  // Back to the values at creation. For tests.
  void resetForTests() { *this = GeneralSetsSingleClass(); }

 private:
  GeneralSetsSingleClass() = default;
  GeneralSetsSingleClass& operator=(const GeneralSetsSingleClass&) = default;
};

}  // namespace zo::shell
