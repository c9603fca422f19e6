# The script walk and the command compilers (paths relative to msidb/).
set(ZIV_WALK_SOURCES
  script_walk.cpp
  walk_state.cpp
  line_compilation.cpp
  install_commands.cpp
  install_files.cpp
  find_matching_files.cpp
  file_masks.cpp
  payload_storage.cpp)
