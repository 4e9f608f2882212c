# `make uninstall`: removes what `make install` put under a prefix, as listed in that prefix's
# lib/clipsqueeze/install-manifest.txt, then the program's own folder. Folders shared with other
# programs (bin, share/applications, the icon theme's) stay.
#   cmake -DPREFIX=/usr/local -P cmake/uninstall.cmake    (DESTDIR is read from the environment)
cmake_minimum_required(VERSION 3.25)

if(NOT PREFIX)
    message(FATAL_ERROR "uninstall: PREFIX is not set")
endif()
set(root "$ENV{DESTDIR}${PREFIX}")
set(manifest "${root}/lib/clipsqueeze/install-manifest.txt")
if(NOT EXISTS "${manifest}")
    message(FATAL_ERROR "uninstall: ${manifest} is missing: nothing of ClipSqueeze is installed "
                        "under ${root} (or it was not installed with make install)")
endif()

file(STRINGS "${manifest}" entries)
foreach(entry IN LISTS entries)
    # Only names below the prefix: a damaged manifest must not reach outside it.
    if(entry STREQUAL "" OR IS_ABSOLUTE "${entry}" OR entry MATCHES "(^|/)\\.\\.(/|$)")
        message(FATAL_ERROR "uninstall: refusing the manifest entry '${entry}'")
    endif()
endforeach()
foreach(entry IN LISTS entries)
    set(path "${root}/${entry}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
        message(STATUS "Removing: ${path}")
        file(REMOVE "${path}")
    endif()
endforeach()
file(GLOB left "${root}/lib/clipsqueeze/*")
if(left)
    message(WARNING "uninstall: ${root}/lib/clipsqueeze still holds files not installed by "
                    "make install; the folder stays")
else()
    file(REMOVE_RECURSE "${root}/lib/clipsqueeze")
endif()
