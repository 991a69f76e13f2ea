quorvantine_add_qtest(tst_deviceprobe SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_deviceprobe.cpp)
quorvantine_add_qtest(tst_hidbridge SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_hidbridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../support/LogWatch.h LABELS threads)
quorvantine_add_qtest(tst_hidautoconnect SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_hidautoconnect.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../support/LogWatch.h LABELS threads)
