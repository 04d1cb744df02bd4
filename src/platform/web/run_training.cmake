# Runs the search's training program, built with clang's counters, and merges the counts that it
# writes into the profile that the page's build reads. A failed run fails the build: the page is
# never compiled with counts of another version of the code.
#
# Arguments (-D): TRAINER, the program; PROFDATA, llvm-profdata; OUTPUT, the profile.
get_filename_component(folder "${OUTPUT}" DIRECTORY)
set(raw "${folder}/training.profraw")
file(REMOVE "${raw}" "${OUTPUT}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "LLVM_PROFILE_FILE=${raw}" "${TRAINER}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The search's training run failed (${result})")
endif()
execute_process(COMMAND "${PROFDATA}" merge -o "${OUTPUT}" "${raw}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "llvm-profdata could not merge the training's counts (${result})")
endif()
file(REMOVE "${raw}")
