# Shared helpers for the per-folder CMakeLists files.

# A shared library links only when every symbol it uses is defined by itself or a library its line
# names (-z defs): one that needs a library its line leaves out fails to build, as it would fail to
# load alone. The sanitizer and fuzz builds leave it out: their runtimes' symbols come from the
# program.
if(NOT NORVIK_SANITIZE AND NOT NORVIK_FUZZ)
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-z,defs")
endif()

# Test code itself builds light: unoptimised, with line tables only, so that a failing test's
# backtrace names file and line (the libraries under test keep the build type's flags).
set(NORVIK_TEST_COMPILE_OPTIONS -O0 -g1)

set(NORVIK_PCH_STD_HEADERS
    <algorithm> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory> <mutex> <optional>
    <stdexcept> <string> <thread> <vector>)
set(NORVIK_PCH_CORE_HEADERS
    <QByteArray> <QString> <QStringList> <QList> <QDir> <QFile> <QFileInfo> <QDateTime> <QObject>
    <QCoreApplication> <QTimer> <QThread> <QElapsedTimer> <QTemporaryDir> ${NORVIK_PCH_STD_HEADERS})
# The lighter headers of the compile-alone leg (norvik_compile_alone): a file that reaches Qt's value
# types only (NORVIK_PCH_VALUES_REACH) takes the standard library's headers with these.
set(NORVIK_PCH_VALUES_HEADERS <QByteArray> <QString> <QStringList> <QList> <QDateTime> <QHash>)
set(NORVIK_PCH_VALUES_REACH QByteArray QByteArrayList QByteArrayView QChar QDate QDateTime QHash
    QLatin1String QList QMap QPair QScopedPointer QSet QString QStringList QStringView QTime QVarLengthArray
    QVector QtGlobal)
set(NORVIK_PCH_WIDGETS_HEADERS <QApplication> <QWidget> <QDialog> <QLabel> <QLineEdit> <QPushButton>
    <QVBoxLayout> <QHBoxLayout> <QPainter> <QKeyEvent>)

# norvik_pch_donor(name LIB|TEST [WIDGETS|STD|VALUES]): an object library that compiles one
# precompiled header with library or test flags; targets of the same flags reuse it. STD holds the
# standard library's headers only, VALUES those with Qt's value types.
function(norvik_pch_donor name kind)
    cmake_parse_arguments(P "WIDGETS;STD;VALUES" "" "" ${ARGN})
    add_library(${name} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch_donor.cpp)
    set(_headers ${NORVIK_PCH_CORE_HEADERS})
    if(P_STD)
        set(_headers ${NORVIK_PCH_STD_HEADERS})
        target_link_libraries(${name} PRIVATE Threads::Threads)
    elseif(P_VALUES)
        set(_headers ${NORVIK_PCH_VALUES_HEADERS} ${NORVIK_PCH_STD_HEADERS})
        target_link_libraries(${name} PRIVATE Qt6::Core Threads::Threads)
    else()
        target_link_libraries(${name} PRIVATE Qt6::Core Threads::Threads)
    endif()
    if(P_WIDGETS)
        list(APPEND _headers ${NORVIK_PCH_WIDGETS_HEADERS})
        target_link_libraries(${name} PRIVATE Qt6::Widgets)
    endif()
    if(kind STREQUAL "TEST")
        target_link_libraries(${name} PRIVATE GTest::gtest)
        list(PREPEND _headers <gtest/gtest.h>)
        # The project's headers most test files include, parsed once a build instead of once a test
        # program (the test files still include them). Only include folders are added, no library's
        # definitions, so that every test program's flags still match the header's.
        target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests
            ${CMAKE_BINARY_DIR}/src)
        target_include_directories(${name} SYSTEM PRIVATE
            $<TARGET_PROPERTY:Qt6::Network,INTERFACE_INCLUDE_DIRECTORIES>)
        foreach(_h tests/support/TestFiles.h tests/support/TestWait.h tests/support/TestPaths.h
                   tests/support/TestText.h tests/support/DbfRows.h src/dbf/DbfTable.h src/dbf/NtxTable.h
                   src/core/base/Exceptions.h src/core/IniFile.h src/till/foundation/KavIni.h
                   src/till/foundation/KavStore.h src/till/foundation/FoundationModules.h
                   src/till/sale/values/KavSellItem.h)
            list(APPEND _headers ${CMAKE_SOURCE_DIR}/${_h})
        endforeach()
        # Qt Test is left out: it defines a per-folder macro (QT_TESTCASE_BUILDDIR) that a reused header
        # would have to match.
        target_compile_options(${name} PRIVATE ${NORVIK_TEST_COMPILE_OPTIONS})
    endif()
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_precompile_headers(${name} PRIVATE ${_headers})
endfunction()

# The first link of target's closure that is QtWidgets (or, with gui true, QtGui), as
# "target -> ... -> link"; empty if none. It follows the links of the project's targets and the
# interface links of imported ones; a target not yet made is passed over, so a folder comes after
# those it links. It tells the window test programs (norvik_add_test) and guards the libraries
# without windows (below).
function(norvik_widgets_link target gui out)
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
            if(gui AND (link MATCHES "^Qt6?::Gui" OR link MATCHES "Qt6?Gui"))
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

