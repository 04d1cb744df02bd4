# The search's training program (tools/pgo/search_training.cpp) built on its own in buildDir by
# the given compiler with the given flags: the copy of the game whose run gives the counts of a
# profile-guided build. It is brought up to date at every build; under make it shares the jobs of
# the build that includes it.
include(ExternalProject)
function(chess_training_build name buildDir compiler cxxFlags linkerFlags)
  if(CMAKE_GENERATOR MATCHES "Make")
    set(make $(MAKE) search_training)
  else()
    set(make ${CMAKE_COMMAND} --build ${buildDir} --target search_training)
  endif()
  ExternalProject_Add(${name}
    SOURCE_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..
    BINARY_DIR ${buildDir}
    CMAKE_ARGS
      -DCMAKE_BUILD_TYPE=Release -DCHESS_PROFILE_SEARCH=OFF -DCHESS_WINDOW=OFF -DBUILD_TESTING=OFF
      -DCMAKE_CXX_COMPILER=${compiler} -DCMAKE_CXX_FLAGS=${cxxFlags}
      -DCMAKE_EXE_LINKER_FLAGS=${linkerFlags}
    BUILD_COMMAND ${make}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${buildDir}/search_training
    INSTALL_COMMAND "")
endfunction()
