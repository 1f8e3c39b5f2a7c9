# What makes a clean build cheaper where the machine offers it, and is never
# required: the program's build and the fuzzers' both include it before they
# add any target.

# ccache, when installed, serves a rebuild of unchanged sources (a second
# run of the test command on the same machine, even from a fresh clone in
# another folder) from its cache. The precompiled headers need the
# sloppiness set here, or ccache declines every source that uses one; paths
# below the source folder are hashed relative to it, so clones share hits.
find_program(QUILLOMAR_CCACHE ccache)
get_filename_component(quillomar_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(QUILLOMAR_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND}" -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "CCACHE_BASEDIR=${quillomar_root}" CCACHE_NOHASHDIR=1
        "${QUILLOMAR_CCACHE}")
    message(STATUS "Compiling through ${QUILLOMAR_CCACHE}")
endif()

# lld links the sanitizer builds' programs several times faster than the
# default linker, and the test build links a program per test.
option(QUILLOMAR_LLD "Link with lld when the compiler can" ON)
if(QUILLOMAR_LLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=lld" QUILLOMAR_HAVE_LLD)
    if(QUILLOMAR_HAVE_LLD)
        add_link_options("-fuse-ld=lld")
    endif()
endif()
