# SPDX-License-Identifier: GPL-3.0-or-later
# Shared helpers for the project's library, test and benchmark targets.

# kel_require_listed_folders(parent listed allowed_unlisted)
# Every folder in `listed` (relative to `parent`) must have a CMakeLists.txt,
# and every direct subfolder of `parent` that has one must be listed (or be
# in `allowed_unlisted`, for folders a build leaves out on purpose). A part
# that vanished, or one that was added without being listed, is an error.
function(kel_require_listed_folders parent listed allowed_unlisted)
  foreach(dir IN LISTS listed)
    if(NOT EXISTS ${parent}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "${parent}/${dir}/CMakeLists.txt is missing, but ${dir} is an expected folder")
    endif()
  endforeach()
  file(GLOB _present LIST_DIRECTORIES true RELATIVE ${parent} CONFIGURE_DEPENDS ${parent}/*/CMakeLists.txt)
  foreach(_file IN LISTS _present)
    get_filename_component(_dir ${_file} DIRECTORY)
    if(NOT _dir IN_LIST listed AND NOT _dir IN_LIST allowed_unlisted)
      message(FATAL_ERROR "${parent}/${_dir} has a CMakeLists.txt but is not listed; add it to the folder list "
                          "in ${parent}/CMakeLists.txt")
    endif()
  endforeach()
endfunction()

# kel_require_targets(what target...)
# Our own targets that `what` needs must exist: no silent skipping.
function(kel_require_targets what)
  foreach(_t IN LISTS ARGN)
    if(_t MATCHES "::")
      continue()
    endif()
    if(NOT TARGET ${_t})
      message(FATAL_ERROR "${what} needs the target ${_t}, which is not defined (is its folder listed?)")
    endif()
  endforeach()
endfunction()

# Precompiled headers. Parsing Qt's headers is most of the compile time of a
# file here (all of QtCore and QtTest for every test), so each library
# precompiles the Qt headers its files use, and the test programs share one
# precompiled <QtTest> per set of Qt modules, since that set changes what
# <QtTest> declares (QTEST_MAIN's application class, the toString overloads).
# Files still include what they use; the build is the same without these.
set(KEL_PCH_CORE <QObject> <QString> <QStringList> <QByteArray> <QList> <QVector> <QMap> <QHash> <QSet>
  <QFile> <QFileInfo> <QDir> <QTimer> <QElapsedTimer> <QDateTime> <QXmlStreamReader> <QXmlStreamWriter>
  <QtEndian> <QDebug> <QPointer>)
set(KEL_PCH_WIDGETS ${KEL_PCH_CORE} <QtWidgets>)

# _kel_qt_modules(out target...): the Qt modules among <QtTest>'s choices
# (Gui, Widgets, Network) that the targets use, directly or through others.
function(_kel_qt_modules out)
  set(_todo ${ARGN})
  set(_seen)
  set(_found)
  while(_todo)
    list(POP_FRONT _todo _item)
    if(_item IN_LIST _seen OR NOT TARGET ${_item})
      continue()
    endif()
    list(APPEND _seen ${_item})
    foreach(_module Gui Widgets Network)
      if(_item STREQUAL "Qt5::${_module}")
        list(APPEND _found ${_module})
      endif()
    endforeach()
    get_target_property(_deps ${_item} INTERFACE_LINK_LIBRARIES)
    if(_deps)
      # A static library's private dependencies appear as $<LINK_ONLY:...>.
      string(REGEX REPLACE "\\$<LINK_ONLY:([^>]*)>" "\\1" _deps "${_deps}")
      list(APPEND _todo ${_deps})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES _found)
  list(SORT _found)
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# kel_precompile_qt(target): the library's files get the Qt headers
# precompiled, the widget ones too when it uses Qt Widgets.
function(kel_precompile_qt target)
  get_target_property(_deps ${target} LINK_LIBRARIES)
  _kel_qt_modules(_modules ${_deps})
  if("Widgets" IN_LIST _modules)
    target_precompile_headers(${target} PRIVATE ${KEL_PCH_WIDGETS})
  else()
    target_precompile_headers(${target} PRIVATE ${KEL_PCH_CORE})
  endif()
endfunction()

# _kel_test_pch(target libs...): the test program reuses the precompiled
# <QtTest> made for its set of Qt modules, by a target that only builds it.
function(_kel_test_pch target)
  _kel_qt_modules(_modules ${ARGN} Qt5::Test)
  string(JOIN "_" _key test ${_modules})
  string(TOLOWER "kelpch_${_key}" _donor)
  if(NOT TARGET ${_donor})
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/kelpch/empty.cpp CONTENT "")
    add_library(${_donor} OBJECT ${PROJECT_BINARY_DIR}/kelpch/empty.cpp)
    set_target_properties(${_donor} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    set(_libs Qt5::Test)
    foreach(_module IN LISTS _modules)
      list(APPEND _libs Qt5::${_module})
    endforeach()
    target_link_libraries(${_donor} PRIVATE ${_libs})
    set(_headers <QtTest>)
    if("Widgets" IN_LIST _modules)
      list(APPEND _headers <QtWidgets>)
    endif()
    target_precompile_headers(${_donor} PRIVATE ${_headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_donor})
endfunction()

# Our libraries are static, so the shipped programs stand alone. The
# sanitizer tree builds them shared: each of its hundred-odd test programs
# would otherwise carry its own instrumented copy of every library it uses:
# 2 GB of programs instead of 0.3 GB. Such a tree is not for installing.
option(KEL_SHARED_LIBS "Build our libraries as shared libraries (test trees)" OFF)
if(KEL_SHARED_LIBS)
  set(KEL_LIBRARY_TYPE SHARED)
else()
  set(KEL_LIBRARY_TYPE STATIC)
endif()

# kel_add_library(name [DEPS lib...])
# One library per folder; every .cpp/.h/.ui/.qrc below the folder belongs to it,
# so adding a class needs no edit here.
function(kel_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  if(NOT _src)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: no sources for the library ${name}")
  endif()
  kel_require_targets("library ${name}" ${ARG_DEPS})
  add_library(${name} ${KEL_LIBRARY_TYPE} ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  kel_precompile_qt(${name})
endfunction()

# Tests that use what the program and the simulated module share (evmsim:
# the published interfaces in /tmp, the automation port, the instance guard;
# display: the X screen) take turns (RESOURCE_LOCK). With KEL_TEST_ISOLATION
# (root or user namespaces; scripts/test.sh turns it on when they work) each
# of them instead runs with its own /tmp, network, IPC and X display
# (scripts/isolated-test.sh), so they run side by side like the others.
option(KEL_TEST_ISOLATION "Run the tests that use shared resources each in a namespace of its own" OFF)
if(KEL_TEST_ISOLATION)
  set(KEL_TEST_LAUNCHER ${PROJECT_SOURCE_DIR}/scripts/isolated-test.sh --keep ${PROJECT_BINARY_DIR})
else()
  set(KEL_TEST_LAUNCHER "")
endif()

# kel_test_shares(test resources): `test` uses the shared `resources`. A test
# whose command is not the program of the same name starts it with
# ${KEL_TEST_LAUNCHER} itself.
function(kel_test_shares test resources)
  # The end-to-end tests are the long ones: started first, they do not keep
  # one job running alone at the end of a parallel run.
  set_tests_properties(${test} PROPERTIES COST 10)
  if(NOT KEL_TEST_ISOLATION)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${resources}")
  elseif(TARGET ${test})
    set_target_properties(${test} PROPERTIES CROSSCOMPILING_EMULATOR "${KEL_TEST_LAUNCHER}")
  endif()
endfunction()

# kel_add_tests(LIBS lib... [LABELS label...] [SOURCES extra...])
# Every tst_*.cpp in the calling folder becomes one Qt Test executable and one
# CTest test. A test folder without tests is an error.
function(kel_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;SOURCES" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  if(NOT _tests)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: a test folder without tst_*.cpp")
  endif()
  kel_require_targets("the tests in ${CMAKE_CURRENT_SOURCE_DIR}" ${ARG_LIBS})
  foreach(_t IN LISTS _tests)
    get_filename_component(_name ${_t} NAME_WE)
    get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(_target ${_folder}_${_name})
    add_executable(${_target} ${_t} ${ARG_SOURCES})
    target_link_libraries(${_target} PRIVATE ${ARG_LIBS} Qt5::Test)
    _kel_test_pch(${_target} ${ARG_LIBS})
    target_include_directories(${_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
    # Files of the source tree (maps, rules) by absolute path: QFINDTESTDATA
    # misses them when the compiler sees relative file names (ccache base_dir).
    target_compile_definitions(${_target} PRIVATE KEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_test(NAME ${_target} COMMAND ${_target})
    set_tests_properties(${_target} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
    set_property(GLOBAL APPEND PROPERTY KEL_REGISTERED_TEST_SOURCES ${_t})
    file(READ ${_t} _content)
    if(_content MATCHES "NIMBUS_EVM_SIM_PATH")
      kel_require_targets("${_target}" nimbus-evm-sim)
      target_compile_definitions(${_target} PRIVATE NIMBUS_EVM_SIM_PATH="$<TARGET_FILE:nimbus-evm-sim>")
      add_dependencies(${_target} nimbus-evm-sim)
    endif()
    # Tests that publish, start or open an evaluation module must not see each
    # other's interfaces: the program opens whichever module it finds. A test
    # that reads pixels back from the X screen must not find another test's
    # window on top of its own on the shared virtual display, so it and every
    # test that puts windows on the screen share the display (kel_test_shares).
    set(_locks)
    if(_content MATCHES "NIMBUS_EVM_SIM_PATH|VirtualHid|fakevirtualhid|MainWindow|ControlLogic|RasPiStreamCommunicationStack")
      list(APPEND _locks evmsim)
    endif()
    if(_content MATCHES "grabWindow|show\\(\\)|QMessageBox|qWaitForWindow")
      list(APPEND _locks display)
    endif()
    if(_locks)
      kel_test_shares(${_target} "${_locks}")
    endif()
  endforeach()
endfunction()

# kel_check_all_tests_registered()
# Every tests/**/tst_*.cpp must have become a test; one in a folder that no
# CMakeLists.txt adds would otherwise never run. Only full (GUI) builds know
# every test folder.
function(kel_check_all_tests_registered)
  if(NOT KEL_BUILD_GUI)
    return()
  endif()
  get_property(_registered GLOBAL PROPERTY KEL_REGISTERED_TEST_SOURCES)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/tst_*.cpp)
  foreach(_t IN LISTS _all)
    if(NOT _t IN_LIST _registered)
      message(FATAL_ERROR "${_t} is not registered as a test: its folder is not added by tests/CMakeLists.txt")
    endif()
  endforeach()
endfunction()
