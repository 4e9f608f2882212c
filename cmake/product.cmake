# The product's facts (version, identifier, names) are set once, in the top CMakeLists.txt; this
# writes the files that carry them into the program: a C++ header and the Windows resources.

# clipsqueeze_product_files(DIR): DIR/common/product.hpp and DIR/clipsqueeze.rc, rewritten only
# when a fact changes. Sets CLIPSQUEEZE_GENERATED_DIR (an include folder) and
# CLIPSQUEEZE_RESOURCE_SCRIPT for the targets that use them.
function(clipsqueeze_product_files dir)
    foreach(required PROJECT_VERSION CLIPSQUEEZE_APP_ID CLIPSQUEEZE_DISPLAY_NAME
                     CLIPSQUEEZE_WEBSITE)
        if(NOT DEFINED ${required})
            message(FATAL_ERROR "product.cmake: ${required} is not set")
        endif()
    endforeach()
    # The resource script names its icon and manifest by absolute path: it is not beside them.
    set(CLIPSQUEEZE_RESOURCES_DIR "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../resources/windows")
    cmake_path(NORMAL_PATH CLIPSQUEEZE_RESOURCES_DIR)
    set(source "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..")
    configure_file("${source}/src/common/product.hpp.in" "${dir}/common/product.hpp" @ONLY)
    configure_file("${source}/resources/windows/clipsqueeze.rc.in" "${dir}/clipsqueeze.rc" @ONLY)
    set(CLIPSQUEEZE_GENERATED_DIR "${dir}" PARENT_SCOPE)
    set(CLIPSQUEEZE_RESOURCE_SCRIPT "${dir}/clipsqueeze.rc" PARENT_SCOPE)
endfunction()

# clipsqueeze_read_product_facts(FILE): for a build whose top is not the repository's own
# CMakeLists.txt (the Windows cross build), the same facts read from it: CLIPSQUEEZE_VERSION
# and the CLIPSQUEEZE_* variables above.
macro(clipsqueeze_read_product_facts file)
    file(READ "${file}" clipsqueeze_top)
    if(NOT clipsqueeze_top MATCHES "project\\(clipsqueeze VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)")
        message(FATAL_ERROR "product.cmake: no project(clipsqueeze VERSION x.y.z) in ${file}")
    endif()
    set(CLIPSQUEEZE_VERSION "${CMAKE_MATCH_1}")
    foreach(clipsqueeze_fact CLIPSQUEEZE_APP_ID CLIPSQUEEZE_DISPLAY_NAME CLIPSQUEEZE_WEBSITE)
        if(NOT clipsqueeze_top MATCHES "set\\(${clipsqueeze_fact} \"([^\"]*)\"\\)")
            message(FATAL_ERROR "product.cmake: no set(${clipsqueeze_fact} \"...\") in ${file}")
        endif()
        set(${clipsqueeze_fact} "${CMAKE_MATCH_1}")
    endforeach()
    unset(clipsqueeze_top)
    unset(clipsqueeze_fact)
endmacro()
