# The build monitor's sources, added to ziv_driver (and compiled into its tests).
set(ZIV_MONITOR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/build_monitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_line.cpp)
