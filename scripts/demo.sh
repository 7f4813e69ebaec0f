#!/usr/bin/env bash
# The built-in demo: installs what is missing, builds the companion and shows what it is
# for: someone @-mentions you, the mouse rings, you open the item, ask the local agent for
# a draft, send it after confirming, and the item turns to replied.
#
# On a desktop session (a display and a session bus with a notification service) the
# stand-in daemon runs live against your desktop until Ctrl+C: a new mention every 20 s,
# and you do the clicking. Without one, scripts/demo-walk.sh starts a private desktop and
# walks the road by itself, saving a screenshot of every step into demo-out/.
#
#   bash scripts/demo.sh            # build into ${BURROWLY_BUILD_DIR:-build}, then the demo
#   bash scripts/demo.sh --tour     # only the command-line tour, on the current desktop
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/${BURROWLY_BUILD_DIR:-build}
companion=$build/bin/burrowly-companion
cli=$root/tools/demo-daemon/dist/src/cli.js

# The companion's command line at a glance: status, one notification, the line protocol,
# the inbox as the companion reads it, and the artwork.
tour() {
  echo
  echo "\$ burrowly-companion --status"
  "$companion" --status
  echo
  echo "\$ burrowly-companion --notify --title '小林 在 #设计评审 提到了你' --body '…' --url https://… --sound message-new-instant"
  "$companion" --notify --title "小林 在 #设计评审 提到了你" --subtitle "Burrowly 设计空间" \
    --body "@你 周五之前能看一下新版首页吗？<链接在这里> & 附件两张" \
    --url "https://burrowly.example/spaces/design/c/42" --thread-id conv-42 --sound message-new-instant
  echo
  echo "\$ printf '{\"cmd\":\"ping\",\"id\":\"1\"}\\n{\"cmd\":\"nonsense\"}\\n' | burrowly-companion --daemon"
  printf '{"cmd":"ping","id":"1"}\n{"cmd":"nonsense"}\n' | "$companion" --daemon 2>/dev/null

  # Sample state that the stand-in daemon CLI writes into a throw-away home.
  local demo_home
  demo_home=$(mktemp -d)
  echo
  echo "\$ node tools/demo-daemon/dist/src/cli.js seed   (in a throw-away HOME)"
  HOME=$demo_home node "$cli" seed
  echo "\$ burrowly-inbox dump"
  HOME=$demo_home "$build/tools/inbox/burrowly-inbox" dump
  rm -rf "$demo_home"

  echo
  "$build/tools/artwork/burrowly-artwork" gallery --out "$root/demo-gallery.png"
  echo "The mascot and every themed control, light and dark: $root/demo-gallery.png"
}

if [ "${1:-}" = --tour ]; then
  tour
  exit 0
fi

bash scripts/setup.sh
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target burrowly-companion burrowly-inbox burrowly-artwork burrowly-snapshot

has_desktop() {
  [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || return 1
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 1
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null | grep -q true
}

if has_desktop; then
  echo "Using your desktop session."
  tour
  cat <<TEXT

The road of one @-mention, live. The stand-in daemon runs the companion as its notifier
child in a throw-away home (your own ~/.config and ~/.local/state are not touched) and
files a new mention every 20 seconds. Watch the tray icon and the pet ring, pick
"在 Inbox 查看" on the notification (or click the pet's bubble, or press Ctrl+Alt+P),
press "派给 Agent 拟稿", read the draft, "发送回复" and "确认发送".
The terminal prints every step. Ctrl+C ends the daemon, the companion and the home.

TEXT
  # exec: Ctrl+C reaches the daemon, which ends everything it started.
  exec node "$cli" run --companion "$companion"
fi

echo "No desktop session here: walking the road on a private desktop."
bash scripts/demo-walk.sh --companion "$companion" --snapshot "$build/tools/snapshot/burrowly-snapshot" \
  --out "$root/demo-out" --then bash scripts/demo.sh --tour
