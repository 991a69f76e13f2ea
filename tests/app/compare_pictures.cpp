// Compares two folders of pictures of the same window (say, before and after a change), pixel by
// pixel, and says where they differ. Two renderers seldom antialias an edge alike (one blends an
// edge over two pixels, the other over one; one tints text edges for an LCD's subpixels, the
// other shades them grey), and every such pixel lies between the colours on either side of the
// edge. So a pixel counts as different only when one of its channels lies outside the range
// that channel spans around the same place in the other picture (the pixels within `reach`),
// widened by the tolerance, checked in both directions. A shape that moved, grew, vanished or
// changed colour still shows. Differences are grouped into regions (boxes around touching
// pixels) and, given a third folder, drawn in magenta over a dimmed copy of the second picture
// for a person to look at.
//
//     compare_pictures BEFORE_FOLDER AFTER_FOLDER [DIFF_FOLDER] [--tolerance N] [--reach PIXELS]
//
// Exit status 0 when every picture matches, 1 when any differs or is missing, 2 on bad use.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Options {
    QString before;
    QString after;
    QString diffs;
    int tolerance = 16; // of 255, per colour channel
    int reach = 1;      // how far, in pixels, an antialiased edge reaches
};

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// True when every channel of `pixel` lies within the range that channel spans among the pixels
// of `other` within `reach` of (x, y), widened by the tolerance.
bool withinNeighbourhood(const QImage& other, int x, int y, QRgb pixel, const Options& options)
{
    int low[4] = {255, 255, 255, 255};
    int high[4] = {0, 0, 0, 0};
    for (int dy = -options.reach; dy <= options.reach; ++dy) {
        const int oy = y + dy;
        if (oy < 0 || oy >= other.height())
            continue;
        const auto* line = reinterpret_cast<const QRgb*>(other.constScanLine(oy));
        for (int dx = -options.reach; dx <= options.reach; ++dx) {
            const int ox = x + dx;
            if (ox < 0 || ox >= other.width())
                continue;
            const int channels[4] = {qRed(line[ox]), qGreen(line[ox]), qBlue(line[ox]), qAlpha(line[ox])};
            for (int c = 0; c < 4; ++c) {
                low[c] = std::min(low[c], channels[c]);
                high[c] = std::max(high[c], channels[c]);
            }
        }
    }
    const int channels[4] = {qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)};
    for (int c = 0; c < 4; ++c) {
        if (channels[c] < low[c] - options.tolerance || channels[c] > high[c] + options.tolerance)
            return false;
    }
    return true;
}

struct Comparison {
    long differing = 0;
    std::vector<QRect> regions; // largest first
    QImage picture;             // the second picture, dimmed, with the differences marked
};

Comparison compare(const QImage& before, const QImage& after, const Options& options)
{
    Comparison result;
    const int w = after.width(), h = after.height();
    std::vector<unsigned char> mask(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (channelDistance(a[x], b[x]) <= options.tolerance)
                continue;
            if (withinNeighbourhood(after, x, y, a[x], options) && withinNeighbourhood(before, x, y, b[x], options))
                continue;
            mask[size_t(y) * size_t(w) + size_t(x)] = 1;
            ++result.differing;
        }
    }

    // Regions: boxes around 8-connected differing pixels.
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (mask[size_t(start)] != 1)
            continue;
        QRect box(start % w, start / w, 1, 1);
        stack.push_back(start);
        mask[size_t(start)] = 2;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            box = box.united(QRect(x, y, 1, 1));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    unsigned char& seen = mask[size_t(ny) * size_t(w) + size_t(nx)];
                    if (seen == 1) {
                        seen = 2;
                        stack.push_back(ny * w + nx);
                    }
                }
        }
        result.regions.push_back(box);
    }
    std::sort(result.regions.begin(), result.regions.end(),
              [](const QRect& a, const QRect& b) { return a.width() * a.height() > b.width() * b.height(); });

    if (!options.diffs.isEmpty()) {
        result.picture = after.copy();
        QPainter painter(&result.picture);
        painter.fillRect(result.picture.rect(), QColor(0, 0, 0, 160));
        painter.end();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (mask[size_t(y) * size_t(w) + size_t(x)] != 0)
                    result.picture.setPixel(x, y, qRgb(255, 0, 255));
    }
    return result;
}

Options parse(const QStringList& arguments)
{
    Options options;
    QStringList folders;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--tolerance") && i + 1 < arguments.size())
            options.tolerance = std::clamp(arguments.at(++i).toInt(), 0, 255);
        else if (a == QLatin1String("--reach") && i + 1 < arguments.size())
            options.reach = std::clamp(arguments.at(++i).toInt(), 0, 8);
        else
            folders << a;
    }
    if (folders.size() < 2 || folders.size() > 3) {
        std::fprintf(stderr, "usage: compare_pictures BEFORE_FOLDER AFTER_FOLDER [DIFF_FOLDER] [--tolerance N] "
                             "[--reach PIXELS]\n");
        std::exit(2);
    }
    options.before = folders.at(0);
    options.after = folders.at(1);
    options.diffs = folders.value(2);
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const Options options = parse(application.arguments());
    if (!options.diffs.isEmpty())
        QDir().mkpath(options.diffs);

    const QStringList names = QDir(options.before).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        std::fprintf(stderr, "no pictures in %s\n", qPrintable(options.before));
        return 1;
    }
    bool same = true;
    for (const QString& name : names) {
        const QImage before = QImage(QDir(options.before).filePath(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage after = QImage(QDir(options.after).filePath(name)).convertToFormat(QImage::Format_ARGB32);
        if (after.isNull()) {
            std::printf("%-28s MISSING in %s\n", qPrintable(name), qPrintable(options.after));
            same = false;
            continue;
        }
        if (before.size() != after.size()) {
            std::printf("%-28s SIZE %dx%d against %dx%d\n", qPrintable(name), before.width(), before.height(),
                        after.width(), after.height());
            same = false;
            continue;
        }
        const Comparison result = compare(before, after, options);
        if (result.differing == 0) {
            std::printf("%-28s same\n", qPrintable(name));
            continue;
        }
        same = false;
        std::printf("%-28s %ld pixels differ in %zu regions:", qPrintable(name), result.differing,
                    result.regions.size());
        for (size_t i = 0; i < std::min<size_t>(result.regions.size(), 6); ++i) {
            const QRect& r = result.regions[i];
            std::printf(" %dx%d+%d+%d", r.width(), r.height(), r.x(), r.y());
        }
        std::printf("%s\n", result.regions.size() > 6 ? " ..." : "");
        if (!options.diffs.isEmpty())
            result.picture.save(QDir(options.diffs).filePath(name));
    }
    return same ? 0 : 1;
}
