// Renders the shell's parts offscreen to PNG files for a person to look at: the startup page at
// moments of its animation in both languages, the window controls in each hover state, the
// sidebar in both languages and with the warning dot, and every image of the module as Qt
// draws it. Not a test: scripts/screenshots.sh runs it.
//
//     render_shell OUTPUT_FOLDER

#include "ManualAnimationClock.h"
#include "RenderTool.h"
#include "common/I18n.h"

#include <QtQml/qqmlextensionplugin.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

using quorvantine::common::I18n;
using quorvantine::transport::HidServiceApi;
using namespace quorvantine::testing;

namespace {

struct Shot {
    QString name;
    qint64 atMs = 0;                          // animation time at which the picture is taken
    std::function<void(QQuickView&)> prepare; // pointer moves and the like, after the clock
};

class Renderer
{
public:
    Renderer(QQmlEngine& engine, QString outputFolder, ManualAnimationClock& clock)
        : engine(engine), folder(std::move(outputFolder)), clock(clock)
    {}

    // Shows `qml` (an Item of the given size) and saves one picture per shot, each from a fresh
    // instance so that animations start at 0.
    bool render(const QByteArray& qml, QSize size, const QList<Shot>& shots)
    {
        for (const Shot& shot : shots) {
            QQuickView view(&engine, nullptr);
            if (!showQml(view, qml, size, shot.name))
                return false;
            settle();
            clock.advanceBy(0);
            clock.advanceBy(shot.atMs);
            if (shot.prepare)
                shot.prepare(view);
            settle();
            if (!saveView(view, folder, shot.name + QStringLiteral(".png")))
                return false;
        }
        return true;
    }

private:
    // Lets queued starts of animations and canvas repaints run; the clock stays where it is.
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QTest::qWait(1);
    }

    QQmlEngine& engine;
    QString folder;
    ManualAnimationClock& clock;
};

void hover(QQuickView& view, QPoint at)
{
    QTest::mouseMove(&view, at);
}

} // namespace

int main(int argc, char** argv)
{
    RenderSession session(argc, argv, "render_shell");
    if (!session.ready())
        return 2;

    ManualAnimationClock clock;
    clock.install();
    Renderer renderer(session.engine, session.options->folder, clock);
    bool ok = true;

    for (const bool english : {true, false}) {
        I18n::instance()->setLanguage(english ? I18n::englishLocale() : I18n::chineseLocale());
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("zh");

        ok &= renderer.render(R"(
            import Quorvantine
            StartupPage { width: 1440; height: 960 }
        )",
                              {1440, 960},
                              {{QStringLiteral("startup_%1_0500ms").arg(lang), 500, {}},
                               {QStringLiteral("startup_%1_1000ms").arg(lang), 1000, {}},
                               {QStringLiteral("startup_%1_1750ms").arg(lang), 1750, {}}});
    }

    // The sidebar as the main window places it: 60 from the left, 960 high.
    for (const bool english : {true, false}) {
        I18n::instance()->setLanguage(english ? I18n::englishLocale() : I18n::chineseLocale());
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("zh");
        ok &= renderer.render(R"(
            import QtQuick
            import Quorvantine
            Rectangle {
                width: 220; height: 960; color: Theme.pageBackground
                Sidebar { x: 60; width: 100; height: 960; currentIndex: 1 }
            }
        )",
                              {220, 960}, {{QStringLiteral("sidebar_%1").arg(lang), 0, {}}});
    }
    I18n::instance()->setLanguage(I18n::englishLocale());
    // An abnormal current event, as the device would report it, with the Health page open and not.
    for (const int page : {2, 3}) {
        ok &= renderer.render(QStringLiteral(R"(
            import QtQuick
            import Quorvantine
            Rectangle {
                width: 220; height: 960; color: Theme.pageBackground
                Sidebar { x: 60; width: 100; height: 960; currentIndex: %1 }
            }
        )")
                                  .arg(page)
                                  .toUtf8(),
                              {220, 960},
                              {{QStringLiteral("sidebar_warning_page%1").arg(page), 0,
                                [](QQuickView&) { emit HidServiceApi::instance()->currentEvent(1, 4); }}});
    }

    // At three times the design size, with room around: the buttons are small.
    const QByteArray controls = R"(
        import QtQuick
        import Quorvantine
        Item {
            width: 300; height: 120
            WindowControls { x: 20; y: 10; scale: 3; transformOrigin: Item.TopLeft }
        }
    )";
    ok &= renderer.render(controls, {300, 120},
                          {{QStringLiteral("window_controls"), 0,
                            [](QQuickView& v) {
                                hover(v, {290, 110});
                            }},
                           {QStringLiteral("window_controls_hover_minimize"), 0,
                            [](QQuickView& v) {
                                hover(v, {20 + 17 * 3, 10 + 17 * 3});
                            }},
                           {QStringLiteral("window_controls_hover_close"), 0, [](QQuickView& v) {
                                hover(v, {20 + 59 * 3, 10 + 17 * 3});
                            }}});

    // Every image of the module on the sidebar's colours, at twice its size.
    ok &= renderer.render(R"(
        import QtQuick
        Rectangle {
            color: "#323232"
            Flow {
                anchors.fill: parent; anchors.margins: 16; spacing: 24
                Repeater {
                    model: ["home_title", "tab_power", "tab_power_select", "tab_health", "tab_health_select",
                            "tab_health_dot", "tab_health_select_dot", "tab_settings", "tab_settings_select",
                            "tab_diagnostics", "tab_diagnostics_select"]
                    Image {
                        required property string modelData
                        source: "qrc:/qt/qml/Quorvantine/app/qml/assets/" + modelData + ".svg"
                        width: sourceSize.width * 2; height: sourceSize.height * 2
                    }
                }
                Image { source: "qrc:/app/icons/app-icon.png"; width: 128; height: 128 }
            }
        }
    )",
                          {720, 340}, {{QStringLiteral("assets"), 0, {}}});

    clock.uninstall();
    return ok ? 0 : 1;
}
