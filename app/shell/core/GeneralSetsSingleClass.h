// The application-wide run-time state shared by the main window and the pages: window and
// activation flags, the grid-size preference in force, playback flags and the live view's pane
// policy, and the render objects every video pane draws with. Made on first use, never stored;
// used from the main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/core/ZoRenderObjects.h"

class ZoMainMTKView;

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

  // The shared render objects every pane draws with (commandQueue, pipelineState, vertices,
  // convertMatrix, numVertices) and the hidden view that made them, set once at start-up before
  // any page shows; empty without OpenGL.
  std::shared_ptr<ZoMainMTKView> mzomainmtkview;
  ZoRenderObjects renderObjects;

  // Back to the values at creation. For tests.
  void resetForTests() { *this = GeneralSetsSingleClass(); }

 private:
  GeneralSetsSingleClass() = default;
  GeneralSetsSingleClass& operator=(const GeneralSetsSingleClass&) = default;
};

}  // namespace zo::shell
