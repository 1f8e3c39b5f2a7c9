# Unity builds: with QUILLOMAR_UNITY on, a target's sources are compiled in
# batches of QUILLOMAR_UNITY_BATCH files, one compiler run each, so the Qt
# headers and the code they instantiate are compiled once per batch instead
# of once per file, which makes a clean build (the test command's) much
# cheaper; it is off by default because an edit then recompiles its whole
# batch. Sources in one batch share a translation unit, so file-local
# helpers (anonymous namespaces, static functions) need names of their own.
option(QUILLOMAR_UNITY "Compile each library and test in batches of sources" OFF)
set(QUILLOMAR_UNITY_BATCH 12 CACHE STRING "Sources per unity batch")

# Applies the unity setting to one target; every library and executable
# target of the project calls it.
function(quillomar_unity target)
    if(QUILLOMAR_UNITY)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${QUILLOMAR_UNITY_BATCH}
            UNITY_BUILD_MODE BATCH)
    endif()
endfunction()
