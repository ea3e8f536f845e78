#!/usr/bin/env bash
# The Debian package: what it holds, what it depends on, what lintian says of it, and that the
# game it installs plays on its own data. One check per run:
#   package_test.sh build DEB_BUILD VERSION     builds the package (the other checks need it)
#   package_test.sh CHECK DEB_BUILD VERSION SOURCE_DIR
set -euo pipefail
check=$1
build=$2
version=$3
source_dir=${4:-}
deb=$build/velmora_${version}_amd64.deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$*" >&2
  exit 1
}

# Unpacks the package into a throw-away root and prints its path.
unpack() {
  dpkg -x "$deb" "$work/root"
  echo "$work/root"
}

case $check in
build)
  # What ./play --package does, into the test's own build folder.
  out=$("$(dirname "$0")/../tools/package.sh" "$build" "$build.log") ||
    fail "the package build failed (log in $build.log)"
  [ "$(head -n1 <<<"$out")" = "$(cd "$build" && pwd)/$(basename "$deb")" ] ||
    fail "expected the path of $deb to be printed first, got: $out"
  [ -f "$deb" ] || fail "no $deb"
  ;;

same)
  # A second build of the same sources, into another folder at another time, gives the same
  # bytes: the package and, when the web page was built, its zip.
  sleep 1
  out=$("$(dirname "$0")/../tools/package.sh" "$work/again" "$work/again.log") ||
    fail "the second package build failed: $(tail -n 30 "$work/again.log")"
  cmp "$deb" "$work/again/$(basename "$deb")" ||
    fail "two builds of one commit differ: $(cd "$work" && mkdir a b && dpkg-deb -R "$deb" a &&
      dpkg-deb -R "again/$(basename "$deb")" b && diff -r a b | head -n 20)"
  zip=$build/velmora-web-$version.zip
  if [ -f "$zip" ]; then
    cmp "$zip" "$work/again/$(basename "$zip")" || fail "two builds give different web zips"
  fi
  ;;

contents)
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | sort >"$work/listed"
  expected=(/usr/games/velmora /usr/share/applications/velmora.desktop
    /usr/share/metainfo/velmora.metainfo.xml /usr/share/man/man6/velmora.6.gz
    /usr/share/doc/velmora/README.md /usr/share/doc/velmora/copyright
    /usr/share/doc/velmora/changelog.gz)
  while read -r f; do
    expected+=("/usr/share/velmora/gfx/$f")
  done < <(cd "$source_dir/gfx" && find . -type f -printf '%P\n')
  missing=0
  for f in "${expected[@]}"; do
    grep -qxF "$f" "$work/listed" || { echo "not in the package: $f" >&2; missing=1; }
  done
  [ $missing = 0 ] || fail "$(cat "$work/listed")"
  # Nothing Debian keeps out of packages: no /usr/local, no build paths, no stray binaries.
  if grep -Ev '^/usr/$|^/usr/games/$|^/usr/games/velmora$|^/usr/share/' "$work/listed"; then
    fail "unexpected files in the package"
  fi
  # The man page is compressed, and reads as a section 6 page with the game's options.
  root=$(unpack)
  # (Whole outputs are kept in variables: a grep -q that stops reading early would fail the
  # pipe it ends.)
  page=$(zcat "$root/usr/share/man/man6/velmora.6.gz")
  grep -q '^\.TH VELMORA 6' <<<"$page" || fail "not a section 6 page"
  grep -qF -- '\-\-speed' <<<"$page" || fail "man page lacks the options"
  cmp "$source_dir/README.md" "$root/usr/share/doc/velmora/README.md" || fail "README differs"
  ;;

icons)
  # The menu icons gfxgen draws, in every size of the hicolor theme.
  listed=$(dpkg-deb -c "$deb")
  for size in 16 32 48 64 128 256; do
    grep -q "\./usr/share/icons/hicolor/${size}x${size}/apps/velmora.png$" <<<"$listed" ||
      fail "no ${size}x${size} icon in the package"
  done
  root=$(unpack)
  grep -qx 'Icon=velmora' "$root/usr/share/applications/velmora.desktop" ||
    fail "the menu entry does not name the packaged icon"
  for size in 16 256; do
    kind=$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/velmora.png")
    [[ $kind == "PNG image data, $size x $size,"* ]] || fail "the ${size}x${size} icon is $kind"
  done
  ;;

depends)
  # Every library the binary links is a dependency of the package: SDL2 and libpng always,
  # ENet once network play links it. The binary's NEEDED entries say what it links.
  root=$(unpack)
  depends=$(dpkg-deb -f "$deb" Depends)
  # The package names alone, one a line.
  packages=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
  needed=$(objdump -p "$root/usr/games/velmora" | awk '$1 == "NEEDED" {print $2}')
  grep -q '^libSDL2-2\.0\.so' <<<"$needed" || fail "the binary does not link SDL2: $needed"
  grep -q '^libpng16\.so' <<<"$needed" || fail "the binary does not link libpng: $needed"
  cache=$(ldconfig -p)
  while read -r lib; do
    path=$(awk -v lib="$lib" '$1 == lib && /x86-64/ {print $NF; exit}' <<<"$cache")
    [ -n "$path" ] || fail "cannot find $lib on this machine"
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path")
    owner=${owner%%:*}
    grep -qxF "$owner" <<<"$packages" ||
      fail "$lib comes from $owner, which the package does not depend on: $depends"
  done <<<"$needed"
  for lib in libsdl2-2.0-0 libpng16-16; do
    grep -q "$lib (>= " <<<"$depends" || fail "no versioned dependency on $lib: $depends"
  done
  if grep -q '^libenet' <<<"$needed"; then
    grep -q 'libenet' <<<"$depends" || fail "the binary links ENet but the package does not depend on it"
  fi
  for field in Maintainer Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field"
  done
  [ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "not in section games"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "not version $version"
  ;;

lintian)
  # No errors; every warning left is one docs/packaging.md explains.
  status=0
  lintian --fail-on error "$deb" >"$work/lintian" 2>&1 ||
    status=$?
  cat "$work/lintian"
  [ $status = 0 ] || fail "lintian found errors"
  undocumented=0
  for tag in $(awk '$1 == "W:" {print $3}' "$work/lintian" | sort -u); do
    grep -q "\`$tag\`" "$source_dir/docs/packaging.md" ||
      { echo "lintian warning $tag is not explained in docs/packaging.md" >&2; undocumented=1; }
  done
  [ $undocumented = 0 ] || exit 1
  ;;

