#!/usr/bin/env bash
# Walks one @-mention from the daemon to the sent reply on a private desktop, the way a
# user would, and keeps a numbered screenshot of every step.
#
#   bash scripts/demo-walk.sh [--companion PATH] [--snapshot PATH] [--out DIR] [--then COMMAND…]
#
# --then runs a command of the caller's on the same private desktop once the road is
# walked (the demo's command-line tour); everything after it is that command's words.
# Starts its own session bus, Xvfb, openbox, xcompmgr and dunst (nothing of the caller's
# desktop is used), then the stand-in daemon's `run` mode with the companion as its
# notifier child. When the mention's notification is up it picks "在 Inbox 查看" from
# dunst's menu, dispatches the item to the drafting agent from the inbox window, waits for
# the draft, sends it and confirms, and checks that the item file says "replied".
# Exit status 0 only when the whole road was walked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${BURROWLY_BUILD_DIR:-build}
companion=$build/bin/burrowly-companion
snapshot=$build/tools/snapshot/burrowly-snapshot
out=$root/demo-out
then=()
while [ $# -gt 0 ]; do
  case $1 in
    --then) shift; then=("$@"); break ;;
    --companion) companion=$(realpath "$2"); shift 2 ;;
    --snapshot) snapshot=$(realpath "$2"); shift 2 ;;
    --out) out=$(realpath -m "$2"); shift 2 ;;
    *) echo "usage: demo-walk.sh [--companion PATH] [--snapshot PATH] [--out DIR] [--then COMMAND…]" >&2; exit 2 ;;
  esac
done
for program in "$companion" "$snapshot"; do
  [ -x "$program" ] || { echo "demo-walk: $program is missing (build it first)" >&2; exit 2; }
done
cli=$root/tools/demo-daemon/dist/src/cli.js
started=$SECONDS

private=$(mktemp -d)
pids=()
run_pid=""
cleanup() {
  if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
    kill -INT "$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
  fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  rm -rf "$private"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "demo-walk: FAILED: $*" >&2
  if [ -f "$private/run.log" ]; then
    echo "--- stand-in daemon ---" >&2
    tail -n 30 "$private/run.log" >&2
  fi
  exit 1
}

# --- The private desktop --------------------------------------------------------------
# Everything below runs in a home of its own; the caller's HOME and desktop are not used.
mkdir -m 700 "$private/runtime" "$private/home"
export HOME=$private/home XDG_RUNTIME_DIR=$private/runtime XDG_CONFIG_HOME=$private/home/.config
unset WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS DISPLAY BURROWLY_CONFIG_PATH
cat > "$private/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=$private</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
bus=$(dbus-daemon --config-file="$private/bus.conf" --fork --print-address=1 --print-pid=1)
DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | head -n1)
export DBUS_SESSION_BUS_ADDRESS
pids+=("$(echo "$bus" | tail -n1)")

display=""
for _ in $(seq 20); do
  n=$((200 + RANDOM % 700))
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && { display=":$n"; break; }
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$display" ] && { pids+=("$xvfb"); break; }
  kill "$xvfb" 2>/dev/null || true
done
[ -n "$display" ] || fail "Xvfb did not start"
export DISPLAY=$display

openbox >/dev/null 2>&1 &
pids+=($!)
# A compositor, so the pet's and the bubble's translucent edges show as on a desktop.
xcompmgr >/dev/null 2>&1 &
pids+=($!)

# dunst's context menu goes through this "dmenu", which answers with the action whose key
# was written into dmenu-choice: the user picking an entry.
printf '#!/bin/sh\nchoice=$(cat "%s")\ngrep -F ",$choice]" | head -n 1\n' "$private/dmenu-choice" > "$private/dmenu.sh"
chmod 700 "$private/dmenu.sh"
cat > "$private/dunstrc" <<RC
[global]
    markup = full
    font = Noto Sans CJK SC 11
    width = 420
    origin = top-left
    offset = 20x20
    stack_duplicates = false
    show_age_threshold = -1
    dmenu = $private/dmenu.sh
