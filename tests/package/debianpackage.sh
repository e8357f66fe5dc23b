#!/bin/bash
# The Debian package as cpack builds it from a build folder: its files, its control
# fields and scripts, its binaries and their library path, its metadata, and lintian.
# Every problem is listed before the script fails.
#
#   debianpackage.sh <build folder> <source folder>
set -euo pipefail

build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

problems=0
problem() {
    echo "FAIL: $*" >&2
    problems=$((problems + 1))
}

for tool in cpack dpkg-deb lintian appstreamcli desktop-file-validate readelf ldd man; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/install-build-deps)" >&2; exit 1; }
done

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log" >&2; echo "FAIL: cpack did not build the package" >&2; exit 1; }
version=$(sed -n 's/^project(KV330VividoVizid VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
deb=$(echo "$scratch"/out/kv330-vivido-vizid_*_amd64.deb)
[ -f "$deb" ] || { ls "$scratch/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# The files, exactly: a file gone or a stray one (a test, a static library) shows here.
doc=usr/share/doc/kv330-vivido-vizid
expected_files="usr/bin/kv330-sim
usr/bin/kv330-vivido-vizid
usr/lib/kv330-vivido-vizid/libkv330-vivido-vizid-windows.so
usr/lib/kv330-vivido-vizid/libkv330.so
usr/share/applications/kv330-vivido-vizid.desktop
$doc/README.md
$doc/changelog.Debian.gz
$doc/copyright
$doc/docs/hardware.md
$doc/docs/sample-startlist.lef
$doc/docs/screenshots/history.png
$doc/docs/screenshots/main-demo-step-1.png
$doc/docs/screenshots/readout-acceptable.png
$doc/docs/screenshots/readout-early.png
$doc/docs/screenshots/timeline.png
$doc/examples/70-kv330.rules
$doc/examples/kv330.conf
$doc/examples/relay-heat.txt
$doc/examples/relay-takeover.txt
$doc/tools/simulator/README.md
usr/share/icons/hicolor/256x256/apps/kv330-vivido-vizid.png
usr/share/icons/hicolor/48x48/apps/kv330-vivido-vizid.png
usr/share/icons/hicolor/scalable/apps/kv330-vivido-vizid.svg
usr/share/lintian/overrides/kv330-vivido-vizid
usr/share/man/man1/kv330-sim.1.gz
usr/share/man/man1/kv330-vivido-vizid.1.gz
usr/share/metainfo/example.kv330_vivido_vizid.kv330_vivido_vizid.metainfo.xml"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$scratch/files"
if ! diff <(echo "$expected_files" | sort) "$scratch/files" >"$scratch/files.diff"; then
    problem "the package's files differ from the expected ones (< missing, > extra):"
    sed 's/^/    /' "$scratch/files.diff" >&2
fi

# Control fields: field, then an extended regular expression its whole value must match.
while IFS='|' read -r field pattern; do
    value=$(dpkg-deb -f "$deb" "$field")
    [[ $value =~ ^($pattern)$ ]] || problem "$field is \"$value\", expected /$pattern/"
done <<EOF_FIELDS
Package|kv330-vivido-vizid
Version|$version-1
Architecture|amd64
Section|utils
Priority|optional
Maintainer|[^<>]+ <[^@<>]+@[^@<>]+\.[a-z]+>
Recommends|qt6-wayland
Depends|fonts-dejavu-core, qt6-qpa-plugins(, [^,]+)*
EOF_FIELDS
# A synopsis and an extended description of a few paragraphs (lintian checks the form).
description=$(dpkg-deb -f "$deb" Description)
extended_lines=$(tail -n +2 <<<"$description" | grep -c -v '^ \.$' || true)
paragraphs=$(grep -c '^ \.$' <<<"$description" || true)
if [ "$extended_lines" -lt 6 ] || [ "$paragraphs" -lt 1 ]; then
    problem "the extended description is missing or a stub: \"$description\""
fi
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer == *@localhost* ]] && problem "the maintainer's address is on localhost: $maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libjpeg62-turbo libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
    libxcb-xkb1; do
    [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] \
        || problem "Depends lacks $library (from the binaries' libraries): $depends"
done
[[ $depends == *kv330* ]] && problem "Depends names the package's own library: $depends"

# The library is private: no maintainer scripts, no shlibs or triggers for ldconfig.
dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort >"$scratch/control"
[ "$(tr '\n' ' ' <"$scratch/control")" = "control md5sums " ] \
    || problem "the control archive holds more than control and md5sums: $(tr '\n' ' ' <"$scratch/control")"

