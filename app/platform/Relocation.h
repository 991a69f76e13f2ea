#pragma once

class QWindow;

namespace quorvantine::app {

class PlatformLayer;

// When the application was started from a mounted volume (a disk image, typically), copies it to
// an Applications folder, starts the copy and answers false: the caller must then quit at once.
// Answers true when this instance may go on starting.
bool relocateMacAppIfNeeded();
bool relocateMacAppIfNeeded(PlatformLayer& platform);

// Hidden title, transparent title bar, dark appearance and the pages' background colour behind
// the system title bar. Null windows are ignored; repeating it is harmless.
void configureMacWindowChrome(QWindow* window);
void configureMacWindowChrome(QWindow* window, PlatformLayer& platform);

} // namespace quorvantine::app
