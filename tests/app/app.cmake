# Window sizing and the platform layer's decisions.
quorvantine_add_qtest(tst_windowsizing SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_windowsizing.cpp)
quorvantine_add_qtest(tst_relocation SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_relocation.cpp)
# The scene graph for the machine: the decision table and the OpenGL renderer probe, run first
# thing in a process of its own as start-up runs it (one case starts an Xvfb of its own).
qt_add_executable(renderer_probe_runner ${CMAKE_CURRENT_LIST_DIR}/renderer_probe_runner.cpp)
target_link_libraries(renderer_probe_runner PRIVATE quorvantine)
quorvantine_warnings(renderer_probe_runner)
quorvantine_add_qtest(tst_scenegraphchoice SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_scenegraphchoice.cpp)
add_dependencies(tst_scenegraphchoice renderer_probe_runner)

# Every QML file of the module through qmllint, with the import paths and resource map that
# qt_add_qml_module generated for it. Any warning fails the test.
add_test(NAME qmllint COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target quorvantine_qmllint)
set_tests_properties(qmllint PROPERTIES LABELS qml TIMEOUT 300)

# Offscreen pictures of the shell for a person to look at (scripts/screenshots.sh); not a test.
qt_add_executable(render_shell ${CMAKE_CURRENT_LIST_DIR}/render_shell.cpp)
target_link_libraries(render_shell PRIVATE quorvantine quorvantineplugin quorvantine_simhid Qt6::Quick Qt6::Test)
quorvantine_warnings(render_shell)

# The Power page fed by the simulated bank, in both languages (scripts/screenshots.sh); not a test.
qt_add_executable(render_power ${CMAKE_CURRENT_LIST_DIR}/render_power.cpp)
target_link_libraries(render_power PRIVATE quorvantine quorvantineplugin quorvantine_simhid Qt6::Quick Qt6::Test)
quorvantine_warnings(render_power)

# The Settings page fed by the simulated bank, in both languages, with and without its display
# panel (scripts/screenshots.sh); not a test.
qt_add_executable(render_settings ${CMAKE_CURRENT_LIST_DIR}/render_settings.cpp)
target_link_libraries(render_settings PRIVATE quorvantine quorvantineplugin quorvantine_simhid Qt6::Quick Qt6::Test)
quorvantine_warnings(render_settings)

# The Settings page's acknowledgement handlers and their console lines.
quorvantine_add_qtest(tst_settingspage_results SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_settingspage_results.cpp
    LIBS quorvantine quorvantineplugin Qt6::Quick LABELS qml)

# The Diagnostics page fed by the simulated bank, both logs in both languages
# (scripts/screenshots.sh); not a test.
qt_add_executable(render_diagnostics ${CMAKE_CURRENT_LIST_DIR}/render_diagnostics.cpp)
target_link_libraries(render_diagnostics PRIVATE quorvantine quorvantineplugin quorvantine_simhid Qt6::Quick Qt6::Test)
quorvantine_warnings(render_diagnostics)

# The Power page in a QML engine, fed by the simulated bank through the real bridge.
quorvantine_add_qtest(tst_powerpage_device SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_powerpage_device.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../support/LogWatch.h LIBS quorvantineplugin Qt6::Quick LABELS threads qml)

# The Diagnostics page in a QML engine, fed by the simulated bank through the real bridge; its report.
quorvantine_add_qtest(tst_diagnosticspage_device SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_diagnosticspage_device.cpp
    LIBS quorvantineplugin Qt6::Quick LABELS threads qml)

# Start-up as a process: the single-instance lock and a window that fails to load.
qt_add_executable(startup_runner ${CMAKE_CURRENT_LIST_DIR}/startup_runner.cpp)
target_link_libraries(startup_runner PRIVATE quorvantine quorvantineplugin quorvantine_simhid)
quorvantine_warnings(startup_runner)
quorvantine_add_qtest(tst_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_startup.cpp)
add_dependencies(tst_startup startup_runner)

# Pictures of the real main window with and without the simulated power bank
# (scripts/screenshots.sh); not a test.
qt_add_executable(screenshot_main ${CMAKE_CURRENT_LIST_DIR}/screenshot_main.cpp)
target_link_libraries(screenshot_main PRIVATE quorvantine quorvantineplugin quorvantine_simhid Qt6::Test)
quorvantine_warnings(screenshot_main)

# The real main window drawn by the scene graph chosen where OpenGL is a software rasteriser,
# canvases included.
quorvantine_add_qtest(tst_softwaredrawing SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_softwaredrawing.cpp
    LIBS quorvantineplugin Qt6::Quick LABELS qml)

# Device text in the real main window: never parsed as markup, never a network request.
quorvantine_add_qtest(tst_devicetext SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devicetext.cpp
    LIBS quorvantineplugin Qt6::Quick LABELS qml)

# The Health page fed by the simulated bank, in both languages, with and without a protection
# event (scripts/screenshots.sh); not a test.
qt_add_executable(render_health ${CMAKE_CURRENT_LIST_DIR}/render_health.cpp)
target_link_libraries(render_health PRIVATE quorvantine quorvantineplugin quorvantine_simhid Qt6::Quick Qt6::Test)
quorvantine_warnings(render_health)

# The Health page in a QML engine beside the sidebar, fed by the simulated bank through the real
# bridge, on an animation clock the test moves.
quorvantine_add_qtest(tst_healthpage_device SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_healthpage_device.cpp
    LIBS quorvantineplugin Qt6::Quick LABELS threads qml)

# Two folders of window pictures compared pixel by pixel, with room for antialiasing
# (scripts/compare-screenshots.sh); not a test.
qt_add_executable(compare_pictures ${CMAKE_CURRENT_LIST_DIR}/compare_pictures.cpp)
target_link_libraries(compare_pictures PRIVATE Qt6::Gui)
quorvantine_warnings(compare_pictures)
