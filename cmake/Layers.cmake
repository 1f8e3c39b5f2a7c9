# The program's libraries, one per layer, each linking only the layers below
# it and the Qt modules it may use; the program's build and the fuzzers' both
# take them from here. A folder belongs to exactly one layer; the folders of
# each are those of scripts/check-layers.py: keep the two in step.
#
#   quillomar_core     app/                                     Qt Core, Network
#   quillomar_message  message/                                 core, Qt Gui,
#                                                                Core5Compat, libdeflate
#   quillomar_store    store/                                   message, libdeflate
#   quillomar_services accounts/, filters/, protocols/,         store, Qt Network,
#                      contacts/, events/, outgoing/            Qt6Keychain, PCRE2,
#                                                                libldap, libpst
#   quillomar_ui       the windows' folders                     services, Qt Widgets,
#                                                                PrintSupport, Svg,
#                                                                Multimedia, Hunspell
#   quillomar_program  program/ but main.cpp: the start-up      ui
#                      wiring that ties every layer together
#
# Only quillomar_ui, quillomar_program and the programs built on them link Qt
# Widgets, Print Support or Multimedia; the check-link-layers test holds the
# store, message and core test programs to that.

set(QUILLOMAR_LAYER_FOLDERS_core app)
set(QUILLOMAR_LAYER_FOLDERS_message message)
set(QUILLOMAR_LAYER_FOLDERS_store store)
set(QUILLOMAR_LAYER_FOLDERS_services accounts filters protocols contacts events outgoing)
set(QUILLOMAR_LAYER_FOLDERS_ui widgets appui transferui mainwindow folders viewer composer filterui
    addressbook settings calendar)
set(QUILLOMAR_LAYER_FOLDERS_program program)

find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# The filters find their regular expressions with the library Qt's own
# regular expressions are built on, in UTF-16 text and in ASCII bytes.
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-16 libpcre2-8)
# The composer's spelling checker checks and suggests through Hunspell.
pkg_check_modules(HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
# The contacts search LDAP directories with OpenLDAP's client library and
# read Outlook's data files with libpst.
pkg_check_modules(LDAP REQUIRED IMPORTED_TARGET ldap lber)
pkg_check_modules(LIBPST REQUIRED IMPORTED_TARGET libpst)

# Sets QUILLOMAR_<layer>_SOURCES in the caller for every layer, from the
# source folder src; program/main.cpp is the executable's own and in none.
function(quillomar_layer_sources src)
    foreach(layer core message store services ui program)
        set(files)
        foreach(dir IN LISTS QUILLOMAR_LAYER_FOLDERS_${layer})
            file(GLOB_RECURSE found CONFIGURE_DEPENDS "${src}/${dir}/*.cpp" "${src}/${dir}/*.h")
            list(APPEND files ${found})
        endforeach()
        set(QUILLOMAR_${layer}_SOURCES ${files} PARENT_SCOPE)
    endforeach()
endfunction()

# Adds the layer libraries as <prefix>_core ... <prefix>_program from the source
# folder src; QUILLOMAR_DATA_DIR and QUILLOMAR_BUILD_DATA_DIR say where the
# data files are once installed and in the build. Each takes the compile definitions every layer shares; the
# caller adds compile options (sanitizers) on the libraries it gets.
function(quillomar_add_layer_libraries prefix src)
    quillomar_layer_sources("${src}")
    set(type STATIC)
    if(QUILLOMAR_LAYER_LIBRARY_TYPE)
        set(type ${QUILLOMAR_LAYER_LIBRARY_TYPE})
    endif()

    add_library(${prefix}_core ${type} ${QUILLOMAR_core_SOURCES})
    target_include_directories(${prefix}_core PUBLIC "${src}")
    target_link_libraries(${prefix}_core PUBLIC Qt6::Core Qt6::Network)
    target_compile_definitions(${prefix}_core PUBLIC
        QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
        QT_USE_QSTRINGBUILDER
        QUILLOMAR_DATA_DIR="${QUILLOMAR_DATA_DIR}"
        QUILLOMAR_BUILD_DATA_DIR="${QUILLOMAR_BUILD_DATA_DIR}")

    add_library(${prefix}_message ${type} ${QUILLOMAR_message_SOURCES})
    # libdeflate's CRC-32 checks decoded yEnc binaries.
    target_link_libraries(${prefix}_message PUBLIC ${prefix}_core Qt6::Gui Qt6::Core5Compat
                          PkgConfig::LIBDEFLATE)

    # The store reaches the accounts, filters and protocol engines only
    # through the services they install at start-up (store/StoreServices.h).
    add_library(${prefix}_store ${type} ${QUILLOMAR_store_SOURCES})
    target_link_libraries(${prefix}_store PUBLIC ${prefix}_message PkgConfig::LIBDEFLATE)
    add_library(${prefix}_services ${type} ${QUILLOMAR_services_SOURCES})
    target_link_libraries(${prefix}_services PUBLIC ${prefix}_store Qt6::Network qt6keychain
                          PkgConfig::PCRE2 PkgConfig::LDAP PkgConfig::LIBPST)

    add_library(${prefix}_ui ${type} ${QUILLOMAR_ui_SOURCES})
    target_link_libraries(${prefix}_ui PUBLIC ${prefix}_services Qt6::Widgets Qt6::PrintSupport
                          Qt6::Svg Qt6::Multimedia PkgConfig::HUNSPELL)

    set(program_sources ${QUILLOMAR_program_SOURCES})
    list(REMOVE_ITEM program_sources "${src}/program/main.cpp")
    add_library(${prefix}_program ${type} ${program_sources})
    target_link_libraries(${prefix}_program PUBLIC ${prefix}_ui)

    # The shared header brings in Qt Gui's QIcon, which the core must not see.
    foreach(layer message store services)
        target_precompile_headers(${prefix}_${layer} PRIVATE "${src}/pch-base.h")
    endforeach()
    foreach(layer core message store services)
        quillomar_unity(${prefix}_${layer})
    endforeach()
    target_precompile_headers(${prefix}_ui PRIVATE "${src}/pch.h")
    quillomar_unity(${prefix}_ui)
    target_precompile_headers(${prefix}_program REUSE_FROM ${prefix}_ui)
    quillomar_unity(${prefix}_program)
    if(type STREQUAL "SHARED")
        # A library's calls to its own functions stay inside it: a test
        # program that happens to define a function of the same name does
        # not take them over.
        foreach(layer core message store services ui program)
            target_link_options(${prefix}_${layer} PRIVATE -Wl,-Bsymbolic-functions)
        endforeach()
    endif()
endfunction()
