#!/usr/bin/env bash
# Builds BUILD/clipsqueeze_<version>_<arch>.deb from a configured and built release tree (`make
# package` passes build/). The package's files are what `cmake --install` stages under /usr; its
# facts (version, maintainer, ...) come from that build's configuration (cmake/install.cmake).
# Depends is what dpkg-shlibdeps finds the program needs, plus ffmpeg, which it runs.
# There are no maintainer scripts: the menu, the icon theme's cache and the software centre's
# catalogue are refreshed by the triggers of the packages that own them (desktop-file-utils,
# gtk-update-icon-cache, appstream), and the package creates no users, services or state.
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022

build=${1:-build}
packaging=$build/packaging
if [[ ! -x $build/clipsqueeze || ! -f $packaging/package.env ]]; then
    echo "build-deb: $build has no built program (run make build first)" >&2
    exit 1
fi
# shellcheck source=/dev/null
source "$packaging/package.env"
arch=$(dpkg --print-architecture)
work=$build/deb
root=$work/root
deb=$build/clipsqueeze_${version}_${arch}.deb

rm -rf "$work" "$deb"
mkdir -p "$root/DEBIAN"
# The install manifest is for `make uninstall`; dpkg keeps its own list.
DESTDIR="$PWD/$root" cmake --install "$build" --prefix /usr --component Unspecified --strip \
    >"$work/install.log"

# As Debian's own packages: no compiler notes in the program, manual pages and change logs
# compressed without time stamps.
strip --remove-section=.comment --remove-section=.note "$root/usr/lib/clipsqueeze/clipsqueeze"
gzip -9n "$root/usr/share/man/man1/clipsqueeze.1"
doc=$root/usr/share/doc/clipsqueeze
install -d "$doc"
install -m 644 "$packaging/copyright" "$doc/copyright"
{
    printf 'clipsqueeze (%s) stable; urgency=medium\n\n' "$version"
    printf '  * Release %s.\n\n' "$version"
    printf ' -- %s  %s\n' "$maintainer" "$(LC_ALL=C date -u -R -d "$release_date 12:00")"
} | gzip -9n >"$doc/changelog.gz"
chmod 644 "$doc/changelog.gz"

# dpkg-shlibdeps reads a source package's debian/control; a two-stanza one is enough.
shlibs=$work/shlibdeps
mkdir -p "$shlibs/debian"
printf 'Source: clipsqueeze\n\nPackage: clipsqueeze\nArchitecture: any\n' >"$shlibs/debian/control"
library_depends=$(cd "$shlibs" &&
    dpkg-shlibdeps -O --warnings=0 "-e$PWD/../root/usr/lib/clipsqueeze/clipsqueeze")
library_depends=${library_depends#shlibs:Depends=}
if [[ -z $library_depends ]]; then
    echo "build-deb: dpkg-shlibdeps found no libraries" >&2
    exit 1
fi

installed_kb=$(du -sk --apparent-size --exclude=DEBIAN "$root" | cut -f1)
sed "/^Version:/a Architecture: $arch\\
Installed-Size: $installed_kb\\
Depends: $library_depends, ffmpeg" "$packaging/control" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
    >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
echo "Built $deb"
