# Shared target helpers: one static library per folder, one test executable per folder.

set(KG_WARNINGS -Wall -Wextra -Wshadow -Wvla)

# Qt headers worth precompiling; widget targets add QtWidgets.
set(KG_PCH_CORE <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QFile> <QtCore/QDir>
    <QtCore/QObject> <vector> <string> <memory> <functional> <cstdint> <algorithm>)
set(KG_PCH_GUI ${KG_PCH_CORE} <QtGui/QImage> <QtGui/QPainter> <QtGui/QColor>)
set(KG_PCH_WIDGETS ${KG_PCH_GUI} <QtWidgets/QWidget> <QtWidgets/QDialog>)

# kg_library(<target> SOURCES_GLOB <globs...> [DEPS <targets...>] [PCH CORE|GUI|WIDGETS])
# Sources are globbed so that several people can add units to a folder without editing one list.
function(kg_library target)
  cmake_parse_arguments(KG "" "PCH" "GLOBS;DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${KG_GLOBS})
  foreach(ex ${KG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  add_library(${target} STATIC ${srcs})
  target_compile_options(${target} PRIVATE ${KG_WARNINGS})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${KG_DEPS})
  if(NOT KG_PCH)
    set(KG_PCH GUI)
  endif()
  target_precompile_headers(${target} PRIVATE ${KG_PCH_${KG_PCH}})
endfunction()

# kg_tests(<folder> DEPS <targets...>): every tests/<folder>/*.cpp into test_<folder>.
function(kg_tests folder)
  cmake_parse_arguments(KG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "test_${folder}")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${KG_WARNINGS})
  target_link_libraries(${name} PRIVATE kg_testing ${KG_DEPS})
  target_compile_definitions(${name} PRIVATE KG_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
                                             KG_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> ${KG_PCH_WIDGETS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
