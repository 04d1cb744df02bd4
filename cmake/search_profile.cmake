# Runs the search's training program for the counts of the profile-guided build. The counts of an
# earlier run are removed first, so that they always come from the code of this build; when the
# program fails, the build goes on without them.
#
# Arguments (-D): TRAINER, the program; COUNTS, the folder it writes the counts in; STAMP, the
# file written at the end.
file(REMOVE_RECURSE "${COUNTS}")
execute_process(COMMAND "${TRAINER}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(WARNING "The search's training run failed (${result}); the build goes on without it.")
  file(REMOVE_RECURSE "${COUNTS}")
endif()
file(TOUCH "${STAMP}")
