# Sanitizer and fuzzing builds (clang). The flags go on every target of the tree, JUCE's module
# code included: the framework calls back into ours and owns half the buffers we touch, so a
# fault on either side has to be seen where it happens.
set(MORVANTA_SANITIZE "" CACHE STRING
    "Sanitizers for every target: address,undefined or thread (clang); empty for none")
option(MORVANTA_FUZZ "Build the libFuzzer targets; everything else gets coverage for them (clang)" OFF)

# The sanitizer runtimes live in the executable that loads a shared object, so a plugin module
# cannot be linked with every symbol resolved.
function(morvanta_sanitized_module target)
    if(NOT MORVANTA_SANITIZE AND NOT MORVANTA_FUZZ)
        return()
    endif()

    get_target_property(options ${target} LINK_OPTIONS)

    if(options)
        list(REMOVE_ITEM options "-Wl,--no-undefined")
        set_target_properties(${target} PROPERTIES LINK_OPTIONS "${options}")
    endif()
endfunction()

if(NOT MORVANTA_SANITIZE AND NOT MORVANTA_FUZZ)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MORVANTA_SANITIZE and MORVANTA_FUZZ need clang: configure with "
                        "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()

if(MORVANTA_SANITIZE AND NOT MORVANTA_SANITIZE MATCHES "^(address|undefined|address,undefined|undefined,address|thread)$")
    message(FATAL_ERROR "MORVANTA_SANITIZE: \"${MORVANTA_SANITIZE}\" is none of address,undefined or thread")
endif()

if(MORVANTA_FUZZ AND MORVANTA_SANITIZE STREQUAL "thread")
    message(FATAL_ERROR "MORVANTA_FUZZ: libFuzzer runs with address,undefined, not with thread")
endif()

# Line tables only: enough for the reports' stack traces, little extra build time.
add_compile_options(-fno-omit-frame-pointer -gline-tables-only)

if(MORVANTA_SANITIZE)
    # Every report ends the run: a fault that only prints would pass the test it happened in.
    add_compile_options(-fsanitize=${MORVANTA_SANITIZE} -fno-sanitize-recover=all
        "-fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/sanitizer-ignorelist.txt")
    add_link_options(-fsanitize=${MORVANTA_SANITIZE})
endif()

if(MORVANTA_FUZZ)
    # Coverage for the fuzzers in all code; only the fuzz executables link libFuzzer itself.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
