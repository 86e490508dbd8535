#!/bin/sh
# Runs a widget test program on an X desktop of its own: Xvfb on a free
# display (it names the display it took), openbox on it as the window
# manager, then the program with QT_QPA_PLATFORM=xcb. Xvfb and openbox get a
# HOME, XDG folders, PATH and locale of their own, and are ended by their
# process ids when the program has ended. Where Xvfb or openbox is not
# installed, the run is skipped with exit status 77.
# Usage: tests/support/x11_desktop.sh program [argument...]
set -eu
xvfb=$(command -v Xvfb) || { echo "Xvfb is not installed: skipped"; exit 77; }
openbox=$(command -v openbox) || { echo "openbox is not installed: skipped"; exit 77; }
touch=$(command -v touch)

work=$(mktemp -d "${TMPDIR:-/tmp}/talve-x11-XXXXXX")
xvfb_pid=
openbox_pid=
program_pid=
finish() {
  for pid in $program_pid $openbox_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

mkdir -p "$work/home" "$work/config/openbox" "$work/data" "$work/cache" "$work/none" "$work/bin"
cat >"$work/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><name>Clearlooks</name></theme>
  <desktops><number>1</number></desktops>
</openbox_config>
EOF
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
  '<openbox_menu xmlns="http://openbox.org/3.4/menu"></openbox_menu>' \
  >"$work/config/openbox/menu.xml"

# Polls `condition` (a shell command) for up to 30 s: a loaded machine may be slow.
await() {
  tries=300
  until eval "$1"; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then return 1; fi
    sleep 0.1
  done
}
# Says why the desktop did not come up, with the helper's own output.
fail() {
  echo "$1" >&2
  cat "$2" >&2 2>/dev/null || true
  exit 1
}

# Runs a helper in an environment of its own. It replaces the shell that runs
# it in the background, so that $! is the helper's own process id.
helper() {
  exec env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_CACHE_HOME="$work/cache" XDG_CONFIG_DIRS="$work/none" \
    XDG_DATA_DIRS=/usr/local/share:/usr/share PATH="$work/bin" LC_ALL=C.UTF-8 "$@"
}

helper "$xvfb" -displayfd 3 -screen 0 1920x1080x24 -dpi 96 -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
await 'grep -q "^[0-9][0-9]*$" "$work/display" || ! kill -0 "$xvfb_pid" 2>/dev/null' ||
  fail "Xvfb did not start" "$work/xvfb.log"
kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended at its start" "$work/xvfb.log"
display=:$(cat "$work/display")

# openbox runs its start-up command once it manages the screen.
helper DISPLAY="$display" "$openbox" --sm-disable --config-file "$work/rc.xml" \
  --startup "'$touch' '$work/managing'" >"$work/openbox.log" 2>&1 &
openbox_pid=$!
await '[ -e "$work/managing" ] || ! kill -0 "$openbox_pid" 2>/dev/null' ||
  fail "openbox did not start on $display" "$work/openbox.log"
[ -e "$work/managing" ] || fail "openbox ended at its start" "$work/openbox.log"

# Only the scaling the test asks for: none of the machine's.
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI QT_ENABLE_HIGHDPI_SCALING \
  QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE WAYLAND_DISPLAY XAUTHORITY
# In the background, so that a signal to this script ends the desktop at once.
DISPLAY=$display QT_QPA_PLATFORM=xcb "$@" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=
exit "$status"
