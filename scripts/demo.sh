#!/usr/bin/env bash
# The built-in demo: installs what is missing, builds the companion and shows it at work.
# On a desktop session it posts to your notification service; without one it starts a
# private desktop (session bus, Xvfb, openbox, dunst) and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target burrowly-companion burrowly-inbox burrowly-artwork
companion=$root/build/src/app/burrowly-companion

has_notification_service() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 1
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null | grep -q true
}

pids=()
private=""
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  [ -n "$private" ] && rm -rf "$private"
}
trap cleanup EXIT

if has_notification_service; then
  echo "Posting to the notification service of your desktop session."
else
  echo "No notification service on this session: starting a private desktop."
  private=$(mktemp -d)
  mkdir -m 700 "$private/runtime"
  cat > "$private/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=$private</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
  bus=$(env -u DISPLAY dbus-daemon --config-file="$private/bus.conf" --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | head -n1)
  pids+=("$(echo "$bus" | tail -n1)")
  display=:$((200 + RANDOM % 500))
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=$display XDG_RUNTIME_DIR=$private/runtime
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  pids+=($!)
  printf '[global]\n    markup = full\n    font = Noto Sans CJK SC 11\n    width = 420\n    offset = 20x40\n[urgency_normal]\n    timeout = 0\n' > "$private/dunstrc"
  dunst -config "$private/dunstrc" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do has_notification_service && break; sleep 0.1; done
fi

echo
echo "\$ burrowly-companion --status"
"$companion" --status
echo
echo "\$ burrowly-companion --notify --title '小林 在 #设计评审 提到了你' --body '…' --url https://… --sound message-new-instant"
"$companion" --notify --title "小林 在 #设计评审 提到了你" --subtitle "Burrowly 设计空间" \
  --body "@你 周五之前能看一下新版首页吗？<链接在这里> & 附件两张" \
  --url "https://burrowly.example/spaces/design/c/42" --thread-id conv-42 --sound message-new-instant
echo
echo "\$ printf '{\"cmd\":\"ping\",\"id\":\"1\"}\\n' | burrowly-companion --daemon"
printf '{"cmd":"ping","id":"1"}\n{"cmd":"nonsense"}\n' | "$companion" --daemon 2>/dev/null

# The inbox as the companion sees it, over sample state that the stand-in daemon CLI
# writes into a throw-away home.
demo_home=$(mktemp -d)
export BURROWLY_CLI_PATH=$root/tools/demo-daemon/dist/src/cli.js
echo
echo "\$ node tools/demo-daemon/dist/src/cli.js seed   (in a throw-away HOME)"
HOME=$demo_home node "$BURROWLY_CLI_PATH" seed
echo "\$ burrowly-inbox dump"
HOME=$demo_home "$root/build/tools/inbox/burrowly-inbox" dump
rm -rf "$demo_home"

echo
"$root/build/tools/artwork/burrowly-artwork" gallery --out "$root/demo-gallery.png"
echo "The mascot and every themed control, light and dark: $root/demo-gallery.png"

if [ -n "$private" ]; then
  sleep 0.5
  import -window root "$root/demo-screenshot.png"
  echo
  echo "Screenshot of the private desktop: $root/demo-screenshot.png"
fi
