// The OpenGL renderer probe as the application runs it, first thing in a fresh process, for
// tests that cannot fork a child themselves (a test runner has threads of its own). Prints
// whether a child was started and its answer:
//
//     renderer_probe_runner [TIMEOUT_MS]      ->  "started 1" and "renderer <text>"
#include "app/SceneGraphChoice.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    quorvantine::app::OpenGlRendererProbe probe;
    probe.start();
    std::printf("started %d\n", probe.started() ? 1 : 0);
    const QString renderer = probe.result(argc > 1 ? std::atoi(argv[1]) : 10000);
    std::printf("renderer %s\n", qPrintable(renderer));
    std::printf("reaped %d\n", probe.started() ? 0 : 1);
    return 0;
}
