# krv_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [ENV ...] [OWN_MAIN])
# A GoogleTest program run by ctest on Qt's offscreen platform, in a private runtime folder.
# Unless OWN_MAIN is given, its main creates a QApplication first.
find_package(GTest REQUIRED)
function(krv_add_test)
  cmake_parse_arguments(T "OWN_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT T_OWN_MAIN)
    list(APPEND T_SOURCES "${PROJECT_SOURCE_DIR}/tests/support/gtest_qt_main.cpp")
    list(APPEND T_LIBS Qt6::Widgets)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${T_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
  # What a test leaves to be looked at afterwards (screenshots) goes to KRV_ARTIFACTS_DIR.
  target_compile_definitions(${T_NAME} PRIVATE KRV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               KRV_STAGE_DIR="${KRV_STAGE_DIR}"
                                               KRV_ARTIFACTS_DIR="${CMAKE_BINARY_DIR}/tests/artifacts")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime;LANG=C.UTF-8;${T_ENV}")
endfunction()
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/xdg-runtime")
file(CHMOD "${CMAKE_BINARY_DIR}/xdg-runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# krv_add_fuzzer(NAME name SOURCES ... LIBS ... CORPUS dir)
# A libFuzzer harness (clang only); ctest runs it briefly over its corpus.
function(krv_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT KRV_IS_CLANG)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set(work "${CMAKE_BINARY_DIR}/fuzz/${F_NAME}-corpus")
  add_test(NAME ${F_NAME}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            sh -c "mkdir -p '${work}' && exec \"$0\" -max_total_time=20 -timeout=10 -rss_limit_mb=4096 '${work}' '${F_CORPUS}'"
            $<TARGET_FILE:${F_NAME}>)
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()
