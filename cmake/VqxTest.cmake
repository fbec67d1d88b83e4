# vqx_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per call, registered with ctest. Every test runs in
# its own temporary folder set up by the test itself (see platform/testumgebung.h);
# widget tests run without a screen.
#
# Test programs are compiled without optimisation and without debug info in
# the release builds: their objects are most of the build's time, and what
# they test (the libraries) stays optimised. The sanitizer build keeps its own
# flags (debug info for its reports).
if(VQX_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(VQX_TEST_OPTIONEN "")
else()
  set(VQX_TEST_OPTIONEN -O0 -g0)
endif()
function(vqx_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # Widgets for every test program, so all of them share the one precompiled
  # test header (compiled with the same flags as they are).
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Widgets GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${VQX_TEST_OPTIONEN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "TZ=set:Europe/Berlin")
endfunction()

# vqx_add_drawn_runs(<test program> <test> <env prefix> <first seed> <parts> <cases per part>)
# More drawn cases of a generated run test than its own ctest entry runs, as
# parts that run at once: each part runs <test> with <prefix>_SAAT and
# <prefix>_FAELLE set (a test given a seed runs only drawn cases from it).
# The seeds follow each other, part after part, and stay the same in every
# build; the sanitizer build runs the first quarter of each part (its cases
# cost several times as much).
function(vqx_add_drawn_runs programm test prefix erste teile jeTeil)
  set(anzahl ${jeTeil})
  if(VQX_SANITIZE)
    math(EXPR anzahl "(${jeTeil} + 3) / 4")
  endif()
  math(EXPR letzter "${teile} - 1")
  foreach(k RANGE ${letzter})
    math(EXPR saat "${erste} + ${k} * ${jeTeil}" OUTPUT_FORMAT HEXADECIMAL)
    set(name "${test}.gezogen.${saat}")
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${programm}> --gtest_filter=${test})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${prefix}_SAAT=${saat};${prefix}_FAELLE=${anzahl}"
      ENVIRONMENT_MODIFICATION "TZ=set:Europe/Berlin")
  endforeach()
endfunction()

# vqx_add_fixed_parts(<test program> <test> <env prefix> <parts>)
# A generated run test's fixed seeds, shared among <parts> ctest entries so no
# entry runs beyond its time: the test's own entry runs part 0, each further
# entry runs <test> with <prefix>_TEIL=k (the test reads <prefix>_TEILE, whose
# default must equal <parts>).
function(vqx_add_fixed_parts programm test prefix teile)
  math(EXPR letzter "${teile} - 1")
  foreach(k RANGE 1 ${letzter})
    set(name "${test}.feste.${k}")
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${programm}> --gtest_filter=${test})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${prefix}_TEIL=${k};${prefix}_TEILE=${teile}"
      ENVIRONMENT_MODIFICATION "TZ=set:Europe/Berlin")
  endforeach()
endfunction()
