# One library target per subsystem folder.
#
# lw_folder(TARGET <library> [DEPENDS target...] [PRIVATE_DEPENDS target...]
#           [TESTS <test executable>] [TEST_LIBS lib...] [DISPLAY] [DISPLAY_TESTS file...])
# Adds every .cpp of the current folder to <library>, except the test files (*_test.cpp and
# test helpers *_test_support.cpp), which form the folder's GoogleTest executable <test
# executable>. A <library> that does not exist yet is made here: static, position independent,
# linking DEPENDS publicly (its own headers include theirs) and PRIVATE_DEPENDS privately. The
# platform folders name the existing lwplatform. New files join the build at the next build
# without editing any CMakeLists.txt.
#
# DISPLAY marks the whole test executable as needing an X server (and so unchecked for leaks);
# DISPLAY_TESTS names the test files that need one, which then form a second executable
# <test executable>_display with that label, so that the others stay checked for leaks.
#
# A folder whose files belong to another folder's library (platform/os/internal, the headers
# only lwplatform itself includes) names that library and that folder's test executable; its
# tests join the executable.
#
# The test executable links its folder's library, TEST_LIBS, and the library of every other
# folder whose headers its sources include (lw_link_included_folders). Every core library joins
# lumacore_static (the top-level CMakeLists.txt), which is their sum.
#
# Which folder may include which is not decided here but in cmake/layers.txt, which
# scripts/check-layers enforces: static libraries link whatever way round they depend.
function(lw_folder)
  cmake_parse_arguments(ARG "DISPLAY" "TARGET;TESTS" "DEPENDS;PRIVATE_DEPENDS;TEST_LIBS;DISPLAY_TESTS"
                        ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*_test_support.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  set(display_tests "")
  foreach(file IN LISTS ARG_DISPLAY_TESTS)
    list(APPEND display_tests ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(display_tests)
    list(REMOVE_ITEM tests ${display_tests})
    # The helpers (*_test_support.cpp) serve both executables.
    file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test_support.cpp)
    list(APPEND display_tests ${support})
  endif()
  if(NOT TARGET ${ARG_TARGET})
    add_library(${ARG_TARGET} STATIC)
    # The folder libraries form link cycles (the runtime's start-up builds the core interface's
    # runtime object, and the core interface is five libraries); the linker sees each library
    # of a cycle this many times.
    set_target_properties(${ARG_TARGET} PROPERTIES POSITION_INDEPENDENT_CODE ON
                                                   LINK_INTERFACE_MULTIPLICITY 8)
    target_include_directories(${ARG_TARGET} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${ARG_TARGET} PUBLIC lwplatform Threads::Threads)
    lw_set_warnings(${ARG_TARGET})
    set_property(GLOBAL APPEND PROPERTY LW_CORE_LIBRARIES ${ARG_TARGET})
  endif()
  if(ARG_DEPENDS)
    target_link_libraries(${ARG_TARGET} PUBLIC ${ARG_DEPENDS})
  endif()
  if(ARG_PRIVATE_DEPENDS)
    target_link_libraries(${ARG_TARGET} PRIVATE ${ARG_PRIVATE_DEPENDS})
  endif()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY LW_FOLDER_TARGET_${folder} ${ARG_TARGET})
  set_property(GLOBAL APPEND PROPERTY LW_FOLDERS ${folder})
  if(sources)
    target_sources(${ARG_TARGET} PRIVATE ${sources})
  endif()
  if(tests AND ARG_TESTS AND TARGET ${ARG_TESTS})
    # A folder inside another folder's library (platform/os/internal) adds its tests to that
    # folder's test executable.
    target_sources(${ARG_TESTS} PRIVATE ${tests})
  elseif(tests AND ARG_TESTS)
    set(display "")
    if(ARG_DISPLAY)
      set(display DISPLAY)
    endif()
    lw_add_test_executable(${ARG_TESTS} SOURCES ${tests} LIBS ${ARG_TARGET} ${ARG_TEST_LIBS} ${display})
    # Folders defined later are linked once all are known (lw_link_folder_tests).
    set_property(GLOBAL APPEND PROPERTY LW_FOLDER_TESTS ${ARG_TESTS})
    if(display_tests)
      lw_add_test_executable(${ARG_TESTS}_display SOURCES ${display_tests}
                             LIBS ${ARG_TARGET} ${ARG_TEST_LIBS} DISPLAY)
      set_property(GLOBAL APPEND PROPERTY LW_FOLDER_TESTS ${ARG_TESTS}_display)
    endif()
  endif()
endfunction()

# lw_link_included_folders(<target> <source>...)
# Links <target> with the library of every folder whose headers the sources include
# (#include "core/runtime/base/rw_lock.h" links lw_runtime_base). Call it after every folder is added.
function(lw_link_included_folders target)
  get_property(folders GLOBAL PROPERTY LW_FOLDERS)
  set(libs "")
  foreach(source IN LISTS ARGN)
    if(NOT IS_ABSOLUTE ${source})
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+/[^\"/]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)/[^\"/]+\".*$" "\\1" dir "${line}")
      if(dir IN_LIST folders)
        get_property(lib GLOBAL PROPERTY LW_FOLDER_TARGET_${dir})
        list(APPEND libs ${lib})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES libs)
  if(libs)
    target_link_libraries(${target} PRIVATE ${libs})
  endif()
endfunction()

# Gives every folder test executable the libraries of the folders its sources include.
function(lw_link_folder_tests)
  get_property(tests GLOBAL PROPERTY LW_FOLDER_TESTS)
  foreach(test IN LISTS tests)
    get_target_property(sources ${test} SOURCES)
    get_target_property(dir ${test} SOURCE_DIR)
    set(absolute "")
    foreach(source IN LISTS sources)
      if(NOT IS_ABSOLUTE ${source})
        set(source ${dir}/${source})
      endif()
      list(APPEND absolute ${source})
    endforeach()
    lw_link_included_folders(${test} ${absolute})
  endforeach()
endfunction()
