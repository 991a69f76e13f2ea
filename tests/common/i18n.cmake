# Language service, vocabularies and translation catalogs.
quorvantine_add_qtest(tst_i18n SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_i18n.cpp)

quorvantine_add_qtest(tst_i18ncatalogs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_i18ncatalogs.cpp)
# The catalogs and the QML are read from the source tree.
target_compile_definitions(tst_i18ncatalogs PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
