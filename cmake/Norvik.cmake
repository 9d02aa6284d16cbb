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

# ---------------------------------------------------------------------------------------------
# Libraries without windows never use QtWidgets. norvik_non_visual(target...) adds libraries to
# those listed here; a library of the list that is not made is skipped. At the end of the configure
# step each one's links are followed (through every library it links, norvik_widgets included) and
# the configure fails when one reaches QtWidgets. Each build checks the library's sources and the
# headers beside them, and fails when one includes a QtWidgets header (cmake/NoWidgets.cmake).
set(NORVIK_NON_VISUAL_LIBRARIES norvik_dbf norvik_core norvik_sqlite
    norvik_server_protocol norvik_server_tables norvik_server_itemdb norvik_server_stores
    norvik_server_spool norvik_server_archive norvik_server_bi norvik_server_app
    norvik_till_foundation norvik_till_sale)
set(NORVIK_NO_WIDGETS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/NoWidgets.cmake)

function(norvik_non_visual)
    set_property(GLOBAL APPEND PROPERTY NORVIK_NON_VISUAL_EXTRA ${ARGN})
endfunction()

# The first link of target's closure that is QtWidgets, as "target -> ... -> link"; empty if none.
function(_norvik_widgets_link target out)
    set(queue ${target})
    set(seen ${target})
    string(MAKE_C_IDENTIFIER "${target}" key)
    set(path_${key} ${target})
    while(queue)
        list(POP_FRONT queue item)
        string(MAKE_C_IDENTIFIER "${item}" key)
        set(links)
        if(TARGET ${item})
            get_target_property(aliased ${item} ALIASED_TARGET)
            if(aliased)
                list(APPEND links ${aliased})
            endif()
            get_target_property(type ${item} TYPE)
            get_target_property(imported ${item} IMPORTED)
            if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT imported)
                get_target_property(direct ${item} LINK_LIBRARIES)
                if(direct)
                    list(APPEND links ${direct})
                endif()
            endif()
            get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
            if(interface)
                list(APPEND links ${interface})
            endif()
        endif()
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(link MATCHES "^::@")
                continue()
            endif()
            if(link MATCHES "^(Qt6?::Widgets|norvik_widgets)$" OR link MATCHES "Qt6?Widgets")
                set(${out} "${path_${key}} -> ${link}" PARENT_SCOPE)
                return()
            endif()
            if(TARGET "${link}" AND NOT link IN_LIST seen)
                list(APPEND seen ${link})
                list(APPEND queue ${link})
                string(MAKE_C_IDENTIFIER "${link}" next)
                set(path_${next} "${path_${key}} -> ${link}")
            endif()
        endforeach()
    endwhile()
    set(${out} "" PARENT_SCOPE)
endfunction()

function(_norvik_check_non_visual)
    get_property(extra GLOBAL PROPERTY NORVIK_NON_VISUAL_EXTRA)
    set(targets ${NORVIK_NON_VISUAL_LIBRARIES} ${extra})
    list(REMOVE_DUPLICATES targets)
    set(widgets_dir "")
    if(TARGET Qt6::Widgets)
        get_target_property(includes Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
        foreach(dir IN LISTS includes)
            if(dir MATCHES "/QtWidgets$")
                set(widgets_dir ${dir})
            endif()
        endforeach()
    endif()
    foreach(target IN LISTS targets)
        if(NOT TARGET ${target})
            continue()
        endif()
        _norvik_widgets_link(${target} chain)
        if(chain)
            message(FATAL_ERROR "${target} is a library without windows and must not link QtWidgets:\n"
                                "  ${chain}")
        endif()

        # The sources and the headers beside them, checked on every build that changes one.
        get_target_property(base ${target} SOURCE_DIR)
        get_target_property(sources ${target} SOURCES)
        set(files)
        set(folders)
        foreach(source IN LISTS sources)
            if(source MATCHES "\\$<")
                continue()
            endif()
            get_filename_component(source ${source} ABSOLUTE BASE_DIR ${base})
            string(FIND "${source}" "${CMAKE_BINARY_DIR}/" in_build)
            if(EXISTS ${source} AND NOT in_build EQUAL 0)
                list(APPEND files ${source})
                get_filename_component(folder ${source} DIRECTORY)
                list(APPEND folders ${folder})
            endif()
        endforeach()
        list(REMOVE_DUPLICATES folders)
        foreach(folder IN LISTS folders)
            file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
            list(APPEND files ${headers})
        endforeach()
        list(REMOVE_DUPLICATES files)
        set(list_file ${CMAKE_BINARY_DIR}/no_widgets/${target}.txt)
        set(stamp ${CMAKE_BINARY_DIR}/no_widgets/${target}.stamp)
        string(REPLACE ";" "\n" content "${files}")
        file(GENERATE OUTPUT ${list_file} CONTENT "${content}\n")
        add_custom_command(OUTPUT ${stamp}
            COMMAND ${CMAKE_COMMAND} -DLIBRARY=${target} -DFILES=${list_file} -DWIDGETS_DIR=${widgets_dir}
                    -DSTAMP=${stamp} -P ${NORVIK_NO_WIDGETS_SCRIPT}
            DEPENDS ${files} ${list_file} ${NORVIK_NO_WIDGETS_SCRIPT}
            COMMENT "No QtWidgets in ${target}" VERBATIM)
        add_custom_target(${target}_no_widgets DEPENDS ${stamp})
        add_dependencies(${target} ${target}_no_widgets)
    endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _norvik_check_non_visual)
