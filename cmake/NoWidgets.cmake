# cmake -DLIBRARY=name -DFILES=list -DWIDGETS_DIR=dir -DSTAMP=file -P NoWidgets.cmake
# Fails when a file named in FILES (one path a line) includes a QtWidgets header: <QtWidgets/...>,
# <QtWidgets> or a header of the QtWidgets include folder (<QLabel>, <qwidget.h>). Touches STAMP
# when none does.
cmake_minimum_required(VERSION 3.25)

set(names)
if(WIDGETS_DIR AND IS_DIRECTORY "${WIDGETS_DIR}")
    file(GLOB names RELATIVE "${WIDGETS_DIR}" "${WIDGETS_DIR}/*")
endif()
file(STRINGS "${FILES}" files)
set(found)
foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
        if(header MATCHES "^QtWidgets(/|$)" OR header IN_LIST names)
            list(APPEND found "  ${file}: <${header}>")
        endif()
    endforeach()
endforeach()
if(found)
    string(REPLACE ";" "\n" found "${found}")
    message(FATAL_ERROR "${LIBRARY} is a library without windows and must not include QtWidgets headers:\n"
                        "${found}")
endif()
file(TOUCH "${STAMP}")
