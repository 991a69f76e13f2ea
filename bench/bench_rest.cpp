// The cost at rest of the application beside a bare Qt Quick window (one turning square, the
// application's size), measured in the same run on the same virtual display, alternating the
// two so that a slow moment of the machine falls on both:
//
//   - CPU share of one core while waiting for a power bank (startup page), while connected on
//     each page, and with the window hidden on the Power page;
//   - resident memory 1.5 s after the launch;
//   - time from the launch to the first frame swapped.
//
// CPU is the process's own user and system time from /proc over the sample window; the virtual
// X server's share is reported beside it, since drawing costs there too.
//
//     bench_rest [--runs N] [--settle-ms MS] [--sample-ms MS] [--pages 1,2,3,4] [--display]
//
// By default it starts its own Xvfb (2560 x 1440, so the application takes its full 1440 x 1080
// size); --display uses the display of the environment instead (a real desktop, a real GPU).
// The application is the release build of bench_rest_app, linked with the simulated hidapi: the
// benchmark plugs a simulated bank in once the waiting figure is taken.
#include "ProcessMeasures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <unistd.h>
#include <vector>

using quorvantine::bench::monotonicNs;

namespace {

struct Options {
    int runs = 5;
    int settleMs = 2000;
    int sampleMs = 5000;
    std::vector<int> pages{1, 2, 3, 4};
    bool ownDisplay = true;
};

const char* const kPageNames[] = {"", "Power", "Health", "Settings", "Diagnostics"};

// User plus system time of a whole process (all its threads, live and ended), in seconds.
std::optional<double> cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces: fields are counted after its closing parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Percent of one core that each process used over the next `ms` milliseconds.
std::vector<double> cpuShares(const std::vector<qint64>& pids, int ms)
{
    std::vector<std::optional<double>> before;
    for (qint64 pid : pids)
        before.push_back(cpuSeconds(pid));
    const qint64 start = monotonicNs();
    QThread::msleep(ms);
    const double elapsed = double(monotonicNs() - start) / 1e9;
    std::vector<double> shares;
    for (size_t i = 0; i < pids.size(); ++i) {
        const std::optional<double> after = cpuSeconds(pids[i]);
        shares.push_back(before[i] && after ? 100.0 * (*after - *before[i]) / elapsed : -1);
    }
    return shares;
}

// One measured program: its standard output as lines, and its commands.
class Child
{
public:
    Child(const QString& program, const QStringList& arguments, QProcessEnvironment environment, const QString& errorFile)
    {
        environment.insert(QStringLiteral("QV_BENCH_T0_NS"), QString::number(monotonicNs()));
        process.setProcessEnvironment(environment);
        process.setStandardErrorFile(errorFile);
        process.start(program, arguments);
    }

    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            send("quit");
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }

    qint64 pid() const { return process.processId(); }

    void send(const QByteArray& command) { process.write(command + '\n'); }

    // The rest of the first line that starts with `prefix`, waiting up to `timeoutMs` for it.
    std::optional<QByteArray> waitFor(const QByteArray& prefix, int timeoutMs = 20000)
    {
        const qint64 deadline = monotonicNs() + qint64(timeoutMs) * 1000000;
        for (;;) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                lines.push_back(line);
            }
            for (size_t i = 0; i < lines.size(); ++i) {
                if (lines[i].startsWith(prefix)) {
                    const QByteArray rest = lines[i].mid(prefix.size()).trimmed();
                    lines.erase(lines.begin() + qsizetype(i));
                    return rest;
                }
            }
            const qint64 left = (deadline - monotonicNs()) / 1000000;
            if (left <= 0 || process.state() == QProcess::NotRunning)
                return std::nullopt;
            process.waitForReadyRead(int(std::min<qint64>(left, 200)));
        }
    }

private:
    QProcess process;
    std::vector<QByteArray> lines;
};

struct Figures {
    std::map<QString, std::vector<double>> values;
    std::map<QString, QString> notes;
    void add(const QString& name, double value) { values[name].push_back(value); }
};

struct Summary {
    double median = -1, low = -1, high = -1;
};

