# Shared helpers for the per-folder CMakeLists files.

# Test code itself builds light (the sanitizer build's at -O0, which halves its compile time there).
if(NORVIK_SANITIZE)
    set(NORVIK_TEST_COMPILE_OPTIONS -O0 -g0)
else()
    set(NORVIK_TEST_COMPILE_OPTIONS -O1 -g0)
endif()

# norvik_add_test(NAME name LABEL label SOURCES ... [LIBS ...] [DEPENDS ...] [ENV ...] [TIMEOUT s])
# One GoogleTest (or QtTest) executable registered with CTest under its folder's label.
function(norvik_add_test)
    cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;DEPENDS;ENV" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
    # The libraries under test keep the build type's flags.
    target_compile_options(${T_NAME} PRIVATE ${NORVIK_TEST_COMPILE_OPTIONS})
    if(T_LIBS MATCHES "GTest::")
        # The shared header is compiled against Qt Core: every user gets the same flags.
        target_link_libraries(${T_NAME} PRIVATE Qt6::Core Threads::Threads)
        target_precompile_headers(${T_NAME} REUSE_FROM norvik_test_pch)
    endif()
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_definitions(${T_NAME} PRIVATE
        NORVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        NORVIK_BINARY_DIR="${CMAKE_BINARY_DIR}"
        NORVIK_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    if(T_DEPENDS)
        add_dependencies(${T_NAME} ${T_DEPENDS})
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 600)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NORVIK_LOCK_ORDER=strict;${T_ENV}")
    if(T_LABEL MATCHES "^(dbf|core|server)$")
        add_dependencies(norvik_sanitized_tests ${T_NAME})
    endif()
endfunction()

# norvik_add_script_test(NAME name LABEL label COMMAND ... [DEPENDS ...] [ENV ...] [TIMEOUT s])
# A test that runs a script (Perl, Python, shell) against built programs.
function(norvik_add_script_test)
    cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "COMMAND;DEPENDS;ENV" ${ARGN})
    add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 600)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NORVIK_LOCK_ORDER=strict;NORVIK_BINARY_DIR=${CMAKE_BINARY_DIR};${T_ENV}")
    if(T_DEPENDS AND T_LABEL MATCHES "^(dbf|core|server)$")
        add_dependencies(norvik_sanitized_tests ${T_DEPENDS})
    endif()
endfunction()
