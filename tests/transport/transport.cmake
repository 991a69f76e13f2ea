quorvantine_add_qtest(tst_deviceprobe SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_deviceprobe.cpp)
quorvantine_add_qtest(tst_hidbridge SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_hidbridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../support/LogWatch.h LABELS threads)
quorvantine_add_qtest(tst_hidautoconnect SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_hidautoconnect.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../support/LogWatch.h LABELS threads)
add_executable(tst_bridgeexit ${CMAKE_CURRENT_LIST_DIR}/tst_bridgeexit.cpp)
target_link_libraries(tst_bridgeexit PRIVATE quorvantine_simhid)
quorvantine_warnings(tst_bridgeexit)
add_test(NAME tst_bridgeexit COMMAND tst_bridgeexit)
set_tests_properties(tst_bridgeexit PROPERTIES LABELS threads PASS_REGULAR_EXPRESSION "clean shutdown"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
quorvantine_add_qtest(tst_hidserviceapi SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_hidserviceapi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../support/LogWatch.h ${CMAKE_CURRENT_LIST_DIR}/../support/SignalRecorder.h
    LIBS quorvantineplugin LABELS threads)
quorvantine_add_qtest(tst_eventlogs SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_eventlogs.cpp LABELS threads)
quorvantine_add_qtest(tst_devicetime SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devicetime.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../support/LogWatch.h LABELS threads)