Summary summarise(std::vector<double> values)
{
    std::erase_if(values, [](double v) { return v < 0; });
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

bool fail(const char* what)
{
    std::fprintf(stderr, "bench_rest: %s\n", what);
    return false;
}

// Start-up, memory, then the window's cost while waiting, on each page and hidden.
bool measureApplication(const QString& folder, const QProcessEnvironment& environment, const Options& options,
                        qint64 serverPid, const QString& errorFile, Figures& app, Figures& server, QSize& size)
{
    Child child(folder + "/bench_rest_app", {}, environment, errorFile);
    const auto firstFrame = child.waitFor("first-frame-ms");
    if (!firstFrame)
        return fail("the application drew no frame (see its standard error above)");
    app.add("first frame", firstFrame->toDouble());
    if (const auto api = child.waitFor("graphics-api"))
        app.notes["graphics"] = QString::fromLatin1(*api);
    if (const auto window = child.waitFor("window")) {
        const QList<QByteArray> wh = window->split(' ');
        size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
    }
    const auto rss = child.waitFor("rss-kb");
    if (!rss)
        return fail("the application reported no memory figure");
    app.add("memory", rss->toDouble() / 1024);

    const auto sample = [&](const QString& name) {
        QThread::msleep(options.settleMs);
        const std::vector<double> shares = cpuShares({child.pid(), serverPid}, options.sampleMs);
        app.add(name, shares[0]);
        server.add(name, shares[1]);
    };
    sample(QStringLiteral("waiting"));

    child.send("plug");
    if (!child.waitFor("connected"))
        return fail("the simulated power bank did not connect");
    for (int page : options.pages) {
        child.send("page " + QByteArray::number(page));
        if (!child.waitFor("ok page"))
            return fail("the application did not change page");
        sample(QString::fromLatin1(kPageNames[page]));
    }
    child.send("page 1");
    child.send("hide");
    if (!child.waitFor("ok hide"))
        return fail("the application did not hide its window");
    sample(QStringLiteral("hidden"));
    return true;
}

bool measureBare(const QString& folder, QProcessEnvironment environment, const Options& options,
                 qint64 serverPid, const QString& errorFile, const QSize& size, Figures& bare, Figures& server)
{
    // The yardstick is what Qt gives any program on this machine, whatever the environment
    // asks of the application.
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    environment.remove(QStringLiteral("QSG_RHI_BACKEND"));
    Child child(folder + "/bench_rest_bare", {QString::number(size.width()), QString::number(size.height())},
                environment, errorFile);
    const auto firstFrame = child.waitFor("first-frame-ms");
    if (!firstFrame)
        return fail("the bare window drew no frame (see its standard error above)");
    bare.add("first frame", firstFrame->toDouble());
    if (const auto api = child.waitFor("graphics-api"))
        bare.notes["graphics"] = QString::fromLatin1(*api);
    const auto rss = child.waitFor("rss-kb");
    if (!rss)
        return fail("the bare window reported no memory figure");
    bare.add("memory", rss->toDouble() / 1024);
    QThread::msleep(options.settleMs);
    const std::vector<double> shares = cpuShares({child.pid(), serverPid}, options.sampleMs);
    bare.add("turning", shares[0]);
    server.add("bare", shares[1]);
    return true;
}

void dumpFile(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() > 0)
        std::fprintf(stderr, "---- %s\n%s\n", qPrintable(path), file.readAll().right(4000).constData());
}

QString cell(const Summary& s, const char* unit, int decimals)
{
    if (s.median < 0)
        return QStringLiteral("-");
    return QStringLiteral("%1 %2 (%3-%4)")
        .arg(s.median, 0, 'f', decimals)
        .arg(QString::fromLatin1(unit))
        .arg(s.low, 0, 'f', decimals)
        .arg(s.high, 0, 'f', decimals);
}

