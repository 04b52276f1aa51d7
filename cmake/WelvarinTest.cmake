# welvarin_add_test(NAME src... [LIBS lib...])
# One test program, run offscreen with a UTF-8 locale. Each program gets a settings folder of its
# own, so that programs running side by side never share the per-user settings store.
function(welvarin_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE welvarin_testsupport Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(config_home ${CMAKE_BINARY_DIR}/test-config/${name})
  file(MAKE_DIRECTORY ${config_home})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;WELVARIN_SOURCE_DIR=${CMAKE_SOURCE_DIR};WELVARIN_BUILD_DIR=${CMAKE_BINARY_DIR};XDG_CONFIG_HOME=${config_home};XDG_STATE_HOME=${config_home}/state"
    TIMEOUT 180)
endfunction()
