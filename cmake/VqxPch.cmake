# Precompiled headers for every C++ target of the suite: the standard headers
# the rooms use, Qt Core's, and Qt Widgets' or GoogleTest's where the target
# links them (directly or through the rooms' libraries). Called once at the
# end of the top-level CMakeLists, when every target exists.

set(VQX_PCH_STD <algorithm> <array> <cstdint> <cstring> <functional> <map> <memory> <optional>
                <set> <string> <string_view> <unordered_map> <utility> <vector>)
set(VQX_PCH_CORE <QByteArray> <QDateTime> <QObject> <QString> <QStringList> <QTimer>)
set(VQX_PCH_WIDGETS <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGridLayout> <QHBoxLayout>
                    <QHeaderView> <QLabel> <QLineEdit> <QMainWindow> <QPointer> <QPushButton>
                    <QTableView> <QTreeWidget> <QVBoxLayout> <QWidget>)
set(VQX_PCH_TEST <gtest/gtest.h>)

# Whether `tgt` links `lib`, following the libraries it links.
function(_vqx_linkt tgt lib out)
  set(gesehen "")
  set(offen ${tgt})
  set(gefunden FALSE)
  while(offen)
    list(POP_FRONT offen t)
    if(t IN_LIST gesehen)
      continue()
    endif()
    list(APPEND gesehen ${t})
    if(t STREQUAL lib)
      set(gefunden TRUE)
      break()
    endif()
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(typ ${t} TYPE)
    set(libs "")
    if(NOT typ STREQUAL "INTERFACE_LIBRARY")
      get_target_property(l ${t} LINK_LIBRARIES)
      if(l)
        list(APPEND libs ${l})
      endif()
    endif()
    get_target_property(il ${t} INTERFACE_LINK_LIBRARIES)
    if(il)
      list(APPEND libs ${il})
    endif()
    foreach(x IN LISTS libs)
      if(x MATCHES "^\\$<")
        continue()
      endif()
      list(APPEND offen ${x})
    endforeach()
  endwhile()
  set(${out} ${gefunden} PARENT_SCOPE)
endfunction()

function(_vqx_targets dir out)
  get_property(ts DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s IN LISTS subs)
    _vqx_targets(${s} sub)
    list(APPEND ts ${sub})
  endforeach()
  set(${out} ${ts} PARENT_SCOPE)
endfunction()

# Three donor targets build the headers once each (standard and Qt Core; with
# Qt Widgets; with Qt Widgets and GoogleTest); every other target reuses the
# donor that matches what it links. One compiled header of each kind keeps the
# build tree small (a compiled Qt header is about 200 MB with debug info).
function(_vqx_spender name kopf)
  set(quelle ${CMAKE_BINARY_DIR}/vqx_pch_leer.cpp)
  if(NOT EXISTS ${quelle})
    file(WRITE ${quelle} "// Donor of a precompiled header.\n")
  endif()
  add_library(${name} STATIC ${quelle})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_precompile_headers(${name} PRIVATE ${kopf})
endfunction()

function(vqx_precompile_headers)
  _vqx_targets(${PROJECT_SOURCE_DIR} alle)
  _vqx_spender(vqx_pch_core "${VQX_PCH_STD};${VQX_PCH_CORE}" Qt6::Core)
  _vqx_spender(vqx_pch_widgets "${VQX_PCH_STD};${VQX_PCH_CORE};${VQX_PCH_WIDGETS}" Qt6::Widgets)
  _vqx_spender(vqx_pch_test "${VQX_PCH_STD};${VQX_PCH_CORE};${VQX_PCH_WIDGETS};${VQX_PCH_TEST}" Qt6::Widgets
               GTest::gtest)
  # The test programs' flags (VqxTest.cmake): a precompiled header is only
  # taken by a compile with the same ones.
  target_compile_options(vqx_pch_test PRIVATE ${VQX_TEST_OPTIONEN})
  foreach(t IN LISTS alle)
    get_target_property(typ ${t} TYPE)
    if(NOT typ MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(ohne ${t} VQX_OHNE_PCH)
    if(ohne)
      continue()
    endif()
    # Targets of C sources alone (a C test program) get none.
    get_target_property(quellen ${t} SOURCES)
    list(FILTER quellen INCLUDE REGEX "\\.cpp$")
    if(NOT quellen)
      continue()
    endif()
    _vqx_linkt(${t} Qt6::Core mitCore)
    _vqx_linkt(${t} Qt6::Widgets mitWidgets)
    _vqx_linkt(${t} GTest::gtest mitTest)
    if(mitWidgets AND mitTest)
      target_precompile_headers(${t} REUSE_FROM vqx_pch_test)
    elseif(mitWidgets)
      target_precompile_headers(${t} REUSE_FROM vqx_pch_widgets)
    elseif(mitCore)
      target_precompile_headers(${t} REUSE_FROM vqx_pch_core)
    endif()
    # Most targets have no class for moc: their mocs_compilation.cpp is empty,
    # and loading the precompiled header for it costs seconds a target.
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc)
      get_target_property(bin ${t} BINARY_DIR)
      set_source_files_properties("${bin}/${t}_autogen/mocs_compilation.cpp" TARGET_DIRECTORY ${t}
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
