# The program's icon directory: data/icons/icon-map.txt names every icon
# file and where it comes from (the Tango icon theme or our own drawings in
# data/icons/drawings). BuildIcons.cmake writes them into the build tree's
# data directory, which the program reads until it is installed.

find_path(QUILLOMAR_TANGO_DIR index.theme
          PATHS /usr/share/icons/Tango
          NO_DEFAULT_PATH
          DOC "Directory of the Tango icon theme")
if(NOT QUILLOMAR_TANGO_DIR OR NOT EXISTS "${QUILLOMAR_TANGO_DIR}/22x22/places/folder.png")
    message(FATAL_ERROR
        "The Tango icon theme was not found (QUILLOMAR_TANGO_DIR: ${QUILLOMAR_TANGO_DIR}). "
        "Install the Debian package tango-icon-theme "
        "(apt-get install tango-icon-theme), or set QUILLOMAR_TANGO_DIR.")
endif()

set(QUILLOMAR_ICON_SOURCE_DIR "${PROJECT_SOURCE_DIR}/data/icons")
set(QUILLOMAR_ICON_DIR "${CMAKE_BINARY_DIR}/share/quillomar/icons")
# Inside the directory, so deleting the directory also brings it back.
set(quillomar_icon_stamp "${QUILLOMAR_ICON_DIR}/.stamp")

file(GLOB quillomar_icon_drawings CONFIGURE_DEPENDS
     "${QUILLOMAR_ICON_SOURCE_DIR}/drawings/*.svg")

add_custom_command(
    OUTPUT "${quillomar_icon_stamp}"
    COMMAND "${CMAKE_COMMAND}"
            "-DMAP=${QUILLOMAR_ICON_SOURCE_DIR}/icon-map.txt"
            "-DDRAWINGS=${QUILLOMAR_ICON_SOURCE_DIR}/drawings"
            "-DTANGO=${QUILLOMAR_TANGO_DIR}"
            "-DOUT=${QUILLOMAR_ICON_DIR}"
            -P "${CMAKE_CURRENT_LIST_DIR}/BuildIcons.cmake"
    COMMAND "${CMAKE_COMMAND}" -E touch "${quillomar_icon_stamp}"
    DEPENDS "${QUILLOMAR_ICON_SOURCE_DIR}/icon-map.txt" ${quillomar_icon_drawings}
            "${CMAKE_CURRENT_LIST_DIR}/BuildIcons.cmake"
    COMMENT "Writing the icon directory"
    VERBATIM)
add_custom_target(quillomar_icons ALL DEPENDS "${quillomar_icon_stamp}")

# The program, and every test (each depends on the program), find the
# directory filled.
if(TARGET quillomar)
    add_dependencies(quillomar quillomar_icons)
endif()

install(DIRECTORY "${QUILLOMAR_ICON_DIR}/" DESTINATION "${QUILLOMAR_DATA_DIR}/icons"
        PATTERN ".stamp" EXCLUDE)
