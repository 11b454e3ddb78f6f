// Binds the process's main queue (platform/dispatch.h) to Qt's event loop: the thread that calls
// bindMainQueue() becomes the main thread, and whenever work arrives on the main queue an event is
// posted that drains it on that thread, so dispatch::onMain() and dispatch::after(…, mainQueue())
// run between Qt's own events.
#pragma once

class QObject;

namespace zo::qt {

// Call once on the GUI thread after the QCoreApplication exists and before its event loop runs.
// `context` receives the drain events (normally the application object).
void bindMainQueue(QObject* context);

// Drops the binding (the main queue then waits for a manual drain again). For tests.
void unbindMainQueue();

}  // namespace zo::qt
