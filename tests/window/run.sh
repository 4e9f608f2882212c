#!/usr/bin/env bash
# Real-window tests: the built program (build/clipsqueeze) and the probe program (the same shell
# over a page that reports what it can do) in real windows, driven with xdotool. Needs a display
# with a window manager: `make window-test` runs it under scripts/with-display.sh.
# Every wait is bounded and polls a condition; screenshots land in build/window-test/.
set -uo pipefail
cd "$(dirname "$0")/../.."

# Another build folder (configured like the release preset) can be tested the same way.
build=${CLIPSQUEEZE_BUILD_DIR:-build}
program=$build/clipsqueeze
probe=$build/window-probe/window_probe
out=$build/window-test
title='ClipSqueeze - Desktop'

if [[ ! -x $program ]]; then
    echo "window tests: $program is missing (run make build first)" >&2
    exit 1
fi
if ! cmake --build "$build" --target window_probe >"$out.build.log" 2>&1; then
    cat "$out.build.log" >&2
    echo "window tests: the probe program did not build" >&2
    exit 1
fi
rm -rf "$out"
mkdir -p "$out"

passed=0
failed=0
pass() {
    echo "PASS $1"
    passed=$((passed + 1))
}
fail() {
    echo "FAIL $1${2:+ ($2)}"
    failed=$((failed + 1))
}
check() {
    local name=$1
    shift
    if "$@"; then pass "$name"; else fail "$name"; fi
}

