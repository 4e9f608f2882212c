#!/usr/bin/env bash
# Runs a command on a display that has a window manager, inside a session bus.
#
#   with-display.sh CMD...   the current display if there is one, else a private Xvfb + openbox
#   with-display.sh --check  prints the current display's window manager; fails when it has none
#
# A present display is used as it is (a desktop's window manager and session bus included), but
# never one without a window manager: the command is not run there and this says why in one line.
# Without the window manager nothing maximizes, no title bar is there to click, and the suites
# fail in ways that point away from the cause.
#
# The private display: Xvfb on a free display number (two runs started at once cannot share one)
# that never resets (-noreset: a reset when its last client disconnects can lose a window manager
# that is just connecting). The command runs only once openbox really holds the screen; openbox
# gets one restart, then this gives up. The command runs in a session bus, a private one unless
# it has one, as on a desktop: GTK's file dialogs then keep their settings without warnings.
set -euo pipefail

screen_size=1600x1000x24
wm_timeout=20 # seconds per start of openbox; far more than it needs on a loaded machine

say() { echo "with-display: $*" >&2; }

# The window manager's name when one holds the current display: the root's
# _NET_SUPPORTING_WM_CHECK names a live window that carries the manager's _NET_WM_NAME.
wm_name() {
    local check_window name
    check_window=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null |
        sed -n 's/^_NET_SUPPORTING_WM_CHECK: window id # \(0x[0-9a-f]*\)$/\1/p')
    [[ -n $check_window ]] || return 1
    name=$(xprop -id "$check_window" -notype _NET_WM_NAME 2>/dev/null |
        sed -n 's/^_NET_WM_NAME = "\(.\+\)"$/\1/p')
    [[ -n $name ]] || return 1
    echo "$name"
}

# with_bus CMD...: runs the command in the session bus it has, or else in a private one. That
# bus's daemon says what it cannot do as root in a container (raise its file limit): its talk is
# kept apart from the command's and shown only when the command failed.
with_bus() {
    [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || {
        "$@"
        return
    }
    local code=0 log
    log=$(mktemp "${TMPDIR:-/tmp}/with-display-bus.XXXXXX")
    dbus-run-session -- bash -c 'exec 2>&3 3>&-; exec "$@"' bus "$@" 3>&2 2>"$log" || code=$?
    if ((code != 0)) && grep -qv 'Failed to set fd limit' "$log"; then
        sed 's/^/with-display: session bus: /' "$log" >&2
    fi
    rm -f "$log"
    return "$code"
}

if [[ "${1:-}" == --check ]]; then
    if ! xdpyinfo >/dev/null 2>&1; then
        say "cannot open the display '${DISPLAY:-}'"
        exit 1
    fi
    wm_name || { say "display $DISPLAY has no window manager" && exit 1; }
    exit 0
fi
if (($# == 0)); then
    echo "usage: $0 CMD [ARGS...] | --check" >&2
    exit 2
fi

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    if ! wm_name >/dev/null; then
        say "display $DISPLAY has no window manager; start one there, or unset DISPLAY for a" \
            "private display"
        exit 1
    fi
    code=0
    with_bus "$@" || code=$?
    exit "$code"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/with-display.XXXXXX")
xvfb_pid=
wm_pid=
cleanup() {
    set +e
    [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# start_xvfb NUMBER: starts Xvfb on that display and waits (bounded) until it accepts clients,
# which it tells by writing the number to -displayfd. Fails when the number is taken.
start_xvfb() {
    : >"$work/display"
    Xvfb ":$1" -displayfd 3 -screen 0 "$screen_size" -nolisten tcp -noreset 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local deadline=$((SECONDS + 30))
    until [[ $(cat "$work/display") == *[0-9]* ]]; do
        if ! kill -0 "$xvfb_pid" 2>/dev/null || ((SECONDS > deadline)); then
            { kill "$xvfb_pid" && wait "$xvfb_pid"; } 2>/dev/null || true
            xvfb_pid=
            return 1
        fi
        sleep 0.05
    done
}
# Xvfb itself takes a number's lock, so of two runs choosing the same free number one fails
# and moves on. (Numbers from 90: clear of a desktop's own displays.)
for number in $(seq 90 190); do
    [[ -e /tmp/.X$number-lock || -e /tmp/.X11-unix/X$number ]] && continue
    start_xvfb "$number" && break
done
if [[ -z $xvfb_pid ]]; then
    say "Xvfb did not start on any free display from :90 to :190: $(tail -1 "$work/xvfb.log")"
    exit 1
fi
export DISPLAY=":$number"

# start_wm: starts openbox and waits (bounded) until it holds the screen.
start_wm() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    local deadline=$((SECONDS + wm_timeout))
    until wm_name >/dev/null; do
        ((SECONDS <= deadline)) && kill -0 "$wm_pid" 2>/dev/null || return 1
        sleep 0.05
    done
}
if ! start_wm; then
    say "openbox did not take display $DISPLAY; restarting it once"
    { kill "$wm_pid" && wait "$wm_pid"; } 2>/dev/null || true
    if ! start_wm; then
        say "no window manager on display $DISPLAY: openbox did not take it in two starts" \
            "($(tail -1 "$work/openbox.log"))"
        exit 1
    fi
fi
say "no display: a private one, $DISPLAY, with $(wm_name)"

code=0
with_bus "$@" || code=$?
exit "$code"
