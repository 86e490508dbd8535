#!/usr/bin/env bash
# check-deb.sh BUILD-FOLDER
# Checks the Debian package that `cpack` made in BUILD-FOLDER without
# installing it: its control fields and dependencies, that it holds exactly
# the files of deb-contents.txt and that the build made nothing else (no
# tests, no benchmarks), that the unpacked programs run from where
# they are (talve-batch finding libjre32.so in ../lib/talve from its folder,
# the dialog started from its menu entry's command line), and what Debian's
# and the desktop's validators say of it. Ends with "package: N passed,
# N failed, N skipped".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: check-deb.sh BUILD-FOLDER}

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb="$build/talve_${version}_${arch}.deb"
[ -n "$version" ] && [ -f "$deb" ] || {
  echo "check-deb: no talve_${version}_${arch}.deb in $build" >&2
  exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg-deb -x "$deb" "$root"

passed=0
failed=0
skipped=0
# check NAME COMMAND...: runs COMMAND, counts and reports the outcome.
check() {
  local name="$1"
  shift
  local output
  if output=$("$@" 2>&1); then
    passed=$((passed + 1))
    echo "ok    $name"
  else
    failed=$((failed + 1))
    echo "FAIL  $name"
    [ -z "$output" ] || printf '%s\n' "$output" | sed 's/^/      /'
  fi
}

field() { dpkg-deb --field "$deb" "$1"; }

control_fields() {
  local ok=0
  [ "$(field Package)" = talve ] || { echo "Package: $(field Package)"; ok=1; }
  [ "$(field Version)" = "$version" ] || { echo "Version: $(field Version)"; ok=1; }
  [ "$(field Architecture)" = "$arch" ] || { echo "Architecture: $(field Architecture)"; ok=1; }
  [ "$(field Section)" = utils ] || { echo "Section: $(field Section)"; ok=1; }
  # English and Japanese, in the summary and in the long text.
  field Description | head -1 | grep -q '検索' || { echo "summary without Japanese"; ok=1; }
  field Description | tail -n +2 | grep -q 'dialog' || { echo "no English long text"; ok=1; }
  field Description | tail -n +2 | grep -q 'ダイアログ' || { echo "no Japanese long text"; ok=1; }
  return $ok
}

# The package names of Depends, alternatives included, without versions.
depends_names() {
  field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | grep -v '^$'
}

# Every library the unpacked programs link comes from a package that Depends
# names, and so do the font and Qt's translations, which nothing links.
depends_cover_linked_libraries() {
  local names ok=0
  names=$(depends_names)
  for wanted in fonts-noto-cjk fonts-ipafont-gothic qt6-translations-l10n libarchive13; do
    grep -qxF "$wanted" <<<"$names" || { echo "Depends lacks $wanted"; ok=1; }
  done
  local binary needed path package
  for binary in usr/bin/talve usr/bin/talve-batch usr/lib/talve/libjre32.so; do
    for needed in $(readelf -d "$root/$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      # "name => path (address)", or "path (address)" for the dynamic loader.
      path=$(ldd "$root/$binary" |
        sed -n -e "s|^[[:space:]]*$needed => \(/[^ ]*\) .*|\1|p" \
          -e "s|^[[:space:]]*\(/[^ ]*/$needed\) .*|\1|p")
      # The packages own the libraries under the merged /lib.
      package=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null)
      package=${package%%:*}
      if [ -z "$package" ]; then
        echo "$binary: $needed ($path) belongs to no package"
        ok=1
      elif ! grep -qxF "$package" <<<"$names"; then
        echo "$binary links $needed of $package, which Depends does not name"
        ok=1
      fi
    done
  done
  return $ok
}

# A package with no maintainer script and no conffile leaves no record
# behind after `apt remove`.
nothing_stays_after_remove() {
  local control
  control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | LC_ALL=C sort)
  [ "$control" = "$(printf 'control\nmd5sums')" ] || { echo "control files:" $control; return 1; }
}

# "<" marks a listed file the package lacks, ">" one it should not hold.
files_as_listed() {
  diff "$here/deb-contents.txt" \
    <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
}