plays)
  # Unpacked into a throw-away root, the game started from a folder without gfx/ plays on the
  # packaged data: every golden demo ends on its committed dump and prints what it should, just
  # as the demo tests hold the test build to (the package is built with Debian's flags, which
  # must change nothing).
  root=$(unpack)
  export VELMORA_DATA_FALLBACK=1
  unset VELMORA_DATA_DIR
  for demo in "$source_dir"/demos/*.txt; do
    name=$(basename "$demo" .txt)
    mkdir "$work/$name"
    (cd "$work/$name" && "$root/usr/games/velmora" --headless --script "$demo" >printed.txt) ||
      fail "$name: the packaged game failed"
    cmp "$work/$name/final.json" "${demo%.txt}.json" || fail "$name: the packaged game ended elsewhere"
    if [ -f "${demo%.txt}.out" ]; then
      cmp "$work/$name/printed.txt" "${demo%.txt}.out" || fail "$name: the packaged game printed otherwise"
    else
      [ ! -s "$work/$name/printed.txt" ] || fail "$name: the packaged game printed something"
    fi
  done
  [ -n "${name:-}" ] || fail "no demos in $source_dir/demos"
  # Without its data it has nothing to fall back on (unless the game is installed on this
  # machine too): the data above was the package's.
  rm -rf "$root/usr/share/velmora"
  cd "$work/$name"
  if [ -d /usr/share/velmora ]; then
    echo "note: /usr/share/velmora exists, so a game without its own data still finds some"
  else
    if "$root/usr/games/velmora" --headless --script "$demo" 2>err.txt; then
      fail "expected Path not found without any gfx"
    fi
    grep -q '^velmora: Path not found: gfx/' err.txt || fail "$(cat err.txt)"
  fi
  ;;

metadata)
  # The store metadata and the menu entry, as installed, pass their validators.
  root=$(unpack)
  appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/velmora.metainfo.xml"
  launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' \
    "$root/usr/share/metainfo/velmora.metainfo.xml")
  [ -f "$root/usr/share/applications/$launchable" ] || fail "the metadata launches '$launchable', not packaged"
  desktop-file-validate "$root/usr/share/applications/velmora.desktop"
  # The version and date of the release agree everywhere a release names them.
  metainfo=$root/usr/share/metainfo/velmora.metainfo.xml
  release=$(grep -m1 '<release ' "$metainfo")
  [[ $release == *"version=\"$version\""* ]] || fail "the newest release in the metadata is not $version: $release"
  zcat "$root/usr/share/doc/velmora/changelog.gz" >"$work/changelog"
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
    fail "the changelog's newest entry is not $version"
  date=$(date -u -d "$(dpkg-parsechangelog -l "$work/changelog" -S Date)" +%F)
  [[ $release == *"date=\"$date\""* ]] || fail "the metadata's release date is not the changelog's $date"
  ;;

web)
  # Packaging also zips the built web page, when there is one, ready for a static host: the
  # page's files at the top of the zip with the title screenshot the store metadata shows.
  mkdir -p "$work/web/assets"
  printf '<!doctype html><title>Velmora</title>\n' >"$work/web/index.html"
  printf 'game\n' >"$work/web/velmora.js"
  printf '\0asm' >"$work/web/assets/velmora.wasm"
  cpack --config "$build/CPackConfig.cmake" -B "$work/with" -D CPACK_VELMORA_WEB_DIR="$work/web" \
    >"$work/log" 2>&1 || fail "$(cat "$work/log")"
  zip=$work/with/velmora-web-$version.zip
  [ -f "$zip" ] || fail "no $(basename "$zip") beside the package: $(ls "$work/with")"
  [ -f "$work/with/velmora_${version}_amd64.deb" ] || fail "no package beside the zip"
  mkdir "$work/unzipped"
  (cd "$work/unzipped" && cmake -E tar xf "$zip")
  cp "$source_dir/docs/title.png" "$work/web/"
  diff -r "$work/web" "$work/unzipped" || fail "the zip does not hold the web page as built"
  # No web page, no zip; the package is made all the same.
  cpack --config "$build/CPackConfig.cmake" -B "$work/without" \
    -D CPACK_VELMORA_WEB_DIR="$work/no-such-folder" >"$work/log" 2>&1 || fail "$(cat "$work/log")"
  [ -f "$work/without/velmora_${version}_amd64.deb" ] || fail "no package without a web page"
  if ls "$work/without"/*.zip 2>/dev/null; then fail "a zip without a web page"; fi
  ;;

*)
  fail "unknown check $check"
  ;;
esac
echo "package $check: passed"
