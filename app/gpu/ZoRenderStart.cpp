#include "app/gpu/ZoRenderStart.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "app/gpu/ZoMainMTKView.h"
#include "platform/user_defaults.h"

ZoRenderSupport ZoMakeRenderSupport(zo::UserDefaults& defaults) {
  ZoRenderSupport support;
  // The view goes with the application object at the latest; after it, Qt may not delete widgets.
  support.mainView = std::shared_ptr<ZoMainMTKView>(new ZoMainMTKView(QRectF(0, 0, 0, 0), "123456"),
                                                    [](ZoMainMTKView* view) {
                                                      if (QCoreApplication::instance()) delete view;
                                                    });
  // Live video is allowed when the view called back with the shared objects.
  struct Probe : OnZoMainMTKViewResult {
    bool calledBack = false;
    void CallBack(QOpenGLContext*, GLuint, GLuint, GLuint, uint64_t) override { calledBack = true; }
  } probe;
  support.mainView->delegate = &probe;
  support.mainView->customInit();
  support.mainView->delegate = nullptr;
  support.objects = support.mainView->renderObjects();
  support.isSupportMetal = probe.calledBack;
  const QScreen* screen = QGuiApplication::primaryScreen();
  support.isSupportRetina = screen && screen->devicePixelRatio() > 1.0;
  defaults.set("IsSupportMetal", support.isSupportMetal);
  defaults.set("IsSupportRetina", support.isSupportRetina);
  return support;
}
