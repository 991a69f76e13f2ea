#include "SceneGraphChoice.h"

#include "common/LoggerManager.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <utility>

#if defined(__linux__)
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quorvantine::app {

namespace {

// Long enough for a cold start of any driver; a hung one costs this much once.
constexpr int kProbeTimeoutMs = 2000;
constexpr size_t kMaxRendererLength = 256;

#if defined(__linux__)

// What the child needs of Xlib and GLX, looked up at run time so that neither library is linked
// into (or loaded by) the application itself. Opaque pointers and C ints throughout.
struct XDisplay;
using XErrorHandlerFn = int (*)(XDisplay*, void*);
using XIoErrorHandlerFn = int (*)(XDisplay*);

constexpr int kGlxDrawableType = 0x8010;
constexpr int kGlxRenderType = 0x8011;
constexpr int kGlxPbufferBit = 0x0004;
constexpr int kGlxRgbaBit = 0x0001;
constexpr int kGlxRgbaType = 0x8014;
constexpr int kGlxPbufferWidth = 0x8041;
constexpr int kGlxPbufferHeight = 0x8040;
constexpr unsigned kGlRenderer = 0x1F01;

template<typename Function>
Function symbol(void* library, const char* name)
{
    return reinterpret_cast<Function>(dlsym(library, name));
}

int ignoreXError(XDisplay*, void*)
{
    return 0; // a failed call shows in its result
}

int leaveOnXIoError(XDisplay*)
{
    _exit(1); // Xlib would exit() otherwise, running the parent's exit handlers in the child
}

// Runs in the child: a 1 x 1 off-screen OpenGL context on the default X display, and its
// renderer string. Empty on any failure.
std::string glxRendererString()
{
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!x11 || !gl)
        return {};
    const auto openDisplay = symbol<XDisplay* (*)(const char*)>(x11, "XOpenDisplay");
    const auto defaultScreen = symbol<int (*)(XDisplay*)>(x11, "XDefaultScreen");
    const auto setErrorHandler = symbol<XErrorHandlerFn (*)(XErrorHandlerFn)>(x11, "XSetErrorHandler");
    const auto setIoErrorHandler = symbol<XIoErrorHandlerFn (*)(XIoErrorHandlerFn)>(x11, "XSetIOErrorHandler");
    const auto chooseConfig = symbol<void** (*)(XDisplay*, int, const int*, int*)>(gl, "glXChooseFBConfig");
    const auto createPbuffer = symbol<unsigned long (*)(XDisplay*, void*, const int*)>(gl, "glXCreatePbuffer");
    const auto createContext = symbol<void* (*)(XDisplay*, void*, int, void*, int)>(gl, "glXCreateNewContext");
    const auto makeCurrent =
        symbol<int (*)(XDisplay*, unsigned long, unsigned long, void*)>(gl, "glXMakeContextCurrent");
    const auto getString = symbol<const unsigned char* (*)(unsigned)>(gl, "glGetString");
    if (!openDisplay || !defaultScreen || !setErrorHandler || !setIoErrorHandler || !chooseConfig || !createPbuffer ||
        !createContext || !makeCurrent || !getString)
        return {};

    setErrorHandler(ignoreXError);
    setIoErrorHandler(leaveOnXIoError);
    XDisplay* display = openDisplay(nullptr);
    if (!display)
        return {};
    const int configAttributes[] = {kGlxDrawableType, kGlxPbufferBit, kGlxRenderType, kGlxRgbaBit, 0};
    int count = 0;
    void** configs = chooseConfig(display, defaultScreen(display), configAttributes, &count);
    if (!configs || count < 1)
        return {};
    const int pbufferAttributes[] = {kGlxPbufferWidth, 1, kGlxPbufferHeight, 1, 0};
    const unsigned long pbuffer = createPbuffer(display, configs[0], pbufferAttributes);
    void* context = createContext(display, configs[0], kGlxRgbaType, nullptr, 1);
    if (!pbuffer || !context || !makeCurrent(display, pbuffer, pbuffer, context))
        return {};
    const unsigned char* renderer = getString(kGlRenderer);
    return renderer ? std::string(reinterpret_cast<const char*>(renderer)) : std::string();
    // Everything is released by the child's exit.
}

// Forking is safe only while no other thread exists: a lock held by another thread at the fork
// would stay locked in the child.
bool singleThreaded()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1;
}

