# CHESS_CORE_SOURCES: the game's own code and the platform pieces that every backend shares. The
# native build and the browser's (src/platform/web) both read this list.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH chess_source_root)
file(GLOB_RECURSE CHESS_CORE_SOURCES CONFIGURE_DEPENDS
  ${chess_source_root}/src/game/*.cpp ${chess_source_root}/src/gfx/*.cpp
  ${chess_source_root}/src/input/*.cpp ${chess_source_root}/src/rules/*.cpp
  ${chess_source_root}/src/movegen/*.cpp ${chess_source_root}/src/search/*.cpp
  ${chess_source_root}/src/timer/*.cpp ${chess_source_root}/src/platform/core/*.cpp)