dpkg-deb -x "$deb" "$scratch/root"
root="$scratch/root"

# Every file the installed guides link to is installed where the link points.
for guide in README.md tools/simulator/README.md; do
    [ -f "$root/$doc/$guide" ] || continue # listed above
    guide_dir=$(dirname "$root/$doc/$guide")
    links=$(grep -o '\]([^)#]*' "$root/$doc/$guide" | sed 's/^](//' | sort -u) || true
    for link in $links; do
        [[ $link =~ ^[a-z]+: ]] && continue # a web address
        [ -e "$guide_dir/$link" ] || echo "$guide links to $link, which is not installed there"
    done >>"$scratch/links"
done
if [ -s "$scratch/links" ]; then
    problem "broken links in the installed guides:"
    sed 's/^/    /' "$scratch/links" >&2
fi
for binary in usr/bin/kv330-vivido-vizid usr/bin/kv330-sim usr/lib/kv330-vivido-vizid/libkv330.so \
    usr/lib/kv330-vivido-vizid/libkv330-vivido-vizid-windows.so; do
    [ -f "$root/$binary" ] || continue # listed above
    sections=$(readelf -S -W "$root/$binary")
    [[ $sections == *" .symtab "* || $sections == *" .debug_"* ]] && problem "$binary is not stripped"
done
runpath=$(readelf -d "$root/usr/bin/kv330-vivido-vizid" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
# shellcheck disable=SC2016 # $ORIGIN is the loader's, not the shell's
[ "$runpath" = '$ORIGIN/../lib/kv330-vivido-vizid' ] \
    || problem "the program's RUNPATH is \"$runpath\", expected \$ORIGIN/../lib/kv330-vivido-vizid"
resolved=$(ldd "$root/usr/bin/kv330-vivido-vizid" | awk '$1 == "libkv330.so" { print $3 }')
if [ -z "$resolved" ] || [ "$(realpath "$resolved")" != "$root/usr/lib/kv330-vivido-vizid/libkv330.so" ]; then
    problem "the installed program finds libkv330.so at \"$resolved\", not in its private folder"
fi
# The windows' module beside it finds its libraries there too, and the installed program
# loads it from there: the PDF export is painted by it.
module=usr/lib/kv330-vivido-vizid/libkv330-vivido-vizid-windows.so
runpath=$(readelf -d "$root/$module" 2>/dev/null | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
# shellcheck disable=SC2016 # $ORIGIN is the loader's, not the shell's
[ "$runpath" = '$ORIGIN' ] || problem "the windows' module's RUNPATH is \"$runpath\", expected \$ORIGIN"
if ! env -u DISPLAY -u WAYLAND_DISPLAY -u LD_LIBRARY_PATH XDG_DATA_HOME="$scratch/data" \
    "$root/usr/bin/kv330-vivido-vizid" --export-pdf "$scratch/report.pdf" >"$scratch/pdf.log" 2>&1 \
    || [ "$(head -c 5 "$scratch/report.pdf" 2>/dev/null)" != "%PDF-" ]; then
    problem "the installed program paints no PDF through its windows' module: $(cat "$scratch/pdf.log")"
fi

# Manual pages render without a warning.
for page in kv330-vivido-vizid kv330-sim; do
    [ -f "$root/usr/share/man/man1/$page.1.gz" ] || continue # listed above
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || problem "man page $page: $warnings"
done
zcat "$root/$doc/changelog.Debian.gz" 2>/dev/null | head -n 1 | grep -q "^kv330-vivido-vizid ($version-1) " \
    || problem "the changelog's first entry is not version $version-1"

appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$scratch/appstream" 2>&1 \
    || { problem "appstreamcli rejects the metainfo file:"; sed 's/^/    /' "$scratch/appstream" >&2; }
desktop=$(desktop-file-validate "$root/usr/share/applications/kv330-vivido-vizid.desktop" 2>&1) \
    || problem "desktop-file-validate rejects the desktop entry"
[ -z "$desktop" ] || problem "desktop-file-validate: $desktop"

if ! lintian --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 \
    || grep -q -E '^(E|W): ' "$scratch/lintian"; then
    problem "lintian:"
    sed 's/^/    /' "$scratch/lintian" >&2
fi

if [ "$problems" -gt 0 ]; then
    echo "$problems problem(s) with $(basename "$deb")" >&2
    exit 1
fi
echo "$(basename "$deb"): files, control fields, binaries, metadata and lintian as expected"
