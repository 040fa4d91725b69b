# Shared build settings and the two helpers that keep module CMake files short.

add_library(lm_warnings INTERFACE)
target_compile_features(lm_warnings INTERFACE cxx_std_17)
target_compile_options(lm_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(lm_warnings INTERFACE QT_USE_QSTRINGBUILDER QT_NO_FOREACH)

# Every AUTOMOC target runs moc through lm-moc (see there why).
get_target_property(LM_MOC_REAL Qt6::moc IMPORTED_LOCATION_NONE)
set(LM_MOC_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(LM_MOC_BINARY_DIR ${CMAKE_BINARY_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/lm-moc.in ${CMAKE_BINARY_DIR}/lm-moc @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set_target_properties(Qt6::moc PROPERTIES IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/lm-moc)
get_target_property(lm_moc_configs Qt6::moc IMPORTED_CONFIGURATIONS)
foreach(config IN LISTS lm_moc_configs)
    set_target_properties(Qt6::moc PROPERTIES IMPORTED_LOCATION_${config} ${CMAKE_BINARY_DIR}/lm-moc)
endforeach()

# Program-side targets all see the same Qt modules, so one precompiled header fits them all.
add_library(lm_options INTERFACE)
target_link_libraries(lm_options INTERFACE lm_warnings Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network)

# Qt headers are parsed once, in this small object library, and every target reuses the result.
add_library(lm_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(lm_pch PUBLIC lm_options)
set_target_properties(lm_pch PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
target_precompile_headers(lm_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/lm_pch.h)

# Tests get their own precompiled header with QtTest in it. Qt's test package defines the
# test's build and source folders on every test's command line (only QFINDTESTDATA reads them,
# and no test uses it); they differ per folder and would make one shared header invalid.
get_target_property(lm_qttest_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER lm_qttest_defs EXCLUDE REGEX "^QT_TESTCASE_")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${lm_qttest_defs}")

# Test code is mostly parsing and calls into the optimised libraries: lighter optimisation
# and line-table debug information make its compiles about a third cheaper.
add_library(lm_test_options INTERFACE)
target_link_libraries(lm_test_options INTERFACE lm_options Qt6::Test)
target_compile_options(lm_test_options INTERFACE $<$<CONFIG:RelWithDebInfo,Release>:-O1 -g1>)

add_library(lm_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(lm_test_pch PUBLIC lm_test_options)
set_target_properties(lm_test_pch PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
target_precompile_headers(lm_test_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/lm_pch.h <QTest> <QSignalSpy>)

function(lm_use_pch target)
    # Shared libraries hide their symbols; the PCH must be built with matching flags.
    get_target_property(vis ${target} CXX_VISIBILITY_PRESET)
    if(vis STREQUAL "hidden")
        return()
    endif()
    target_precompile_headers(${target} REUSE_FROM lm_pch)
endfunction()

# lm_add_module(name SOURCES ... [LINKS ...] [PUBLIC_LINKS ...] [RESOURCES qrc...])
function(lm_add_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PUBLIC_LINKS;RESOURCES" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC ON)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC lm_options ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_LINKS})
    # A module registers its own resource tree by the .qrc's base name (Q_INIT_RESOURCE).
    foreach(qrc IN LISTS ARG_RESOURCES)
        qt_add_resources(rcc_sources ${qrc})
        target_sources(${name} PRIVATE ${rcc_sources})
    endforeach()
    lm_use_pch(${name})
endfunction()

# lm_add_test(name [SOURCES ...] LINKS ... [LABELS ...] [TIMEOUT s] [PARTS n])
# Tests also carry the labels in the folder's LM_TEST_LABELS.
# Sources default to tests/<name>.cpp. GUI tests run offscreen; tests labelled x11 start their own Xvfb.
function(lm_add_test name)
    if(NOT LM_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "TIMEOUT;PARTS" "SOURCES;LINKS;LABELS" ${ARGN})
    if(NOT ARG_SOURCES)
        set(ARG_SOURCES tests/${name}.cpp)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE lm_test_options ${ARG_LINKS})
    target_precompile_headers(${name} REUSE_FROM lm_test_pch)
    # A test includes its own moc output, so its generated moc unit is empty: loading the
    # precompiled header there would be the whole cost of that compile.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    # A folder may label all of its tests at once (LM_TEST_LABELS), e.g. for the sanitizer run.
    list(APPEND ARG_LABELS ${LM_TEST_LABELS})
    set(environment "QT_QPA_PLATFORM=offscreen;OPALYN_API_BASE=http://127.0.0.1:9/api/v1/front;LM_BUILD_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QT_LOGGING_RULES=*.debug=false")
    # A long test (its main LM_TEST_MAIN_IN_PARTS) runs as PARTS entries side by side, each
    # every PARTS-th of its functions.
    if(NOT ARG_PARTS OR ARG_PARTS LESS 2)
        set(ARG_PARTS 1)
    endif()
    foreach(part RANGE 1 ${ARG_PARTS})
        if(ARG_PARTS EQUAL 1)
            set(test ${name})
            set(testEnvironment "${environment}")
        else()
            set(test ${name}_${part})
            set(testEnvironment "${environment};LM_TEST_PART=${part}/${ARG_PARTS}")
        endif()
        add_test(NAME ${test} COMMAND ${name})
        set_tests_properties(${test} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${testEnvironment}")
        if(ARG_LABELS)
            set_tests_properties(${test} PROPERTIES LABELS "${ARG_LABELS}")
        endif()
    endforeach()
endfunction()