[urgency_low]
    timeout = 0
[urgency_normal]
    timeout = 0
[urgency_critical]
    timeout = 0
RC
dunst -config "$private/dunstrc" >/dev/null 2>&1 &
pids+=($!)
notification_service() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null | grep -q true
}
for _ in $(seq 100); do notification_service && break; sleep 0.05; done
notification_service || fail "dunst did not take the notification service"

# --- Helpers ----------------------------------------------------------------------------
mkdir -p "$out"
# Only the pictures of an earlier walk go; whatever else lives in the folder stays.
rm -f "$out"/[0-9][0-9]-*.png "$out/pet-ringing.png" "$out/panel-draft.png"
# The pictures are the demo's output, never the project's sources.
printf '*\n' > "$out/.gitignore"
shot_number=0
shot() {
  shot_number=$((shot_number + 1))
  local file
  file=$(printf '%s/%02d-%s.png' "$out" "$shot_number" "$1")
  import -window root "$file"
  echo "          [screenshot] $file"
}

# Cuts the part of a screenshot that holds the named windows, with a margin: the README's
# pictures of the pet ringing and of the panel with a draft come from here.
crop() {
  local source=$1 target=$2 box
  shift 2
  box=$(for title in "$@"; do
    for id in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null); do
      xdotool getwindowgeometry --shell "$id" | tr '\n' ' '
      echo
    done
  done | awk -v m=10 '{
      for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
      if (!n++ || v["X"] < x0) x0 = v["X"]; if (n == 1 || v["Y"] < y0) y0 = v["Y"]
      if (v["X"] + v["WIDTH"] > x1) x1 = v["X"] + v["WIDTH"]; if (v["Y"] + v["HEIGHT"] > y1) y1 = v["Y"] + v["HEIGHT"]
    } END { if (n) printf "%dx%d+%d+%d", x1 - x0 + 2 * m, y1 - y0 + 2 * m, x0 - m, y0 - m }')
  [ -n "$box" ] || fail "no window to cut $target from"
  convert "$source" -crop "$box" +repage -strip "$out/$target"
  echo "          [cut] $out/$target"
}

# Waits until the stand-in daemon has printed a step line (count times).
wait_step() {
  local step=$1 count=${2:-1} deadline=$((SECONDS + ${3:-20})) seen
  while :; do
    seen=$(cat "$private/run.log" 2>/dev/null | grep -c "^[0-9:]*  $step" || true)
    [ "${seen:-0}" -ge "$count" ] && return 0
    grep -q "PROTOCOL FAULT\|companion exited" "$private/run.log" 2>/dev/null && fail "the daemon saw a fault"
    kill -0 "$run_pid" 2>/dev/null || fail "the stand-in daemon ended"
    [ $SECONDS -lt $deadline ] || fail "no \"$step\" step"
    sleep 0.1
  done
}

# The top-left corner of a window on screen, as "X Y".
window_origin() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 } END { print x + 0, y + 0 }'
}
wait_window() {
  local deadline=$((SECONDS + 10)) id=""
  while [ -z "$id" ]; do
    [ $SECONDS -lt $deadline ] || fail "the window \"$1\" did not appear"
    sleep 0.1
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
  done
  echo "$id"
}

say() { echo "demo-walk: $*"; }

