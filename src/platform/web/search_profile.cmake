# Profile-guided optimisation of the browser's build, as the native build has it. The search's
# training run (tools/pgo/search_training.cpp) is built natively, in search-profile/, by the clang
# that emscripten compiles with, with counters on every branch; it is run, and the game's code here
# is compiled with its counts. Clang finds a routine's counts by its name, and the standard
# library's types are named apart in the two builds (std::array natively, std::__2::array here):
# profile_names.txt lists the names that are the same. The counts are made anew whenever the code
# changes. Without that clang, its profile runtime or llvm-profdata the page is built as usual.
find_program(CHESS_EM_CONFIG em-config)
if(CHESS_EM_CONFIG)
  execute_process(COMMAND ${CHESS_EM_CONFIG} LLVM_ROOT OUTPUT_VARIABLE CHESS_LLVM_ROOT
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
find_program(CHESS_NATIVE_CLANG clang++ PATHS ${CHESS_LLVM_ROOT} NO_DEFAULT_PATH)
find_program(CHESS_PROFDATA llvm-profdata PATHS ${CHESS_LLVM_ROOT} NO_DEFAULT_PATH)
if(CHESS_NATIVE_CLANG)
  execute_process(COMMAND ${CHESS_NATIVE_CLANG} --print-runtime-dir
    OUTPUT_VARIABLE CHESS_CLANG_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT CHESS_NATIVE_CLANG OR NOT CHESS_PROFDATA
   OR NOT EXISTS "${CHESS_CLANG_RUNTIME}/libclang_rt.profile-x86_64.a")
  message(STATUS "No native clang with its profile runtime and llvm-profdata beside emscripten: "
                 "the page is built without the search's profile")
  return()
endif()

include(${CHESS_ROOT}/cmake/training_build.cmake)
set(CHESS_PROFILE_DIR ${CMAKE_BINARY_DIR}/search-profile)
set(CHESS_PROFILE_BUILD ${CHESS_PROFILE_DIR}/build)
set(CHESS_PROFILE_DATA ${CHESS_PROFILE_DIR}/search.profdata)
chess_training_build(web_search_training_build ${CHESS_PROFILE_BUILD} ${CHESS_NATIVE_CLANG}
  -fprofile-instr-generate -fprofile-instr-generate)
add_custom_command(OUTPUT ${CHESS_PROFILE_DATA}
  COMMAND ${CMAKE_COMMAND} -DTRAINER=${CHESS_PROFILE_BUILD}/search_training
          -DPROFDATA=${CHESS_PROFDATA} -DOUTPUT=${CHESS_PROFILE_DATA}
          -P ${WEB_DIR}/run_training.cmake
  DEPENDS ${CHESS_PROFILE_BUILD}/search_training ${WEB_DIR}/run_training.cmake
  COMMENT "Running the search's training for the page's profile"
  VERBATIM)
add_custom_target(web_search_profile DEPENDS ${CHESS_PROFILE_DATA})
add_dependencies(web_search_profile web_search_training_build)
add_dependencies(chess_web_game web_search_profile)
get_target_property(CHESS_WEB_GAME_SOURCES chess_web_game SOURCES)
set_source_files_properties(${CHESS_WEB_GAME_SOURCES} PROPERTIES
  OBJECT_DEPENDS "${CHESS_PROFILE_DATA};${WEB_DIR}/profile_names.txt")
# Code that the training never runs (the page's own platform code) is optimised as usual.
target_compile_options(chess_web_game PRIVATE -fprofile-instr-use=${CHESS_PROFILE_DATA}
  -fprofile-remapping-file=${WEB_DIR}/profile_names.txt -Wno-profile-instr-unprofiled
  -Wno-profile-instr-out-of-date)