// Xlib's platform in Qt: the one that reads the X display's OpenGL through GLX;
// and only when the environment leaves the scene graph to us.
bool worthAsking()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return !qEnvironmentVariableIsEmpty("DISPLAY") && (platform.isEmpty() || platform.startsWith("xcb")) &&
           qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
}

#endif

} // namespace

bool isSoftwareRasteriser(const QString& renderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

SceneGraph chooseSceneGraph(const QString& renderer, const QByteArray& quickBackendSetting,
                            const QByteArray& rhiBackendSetting)
{
    if (!quickBackendSetting.isEmpty() || !rhiBackendSetting.isEmpty())
        return SceneGraph::QtDefault;
    return isSoftwareRasteriser(renderer) ? SceneGraph::Software : SceneGraph::QtDefault;
}

OpenGlRendererProbe::~OpenGlRendererProbe()
{
    stop();
}

void OpenGlRendererProbe::start()
{
#if defined(__linux__)
    if (started() || !worthAsking() || !singleThreaded())
        return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    if (pid == 0) {
        // The child: quiet (drivers talk on standard error), one answer, and out without running
        // anything of the parent's at exit.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        close(ends[0]);
        std::string renderer = glxRendererString();
        if (renderer.size() > kMaxRendererLength)
            renderer.resize(kMaxRendererLength);
        size_t written = 0;
        while (written < renderer.size()) {
            const ssize_t n = write(ends[1], renderer.data() + written, renderer.size() - written);
            if (n <= 0 && errno != EINTR)
                break;
            if (n > 0)
                written += size_t(n);
        }
        _exit(0);
    }
    close(ends[1]);
    child = pid;
    readEnd = ends[0];
#endif
}

QString OpenGlRendererProbe::result(int timeoutMs)
{
    QByteArray answer;
#if defined(__linux__)
    if (!started())
        return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool complete = false;
    while (!complete) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd readable{readEnd, POLLIN, 0};
        const int ready = poll(&readable, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[128];
        const ssize_t n = read(readEnd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            complete = true; // the child closed its end: that is the whole answer
        else if (answer.size() + n <= qsizetype(kMaxRendererLength))
            answer.append(buffer, n);
    }
    if (!complete)
        answer.clear(); // a child that hung is no witness
    stop();
#else
    Q_UNUSED(timeoutMs);
#endif
    // Text from a driver: printable ASCII only.
    QString renderer;
    for (const char c : std::as_const(answer)) {
        if (c >= 0x20 && c < 0x7F)
            renderer.append(QLatin1Char(c));
    }
    return renderer.trimmed();
}

void OpenGlRendererProbe::stop()
{
#if defined(__linux__)
    if (readEnd >= 0) {
        close(readEnd);
        readEnd = -1;
    }
    if (child > 0) {
        if (waitpid(child, nullptr, WNOHANG) == 0) {
            kill(child, SIGKILL);
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        child = -1;
    }
#endif
}

SceneGraph applySceneGraphChoice(OpenGlRendererProbe& probe)
{
    auto& log = common::LoggerManager::instance();
    const QByteArray quickBackend = qgetenv("QT_QUICK_BACKEND");
    const QByteArray rhiBackend = qgetenv("QSG_RHI_BACKEND");
    // The probe asked the X display: its answer holds only where Qt draws there.
    const bool asked = quickBackend.isEmpty() && rhiBackend.isEmpty() &&
                       QGuiApplication::platformName() == QLatin1String("xcb");
    const QString renderer = probe.result(asked ? kProbeTimeoutMs : 0);
    const SceneGraph choice = chooseSceneGraph(renderer, quickBackend, rhiBackend);
    if (choice == SceneGraph::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    log << "sceneGraph: " << (choice == SceneGraph::Software ? "software" : "Qt's default");
    if (!quickBackend.isEmpty() || !rhiBackend.isEmpty())
        log << ", as the environment chooses: QT_QUICK_BACKEND=" << quickBackend << " QSG_RHI_BACKEND=" << rhiBackend;
    else if (renderer.isEmpty())
        log << ", OpenGL renderer unknown";
    else
        log << ", OpenGL renderer \"" << renderer << '"';
    log << std::endl;
    return choice;
}

} // namespace quorvantine::app
