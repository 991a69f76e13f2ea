# The application shell: window sizing, the platform layer, and the QML of the main window's
# shared parts (theme, components, startup page) with their images, fonts and icon.
find_package(Qt6 REQUIRED COMPONENTS Svg QuickControls2)
# Images are SVG: the image-format plugin must be there at run time.
target_link_libraries(quorvantine PUBLIC Qt6::Svg Qt6::QuickControls2)
# The OpenGL renderer probe opens Xlib and libGL at run time, in a child process only.
target_link_libraries(quorvantine PRIVATE ${CMAKE_DL_LIBS})

target_sources(quorvantine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Startup.h
    ${CMAKE_CURRENT_LIST_DIR}/Startup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InstanceLock.h
    ${CMAKE_CURRENT_LIST_DIR}/InstanceLock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowSizing.h
    ${CMAKE_CURRENT_LIST_DIR}/WindowSizing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SceneGraphChoice.h
    ${CMAKE_CURRENT_LIST_DIR}/SceneGraphChoice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuickDialogOwner.h
    ${CMAKE_CURRENT_LIST_DIR}/QuickDialogOwner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/PlatformLayer.h
    ${CMAKE_CURRENT_LIST_DIR}/platform/Relocation.h
    ${CMAKE_CURRENT_LIST_DIR}/platform/Relocation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/GenericPlatform.cpp)
