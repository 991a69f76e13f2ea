# Self-test of the simulated power bank and the test-only hidapi.
quorvantine_add_qtest(tst_simulatedhid SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_simulatedhid.cpp LABELS threads)
# Self-test of the simulated device's answers; its state is changed while the bank answers.
quorvantine_add_qtest(tst_simulateddevice SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_simulateddevice.cpp LABELS threads)
