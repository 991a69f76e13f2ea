# Language service, device-code vocabularies and the id-based translation catalogs.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

target_sources(quorvantine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/I18n.h
    ${CMAKE_CURRENT_LIST_DIR}/I18n.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceVocabulary.cpp)
# The generated QML type registrations include registered headers by bare file name.
target_include_directories(quorvantine PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# Catalogs compiled at build time into ":/i18n/qml_en.qm" and ":/i18n/qml_zh.qm".
# -idbased: without it qsTrId finds nothing.
set(QV_I18N_TS_FILES
    ${CMAKE_CURRENT_LIST_DIR}/../i18n/qml_en.ts
    ${CMAKE_CURRENT_LIST_DIR}/../i18n/qml_zh.ts)
set(QV_I18N_QM_DIR ${CMAKE_CURRENT_BINARY_DIR}/i18n)
set_source_files_properties(${QV_I18N_TS_FILES} PROPERTIES OUTPUT_LOCATION ${QV_I18N_QM_DIR})
qt6_add_lrelease(quorvantine
    TS_FILES ${QV_I18N_TS_FILES}
    OPTIONS -idbased
    QM_FILES_OUTPUT_VARIABLE QV_I18N_QM_FILES)
qt6_add_resources(quorvantine "i18n"
    PREFIX "/i18n"
    BASE ${QV_I18N_QM_DIR}
    FILES ${QV_I18N_QM_FILES})
