# The shipped build opens files the user chose and runs a child process on their behalf, so on
# Linux it takes the distribution's usual hardening: checked libc calls, and a read-only
# relocation table bound at start-up rather than lazily.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_compile_definitions($<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
    add_link_options($<$<CONFIG:Release>:LINKER:-z,relro,-z,now>)
endif()
