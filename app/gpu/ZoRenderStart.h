// The render set-up of the whole run, made once at start-up before any page shows: the shared
// render objects, made through a hidden ZoMainMTKView, and the two answers the pages read from the
// user defaults: "IsSupportMetal" (OpenGL 3.3 objects could be made, so panes can draw) and
// "IsSupportRetina" (the primary screen has more than one device pixel per pixel).
// The application object must exist, made with Qt::AA_ShareOpenGLContexts set.
#pragma once

#include <memory>

#include "app/core/ZoRenderObjects.h"

class ZoMainMTKView;
namespace zo {
class UserDefaults;
}

struct ZoRenderSupport {
  std::shared_ptr<ZoMainMTKView> mainView;  // never shown; keeps the objects' context alive
  ZoRenderObjects objects;
  bool isSupportMetal = false;
  bool isSupportRetina = false;
};

// Makes the objects, writes both answers to `defaults` and returns everything.
ZoRenderSupport ZoMakeRenderSupport(zo::UserDefaults& defaults);
