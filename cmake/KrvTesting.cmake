# krv_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [ENV ...] [OWN_MAIN])
# A GoogleTest program run by ctest on Qt's offscreen platform, in a private runtime folder.
# Unless OWN_MAIN is given, its main creates a QApplication first.
function(krv_add_test)
  cmake_parse_arguments(T "OWN_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT T_OWN_MAIN)
    list(APPEND T_LIBS krvtestmain)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} krvtestsupport GTest::gtest GTest::gmock)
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

# Whether the compiler builds libFuzzer harnesses with the sanitizers they run under (clang does,
# GCC does not); without it the harnesses are left out of the build.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer,address,undefined")
set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer,address,undefined")
check_cxx_source_compiles(
  "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }"
  KRV_CAN_FUZZ)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

# How long ctest runs each harness, and whether the inputs a run finds are kept in the source
# tree's tests/fuzz/corpus/<harness>/ (`make fuzz-long` sets both).
set(KRV_FUZZ_SECONDS 20 CACHE STRING "Seconds ctest runs each libFuzzer harness")
option(KRV_FUZZ_KEEP "Merge the inputs a fuzzing run finds into tests/fuzz/corpus/<harness>/" OFF)
if(KRV_CAN_FUZZ)
  add_custom_target(fuzzers)
endif()

# krv_fuzz_copy(target): a static copy of the project's library `target` named `target`_fuzz,
# compiled for the harnesses with libFuzzer's coverage and the sanitizers, so that a harness
# explores the library's own branches and finds its faults. Its sources, settings and links are
# the library's own; its users link it in place of the library.
function(krv_fuzz_copy target)
  if(TARGET ${target}_fuzz)
    return()
  endif()
  get_target_property(folder ${target} SOURCE_DIR)
  get_target_property(listed ${target} SOURCES)
  set(sources)
  foreach(source ${listed})
    if(NOT source MATCHES "^\\$<" AND NOT IS_ABSOLUTE "${source}")
      set(source "${folder}/${source}")
    endif()
    list(APPEND sources "${source}")
  endforeach()
  add_library(${target}_fuzz STATIC EXCLUDE_FROM_ALL ${sources})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES
                   INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS
                   INTERFACE_LINK_LIBRARIES INTERFACE_LINK_OPTIONS AUTOMOC AUTOUIC AUTORCC)
    get_target_property(value ${target} ${property})
    if(NOT value STREQUAL "value-NOTFOUND")
      set_property(TARGET ${target}_fuzz PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_compile_options(${target}_fuzz PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                                -fno-sanitize-recover=undefined)
endfunction()

# krv_add_fuzzer(NAME name SOURCES ... [INSTRUMENT library...] [LIBS ...] [ENV ...] [CORPUS dir])
# A libFuzzer harness, when the compiler can build one; ctest runs it for KRV_FUZZ_SECONDS over
# the inputs earlier long runs kept in tests/fuzz/corpus/`name`/, and over its seed corpus `dir`
# when its seeds lie elsewhere (tests/fuzz/run-fuzzer.sh). The libraries under INSTRUMENT are
# what the harness explores: it links their fuzzing copies (krv_fuzz_copy); those under LIBS it
# links as they are.
function(krv_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;INSTRUMENT;LIBS;ENV" ${ARGN})
  if(NOT KRV_CAN_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  add_dependencies(fuzzers ${F_NAME})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  # Undefined behaviour stops the run like a crash, so that it counts as a finding.
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined
                                           -fno-sanitize-recover=undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  foreach(library ${F_INSTRUMENT})
    krv_fuzz_copy(${library})
    target_link_libraries(${F_NAME} PRIVATE ${library}_fuzz)
  endforeach()
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  add_test(NAME ${F_NAME}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            sh ${PROJECT_SOURCE_DIR}/tests/fuzz/run-fuzzer.sh $<TARGET_FILE:${F_NAME}>
            ${KRV_FUZZ_SECONDS} $<BOOL:${KRV_FUZZ_KEEP}>
            ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${F_NAME} ${F_CORPUS})
  math(EXPR timeout "${KRV_FUZZ_SECONDS} + 300")
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT ${timeout})
  if(F_ENV)
    set_tests_properties(${F_NAME} PROPERTIES ENVIRONMENT "${F_ENV}")
  endif()
endfunction()
