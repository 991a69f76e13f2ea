target_sources(quorvantine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DeviceCommands.h
    ${CMAKE_CURRENT_LIST_DIR}/DeviceProbe.h
    ${CMAKE_CURRENT_LIST_DIR}/DeviceProbe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidBridge.h
    ${CMAKE_CURRENT_LIST_DIR}/HidBridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidAutoConnect.h
    ${CMAKE_CURRENT_LIST_DIR}/HidAutoConnect.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReplyFrame.h
    ${CMAKE_CURRENT_LIST_DIR}/ReplyFrame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidServiceApi.h
    ${CMAKE_CURRENT_LIST_DIR}/HidServiceApi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidServiceApiEvents.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidServiceApiClock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetworkTime.h
    ${CMAKE_CURRENT_LIST_DIR}/NetworkTime.cpp)
# The generated QML type registrations include registered headers by bare file name.
target_include_directories(quorvantine PRIVATE ${CMAKE_CURRENT_LIST_DIR})