# wait_until SECONDS COMMAND...: polls the command every 0.1 s until it succeeds or time is up.
wait_until() {
    local tries=$(($1 * 10))
    shift
    while ((tries-- > 0)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

app_pid=
app_log=
window=
children=()

# start_app NAME BINARY: runs BINARY with its own data folder (where its debug.log goes).
start_app() {
    local data="$PWD/$out/$1"
    mkdir -p "$data"
    app_log="$data/com.clipsqueeze.desktop/logs/debug.log"
    XDG_DATA_HOME="$data" "$2" >"$out/$1.stdout" 2>"$out/$1.stderr" &
    app_pid=$!
    window=
}

find_window() {
    window=$(xdotool search --all --onlyvisible --pid "$app_pid" --name "^$title\$" 2>/dev/null | head -1)
    [[ -n $window ]]
}

alive() { kill -0 "$app_pid" 2>/dev/null; }
gone() { ! alive; }

# Sets `code` to the app's exit code once it has ended (within SECONDS); 124 if it did not.
# (Not a $(...) function: only this shell can wait for its own child.)
wait_for_exit() {
    if ! wait_until "$1" gone; then
        kill "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
        code=124
        return
    fi
    wait "$app_pid"
    code=$?
}

logged() { [[ -f $app_log ]] && grep -qF -- "$1" "$app_log"; }
last_line_with() { grep -F -- "$1" "$app_log" | tail -1; }
tick_count() { grep -c '\[probe\] tick: ' "$app_log" 2>/dev/null || echo 0; }
ticks_after() { (($(tick_count) >= $1)); }

maximized() {
    local state
    state=$(xprop -id "$window" _NET_WM_STATE 2>/dev/null)
    [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}
not_maximized() { ! maximized; }
is_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$window" ]]; }

# The page has drawn something: a blank web view is one or two colours.
page_drawn() {
    local colours
    colours=$(import -window "$window" png:- 2>/dev/null | convert - -format '%k' info: 2>/dev/null)
    [[ -n $colours ]] && ((colours > 16))
}

about_window() { xdotool search --onlyvisible --name '^About ClipSqueeze$' >/dev/null 2>&1; }
no_about_window() { ! about_window; }

activate() { xdotool windowactivate --sync "$window" >/dev/null 2>&1; }

# Clicks at a point given relative to the main window's top-left corner (its client area).
# (xwininfo, not xdotool getwindowgeometry, which counts the title bar twice under openbox.)
click_at() {
    local info x y
    info=$(xwininfo -id "$window")
    x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    xdotool mousemove $((x + $1)) $((y + $2)) click 1
}

cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
    for child in "${children[@]}"; do kill "$child" 2>/dev/null; done
}
trap cleanup EXIT

# ---------------------------------------------------------------------------------------------
echo "== start-up without a display"
stderr_text=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" 2>&1 >/dev/null)
code=$?
check "no display: non-zero exit code" test "$code" -ne 0 -a "$code" -ne 124
check "no display: one line on standard error" test "$(printf '%s\n' "$stderr_text" | wc -l)" -eq 1
check "no display: the line says why" grep -q "cannot start: no display" <<<"$stderr_text"
echo "   stderr: $stderr_text"

# ---------------------------------------------------------------------------------------------
echo "== the program: window, page, closing"
start_app real "$program"
if wait_until 30 find_window; then
    pass "window maps with the title '$title'"
    check "window title is exact" test "$(xdotool getwindowname "$window")" = "$title"
    check "window opens maximized (_NET_WM_STATE)" wait_until 10 maximized
    check "window has the focus" wait_until 10 is_active
    # Instance: the desktop entry's file name; class: its StartupWMClass.
    check "window class names the desktop entry and the program" test \
        "$(xprop -id "$window" WM_CLASS)" = 'WM_CLASS(STRING) = "com.clipsqueeze.desktop", "ClipSqueeze"'
    check "the page is drawn" wait_until 30 page_drawn
    import -window root "$out/program.png"
    activate
    xdotool key alt+F4
    wait_for_exit 15
    check "closing the window ends the program with exit code 0 (got $code)" test "$code" -eq 0
else
    fail "window maps with the title '$title'"
fi
check "nothing on standard error" test ! -s "$out/real.stderr"

echo "== the program: File > Exit"
start_app real-exit "$program"
if wait_until 30 find_window && wait_until 10 maximized && wait_until 30 page_drawn; then
    activate
    click_at 18 12 # File
    sleep 0.5      # the menu's pop-up animation; the click below is checked by the exit
    import -window root "$out/file-menu.png"
    click_at 30 62 # Exit
    wait_for_exit 15
    check "File > Exit ends the program with exit code 0 (got $code)" test "$code" -eq 0
else
    fail "File > Exit: the window did not come up"
fi

# ---------------------------------------------------------------------------------------------
echo "== the probe page: policy, bridge, navigation"
mkdir -p "$out/probe"
# A clip long enough that its slow compression is still running when the window is closed.
ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -f lavfi -i sine=frequency=440 \
    -t 20 -c:v libx264 -preset ultrafast -c:a aac -shortest "$out/probe/input.mp4"
start_app probe "$probe"
if ! wait_until 30 find_window || ! wait_until 30 logged '[probe] navigation: '; then
    fail "probe window and page come up"
else
    for line in \
        '[probe] module-script: ran app://clipsqueeze' \
        '[probe] inline-script: blocked' \
        '[probe] eval: blocked' \
        '[probe] inline-style: applied' \
        '[probe] csp-violation: img-src https://example.com/probe.png' \
        "[probe] get-log-path: $app_log" \
        '[probe] unknown-command: Command nope not found' \
        '[probe] listening: menu-open number' \
        '[probe] window-open: null' \
        '[probe] navigation: stayed app://clipsqueeze/index.html'; do
        check "page reports: ${line#\[probe\] }" logged "$line"
    done

    activate
    # Real clicks on the probe page's two links (their places are fixed by its layout): one to
    # another origin, one asking for a new window. Nothing opens, nothing ends, the page stays.
    click_at 40 150 # "elsewhere"
    click_at 50 185 # "a new window"
    ticks=$(tick_count)
    check "clicked links to other origins and new windows: the page stays" wait_until 10 ticks_after $((ticks + 4))
    check "  ... on its own document" grep -q 'at=app://clipsqueeze/index.html$' <<<"$(last_line_with '[probe] tick: ')"
    check "  ... which was loaded once" test "$(grep -c 'module-script' "$app_log")" -eq 1

    activate
    xdotool key ctrl+o
    check "Ctrl+O reaches the page as the menu-open event" wait_until 10 logged '[probe] event: menu-open 1'

    before=$(last_line_with '[probe] tick: ' | grep -o 'size=[0-9x]* dpr=[0-9.]*')
    xdotool key ctrl+plus ctrl+plus ctrl+minus ctrl+0
    ticks=$(tick_count)
    wait_until 10 ticks_after $((ticks + 3))
    after=$(last_line_with '[probe] tick: ' | grep -o 'size=[0-9x]* dpr=[0-9.]*')
    check "zoom keys change nothing ($before)" test "$before" = "$after"

    click_at 61 12 # Help
    sleep 0.5
    click_at 70 36 # About
    if wait_until 10 about_window; then
        pass "Help > About opens 'About ClipSqueeze'"
        ticks=$(tick_count)
        check "the page keeps getting replies while the About box is open" wait_until 10 ticks_after $((ticks + 3))
        import -window root "$out/about.png"
        xdotool key Escape
        check "Esc closes the About box" wait_until 10 no_about_window
    else
        fail "Help > About opens 'About ClipSqueeze'"
    fi

    # openbox: a double click on the title bar toggles maximize. A double click that the window
    # manager took for two single ones is simply given again.
    restore() {
        activate
        xdotool mousemove 800 8 click --repeat 2 --delay 80 1
        wait_until 3 not_maximized
    }
    restored=false
    for _ in 1 2 3; do
        restore && restored=true && break
    done
    check "the window can be restored" $restored
    check "restored inner size is 900x700" wait_until 10 logged '[probe] size: 900x700'
    xdotool windowsize "$window" 100 100
    check "the window cannot be made smaller than 480x600" wait_until 10 logged '[probe] size: 480x600'
    sleep 0.3 # let a last size line land before reading it
    check "  ... and stays at 480x600" grep -q 'size: 480x600$' <<<"$(last_line_with '[probe] size: ')"
    import -window root "$out/probe-minimum.png"

    # A long compression in a task thread, then the window is closed under it.
    activate
    xdotool key ctrl+o
    if wait_until 20 logged '[probe] compress: compressing'; then
        pass "a compression runs (its channel delivers 'compressing')"
        mapfile -t children < <(pgrep -P "$app_pid" -x ffmpeg)
        check "  ... with ffmpeg running" test "${#children[@]}" -ge 1
        check "  ... and channel indices start at 0" logged '[probe] compress: compressing index=0'
        activate
        xdotool key alt+F4
        wait_for_exit 15
        check "closing the window during a compression exits with code 0 (got $code)" test "$code" -eq 0
    else
        fail "a compression runs (its channel delivers 'compressing')"
    fi
    check "the probe wrote nothing to standard error" test ! -s "$out/probe.stderr"
fi

echo
echo "Screenshots: $out/program.png $out/file-menu.png $out/about.png $out/probe-minimum.png"
echo "$passed passed, $failed failed"
((failed == 0))
