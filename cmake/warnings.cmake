# The warning flags every target of ours is built with, in the native build and the Windows cross
# build alike. Include it after third-party code, which is built without them.
if(MSVC)
    add_compile_options(/W4 /WX /utf-8)
else()
    add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Werror)
    # GCC 12 reports impossible memcpy overlaps inside std::string at -O2 (GCC bug 105329).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        add_compile_options(-Wno-restrict)
    endif()
endif()
