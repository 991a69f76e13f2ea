# Sources of common/ beyond the codec's own (crc16 and the log are in QV_CODEC_SOURCES).
include(${CMAKE_CURRENT_LIST_DIR}/i18n.cmake OPTIONAL)

# Exports started from the QML pages (a QML singleton).
target_sources(quorvantine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PdfExporter.h
    ${CMAKE_CURRENT_LIST_DIR}/PdfExporter.cpp)
