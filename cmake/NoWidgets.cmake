# cmake -DLIBRARY=name -DFILES=list -DWIDGETS_DIR=dir [-DGUI_DIR=dir] -DSTAMP=file -P NoWidgets.cmake
# Fails when a file named in FILES (one path a line) includes a QtWidgets header: <QtWidgets/...>,
# <QtWidgets> or a header of the QtWidgets include folder (<QLabel>, <qwidget.h>); with GUI_DIR, also
# a QtGui header the same way (<QtGui/qrgb.h>, <QPainter>, <QColor>, <QImage>). Touches STAMP when
# none does.
cmake_minimum_required(VERSION 3.25)

function(_headers_of dir out)
    set(names)
    if(dir AND IS_DIRECTORY "${dir}")
        file(GLOB names RELATIVE "${dir}" "${dir}/*")
    endif()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

_headers_of("${WIDGETS_DIR}" widget_names)
set(gui_names)
if(GUI_DIR)
    _headers_of("${GUI_DIR}" gui_names)
endif()
file(STRINGS "${FILES}" files)
set(found)
set(found_gui)
foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
        if(header MATCHES "^QtWidgets(/|$)" OR header IN_LIST widget_names)
            list(APPEND found "  ${file}: <${header}>")
        elseif(GUI_DIR AND (header MATCHES "^QtGui(/|$)" OR header IN_LIST gui_names))
            list(APPEND found_gui "  ${file}: <${header}>")
        endif()
    endforeach()
endforeach()
set(message)
if(found)
    string(REPLACE ";" "\n" found "${found}")
    string(APPEND message "${LIBRARY} is a library without windows and must not include QtWidgets headers:\n"
                          "${found}\n")
endif()
if(found_gui)
    string(REPLACE ";" "\n" found_gui "${found_gui}")
    string(APPEND message "${LIBRARY} is a library without painting and must not include QtGui headers "
                          "(colours are plain 0xAARRGGBB numbers there):\n${found_gui}\n")
endif()
if(message)
    message(FATAL_ERROR "${message}")
endif()
file(TOUCH "${STAMP}")
