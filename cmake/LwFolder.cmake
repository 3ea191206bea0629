# lw_folder(TARGET <library> TESTS <test executable> [TEST_LIBS lib...] [DISPLAY])
# Adds every .cpp of the current folder to <library>, except the test files (*_test.cpp and
# test helpers *_test_support.cpp), which form the folder's GoogleTest executable <test executable>.
# New files join the build at the next build without editing any CMakeLists.txt.
function(lw_folder)
  cmake_parse_arguments(ARG "DISPLAY" "TARGET;TESTS" "TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*_test_support.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(sources)
    target_sources(${ARG_TARGET} PRIVATE ${sources})
  endif()
  if(tests AND ARG_TESTS)
    set(display "")
    if(ARG_DISPLAY)
      set(display DISPLAY)
    endif()
    lw_add_test_executable(${ARG_TESTS} SOURCES ${tests} LIBS ${ARG_TARGET} ${ARG_TEST_LIBS} ${display})
  endif()
endfunction()
