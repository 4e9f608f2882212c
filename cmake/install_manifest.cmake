# Runs at install time, after every other install rule: writes
# PREFIX/lib/clipsqueeze/install-manifest.txt, the installed files relative to the prefix (itself
# included), which `make uninstall` (cmake/uninstall.cmake) removes again. It lives in the
# installed tree, so that each prefix and staging folder keeps its own.

set(clipsqueeze_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(clipsqueeze_manifest_name lib/clipsqueeze/install-manifest.txt)
if(NOT CMAKE_INSTALL_MANIFEST_FILES)
    message(FATAL_ERROR "install-manifest: nothing was installed before it (install every "
                        "component together)")
endif()

set(clipsqueeze_lines "")
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    # CMake records the installed paths without DESTDIR.
    cmake_path(RELATIVE_PATH installed BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
               OUTPUT_VARIABLE relative)
    if(relative MATCHES "^\\.\\./" OR relative STREQUAL "")
        message(FATAL_ERROR "install-manifest: ${installed} is outside ${CMAKE_INSTALL_PREFIX}")
    endif()
    string(APPEND clipsqueeze_lines "${relative}\n")
endforeach()
string(APPEND clipsqueeze_lines "${clipsqueeze_manifest_name}\n")

set(clipsqueeze_manifest "${clipsqueeze_root}/${clipsqueeze_manifest_name}")
message(STATUS "Installing: ${clipsqueeze_manifest}")
file(WRITE "${clipsqueeze_manifest}" "${clipsqueeze_lines}")
file(CHMOD "${clipsqueeze_manifest}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${clipsqueeze_manifest_name}")
