include(GoogleTest)

# Under ThreadSanitizer OpenCV's parallel loops run on the caller (tests/opencv_on_the_caller.cpp).
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
  find_package(OpenCV REQUIRED COMPONENTS core)
  set(LW_TSAN_BUILD ON)
endif()

# Every test process of lw_add_test_executable runs through the guard
# (tests/test_guard/test_guard.cpp): a temporary folder of its own, an X server of its own for
# the display tests, and nothing it started left running when it ends, also after a crash or
# CTest's time-out.
# A GoogleTest program registered by hand calls lw_guard_tests(<target> [X_SERVER]) before
# gtest_discover_tests; the discovery reads the guard from the target.
add_executable(lw_test_guard ${CMAKE_SOURCE_DIR}/tests/test_guard/test_guard.cpp)
lw_set_warnings(lw_test_guard)
function(lw_guard_tests target)
  set(guard "$<TARGET_FILE:lw_test_guard>")
  if("X_SERVER" IN_LIST ARGN)
    set(guard "${guard};--x-server")
  endif()
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${guard}")
  add_dependencies(${target} lw_test_guard)
endfunction()

# The whole calibrations on the virtual rig (label calibration) take minutes: scripts/test runs
# them in the relwithdebinfo preset, which builds only this target, the programs they need.
add_custom_target(lw_calibration)
# Test programs whose tests are runs on the virtual rig of a minute or more (label rig; the
# sessions' display tests are the 3D-model calibration and treatment on the rig, the geometry
# rig tests the geometry step's line and dot methods on it): they
# too run in the relwithdebinfo preset, but unlike the calibrations also under the sanitizers.
set(LW_RIG_RUN_PROGRAMS core_steps_devices_tests_display core_steps_colour_tests_display
  core_steps_geometry_tests_display core_steps_manual_tests_display
  core_steps_model_tests_display core_steps_round_cave_tests_display
  core_steps_helper_tests_display core_sessions_multi_tests_display
  core_sessions_model_tests_display core_sessions_scatter_tests_display geometry_rig_tests)

# lw_add_test_executable(NAME SOURCES... [LIBS lib...] [DISPLAY] [TIMEOUT seconds]
#                        [LABELS label])
# One GoogleTest executable per folder, linked against the static libraries of the core (its
# folder's and those it includes, see lw_folder) so that internal classes can be tested. DISPLAY
# marks tests that need an X server (each test process gets an Xvfb of its own from the guard;
# label display), which therefore run side by side. TIMEOUT replaces the 300 s each test may take;
# LABELS gives the tests that one label instead. The programs of labels calibration and rig also
# join lw_calibration.
function(lw_add_test_executable name)
  cmake_parse_arguments(ARG "DISPLAY" "TIMEOUT;LABELS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  lw_set_warnings(${name})
  if(LW_TSAN_BUILD)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/opencv_on_the_caller.cpp)
    target_link_libraries(${name} PRIVATE opencv_core)
  endif()
  set(guard "")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT})
  set(labels)
  if(ARG_DISPLAY)
    # Mesa's X11 driver keeps allocations it never frees and is unloaded at exit, so the leak
    # checker cannot tell them from ours; leaks stay checked in every other test executable.
    list(APPEND labels display)
    list(APPEND props ENVIRONMENT "LSAN_OPTIONS=detect_leaks=0")
    set(guard X_SERVER)
    # One connection held for the whole program keeps a resetting server (one given by hand)
    # from resetting under the tests.
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/x_server_hold.cpp)
    target_link_libraries(${name} PRIVATE lwplatform)
  endif()
  if(name IN_LIST LW_RIG_RUN_PROGRAMS)
    set(ARG_LABELS rig)
  endif()
  if(ARG_LABELS)
    # The discovery writes a property's list as separate words: a test gets one label, the
    # one asked for in place of display.
    set(labels ${ARG_LABELS})
    if(ARG_LABELS MATCHES "^(calibration|rig)$")
      add_dependencies(lw_calibration ${name})
    endif()
    if(ARG_LABELS STREQUAL "calibration")
      # A whole calibration keeps one to two cores busy on average (the rig's camera, each
      # output's software renderer and the steps; measured with /usr/bin/time: 1.2 for one
      # projector, 2.0 for two): CTest counts it as two.
      list(APPEND props PROCESSORS 2)
    endif()
  endif()
  if(labels)
    list(APPEND props LABELS ${labels})
  endif()
  lw_guard_tests(${name} ${guard})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# lw_add_benchmark(NAME SOURCES... [LIBS lib...] [DISPLAY])
# A Google Benchmark program; CTest runs it briefly (label bench) so that it cannot rot. DISPLAY
# runs it through the test guard with an X server of its own.
function(lw_add_benchmark name)
  cmake_parse_arguments(ARG "DISPLAY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lw_bench_support benchmark::benchmark)
  lw_set_warnings(${name})
  if(ARG_DISPLAY)
    add_test(NAME ${name} COMMAND lw_test_guard --x-server $<TARGET_FILE:${name}>
                                  --benchmark_min_time=0.01)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "LSAN_OPTIONS=detect_leaks=0")
  else()
    add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.01)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS bench TIMEOUT 600)
endfunction()

# lw_core_host_test(NAME)
# A test program that loads lumacore64 with dlopen, as a host does. The pixel library under the
# core's drawing library allocates its tables when it is loaded and frees them never, so every
# unload of the core would show them as a leak that no suppression can match once the library is
# gone: these programs keep it loaded for their whole life, as a host that draws itself does.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET GLOBAL pixman-1)
function(lw_core_host_test name)
  target_compile_definitions(${name} PRIVATE LW_CORE_LIBRARY_PATH="$<TARGET_FILE:lumacore64>")
  # Needed although no symbol of it is used: the link must keep it.
  target_link_options(${name} PRIVATE "LINKER:--no-as-needed")
  target_link_libraries(${name} PRIVATE PkgConfig::PIXMAN)
  add_dependencies(${name} lumacore64)
endfunction()
