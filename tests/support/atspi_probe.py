#!/usr/bin/python3
"""A screen reader's view of the accessibility bus, for tests.

Listens through libatspi (the library Orca uses) on the accessibility bus of the session
bus in DBUS_SESSION_BUS_ADDRESS and prints one JSON object per line on standard output:

  {"type": "ready"}                                   once every listener is registered
  {"type": "event", "event": "object:text-changed:insert", "detail1": 0, "detail2": 3,
   "data": "abc", "source": {"name", "role", "description"}}   for every event received
  {"type": "reply", "id": ..., ...}                   for every command

Commands come one JSON object per line on standard input:

  {"cmd": "apps", "id": 1}                  the applications on the desktop
  {"cmd": "tree", "id": 2, "pid": 123}      the whole tree of the application of that pid
  {"cmd": "focused", "id": 3, "pid": 123}   the object of that application whose state
                                            says focused (null when none)

An object is described as {"name", "role", "description", "states": [...],
"relations": {"labelled-by": ["name", ...], ...}, "text": the Text interface's whole text
(absent without one), "children": [...] (tree only)}.
"""

import json
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# get_text_iface is the call that works on this libatspi; its successor name clashes with
# Text.get_text in the bindings.
warnings.filterwarnings("ignore", category=DeprecationWarning)

EVENTS = [
    "object:text-changed",
    "object:state-changed",
    "object:property-change",
    "object:selection-changed",
    "object:active-descendant-changed",
    "window:activate",
    "focus:",
]


def emit(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def safe(call, default=None):
    try:
        return call()
    except GLib.Error:
        return default
    except Exception:  # an object gone while it was being read
        return default


def states_of(acc):
    state_set = safe(acc.get_state_set)
    if state_set is None:
        return []
    return sorted(Atspi.StateType(s).value_nick for s in state_set.get_states())


def relations_of(acc):
    result = {}
    for relation in safe(acc.get_relation_set, []) or []:
        kind = Atspi.RelationType(relation.get_relation_type()).value_nick
        targets = []
        for i in range(relation.get_n_targets()):
            target = relation.get_target(i)
            targets.append(safe(target.get_name, "") if target else "")
        result.setdefault(kind, []).extend(targets)
    return result


def describe(acc, depth=0, with_children=False, brief=False):
    if acc is None:
        return None
    safe(acc.clear_cache)
    info = {
        "name": safe(acc.get_name, ""),
        "role": safe(acc.get_role_name, ""),
        "description": safe(acc.get_description, ""),
    }
    if brief:
        return info
    info["states"] = states_of(acc)
    info["relations"] = relations_of(acc)
    text = safe(acc.get_text_iface)
    if text is not None:
        count = safe(text.get_character_count, 0) or 0
        info["text"] = safe(lambda: text.get_text(0, count), "")
    if with_children and depth < 40:
        children = []
        for i in range(safe(acc.get_child_count, 0) or 0):
            child = safe(lambda: acc.get_child_at_index(i))
            if child is not None:
                children.append(describe(child, depth + 1, True))
        info["children"] = children
    return info


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = safe(lambda: desktop.get_child_at_index(i))
        if app is not None and safe(app.get_process_id) == pid:
            return app
    return None


def find_focused(acc, depth=0):
    if depth > 40:
        return None
    state_set = safe(acc.get_state_set)
    if state_set is not None and state_set.contains(Atspi.StateType.FOCUSED):
        return acc
    for i in range(safe(acc.get_child_count, 0) or 0):
        child = safe(lambda: acc.get_child_at_index(i))
        if child is None:
            continue
        if not safe(lambda: child.get_state_set().contains(Atspi.StateType.SHOWING), False):
            continue
        found = find_focused(child, depth + 1)
        if found is not None:
            return found
    return None


def on_event(event):
    data = event.any_data
    if not isinstance(data, (str, int, float, bool)) and data is not None:
        data = safe(data.get_name, "") if isinstance(data, Atspi.Accessible) else str(data)
    emit({
        "type": "event",
        "event": event.type,
        "detail1": event.detail1,
        "detail2": event.detail2,
        "data": data,
        "source": describe(event.source, brief=True),
    })


def answer(command):
    reply = {"type": "reply", "id": command.get("id")}
    kind = command.get("cmd")
    if kind == "apps":
        desktop = Atspi.get_desktop(0)
        apps = []
        for i in range(desktop.get_child_count()):
            app = safe(lambda: desktop.get_child_at_index(i))
            if app is not None:
                apps.append({"name": safe(app.get_name, ""), "pid": safe(app.get_process_id, 0)})
        reply["apps"] = apps
    elif kind == "tree":
        app = application(command.get("pid"))
        reply["tree"] = describe(app, 0, True) if app is not None else None
    elif kind == "focused":
        app = application(command.get("pid"))
        found = find_focused(app) if app is not None else None
        reply["focused"] = describe(found)
    else:
        reply["error"] = "unknown command"
    emit(reply)


def on_input(channel, condition):
    if condition & (GLib.IOCondition.HUP | GLib.IOCondition.ERR):
        loop.quit()
        return False
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    try:
        command = json.loads(line)
    except ValueError:
        emit({"type": "reply", "error": "not JSON"})
        return True
    answer(command)
    return True


listener = Atspi.EventListener.new(on_event)
for kind in EVENTS:
    listener.register(kind)

loop = GLib.MainLoop()
stdin = GLib.IOChannel.unix_new(sys.stdin.fileno())
GLib.io_add_watch(stdin, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
emit({"type": "ready"})
loop.run()
