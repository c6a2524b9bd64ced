# Coverage for the fuzz targets (clang only).
#
# libFuzzer steers by the edges it sees, and it sees only code compiled with
# its coverage instrumentation. The fuzz programs therefore link copies of
# the libraries under test, with all the libraries of this project they
# depend on, compiled with -fsanitize=fuzzer-no-link; the libraries of the
# other programs stay as they are.
#
#   scanner_fuzz_link(<fuzz program> <libraries...>)
#       records that the program links the instrumented copies of the
#       libraries; the copies (<library>_fuzzcov) are made once every folder
#       is read (scanner_fuzz_make_copies, called at the end of the top
#       folder), since the libraries depended on may come from folders read
#       later.

function(scanner_fuzz_link program)
    set_property(GLOBAL APPEND PROPERTY SCANNER_FUZZ_PROGRAMS ${program})
    set_property(GLOBAL PROPERTY SCANNER_FUZZ_LIBS_${program} ${ARGN})
endfunction()

# The name an item of a link list takes in the copies: a static library of
# this project becomes its instrumented copy (made on first use); imported
# and system libraries stay.
function(_scanner_fuzz_item item out)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
        _scanner_fuzz_item("${CMAKE_MATCH_1}" inner)
        set(${out} "$<LINK_ONLY:${inner}>" PARENT_SCOPE)
        return()
    endif()
    if(NOT TARGET "${item}")
        set(${out} "${item}" PARENT_SCOPE)
        return()
    endif()
    get_target_property(imported ${item} IMPORTED)
    get_target_property(type ${item} TYPE)
    if(imported OR NOT type STREQUAL "STATIC_LIBRARY")
        set(${out} "${item}" PARENT_SCOPE)
        return()
    endif()
    # A library made from generated sources (data built into the program)
    # is taken as it is: the rules that make its sources belong to its own
    # folder.
    get_target_property(dir ${item} SOURCE_DIR)
    get_target_property(sources ${item} SOURCES)
    foreach(src ${sources})
        get_source_file_property(generated "${src}" DIRECTORY "${dir}" GENERATED)
        if(generated)
            set(${out} "${item}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    _scanner_fuzz_copy(${item})
    set(${out} "${item}_fuzzcov" PARENT_SCOPE)
endfunction()

function(_scanner_fuzz_copy library)
    set(copy ${library}_fuzzcov)
    if(TARGET ${copy})
        return()
    endif()
    get_target_property(dir ${library} SOURCE_DIR)
    get_target_property(sources ${library} SOURCES)
    set(absolute)
    foreach(src ${sources})
        if(IS_ABSOLUTE "${src}" OR src MATCHES "^\\$<")
            list(APPEND absolute "${src}")
        else()
            list(APPEND absolute "${dir}/${src}")
        endif()
    endforeach()
    add_library(${copy} STATIC ${absolute})
    foreach(prop INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS
                 COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS COMPILE_FEATURES INTERFACE_COMPILE_FEATURES)
        get_target_property(value ${library} ${prop})
        if(value)
            set_property(TARGET ${copy} PROPERTY ${prop} "${value}")
        endif()
    endforeach()
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(items ${library} ${prop})
        if(NOT items)
            continue()
        endif()
        set(mapped)
        foreach(item ${items})
            _scanner_fuzz_item("${item}" name)
            list(APPEND mapped "${name}")
        endforeach()
        set_property(TARGET ${copy} PROPERTY ${prop} "${mapped}")
    endforeach()
    target_compile_options(${copy} PRIVATE -fsanitize=fuzzer-no-link)
endfunction()

function(scanner_fuzz_make_copies)
    # The copies are made in this folder: the packages that the folders of
    # the libraries found for themselves must be found here as well.
    find_package(OpenSSL QUIET COMPONENTS Crypto)
    get_property(programs GLOBAL PROPERTY SCANNER_FUZZ_PROGRAMS)
    foreach(program ${programs})
        get_property(libraries GLOBAL PROPERTY SCANNER_FUZZ_LIBS_${program})
        set(copies)
        foreach(library ${libraries})
            _scanner_fuzz_item(${library} name)
            list(APPEND copies ${name})
        endforeach()
        target_link_libraries(${program} PRIVATE ${copies})
    endforeach()
endfunction()
