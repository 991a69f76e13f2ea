# The Qt Quick Test runner: runs every tst_*.qml of this folder against the product's QML
# module, compiled into the runner from the static library.
qt_add_executable(tst_qml ${CMAKE_CURRENT_LIST_DIR}/tst_qml.cpp ${CMAKE_CURRENT_LIST_DIR}/QmlSimulatedDevice.h)
target_link_libraries(tst_qml PRIVATE quorvantine quorvantineplugin quorvantine_simhid Qt6::QuickTest)
target_compile_definitions(tst_qml PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}")
quorvantine_warnings(tst_qml)

# Listed for IDEs only; the runner finds the files in QUICK_TEST_SOURCE_DIR at run time.
file(GLOB QV_QML_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tst_*.qml)
target_sources(tst_qml PRIVATE ${QV_QML_TEST_FILES})

add_test(NAME tst_qml COMMAND tst_qml)
set_tests_properties(tst_qml PROPERTIES
    LABELS qml
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FORCE_STDERR_LOGGING=1")
