# Helpers shared by the subsystem folders.

# rivaze_library(NAME DIR [GLOB pattern] DEPS ...): a static library of every .cpp in DIR
# (or those matching GLOB), picked up again whenever a file is added.
function(rivaze_library name dir)
  cmake_parse_arguments(ARG "" "GLOB" "DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_GLOB)
    set(ARG_GLOB "*.cpp")
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/${ARG_GLOB})
  foreach(_ex IN LISTS ARG_EXCLUDE)
    file(GLOB _exsrcs CONFIGURE_DEPENDS ${dir}/${_ex})
    if(_exsrcs)
      list(REMOVE_ITEM _srcs ${_exsrcs})
    endif()
  endforeach()
  # Headers follow the sources' pattern, so that a library holding part of a folder does not
  # run moc over the other part's headers.
  string(REGEX REPLACE "\\.cpp$" ".h" _hglob "${ARG_GLOB}")
  file(GLOB _hdrs CONFIGURE_DEPENDS ${dir}/${_hglob})
  add_library(${name} STATIC ${_srcs} ${_hdrs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# rivaze_gtest(NAME DIR [GLOB pattern] DEPS ...): one test program of every .cpp in DIR (or those
# matching GLOB), registered with CTest (each GoogleTest case becomes its own CTest test).
function(rivaze_gtest name dir)
  cmake_parse_arguments(ARG "" "GLOB" "DEPS" ${ARGN})
  if(NOT ARG_GLOB)
    set(ARG_GLOB "*.cpp")
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/${ARG_GLOB})
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    RIVAZE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" RIVAZE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "FOLVANE_HEADLESS=1;QT_QPA_PLATFORM=offscreen")
endfunction()