# The programs and libraries that the folders under dir make from sources under
# ${CMAKE_SOURCE_DIR}/<top>/, in out.
function(norvik_built_targets dir top out)
    set(_found "")
    set(_dirs ${dir})
    while(_dirs)
        list(POP_FRONT _dirs _d)
        get_property(_targets DIRECTORY ${_d} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(_t IN LISTS _targets)
            get_target_property(_type ${_t} TYPE)
            get_target_property(_src ${_t} SOURCE_DIR)
            if(_type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY)$"
               AND _src MATCHES "^${CMAKE_SOURCE_DIR}/${top}/")
                list(APPEND _found ${_t})
            endif()
        endforeach()
        get_property(_subdirs DIRECTORY ${_d} PROPERTY SUBDIRECTORIES)
        list(APPEND _dirs ${_subdirs})
    endwhile()
    set(${out} ${_found} PARENT_SCOPE)
endfunction()

# norvik_folder_library(name [STATIC] [PUBLIC deps...] [PRIVATE deps...]): the folder's *.cpp files as
# one library of the project (headers found from src/; moc on unless STATIC, whose groups of
# bindings hold no QObject classes).
function(norvik_folder_library name)
    cmake_parse_arguments(L "STATIC" "" "PUBLIC;PRIVATE" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(L_STATIC)
        add_library(${name} STATIC ${_sources})
    else()
        add_library(${name} ${_sources})
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
endfunction()

# Target compiles all its sources in one unity unit.
function(norvik_unity_target target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
endfunction()

# Every library of the project's src/ folders compiles as unity sources, all of its files in one unit:
# the headers are parsed once a library, not once a file (this costs less CPU than smaller units, and
# the libraries still build side by side). So does every program there made of more than one file.
function(norvik_unity_libraries dir)
    norvik_built_targets(${dir} src _targets)
    foreach(_t IN LISTS _targets)
        get_target_property(_type ${_t} TYPE)
        get_target_property(_sources ${_t} SOURCES)
        list(FILTER _sources INCLUDE REGEX "\\.(cpp|cxx|cc)$")
        list(LENGTH _sources _count)
        if(_type MATCHES "^(STATIC|SHARED)_LIBRARY$" OR _count GREATER 1)
            norvik_unity_target(${_t})
        endif()
    endforeach()
endfunction()

# The benchmarks as the libraries: each program's files in one unit, over the library precompiled
# header of its flavour (their run folder's object too).
function(norvik_unity_benchmarks dir)
    norvik_built_targets(${dir} bench _targets)
    foreach(_t IN LISTS _targets)
        norvik_unity_program(${_t})
        norvik_reuse_lib_pch(${_t} ${_t})
    endforeach()
    norvik_reuse_lib_pch(norvik_bench_run norvik_bench_run)
endfunction()

# Every program and library under tests/ with more than one source file compiles as unity sources,
# all of a target's files in one unit: gtest's and the standard library's templates are instantiated
# and generated once a program, not once a file.
function(norvik_unity_tests dir)
    norvik_built_targets(${dir} tests _targets)
    foreach(_t IN LISTS _targets)
        norvik_unity_program(${_t})
    endforeach()
endfunction()

# target compiles as unity sources when it has more than one source file.
function(norvik_unity_program target)
    get_target_property(_sources ${target} SOURCES)
    list(FILTER _sources INCLUDE REGEX "\\.(cpp|cxx|cc)$")
    list(LENGTH _sources _count)
    if(_count GREATER 1)
        norvik_unity_target(${target})
    endif()
endfunction()

# Sets out to ON when target or a project library it links (through any depth) links Qt6::Core.
function(norvik_links_qt target out)
    set(queue ${target})
    set(seen ${target})
    while(queue)
        list(POP_FRONT queue item)
        get_target_property(links ${item} LINK_LIBRARIES)
        if(NOT links)
            continue()
        endif()
        foreach(link IN LISTS links)
            if(link MATCHES "^Qt6?::")
                set(${out} ON PARENT_SCOPE)
                return()
            endif()
            if(TARGET "${link}" AND NOT link IN_LIST seen)
                get_target_property(imported ${link} IMPORTED)
                if(NOT imported)
                    list(APPEND seen ${link})
                    list(APPEND queue ${link})
                endif()
            endif()
        endforeach()
    endwhile()
    set(${out} OFF PARENT_SCOPE)
endfunction()

# The library precompiled header of the flavour source's links call for: "" when it links no Qt,
# norvik_lib_widgets_pch when it links QtWidgets, else norvik_lib_pch.
function(norvik_lib_pch_of source out)
    set(_pch "")
    norvik_links_qt(${source} _qt)
    if(_qt)
        norvik_widgets_link(${source} OFF _visual)
        set(_pch norvik_lib_pch)
        if(_visual)
            set(_pch norvik_lib_widgets_pch)
        endif()
    endif()
    set(${out} "${_pch}" PARENT_SCOPE)
endfunction()

# target takes the library precompiled header of source's flavour (norvik_lib_pch_of), if any.
function(norvik_reuse_lib_pch target source)
    norvik_lib_pch_of(${source} _pch)
    if(_pch)
        target_precompile_headers(${target} REUSE_FROM ${_pch})
    endif()
endfunction()

# Every library and program built from src/ that links Qt reuses the library precompiled header of
# its flavour (widgets when it links QtWidgets). Used with unity sources only: each unit is a whole
# library, and a file compiled alone must include what it uses itself.
function(norvik_pch_sources dir)
    norvik_built_targets(${dir} src _targets)
    foreach(_t IN LISTS _targets)
        norvik_reuse_lib_pch(${_t} ${_t})
    endforeach()
endfunction()

# unit (an object library of some of target's sources) compiled syntax only (-fsyntax-only: no code is
# made, so nothing is linked), with target's own flags and those its links hand on, read from the
# target: the object library links nothing, so it waits for no other library. Folders outside the
# project are system folders (-isystem), as they are to the target; the list starts with a folder that
# does not exist, so that it is never empty. The compiler's own folders stay off the command line, as
# CMake leaves them off. Not part of a plain build. Further targets after target (test programs sharing
# the unit) add their include folders and their definitions without a value; target's options hold.
function(norvik_syntax_only unit target)
    set(_implicit "")
    foreach(_d IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        string(REGEX REPLACE "([][.+*?^$()|])" "\\\\\\1" _d "${_d}")
        list(APPEND _implicit "${_d}")
    endforeach()
    list(JOIN _implicit "|" _implicit)
    set(_implicit "^(${_implicit})$")
    set(_dirs "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
    set(_definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
    foreach(_more IN LISTS ARGN)
        string(APPEND _dirs ";$<TARGET_PROPERTY:${_more},INCLUDE_DIRECTORIES>")
        string(APPEND _definitions ";$<FILTER:$<TARGET_PROPERTY:${_more},COMPILE_DEFINITIONS>,EXCLUDE,=>")
    endforeach()
    if(ARGN)
        set(_dirs "$<REMOVE_DUPLICATES:${_dirs}>")
        set(_definitions "$<REMOVE_DUPLICATES:${_definitions}>")
    endif()
    set(_ours "^(${CMAKE_SOURCE_DIR}|${CMAKE_BINARY_DIR})/")
    set(_system "$<FILTER:$<FILTER:${_dirs},EXCLUDE,${_ours}>,EXCLUDE,${_implicit}>")
    set(_system "${CMAKE_CURRENT_BINARY_DIR}/no-such-folder;${_system}")
    set_target_properties(${unit} PROPERTIES
        INCLUDE_DIRECTORIES "$<FILTER:${_dirs},INCLUDE,${_ours}>"
        COMPILE_DEFINITIONS "${_definitions}"
        COMPILE_OPTIONS "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>;-isystem$<JOIN:${_system},;-isystem>")
    target_compile_options(${unit} PRIVATE -fsyntax-only)
    set_target_properties(${unit} PROPERTIES POSITION_INDEPENDENT_CODE ON EXCLUDE_FROM_ALL ON)
endfunction()

# Every source file of the libraries and programs under src/ compiled alone, syntax only (-fsyntax-only:
# no code is made, so nothing is linked and nothing waits for another library): the target
# norvik_compile_alone. Each file gets its own target's include folders, definitions and options (and
# those its links hand on), so a project header it uses but does not include fails here whatever the
# build's other settings. With NORVIK_COMPILE_ALONE_PCH each file is compiled over the lightest
# precompiled header that holds the Qt headers it reaches (cmake/PchFlavour.py): the standard library's
# alone, those with Qt's value types, the library header or, when its target links QtWidgets and it
# reaches more than Qt Core, the widgets one; never a project header. g++ redoes the templates a
# header leaves pending in every file that loads it, so a lighter header costs each file less. Sources
# are taken from the targets the folders make, not from a list of folders.
function(norvik_compile_alone dir)
    add_custom_target(norvik_compile_alone)
    if(NORVIK_COMPILE_ALONE_PCH AND NOT TARGET norvik_alone_std_pch)
        if(NOT TARGET norvik_lib_pch)
            norvik_pch_donor(norvik_lib_pch LIB)
            norvik_pch_donor(norvik_lib_widgets_pch LIB WIDGETS)
        endif()
        norvik_pch_donor(norvik_alone_std_pch LIB STD)
        norvik_pch_donor(norvik_alone_values_pch LIB VALUES)
        set_target_properties(norvik_lib_pch norvik_lib_widgets_pch norvik_alone_std_pch
            norvik_alone_values_pch PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    norvik_built_targets(${dir} src _targets)
    set(_all "")
    foreach(_t IN LISTS _targets)
        get_target_property(_base ${_t} SOURCE_DIR)
        get_target_property(_sources ${_t} SOURCES)
        set(_own_${_t} "")
        foreach(_s IN LISTS _sources)
            if(_s MATCHES "\\$<" OR NOT _s MATCHES "\\.(cpp|cxx|cc)$")
                continue()
            endif()
            get_filename_component(_s ${_s} ABSOLUTE BASE_DIR ${_base})
            if(_s MATCHES "^${CMAKE_SOURCE_DIR}/src/")
                list(APPEND _own_${_t} ${_s})
                list(APPEND _all ${_s})
            endif()
        endforeach()
    endforeach()
    # Each file's flavour, as "flavour|file" lines.
    set(_flavours "")
    if(NORVIK_COMPILE_ALONE_PCH AND _all)
        get_target_property(_core_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
        list(FILTER _core_dirs INCLUDE REGEX "/QtCore$")
        list(GET _core_dirs 0 _core_dir)
        list(JOIN NORVIK_PCH_VALUES_REACH ";" _values)
        execute_process(COMMAND ${NORVIK_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/PchFlavour.py
                                --root ${CMAKE_SOURCE_DIR}/src --values "${_values}" --core-dir ${_core_dir}
                                ${_all}
                        RESULT_VARIABLE _rc OUTPUT_VARIABLE _flavours ERROR_VARIABLE _err)
        if(NOT _rc EQUAL 0)
            message(FATAL_ERROR "cmake/PchFlavour.py failed:\n${_err}")
        endif()
        string(REPLACE "\n" ";" _flavours "${_flavours}")
    endif()
    foreach(_line IN LISTS _flavours)
        if(_line MATCHES "^([a-z]+)\\|(.*)$")
            string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_2}" _key)
            set(_flavour_${_key} ${CMAKE_MATCH_1})
        endif()
    endforeach()
    foreach(_t IN LISTS _targets)
        if(NOT _own_${_t})
            continue()
        endif()
        # The target's own header: none without Qt, else the library or the widgets one.
        set(_top "")
        if(NORVIK_COMPILE_ALONE_PCH)
            norvik_links_qt(${_t} _qt)
            if(_qt)
                norvik_widgets_link(${_t} OFF _visual)
                if(_visual)
                    set(_top norvik_lib_widgets_pch)
                else()
                    set(_top norvik_lib_pch)
                endif()
            endif()
        endif()
        foreach(_group top core values std)
            set(_files_${_group} "")
        endforeach()
        foreach(_s IN LISTS _own_${_t})
            string(MAKE_C_IDENTIFIER "${_s}" _key)
            set(_group top)
            if(_top AND DEFINED _flavour_${_key})
                if(_flavour_${_key} STREQUAL "std" OR _flavour_${_key} STREQUAL "values")
                    set(_group ${_flavour_${_key}})
                elseif(_flavour_${_key} STREQUAL "core" AND _top STREQUAL "norvik_lib_widgets_pch")
                    set(_group core)
                endif()
            elseif(NOT _top AND NORVIK_COMPILE_ALONE_PCH AND "${_flavour_${_key}}" STREQUAL "std")
                set(_group std)
            endif()
            list(APPEND _files_${_group} ${_s})
        endforeach()
        foreach(_group top core values std)
            if(NOT _files_${_group})
                continue()
            endif()
            if(_group STREQUAL "top")
                set(_alone ${_t}_alone)
                set(_pch ${_top})
            else()
                set(_alone ${_t}_alone_${_group})
                set(_pch norvik_alone_${_group}_pch)
                if(_group STREQUAL "core")
                    set(_pch norvik_lib_pch)
                endif()
            endif()
            add_library(${_alone} OBJECT ${_files_${_group}})
            norvik_syntax_only(${_alone} ${_t})
            set_target_properties(${_alone} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
            if(_pch)
                target_precompile_headers(${_alone} REUSE_FROM ${_pch})
            endif()
            add_dependencies(norvik_compile_alone ${_alone})
        endforeach()
    endforeach()
endfunction()

# Every test program, test kit, helper program and benchmark (the programs and libraries made from
# tests/ and bench/) compiled syntax only, in unity units: the target norvik_compile_tests. A unit takes
# its targets' include folders, definitions and options as norvik_compile_alone does (so it waits for
# no library), runs moc on their files, and reuses their precompiled header (the test programs'), else
# the library one of their flavour when their flags are the libraries' (the benchmarks); the test
# kits, unoptimised and without GoogleTest, take none. g++ redoes in every unit the templates its
# header leaves pending (seconds a unit, more than most test files cost), so the programs that take
# the same header and options are compiled together, up to NORVIK_TEST_UNIT_SIZE a unit, each in a
# namespace of its own (cmake/TestUnits.py, which also says which programs cannot share a unit); the
# libraries and those programs get a unit each. The units follow the test files: editing one configures
# again. The fuzz targets are not among them: only the fuzz build makes them, and one reads clang's
# fuzzer header. Call it after norvik_light_moc (its units keep their targets' moc).
set(NORVIK_TEST_UNIT_SIZE 48 CACHE STRING "Test programs a unit of norvik_compile_tests holds at most")

# The precompiled header a syntax unit of target reuses, or "" (see norvik_compile_tests).
function(_norvik_syntax_pch target out)
    get_target_property(_pch ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(_options ${target} COMPILE_OPTIONS)
    if(NOT _pch)
        set(_pch "")
        if(TARGET norvik_lib_pch AND NOT "-O0" IN_LIST _options)
            norvik_lib_pch_of(${target} _pch)
        endif()
    endif()
    set(${out} "${_pch}" PARENT_SCOPE)
endfunction()

# unit: an object library of sources, syntax only, with the flags of the targets that follow (the
# first's options and header); moc runs as it does for any of them.
function(_norvik_syntax_unit unit sources)
    set(_targets ${ARGN})
    list(GET _targets 0 _first)
    add_library(${unit} OBJECT ${sources})
    norvik_syntax_only(${unit} ${_targets})
    set_target_properties(${unit} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0 AUTOUIC OFF
        AUTORCC OFF)
    foreach(_t IN LISTS _targets)
        get_target_property(_automoc ${_t} AUTOMOC)
        if(_automoc)
            # moc needs the Qt version, which a target learns from its links.
            get_target_property(_moc ${_t} AUTOMOC_EXECUTABLE)
            set_target_properties(${unit} PROPERTIES AUTOMOC ON AUTOMOC_EXECUTABLE "${_moc}")
            target_link_libraries(${unit} PRIVATE Qt6::Core)
            # moc's own file (the moc code of the headers, most often none) compiles apart from the
            # unit: without the precompiled header, which g++ would load for nothing.
            get_target_property(_bin ${unit} BINARY_DIR)
            set_source_files_properties(${_bin}/${unit}_autogen/mocs_compilation.cpp
                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            break()
        endif()
    endforeach()
    # g++ warns of a class outside the main file that derives from one of an anonymous namespace,
    # as it would be in a header; in the unit every file of the target is outside the main file.
    target_compile_options(${unit} PRIVATE -Wno-subobject-linkage)
    _norvik_syntax_pch(${_first} _pch)
    if(_pch)
        target_precompile_headers(${unit} REUSE_FROM ${_pch})
    endif()
    add_dependencies(norvik_compile_tests ${unit})
endfunction()

function(norvik_compile_tests dir)
    add_custom_target(norvik_compile_tests)
    _norvik_targets_under(${dir} _targets)
    set(_manifest "")
    set(_files "")
    foreach(_t IN LISTS _targets)
        get_target_property(_type ${_t} TYPE)
        get_target_property(_base ${_t} SOURCE_DIR)
        get_target_property(_imported ${_t} IMPORTED)
        if(_imported OR NOT _type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$"
           OR NOT _base MATCHES "^${CMAKE_SOURCE_DIR}/(tests|bench)(/|$)")
            continue()
        endif()
        get_target_property(_sources ${_t} SOURCES)
        set(_own "")
        foreach(_s IN LISTS _sources)
            if(NOT _s MATCHES "\\$<" AND _s MATCHES "\\.(cpp|cxx|cc)$")
                get_filename_component(_s ${_s} ABSOLUTE BASE_DIR ${_base})
                list(APPEND _own ${_s})
            endif()
        endforeach()
        if(NOT _own)
            continue()
        endif()
        get_target_property(_definitions ${_t} COMPILE_DEFINITIONS)
        if(NOT _definitions)
            set(_definitions "")
        endif()
        # A library, or a program with a definition only the build knows (a generator expression),
        # gets a unit of its own.
        if(NOT _type STREQUAL "EXECUTABLE" OR _definitions MATCHES "\\$<")
            _norvik_syntax_unit(${_t}_syntax "${_own}" ${_t})
            continue()
        endif()
        # A program shares a unit with those of the same header and options; its own definitions
        # (not those its links hand on) are set again before its files.
        set(_own_${_t} ${_own})
        _norvik_syntax_pch(${_t} _pch)
        get_target_property(_options ${_t} COMPILE_OPTIONS)
        string(APPEND _manifest "${_t}\t${_pch}|${_options}\t${_own}\t${_definitions}\n")
        list(APPEND _files ${_own})
    endforeach()
    set(_dir ${CMAKE_BINARY_DIR}/test-units)
    file(WRITE ${_dir}/manifest "${_manifest}")
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${_files} ${CMAKE_SOURCE_DIR}/cmake/TestUnits.py)
    execute_process(COMMAND ${NORVIK_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/TestUnits.py
                            --manifest ${_dir}/manifest --out-dir ${_dir} --size ${NORVIK_TEST_UNIT_SIZE}
                    RESULT_VARIABLE _rc OUTPUT_VARIABLE _units ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "cmake/TestUnits.py failed:\n${_err}")
    endif()
    string(REPLACE "\n" ";" _units "${_units}")
    foreach(_line IN LISTS _units)
        if(_line MATCHES "^alone\t(.*)$")
            set(_t ${CMAKE_MATCH_1})
            _norvik_syntax_unit(${_t}_syntax "${_own_${_t}}" ${_t})
        elseif(_line MATCHES "^unit\t([^\t]*)\t(.*)$")
            set(_file ${CMAKE_MATCH_1})
            string(REPLACE "," ";" _programs "${CMAKE_MATCH_2}")
            get_filename_component(_name ${_file} NAME_WE)
            # The programs' files are the unit's sources for moc; only the unit's file compiles.
            set(_sources ${_file})
            foreach(_t IN LISTS _programs)
                list(APPEND _sources ${_own_${_t}})
            endforeach()
            set_source_files_properties(${_sources} PROPERTIES HEADER_FILE_ONLY ON)
            set_source_files_properties(${_file} PROPERTIES HEADER_FILE_ONLY OFF)
            _norvik_syntax_unit(norvik_${_name}_syntax "${_sources}" ${_programs})
            set_target_properties(norvik_${_name}_syntax PROPERTIES UNITY_BUILD OFF)
        endif()
    endforeach()
endfunction()

# moc follows every #include of the file it reads to learn macros: for a test that includes
# GoogleTest and the widget headers that is seconds a file, and the classes it reads need none of
# them (the compiler's predefined macros still reach it). Every AUTOMOC target runs moc without the
# include paths, through a small wrapper; what moc writes is the same.
function(norvik_light_moc dir)
    get_target_property(NORVIK_MOC Qt6::moc LOCATION)
    set(_wrapper ${CMAKE_BINARY_DIR}/moc-light)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/moc-light.in ${_wrapper} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    norvik_built_targets(${dir} "[^/]+" _targets)
    foreach(_t IN LISTS _targets)
        get_target_property(_automoc ${_t} AUTOMOC)
        if(_automoc)
            set_target_properties(${_t} PROPERTIES AUTOMOC_EXECUTABLE ${_wrapper})
        endif()
    endforeach()
endfunction()

# The labels of a test: its folder's label, plus "sanitize" for the tests that the sanitizer stage
# runs again (the DBF engine, core, the server, the till's foundation and its sale engine, the back
# office's data, reports and hardware; tests of windows drop it again, and the kill-point programs in
# folders below these run once). SCRIPT: a script test; the back office's scripts drive the till's
# windows and run once.
function(norvik_sanitized label out)
    cmake_parse_arguments(S "SCRIPT" "" "" ${ARGN})
    set(_labels ${label})
    set(_folders "foundation|sale")
    if(NOT S_SCRIPT)
        string(APPEND _folders "|backoffice|backoffice/reports")
    endif()
    if(label MATCHES "^(dbf|core|server)$" OR CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests/till/(${_folders})$")
        list(APPEND _labels sanitize)
    endif()
    set(${out} ${_labels} PARENT_SCOPE)
endfunction()

# norvik_add_test(NAME name LABEL label SOURCES ... [LIBS ...] [DEPENDS ...] [ENV ...] [TIMEOUT s])
# One GoogleTest (or QtTest) executable registered with CTest under its folder's label.
function(norvik_add_test)
    cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;DEPENDS;ENV" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
    # The libraries under test keep the build type's flags.
    target_compile_options(${T_NAME} PRIVATE ${NORVIK_TEST_COMPILE_OPTIONS})
    # The shared headers are compiled against gtest and Qt (Widgets and Test for the widget programs).
    target_link_libraries(${T_NAME} PRIVATE Qt6::Core Threads::Threads GTest::gtest)
    norvik_widgets_link(${T_NAME} OFF _visual)
    if(_visual OR T_LIBS MATCHES "Qt6::Test")
        target_link_libraries(${T_NAME} PRIVATE Qt6::Widgets Qt6::Test)
        set(_pch norvik_test_widgets_pch)
    else()
        set(_pch norvik_test_pch)
    endif()
    target_precompile_headers(${T_NAME} REUSE_FROM ${_pch})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_definitions(${T_NAME} PRIVATE
        NORVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        NORVIK_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    if(T_DEPENDS)
        add_dependencies(${T_NAME} ${T_DEPENDS})
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 600)
    endif()
    norvik_sanitized(${T_LABEL} _labels)
    # Window tests run once: the sanitizer run is for the non-visual and threaded code.
    if(_visual)
        list(REMOVE_ITEM _labels sanitize)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${_labels}" TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NORVIK_LOCK_ORDER=strict;${T_ENV}")
    if("sanitize" IN_LIST _labels)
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
    norvik_sanitized(${T_LABEL} _labels SCRIPT)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${_labels}" TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NORVIK_LOCK_ORDER=strict;NORVIK_BINARY_DIR=${CMAKE_BINARY_DIR};${T_ENV}")
    if(T_DEPENDS AND "sanitize" IN_LIST _labels)
        add_dependencies(norvik_sanitized_tests ${T_DEPENDS})
    endif()
endfunction()

# ---------------------------------------------------------------------------------------------
# Libraries without windows never use QtWidgets; those of the model below them (the data, the
# server's modules, the till's foundation and sale) do not paint either and never use QtGui: a
# colour there is a plain 0xAARRGGBB number. norvik_non_visual(target...) adds libraries without
# windows, norvik_no_gui(target...) libraries without painting, to those listed here; a library of
# the lists that is not made is skipped. At the end of the configure step each one's links are
# followed (through every library it links, norvik_widgets included) and the configure fails when
# one reaches QtWidgets (or QtGui). Each build checks the library's sources and the headers beside
# them, and fails when one includes a QtWidgets (or QtGui) header (cmake/NoWidgets.cmake).
set(NORVIK_NO_GUI_LIBRARIES norvik_dbf norvik_core_base norvik_core norvik_sqlite norvik_schema
    norvik_server_protocol norvik_server_tables norvik_server_itemdb norvik_server_stores
    norvik_server_spool norvik_server_archive norvik_server_bi norvik_server_app norvik_server_shopper
    norvik_shopper norvik_till_foundation_base norvik_till_foundation norvik_till_sale_values
    norvik_till_sale_journal norvik_till_sale_items norvik_till_sale_customers norvik_till_sale_menus
    norvik_till_sale_tables norvik_till_sale_modules norvik_till_sale_payment norvik_till_backoffice_data)
set(NORVIK_NON_VISUAL_LIBRARIES ${NORVIK_NO_GUI_LIBRARIES})
set(NORVIK_NO_WIDGETS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/NoWidgets.cmake)

function(norvik_non_visual)
    set_property(GLOBAL APPEND PROPERTY NORVIK_NON_VISUAL_EXTRA ${ARGN})
endfunction()

function(norvik_no_gui)
    set_property(GLOBAL APPEND PROPERTY NORVIK_NON_VISUAL_EXTRA ${ARGN})
    set_property(GLOBAL APPEND PROPERTY NORVIK_NO_GUI_EXTRA ${ARGN})
endfunction()

# The sources of target that are not generated, and the headers beside them.
function(_norvik_own_files target out)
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
    set(${out} ${files} PARENT_SCOPE)
endfunction()

function(_norvik_check_non_visual)
    get_property(extra GLOBAL PROPERTY NORVIK_NON_VISUAL_EXTRA)
    set(targets ${NORVIK_NON_VISUAL_LIBRARIES} ${extra})
    list(REMOVE_DUPLICATES targets)
    get_property(no_gui GLOBAL PROPERTY NORVIK_NO_GUI_EXTRA)
    list(APPEND no_gui ${NORVIK_NO_GUI_LIBRARIES})
    # The include folders of QtWidgets and QtGui, whose header names the sources must not include.
    set(widgets_dir "")
    set(gui_dir "")
    foreach(module Widgets Gui)
        if(TARGET Qt6::${module})
            get_target_property(includes Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
            foreach(dir IN LISTS includes)
                if(dir MATCHES "/QtWidgets$")
                    set(widgets_dir ${dir})
                elseif(dir MATCHES "/QtGui$")
                    set(gui_dir ${dir})
                endif()
            endforeach()
        endif()
    endforeach()
    if(NOT gui_dir AND widgets_dir)
        string(REGEX REPLACE "/QtWidgets$" "/QtGui" gui_dir "${widgets_dir}")
    endif()
    foreach(target IN LISTS targets)
        if(NOT TARGET ${target})
            continue()
        endif()
        set(gui OFF)
        set(gui_arg "")
        set(refused "QtWidgets")
        if(target IN_LIST no_gui)
            set(gui ON)
            set(gui_arg -DGUI_DIR=${gui_dir})
            set(refused "QtWidgets or QtGui")
        endif()
        norvik_widgets_link(${target} ${gui} chain)
        if(chain AND gui)
            message(FATAL_ERROR "${target} is a library without windows or painting and must not link "
                                "QtWidgets or QtGui:\n  ${chain}")
        elseif(chain)
            message(FATAL_ERROR "${target} is a library without windows and must not link QtWidgets:\n"
                                "  ${chain}")
        endif()

        # The sources and the headers beside them, checked on every build that changes one.
        _norvik_own_files(${target} files)
        set(list_file ${CMAKE_BINARY_DIR}/no_widgets/${target}.txt)
        set(stamp ${CMAKE_BINARY_DIR}/no_widgets/${target}.stamp)
        string(REPLACE ";" "\n" content "${files}")
        file(GENERATE OUTPUT ${list_file} CONTENT "${content}\n")
        add_custom_command(OUTPUT ${stamp}
            COMMAND ${CMAKE_COMMAND} -DLIBRARY=${target} -DFILES=${list_file} -DWIDGETS_DIR=${widgets_dir}
                    ${gui_arg} -DSTAMP=${stamp} -P ${NORVIK_NO_WIDGETS_SCRIPT}
            DEPENDS ${files} ${list_file} ${NORVIK_NO_WIDGETS_SCRIPT}
            COMMENT "No ${refused} in ${target}" VERBATIM)
        add_custom_target(${target}_no_widgets DEPENDS ${stamp})
        add_dependencies(${target} ${target}_no_widgets)
    endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _norvik_check_non_visual)

# ---------------------------------------------------------------------------------------------
# The till and the programs hold no process-global objects: what a part uses is handed to it
# through its constructor by the modules that own it. norvik_no_globals(DIRS dir... ALLOW file)
# puts every library and program made in the folders (and below them) under cmake/NoGlobals.py:
# each build that changes one of its sources or the headers beside them fails when one declares an
# `extern` object, defines a changeable object at namespace scope or as a static member, or keeps
# a changeable function-local static (singletons); constants pass. The ALLOW file lists the globals
# still standing (name, or "path name"), to be emptied as they move into the modules.
set(NORVIK_NO_GLOBALS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/NoGlobals.py)

function(norvik_no_globals)
    cmake_parse_arguments(G "" "ALLOW" "DIRS" ${ARGN})
    # The system's python3 first; any other when it has none.
    find_program(NORVIK_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
    find_program(NORVIK_PYTHON3 python3 REQUIRED)
    foreach(dir IN LISTS G_DIRS)
        get_filename_component(dir ${dir} ABSOLUTE)
        set_property(GLOBAL APPEND PROPERTY NORVIK_NO_GLOBALS_DIRS ${dir})
    endforeach()
    get_filename_component(allow ${G_ALLOW} ABSOLUTE)
    set_property(GLOBAL PROPERTY NORVIK_NO_GLOBALS_ALLOW ${allow})
endfunction()

# The libraries and programs made in dir and the folders below it.
function(_norvik_targets_under dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _norvik_targets_under(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_norvik_check_no_globals)
    get_property(dirs GLOBAL PROPERTY NORVIK_NO_GLOBALS_DIRS)
    get_property(allow GLOBAL PROPERTY NORVIK_NO_GLOBALS_ALLOW)
    if(NOT dirs)
        return()
    endif()
    _norvik_targets_under(${CMAKE_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(imported ${target} IMPORTED)
        if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(inside FALSE)
        foreach(dir IN LISTS dirs)
            if(source_dir STREQUAL dir OR source_dir MATCHES "^${dir}/")
                set(inside TRUE)
            endif()
        endforeach()
        if(NOT inside)
            continue()
        endif()
        _norvik_own_files(${target} files)
        if(NOT files)
            continue()
        endif()
        set(list_file ${CMAKE_BINARY_DIR}/no_globals/${target}.txt)
        set(stamp ${CMAKE_BINARY_DIR}/no_globals/${target}.stamp)
        string(REPLACE ";" "\n" content "${files}")
        file(GENERATE OUTPUT ${list_file} CONTENT "${content}\n")
        add_custom_command(OUTPUT ${stamp}
            COMMAND ${NORVIK_PYTHON3} ${NORVIK_NO_GLOBALS_SCRIPT} --library ${target} --root ${CMAKE_SOURCE_DIR}
                    --allow ${allow} --files ${list_file} --stamp ${stamp}
            DEPENDS ${files} ${list_file} ${allow} ${NORVIK_NO_GLOBALS_SCRIPT}
            COMMENT "No process-global objects in ${target}" VERBATIM)
        add_custom_target(${target}_no_globals DEPENDS ${stamp})
        add_dependencies(${target} ${target}_no_globals)
    endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _norvik_check_no_globals)

# ---------------------------------------------------------------------------------------------
# Each folder is added by its parent's CMakeLists.txt, in dependency order. A folder with a
# CMakeLists.txt that no parent adds would drop its libraries, programs and tests without a word:
# norvik_check_folders_added(top...) fails the configure naming each such folder under the tops
# (the fixture projects of the build's own tests are configured by those tests, not added).
function(norvik_check_folders_added)
    set(added "")
    set(dirs ${CMAKE_SOURCE_DIR})
    while(dirs)
        list(POP_FRONT dirs dir)
        get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND added ${subdirs})
        list(APPEND dirs ${subdirs})
    endwhile()
    set(missing "")
    foreach(top IN LISTS ARGN)
        file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${top}/*CMakeLists.txt)
        foreach(list_file IN LISTS lists)
            get_filename_component(name ${list_file} NAME)
            get_filename_component(dir ${list_file} DIRECTORY)
            file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
            if(name STREQUAL "CMakeLists.txt" AND NOT rel MATCHES "(^|/)fixtures(/|$)"
               AND NOT dir IN_LIST added)
                list(APPEND missing ${rel})
            endif()
        endforeach()
    endforeach()
    if(missing)
        list(JOIN missing "\n  " missing)
        message(FATAL_ERROR "Folders with a CMakeLists.txt that no parent adds (add_subdirectory):\n"
                            "  ${missing}")
    endif()
endfunction()

# ---------------------------------------------------------------------------------------------
# The layers: norvik_layers(TABLE file) puts every library and program made from src/ under the
# table (cmake/Layers.txt: the targets lowest first, a name a line); the link lines say what each uses.
# At the end of the configure step cmake/Layers.py checks each one: it is in the table, it links no
# project library the table does not name above it, and its files include headers only of its own
# folder or of libraries it links through any depth of the link lines, by their path from src/ in
# quotes (no "..", no folder of src/ in angle brackets), its .cpp files define members only of
# classes of its own (a class lives in the library whose folder defines it), and its files
# forward-declare no class that only libraries it does not link define. The configure fails naming
# each arrow that is not allowed, each member defined away from its class and each such declaration.
set(NORVIK_LAYERS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/Layers.py)

function(norvik_layers)
    cmake_parse_arguments(L "" "TABLE" "" ${ARGN})
    get_filename_component(table ${L_TABLE} ABSOLUTE)
    set_property(GLOBAL PROPERTY NORVIK_LAYERS_TABLE ${table})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _norvik_check_layers)
endfunction()

function(_norvik_check_layers)
    get_property(table GLOBAL PROPERTY NORVIK_LAYERS_TABLE)
    find_program(NORVIK_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
    find_program(NORVIK_PYTHON3 python3 REQUIRED)
    _norvik_targets_under(${CMAKE_SOURCE_DIR} targets)
    set(lines "")
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        get_target_property(folder ${t} SOURCE_DIR)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|INTERFACE_LIBRARY)$"
           OR NOT folder MATCHES "^${CMAKE_SOURCE_DIR}/src/")
            continue()
        endif()
        file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/src ${folder})
        if(type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
        else()
            get_target_property(links ${t} LINK_LIBRARIES)
        endif()
        if(NOT links)
            set(links "")
        endif()
        string(APPEND lines "${t}|${folder}|${links}\n")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/layers-targets.txt "${lines}")
    execute_process(COMMAND ${NORVIK_PYTHON3} ${NORVIK_LAYERS_SCRIPT} --table ${table}
                            --targets ${CMAKE_BINARY_DIR}/layers-targets.txt --root ${CMAKE_SOURCE_DIR}/src
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Arrows between libraries that ${table} does not allow:\n${out}")
    endif()
endfunction()