void report(const Options& options, Figures& app, Figures& bare, Figures& server)
{
    const Summary bareCpu = summarise(bare.values["turning"]);
    std::printf("cost at rest: median of %d runs (min-max); CPU as %% of one core over %d ms after %d ms settling\n",
                options.runs, options.sampleMs, options.settleMs);
    std::printf("application draws with %s, the bare window with %s\n\n", qPrintable(app.notes["graphics"]),
                qPrintable(bare.notes["graphics"]));
    std::printf("%-32s %-26s %-26s %-8s %s\n", "figure", "application", "bare window", "ratio", "goal");

    const auto cpuRow = [&](const QString& name, const QString& label, const char* goal, double limit) {
        const Summary a = summarise(app.values[name]);
        if (a.median < 0)
            return;
        std::printf("%-32s %-26s %-26s %-8s %s %s\n", qPrintable(label), qPrintable(cell(a, "%", 1)),
                    qPrintable(cell(bareCpu, "%", 1)),
                    qPrintable(QStringLiteral("%1x").arg(a.median / bareCpu.median, 0, 'f', 2)), goal,
                    limit < 0 ? "" : a.median <= limit ? "met" : "MISSED");
    };
    cpuRow(QStringLiteral("waiting"), QStringLiteral("CPU waiting (startup page)"), "<= 5 %", 5);
    for (int page : options.pages)
        cpuRow(QString::fromLatin1(kPageNames[page]), QStringLiteral("CPU connected, %1 page").arg(kPageNames[page]),
               "<= 25 %", 25);
    cpuRow(QStringLiteral("hidden"), QStringLiteral("CPU hidden window, Power page"), "", -1);

    const auto ratioRow = [&](const QString& name, const QString& label, const char* unit, int decimals,
                              double limit) {
        const Summary a = summarise(app.values[name]);
        const Summary b = summarise(bare.values[name]);
        const double ratio = a.median / b.median;
        std::printf("%-32s %-26s %-26s %-8s <= %.2fx %s\n", qPrintable(label), qPrintable(cell(a, unit, decimals)),
                    qPrintable(cell(b, unit, decimals)), qPrintable(QStringLiteral("%1x").arg(ratio, 0, 'f', 2)),
                    limit, ratio <= limit ? "met" : "MISSED");
    };
    ratioRow(QStringLiteral("memory"), QStringLiteral("resident memory at 1.5 s"), "MiB", 1, 1.15);
    ratioRow(QStringLiteral("first frame"), QStringLiteral("first frame after launch"), "ms", 0, 1.25);

    std::printf("\nvirtual X server beside them, %% of one core:");
    QStringList order{QStringLiteral("waiting")};
    for (int page : options.pages)
        order << QString::fromLatin1(kPageNames[page]);
    order << QStringLiteral("hidden") << QStringLiteral("bare");
    for (const QString& name : order) {
        if (server.values.count(name))
            std::printf("  %s %.1f", qPrintable(name), summarise(server.values[name]).median);
    }
    std::printf("\n");
}

Options parse(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        const QString next = arguments.value(i + 1);
        if (a == QLatin1String("--runs")) {
            options.runs = std::max(1, next.toInt());
            ++i;
        } else if (a == QLatin1String("--settle-ms")) {
            options.settleMs = std::max(0, next.toInt());
            ++i;
        } else if (a == QLatin1String("--sample-ms")) {
            options.sampleMs = std::max(10, next.toInt());
            ++i;
        } else if (a == QLatin1String("--pages")) {
            options.pages.clear();
            for (const QString& page : next.split(QLatin1Char(','))) {
                const int n = page.toInt();
                if (n >= 1 && n <= 4)
                    options.pages.push_back(n);
            }
            ++i;
        } else if (a == QLatin1String("--display")) {
            options.ownDisplay = false;
        } else {
            std::fprintf(stderr, "bench_rest: unknown argument %s\n", qPrintable(a));
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const Options options = parse(application.arguments());
    const QString folder = QCoreApplication::applicationDirPath();
    QTemporaryDir scratch;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A lock folder of our own, and no language chosen in an earlier run.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
    QDir().mkpath(scratch.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(scratch.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess server;
    qint64 serverPid = -1;
    if (options.ownDisplay) {
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("2560x1440x24"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server.waitForStarted(10000) || !server.waitForReadyRead(10000)) {
            std::fprintf(stderr, "bench_rest: Xvfb did not start (is it installed?)\n");
            return 1;
        }
        const QByteArray display = server.readLine().trimmed();
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        serverPid = server.processId();
    }

    const QString appErrors = scratch.filePath(QStringLiteral("app.err"));
    const QString bareErrors = scratch.filePath(QStringLiteral("bare.err"));
    Figures app, bare, serverFigures;
    QSize size(1440, 1080);
    for (int run = 0; run < options.runs; ++run) {
        // The first run also learns the window size the bare window copies.
        const bool appFirst = run % 2 == 0;
        bool ok = true;
        if (appFirst)
            ok = measureApplication(folder, environment, options, serverPid, appErrors, app, serverFigures, size) &&
                 measureBare(folder, environment, options, serverPid, bareErrors, size, bare, serverFigures);
        else
            ok = measureBare(folder, environment, options, serverPid, bareErrors, size, bare, serverFigures) &&
                 measureApplication(folder, environment, options, serverPid, appErrors, app, serverFigures, size);
        if (!ok) {
            dumpFile(appErrors);
            dumpFile(bareErrors);
            return 1;
        }
        std::fprintf(stderr, "run %d of %d done\n", run + 1, options.runs);
    }
    report(options, app, bare, serverFigures);

    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished(5000);
    }
    return 0;
}
