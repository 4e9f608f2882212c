# Runs at install time (cmake_install.cmake includes it), for the prefix given then: the links of
# an installed ClipSqueeze. `clipsqueeze_ffmpeg` is set just before, from the build's settings.

set(clipsqueeze_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# link_into_prefix(LINK TARGET): LINK (below the prefix) points at TARGET (an absolute path as
# installed). A target under the same prefix is linked relatively, so that the tree still works
# when moved or staged in a package; one elsewhere (/usr/bin/ffmpeg from /usr/local) absolutely.
function(link_into_prefix link target)
    cmake_path(GET link PARENT_PATH link_dir)
    cmake_path(IS_PREFIX CMAKE_INSTALL_PREFIX "${target}" NORMALIZE under_prefix)
    if(under_prefix)
        file(RELATIVE_PATH target "${CMAKE_INSTALL_PREFIX}/${link_dir}" "${target}")
    endif()
    set(path "${clipsqueeze_root}/${link}")
    message(STATUS "Installing: ${path} -> ${target}")
    file(MAKE_DIRECTORY "${clipsqueeze_root}/${link_dir}")
    file(CREATE_LINK "${target}" "${path}" SYMBOLIC)
    # Recorded as CMake records what it installs: without DESTDIR.
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${link}")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

link_into_prefix(lib/clipsqueeze/ffmpeg "${clipsqueeze_ffmpeg}")
link_into_prefix(bin/clipsqueeze "${CMAKE_INSTALL_PREFIX}/lib/clipsqueeze/clipsqueeze")
