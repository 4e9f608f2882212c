# What `make install` puts under the prefix, and what `make package` stages under /usr:
#   lib/clipsqueeze/clipsqueeze   the program, with lib/clipsqueeze/ffmpeg beside it (the program
#                                 runs the ffmpeg next to its real executable)
#   bin/clipsqueeze               a link to it; the kernel's /proc/self/exe resolves the link
#   share/applications, share/metainfo, share/icons/hicolor, share/man/man1
#   lib/clipsqueeze/install-manifest.txt  (component "manifest", `make install` only): every file
#                                 above, relative to the prefix, for `make uninstall`
# Only the Linux desktop program is installed this way.
if(WIN32 OR NOT CLIPSQUEEZE_SHELL)
    return()
endif()

# The release's date, shown in the software centre and the package's changelog; set it with the
# version in project().
set(CLIPSQUEEZE_RELEASE_DATE "2026-12-16")
set(CLIPSQUEEZE_MAINTAINER "ClipSqueeze Team <packages@clipsqueeze.app>")
# The package depends on Debian's ffmpeg, so the installed program runs that one, wherever the
# build found its own.
set(CLIPSQUEEZE_INSTALLED_FFMPEG "/usr/bin/ffmpeg" CACHE FILEPATH
    "The ffmpeg that the installed program's lib/clipsqueeze/ffmpeg link points to")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(packaging_dir "${PROJECT_SOURCE_DIR}/packaging")
set(packaging_out "${CMAKE_BINARY_DIR}/packaging")
set(clipsqueeze_desktop_file "${packaging_out}/${CLIPSQUEEZE_APP_ID}.desktop")
set(clipsqueeze_metainfo_file "${packaging_out}/${CLIPSQUEEZE_APP_ID}.metainfo.xml")
configure_file("${packaging_dir}/desktop-entry.in" "${clipsqueeze_desktop_file}" @ONLY)
configure_file("${packaging_dir}/metainfo.xml.in" "${clipsqueeze_metainfo_file}" @ONLY)
# The package's own files and facts, read by packaging/build-deb.sh.
foreach(file control copyright package.env)
    configure_file("${packaging_dir}/${file}.in" "${packaging_out}/${file}" @ONLY)
endforeach()
configure_file("${packaging_dir}/manpage.1.in" "${packaging_out}/clipsqueeze.1" @ONLY)

install(TARGETS clipsqueeze RUNTIME DESTINATION lib/clipsqueeze)
install(CODE "set(clipsqueeze_ffmpeg \"${CLIPSQUEEZE_INSTALLED_FFMPEG}\")")
install(SCRIPT "${PROJECT_SOURCE_DIR}/cmake/install_links.cmake")

install(FILES "${clipsqueeze_desktop_file}" DESTINATION share/applications)
install(FILES "${clipsqueeze_metainfo_file}" DESTINATION share/metainfo)
install(FILES "${packaging_out}/clipsqueeze.1" DESTINATION share/man/man1)

# Every size drawn in icons/ ("48x48.png", and "128x128@2x.png" for doubled-density screens),
# named for the application so that the desktop entry's Icon= finds it; the drawing as well.
file(GLOB clipsqueeze_icon_files RELATIVE "${PROJECT_SOURCE_DIR}/icons"
     CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/icons/*.png")
foreach(icon IN LISTS clipsqueeze_icon_files)
    if(icon MATCHES "^([0-9]+x[0-9]+)(@2x)?\\.png$")
        set(theme_dir "${CMAKE_MATCH_1}")
        if(CMAKE_MATCH_2)
            string(APPEND theme_dir "@2") # the theme's name for a doubled-density folder
        endif()
        install(FILES "${PROJECT_SOURCE_DIR}/icons/${icon}"
                DESTINATION "share/icons/hicolor/${theme_dir}/apps"
                RENAME "${CLIPSQUEEZE_APP_ID}.png")
    endif()
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/icons/app-icon.svg"
        DESTINATION share/icons/hicolor/scalable/apps RENAME "${CLIPSQUEEZE_APP_ID}.svg")

# Last, so that it lists everything before it.
install(SCRIPT "${PROJECT_SOURCE_DIR}/cmake/install_manifest.cmake" COMPONENT manifest)