# The generated QML type registrations include registered headers by bare file name.
target_include_directories(quorvantine PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# Relative to the top folder, where the module is made: qt_add_qml_module takes a relative
# path as the file's place in the module (app/qml/...), an absolute one as it stands.
file(RELATIVE_PATH QV_APP_QML_DIR ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/qml)

# Must be set before qt_add_qml_module, or every Theme.x is undefined at run time.
set_source_files_properties(${QV_APP_QML_DIR}/theme/Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)

list(APPEND QV_QML_FILES
    ${QV_APP_QML_DIR}/Main.qml
    ${QV_APP_QML_DIR}/theme/Theme.qml
    ${QV_APP_QML_DIR}/animations/ConnectionRings.qml
    ${QV_APP_QML_DIR}/animations/CycleSpinMotion.qml
    ${QV_APP_QML_DIR}/components/AppText.qml
    ${QV_APP_QML_DIR}/components/PageShell.qml
    ${QV_APP_QML_DIR}/components/Sidebar.qml
    ${QV_APP_QML_DIR}/components/WindowControls.qml
    ${QV_APP_QML_DIR}/components/PortCard.qml
    ${QV_APP_QML_DIR}/components/TopRoundedRectangle.qml
    ${QV_APP_QML_DIR}/components/PanelTitleBar.qml
    ${QV_APP_QML_DIR}/components/PanelScrollBar.qml
    ${QV_APP_QML_DIR}/components/CornerMask.js
    ${QV_APP_QML_DIR}/components/AppSlider.qml
    ${QV_APP_QML_DIR}/components/FaultPanel.qml
    ${QV_APP_QML_DIR}/components/DiagnosticTable.qml
    ${QV_APP_QML_DIR}/components/SaveFileDialog.qml
    ${QV_APP_QML_DIR}/pages/DiagnosticsPage.qml
    ${QV_APP_QML_DIR}/pages/HealthPage.qml
    ${QV_APP_QML_DIR}/pages/PowerPage.qml
    ${QV_APP_QML_DIR}/pages/SettingsPage.qml
    ${QV_APP_QML_DIR}/pages/StartupPage.qml)

# Images, fonts and the per-folder qmldir files beside the QML, under the module's prefix:
# QML names them by paths relative to the file that uses them. The per-folder qmldir files
# hold only a "prefer" line, so that a folder's implicit import adds no second copy of the
# module's types.
set(QV_APP_ASSETS
    ${QV_APP_QML_DIR}/assets/home_title.svg
    ${QV_APP_QML_DIR}/assets/tab_power.svg
    ${QV_APP_QML_DIR}/assets/tab_power_select.svg
    ${QV_APP_QML_DIR}/assets/tab_health.svg
    ${QV_APP_QML_DIR}/assets/tab_health_select.svg
    ${QV_APP_QML_DIR}/assets/tab_health_dot.svg
    ${QV_APP_QML_DIR}/assets/tab_health_select_dot.svg
    ${QV_APP_QML_DIR}/assets/tab_settings.svg
    ${QV_APP_QML_DIR}/assets/tab_settings_select.svg
    ${QV_APP_QML_DIR}/assets/tab_diagnostics.svg
    ${QV_APP_QML_DIR}/assets/tab_diagnostics_select.svg
    ${QV_APP_QML_DIR}/assets/power_output_big.svg
    ${QV_APP_QML_DIR}/assets/power_input_big.svg
    ${QV_APP_QML_DIR}/assets/power_output_italic.svg
    ${QV_APP_QML_DIR}/assets/power_input_italic.svg
    ${QV_APP_QML_DIR}/assets/power_none.svg
    ${QV_APP_QML_DIR}/assets/power_c.svg
    ${QV_APP_QML_DIR}/assets/power_a.svg
    ${QV_APP_QML_DIR}/assets/power_w.svg
    ${QV_APP_QML_DIR}/assets/power_input_small.svg
    ${QV_APP_QML_DIR}/assets/power_output_small.svg
    ${QV_APP_QML_DIR}/assets/power_cable.svg
    ${QV_APP_QML_DIR}/assets/brightness_empty.svg
    ${QV_APP_QML_DIR}/assets/brightness_half.svg
    ${QV_APP_QML_DIR}/assets/brightness_full.svg
    ${QV_APP_QML_DIR}/assets/screen_timeout.svg
    ${QV_APP_QML_DIR}/assets/reset_default.svg
    ${QV_APP_QML_DIR}/assets/flight.svg
    ${QV_APP_QML_DIR}/assets/battery_heart.svg
    ${QV_APP_QML_DIR}/assets/circle_routing.svg
    ${QV_APP_QML_DIR}/assets/circle_rails.svg
    ${QV_APP_QML_DIR}/assets/thermometer_1.svg
    ${QV_APP_QML_DIR}/assets/thermometer_2.svg
    ${QV_APP_QML_DIR}/assets/thermometer_3.svg
    ${QV_APP_QML_DIR}/assets/thermometer_4.svg
    ${QV_APP_QML_DIR}/assets/thermometer_5.svg
    ${QV_APP_QML_DIR}/assets/thermometer_6.svg
    ${QV_APP_QML_DIR}/assets/health_warning.svg
    ${QV_APP_QML_DIR}/assets/health_safety.svg
    ${QV_APP_QML_DIR}/assets/diagnostics_arrow.svg
    ${QV_APP_QML_DIR}/assets/diagnostics_report.svg
    # Rendered from assets/source by scripts/make-protocol-logos.sh.
    ${QV_APP_QML_DIR}/assets/protocol_qi.png
    ${QV_APP_QML_DIR}/assets/protocol_qi2.png)
qt_add_resources(quorvantine "quorvantine_qml_assets"
    PREFIX "/qt/qml/Quorvantine"
    BASE ${PROJECT_SOURCE_DIR}
    FILES
        ${QV_APP_ASSETS}
        ${QV_APP_QML_DIR}/fonts/SuisseIntl-Thin.otf
        ${QV_APP_QML_DIR}/fonts/SuisseIntl-Regular.otf
        ${QV_APP_QML_DIR}/fonts/SuisseIntl-SemiBold.otf
        ${QV_APP_QML_DIR}/qmldir
        ${QV_APP_QML_DIR}/theme/qmldir
        ${QV_APP_QML_DIR}/components/qmldir
        ${QV_APP_QML_DIR}/pages/qmldir
        ${QV_APP_QML_DIR}/animations/qmldir)

qt_add_resources(quorvantine "quorvantine_icon"
    PREFIX "/"
    BASE ${PROJECT_SOURCE_DIR}
    FILES ${CMAKE_CURRENT_LIST_DIR}/icons/app-icon.png)

# The application: the product library and its QML module, with the system's hidapi.
qt_add_executable(quorvantine_app ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
set_target_properties(quorvantine_app PROPERTIES OUTPUT_NAME quorvantine)
target_link_libraries(quorvantine_app PRIVATE quorvantine quorvantineplugin PkgConfig::HIDAPI)
quorvantine_warnings(quorvantine_app)
