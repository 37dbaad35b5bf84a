# Shared helpers for the project's library, test and benchmark targets.

# kel_add_library(name [DEPS lib...])
# One library per folder; every .cpp/.h/.ui/.qrc below the folder belongs to it,
# so adding a class needs no edit here.
function(kel_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kel_add_tests(LIBS lib... [LABELS label...] [SOURCES extra...])
# Every tst_*.cpp in the calling folder becomes one Qt Test executable and one CTest test.
function(kel_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;SOURCES" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(_t IN LISTS _tests)
    get_filename_component(_name ${_t} NAME_WE)
    get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(_target ${_folder}_${_name})
    add_executable(${_target} ${_t} ${ARG_SOURCES})
    target_link_libraries(${_target} PRIVATE ${ARG_LIBS} Qt5::Test)
    target_include_directories(${_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
    # Files of the source tree (maps, rules) by absolute path: QFINDTESTDATA
    # misses them when the compiler sees relative file names (ccache base_dir).
    target_compile_definitions(${_target} PRIVATE KEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_test(NAME ${_target} COMMAND ${_target})
    set_tests_properties(${_target} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
    file(READ ${_t} _content)
    if(_content MATCHES "NIMBUS_EVM_SIM_PATH" AND TARGET nimbus-evm-sim)
      target_compile_definitions(${_target} PRIVATE NIMBUS_EVM_SIM_PATH="$<TARGET_FILE:nimbus-evm-sim>")
      add_dependencies(${_target} nimbus-evm-sim)
    endif()
    # Tests that publish, start or open an evaluation module must not see each
    # other's interfaces: the program opens whichever module it finds.
    if(_content MATCHES "NIMBUS_EVM_SIM_PATH|VirtualHid|fakevirtualhid|MainWindow|ControlLogic|RasPiStreamCommunicationStack")
      set_tests_properties(${_target} PROPERTIES RESOURCE_LOCK evmsim)
    endif()
  endforeach()
endfunction()
