# The target `programme`: every program and shared library of the suite, not
# the tests nor the benchmarks nor the helpers built on demand, so the run command builds what the README's
# other commands start. Called once at the end of the top-level CMakeLists,
# when every target exists (it walks them as VqxPch.cmake does).
function(vqx_programme)
  _vqx_targets(${PROJECT_SOURCE_DIR} alle)
  set(programme "")
  foreach(t IN LISTS alle)
    get_target_property(typ ${t} TYPE)
    if(typ STREQUAL "EXECUTABLE" OR typ STREQUAL "SHARED_LIBRARY")
      get_target_property(ordner ${t} RUNTIME_OUTPUT_DIRECTORY)
      get_target_property(quelle ${t} SOURCE_DIR)
      get_target_property(aufAnfrage ${t} EXCLUDE_FROM_ALL)
      if(ordner MATCHES "/tests$" OR quelle MATCHES "/bench$" OR quelle MATCHES "/tests$" OR aufAnfrage)
        continue()
      endif()
      list(APPEND programme ${t})
    endif()
  endforeach()
  add_custom_target(programme)
  add_dependencies(programme ${programme})
endfunction()
