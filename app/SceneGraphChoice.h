#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace quorvantine::app {

// How Qt Quick draws the window. Qt's default draws with the GPU's API (OpenGL here), which
// redraws the whole window whenever anything moves; where that OpenGL is itself a software
// rasteriser (a machine without a GPU, a virtual machine, a remote desktop) every frame costs a
// core's worth of CPU, and Qt Quick's software scene graph, which repaints only what changed,
// is far cheaper for the same pixels.
enum class SceneGraph { QtDefault, Software };

// True when an OpenGL renderer string names one of Mesa's software rasterisers.
bool isSoftwareRasteriser(const QString& renderer);

// The scene graph for a machine whose OpenGL calls itself `renderer` (empty when unknown).
// Either environment setting, when set, is the user's own choice and Qt applies it.
SceneGraph chooseSceneGraph(const QString& renderer, const QByteArray& quickBackendSetting,
                            const QByteArray& rhiBackendSetting);

// Asks the system's OpenGL for its renderer string without loading any driver into this
// process: a driver, once loaded, stays (Mesa's software rasteriser is some 60 MB of resident
// memory). The question runs in a child forked while this process has one thread, that is,
// before the application object exists; start() forks only where the X display's OpenGL is
// what Qt would use, so the answer is empty on any other platform.
class OpenGlRendererProbe
{
public:
    OpenGlRendererProbe() = default;
    OpenGlRendererProbe(const OpenGlRendererProbe&) = delete;
    OpenGlRendererProbe& operator=(const OpenGlRendererProbe&) = delete;
    // A child still asking is stopped.
    ~OpenGlRendererProbe();

    void start();
    bool started() const { return child > 0; }

    // The renderer string, waiting at most `timeoutMs` for it; empty when the child could not
    // tell (no display, no OpenGL, a driver that failed or hung) or was never started.
    QString result(int timeoutMs);

private:
    void stop();

    pid_t child = -1;
    int readEnd = -1;
};

// Before the first window is created: picks the scene graph from the probe's answer on the X
// display (the answer is ignored on any other platform) and writes the choice and its reason to
// the process log.
SceneGraph applySceneGraphChoice(OpenGlRendererProbe& probe);

} // namespace quorvantine::app
