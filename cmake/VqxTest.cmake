# vqx_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per call, registered with ctest. Every test runs in
# its own temporary folder set up by the test itself (see platform/testumgebung.h);
# widget tests run without a screen.
function(vqx_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "TZ=set:Europe/Berlin")
endfunction()