# Each bitmap icon is drawn at the size its folder names.
icons_have_their_sizes() {
  local png size ok=0
  for png in "$root"/usr/share/icons/hicolor/*x*/apps/*.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    file "$png" | grep -q "PNG image data, ${size/x/ x }," || { file "$png"; ok=1; }
  done
  return $ok
}

# The build made what the package ships and nothing more: no tests, no
# benchmarks beside the programs and the library ("<" the package's only).
build_made_only_what_ships() {
  diff <(find "$root/usr/bin" "$root/usr/lib/talve" -type f -printf '%f\n' | LC_ALL=C sort) \
    <(find "$build/bin" -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort)
}

batch_version_is_the_packages() {
  local expected="talve-batch ${version%.*}"
  local shown
  shown=$("$root/usr/bin/talve-batch" --version) || return 1
  [ "$shown" = "$expected" ] || { echo "shows '$shown', expected '$expected'"; return 1; }
}

# A regular-expression search needs libjre32.so; the dynamic loader names the
# file it loaded.
batch_regex_uses_its_own_library() {
  local tree="$work/tree"
  mkdir -p "$tree"
  printf 'first neeedle\nnothing\n' >"$tree/a.txt"
  local out
  out=$(cd "$work" && LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" LC_ALL=C.UTF-8 \
    "$root/usr/bin/talve-batch" --regex "$tree" 'ne+dle' 2>"$work/batch.err")
  local status=$?
  [ "$status" -eq 0 ] || { echo "exit $status"; cat "$work/batch.err"; return 1; }
  [ "$out" = "a.txt[1]: first neeedle" ] || { echo "printed: $out"; return 1; }
  local loaded
  loaded=$(sed -n 's/.*calling init: \(.*libjre32\.so\)$/\1/p' "$work"/ld.* | head -1)
  [ "$(realpath "$loaded")" = "$(realpath "$root/usr/lib/talve/libjre32.so")" ] ||
    { echo "libjre32.so loaded from '$loaded'"; return 1; }
}

# The menu entry's command line, run as a desktop would, with the unpacked
# programs first on PATH: the dialog must come up and stay.
dialog_starts_from_its_menu_entry() {
  local exec_line
  exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/io.github.talve.talve.desktop")
  [ -n "$exec_line" ] || { echo "no Exec line"; return 1; }
  mkdir -p "$work/home"
  # The Exec line is a plain program name (no field codes, no quoting).
  (cd "$work/home" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
    QT_QPA_PLATFORM=offscreen PATH="$root/usr/bin:$PATH" exec $exec_line) \
    >"$work/dialog.out" 2>&1 &
  local pid=$!
  sleep 3
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "the dialog ended at once (exit $?)"
    cat "$work/dialog.out"
    return 1
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null
  # Qt says so when a plugin or a library is missing.
  ! grep -i 'could not\|cannot\|failed\|error' "$work/dialog.out"
}

desktop_entry_is_valid() {
  desktop-file-validate "$root/usr/share/applications/io.github.talve.talve.desktop"
}

metainfo_is_valid() {
  local metainfo="$root/usr/share/metainfo/io.github.talve.talve.metainfo.xml"
  appstreamcli validate --no-net "$metainfo" || return 1
  grep -q "<release version=\"$version\"" "$metainfo" ||
    { echo "no release $version"; return 1; }
}

man_pages_render_cleanly() {
  local page warnings ok=0
  for page in talve talve-batch; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l \
      "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$page.1: $warnings"; ok=1; }
  done
  return $ok
}

# Completes words as bash asks the completion to: an option's prefix, one
# after an option's value, and nothing that looks like an option after "--".
completion_completes_options() {
  local script="/usr/share/bash-completion/bash_completion"
  bash -c '
    source "$1" && source "$2" || exit 1
    complete_line() {
      COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      read -r -a COMP_WORDS <<<"$COMP_LINE"
      [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMPREPLY=(); _talve_batch talve-batch
      echo "${COMPREPLY[*]}"
    }
    [ "$(complete_line talve-batch --sub)" = "--subfolders" ] || { echo "--sub: $(complete_line talve-batch --sub)"; exit 1; }
    [ "$(complete_line talve-batch --mask x --rep)" = "--replace" ] || exit 1
    [ "$(complete_line talve-batch --regex-r)" = "--regex-replace" ] || exit 1
    [ "$(complete_line talve-batch --encoding s)" = "system" ] || exit 1
    # After --, and for STRING, no options are offered.
    [ -z "$(complete_line talve-batch -- --)" ] || { echo "after --: $(complete_line talve-batch -- --)"; exit 1; }
  ' bash "$script" "$root/usr/share/bash-completion/completions/talve-batch"
}

lintian_finds_no_error() {
  lintian --fail-on error "$deb" 2>&1 |
    grep -v 'running with root privileges'
  return "${PIPESTATUS[0]}"
}

check "control fields (name, version, architecture, section, description)" control_fields
check "Depends covers every library the programs link" depends_cover_linked_libraries
check "the files are those of deb-contents.txt" files_as_listed
check "no maintainer scripts or conffiles" nothing_stays_after_remove
check "the bitmap icons have the sizes their folders name" icons_have_their_sizes
check "the build made only what the package ships" build_made_only_what_ships
check "talve-batch --version shows the package's major.minor" batch_version_is_the_packages
check "talve-batch --regex finds libjre32.so in ../lib/talve" batch_regex_uses_its_own_library
check "the dialog starts from its menu entry's command" dialog_starts_from_its_menu_entry
check "desktop-file-validate" desktop_entry_is_valid
check "appstreamcli validate --no-net" metainfo_is_valid
check "man pages render without warnings" man_pages_render_cleanly
if [ -f /usr/share/bash-completion/bash_completion ]; then
  check "bash completion of talve-batch" completion_completes_options
else
  echo "skip  bash completion (bash-completion is not installed)"
  skipped=$((skipped + 1))
fi
if command -v lintian >/dev/null; then
  check "lintian finds no error" lintian_finds_no_error
else
  echo "skip  lintian (not installed)"
  skipped=$((skipped + 1))
fi

echo "package: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
