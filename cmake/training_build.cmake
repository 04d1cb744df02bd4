# Native programs of the project built on its own, as tools of another build: the build of the
# game's code for the browser needs the icon tool, and the profile-guided builds the search's
# training program. Each is brought up to date at every build; under make it shares the jobs of
# the build that includes it.
include(ExternalProject)

# The project's program `target` built in buildDir, with the CMake arguments after it.
function(chess_native_build name buildDir target)
  if(CMAKE_GENERATOR MATCHES "Make")
    set(make $(MAKE) ${target})
  else()
    set(make ${CMAKE_COMMAND} --build ${buildDir} --target ${target})
  endif()
  ExternalProject_Add(${name}
    SOURCE_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..
    BINARY_DIR ${buildDir}
    CMAKE_ARGS
      -DCMAKE_BUILD_TYPE=Release -DCHESS_PROFILE_SEARCH=OFF -DCHESS_WINDOW=OFF -DBUILD_TESTING=OFF
      ${ARGN}
    BUILD_COMMAND ${make}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${buildDir}/${target}
    INSTALL_COMMAND "")
endfunction()

# The search's training program (tools/pgo/search_training.cpp) built by the given compiler with
# the given flags: the copy of the game whose run gives the counts of a profile-guided build.
function(chess_training_build name buildDir compiler cxxFlags linkerFlags)
  chess_native_build(${name} ${buildDir} search_training -DCMAKE_CXX_COMPILER=${compiler}
    -DCMAKE_CXX_FLAGS=${cxxFlags} -DCMAKE_EXE_LINKER_FLAGS=${linkerFlags})
endfunction()
