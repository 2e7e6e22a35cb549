# Shared target helpers: one static library per folder, one test executable per folder.

set(KG_WARNINGS -Wall -Wextra -Wshadow -Wvla -Wfloat-conversion)
# Warnings are errors, so a warning blocks a landing instead of piling up. Every build (CI's and a
# newcomer's) compiles with the same flags, so each serves the other from the compiler cache.
option(KG_WERROR "Treat warnings in our code as errors" ON)
if(KG_WERROR)
  list(APPEND KG_WARNINGS -Werror)
endif()

# Precompiled headers embed the checkout's paths, so no other checkout's build can reuse their
# objects from the compiler cache; with ccache a build without them is faster after the first.
option(KG_PCH "Precompile the common headers" OFF)

# Qt headers worth precompiling; widget targets add QtWidgets.
set(KG_PCH_CORE <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QFile> <QtCore/QDir>
    <QtCore/QObject> <vector> <string> <memory> <functional> <cstdint> <algorithm>)
set(KG_PCH_GUI ${KG_PCH_CORE} <QtGui/QImage> <QtGui/QPainter> <QtGui/QColor>)
set(KG_PCH_WIDGETS ${KG_PCH_GUI} <QtWidgets/QWidget> <QtWidgets/QDialog>)

# kg_library(<target> SOURCES_GLOB <globs...> [DEPS <targets...>] [PCH CORE|GUI|WIDGETS])
# Sources are globbed so that several people can add units to a folder without editing one list.
function(kg_library target)
  cmake_parse_arguments(KG_LIB "" "PCH" "GLOBS;DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${KG_LIB_GLOBS})
  foreach(ex ${KG_LIB_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  add_library(${target} STATIC ${srcs})
  target_compile_options(${target} PRIVATE ${KG_WARNINGS})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${KG_LIB_DEPS})
  if(NOT KG_LIB_PCH)
    set(KG_LIB_PCH GUI)
  endif()
  if(KG_PCH)
    target_precompile_headers(${target} PRIVATE ${KG_PCH_${KG_LIB_PCH}})
  endif()
endfunction()

# kg_tests(<folder> [EVERY_VECTOR_LEVEL] DEPS <targets...>): every tests/<folder>/*.cpp into
# test_<folder>; with EVERY_VECTOR_LEVEL, the suite runs each test at every vector level in turn.
function(kg_tests folder)
  cmake_parse_arguments(KG "EVERY_VECTOR_LEVEL" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "test_${folder}")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${KG_WARNINGS})
  target_link_libraries(${name} PRIVATE kg_testing ${KG_DEPS})
  if(KG_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> ${KG_PCH_WIDGETS})
  endif()
  set(levels "")
  if(KG_EVERY_VECTOR_LEVEL)
    set(levels --kg_every_vector_level)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 EXTRA_ARGS ${levels}
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
