// Start-up to the first drawn frame, and resident memory once settled, of the application
// beside a minimal Qt Quick window of the same size, run alternately on the same display.
// Prints the medians and the two ratios.
//
//     bench_startup [RUNS]      (needs a display: scripts/bench.sh runs it under Xvfb)
#include "ProcessMeasures.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Sample {
    double firstFrameMs = -1;
    double rssKb = -1;
};

Sample run(const QString& program, const QString& runtimeFolder)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    environment.insert(QStringLiteral("QV_BENCH_T0_NS"), QString::number(quorvantine::bench::monotonicNs()));
    process.setProcessEnvironment(environment);
    process.start(program, {});
    Sample sample;
    if (!process.waitForFinished(60000))
        return sample;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first-frame-ms "))
            sample.firstFrameMs = line.mid(15).toDouble();
        else if (line.startsWith("rss-kb "))
            sample.rssKb = line.mid(7).toDouble();
    }
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString folder = QCoreApplication::applicationDirPath();
    QTemporaryDir runtime;
    std::vector<double> appMs, appKb, minMs, minKb;
    for (int i = 0; i < runs; ++i) {
        // Alternate, so that a slow moment of the machine falls on both.
        const Sample app = run(folder + "/bench_startup_app", runtime.path());
        const Sample minimal = run(folder + "/bench_startup_minimal", runtime.path());
        if (app.firstFrameMs < 0 || minimal.firstFrameMs < 0) {
            std::fprintf(stderr, "a run did not draw a frame (is there a display?)\n");
            return 1;
        }
        appMs.push_back(app.firstFrameMs);
        appKb.push_back(app.rssKb);
        minMs.push_back(minimal.firstFrameMs);
        minKb.push_back(minimal.rssKb);
    }
    const double aMs = median(appMs), mMs = median(minMs), aKb = median(appKb), mKb = median(minKb);
    std::printf("first frame: application %.0f ms, minimal window %.0f ms, ratio %.2f (median of %d)\n", aMs, mMs,
                aMs / mMs, runs);
    std::printf("resident memory after 3 s: application %.1f MiB, minimal window %.1f MiB, ratio %.2f\n",
                aKb / 1024, mKb / 1024, aKb / mKb);
    return 0;
}
