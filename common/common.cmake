# Sources of common/ beyond the codec's own (crc16 and the log are in QV_CODEC_SOURCES).
include(${CMAKE_CURRENT_LIST_DIR}/i18n.cmake OPTIONAL)