# Where a control of the inbox window is on screen: the panel laid out offscreen from the
# same state (burrowly-snapshot's widget tree) placed at the window's position. Used to
# put the pointer into a field; buttons are pressed from the keyboard.
item=mention-001
control_at() {
  local name=$1 window=$2 X Y
  env QT_QPA_PLATFORM=offscreen HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    BURROWLY_CONFIG_PATH="$home/.config/burrowly-channel/config.json" \
    "$snapshot" panel --window --item "$item" --out "$private/panel.png" --tree "$private/panel.json" \
    >/dev/null 2>&1 || fail "burrowly-snapshot could not lay out the panel"
  read -r X Y < <(window_origin "$window")
  node -e '
    const [file, name, x, y] = process.argv.slice(1);
    const find = (node) => node.name === name ? node : (node.children || []).map(find).find(Boolean);
    const hit = find(JSON.parse(require("fs").readFileSync(file, "utf8")));
    if (!hit) process.exit(1);
    console.log(Number(x) + hit.x + Math.round(hit.w / 2), Number(y) + hit.y + Math.round(hit.h / 2));
  ' "$private/panel.json" "$name" "$X" "$Y" || fail "no control named $name in the panel"
}

# --- The road ---------------------------------------------------------------------------
echo "demo-walk: private desktop $DISPLAY is up; starting the stand-in daemon with the companion"
# One mention, soon; the drafting agent takes a second and a half, as in the live demo.
node "$cli" run --companion "$companion" --first-after-ms 1000 --interval-ms 600000 --max-mentions 1 \
  > >(tee "$private/run.log") 2>&1 &
run_pid=$!

wait_step "notification posted"
home=$(sed -n 's/^[0-9:]*  home: \([^ ]*\) .*/\1/p' "$private/run.log")
[ -d "$home" ] || fail "the daemon did not say where its home is"
# The pet rings and shows its bubble; the notification sits at the top left.
sleep 1
shot mention-rings
crop "$out/01-mention-rings.png" pet-ringing.png "Burrowly Pet" "Burrowly Bubble"

say "choosing 在 Inbox 查看 on the notification"
echo OPEN_INBOX > "$private/dmenu-choice"
dunstctl context
window=$(wait_window "Burrowly Inbox")
wait_step clicked
# dunst keeps a notification whose action was picked from its menu; a user would have
# seen it go with the click.
dunstctl close
sleep 0.5
shot inbox-on-the-item

say "asking the agent for a draft: into the note field, Tab to 派给 Agent 拟稿, Enter"
read -r x y < <(control_at noteField "$window")
xdotool mousemove "$x" "$y" click 1
sleep 0.2
xdotool key Tab Return
wait_step dispatched
sleep 0.4
shot agent-drafting

wait_step "draft ready"
sleep 0.8
say "reading the draft: into the reply editor, then the wheel down to the send button"
read -r x y < <(control_at replyEditor "$window")
xdotool mousemove "$x" "$y" click 1
# The wheel over the conversation (not over the editor, which would scroll its own text).
read -r X Y < <(window_origin "$window")
scroll_down() { xdotool mousemove $((X + 200)) $((Y + 200)) click --repeat 8 --delay 30 5; sleep 0.4; }
scroll_down
shot draft-ready
crop "$out/04-draft-ready.png" panel-draft.png "Burrowly Inbox"

say "Ctrl+Enter to send"
xdotool key ctrl+Return
sleep 0.5
scroll_down
shot confirm-send

say "Ctrl+Enter again: 确认发送"
xdotool key ctrl+Return
wait_step "reply sent"
sleep 0.8
shot replied

status=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).status)' \
  "$home/.local/state/burrowly-channel/inbox/items/$item.json")
[ "$status" = replied ] || fail "the item file says $status, not replied"
say "the item file says replied"

kill -INT "$run_pid"
code=0
wait "$run_pid" || code=$?
run_pid=""
[ "$code" -eq 0 ] || fail "the stand-in daemon ended with status $code"
[ ! -e "$home" ] || fail "the daemon's home $home is still there"

walked=$((SECONDS - started))
if [ ${#then[@]} -gt 0 ]; then
  "${then[@]}"
fi

echo
echo "demo-walk: the mention went from notification to sent reply; the walk took $walked s."
echo "demo-walk: screenshots of every step in $out:"
ls -1 "$out"/[0-9]*.png | sed 's/^/  /'
echo "demo-walk: cut out for the README: $out/pet-ringing.png, $out/panel-draft.png"
