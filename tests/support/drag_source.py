#!/usr/bin/python3
"""A drag source in a program of its own, for the drop tests.

Usage: drag_source.py text|file X Y DATA...
Shows a small window at X, Y whose label can be dragged away, offering text or a file (text/uri-list only).
Each time a drop target asks for the data it hands out the next DATA (the last one repeats). Prints
"ready X Y TX TY" each time it is shown: the label's centre on the screen and a point of the title bar in the
window (on Wayland, where a window cannot learn its position, both in the window's own coordinates), and
"ended ACTION DELETES" when a drag ends: the action the drop target chose (copy, move, none or other) and how
often it was asked to delete the data so far. On SIGUSR1 it shows a new window in place of its window. Runs until
it is ended.
"""
import signal
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

kind, x, y, data = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
state = {"served": 0, "deletes": 0}


def on_data_get(widget, context, selection, info, time):
    item = data[min(state["served"], len(data) - 1)]
    state["served"] += 1
    if kind == "text":
        selection.set_text(item, -1)
    else:
        selection.set_uris([item])


def on_data_delete(widget, context):
    state["deletes"] += 1


def on_end(widget, context):
    action = context.get_selected_action()
    names = {Gdk.DragAction.COPY: "copy", Gdk.DragAction.MOVE: "move"}
    name = names.get(action, "none" if int(action) == 0 else "other")
    print("ended", name, state["deletes"], flush=True)


def report_ready(window, box):
    allocation = box.get_allocation()
    _, origin_x, origin_y = window.get_window().get_origin()
    centre_x, centre_y = box.translate_coordinates(window, allocation.width // 2, allocation.height // 2)
    title_x, title_y = box.translate_coordinates(window, allocation.width // 2, -12)
    # The window this one replaces goes only now: had it gone first, another window would have been active.
    for old in state.pop("replaced", []):
        old.destroy()
    print("ready", origin_x + centre_x, origin_y + centre_y, title_x, title_y, flush=True)
    return False


def new_window():
    window = Gtk.Window(title="drag source program")
    window.set_default_size(160, 80)
    window.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag " + kind))
    window.add(box)
    targets = Gtk.TargetList.new([])
    if kind == "text":
        targets.add_text_targets(0)
    else:
        targets.add_uri_targets(0)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.MOVE)
    box.drag_source_set_target_list(targets)
    box.connect("drag-data-get", on_data_get)
    box.connect("drag-data-delete", on_data_delete)
    box.connect("drag-end", on_end)
    window.connect("map-event", lambda *args: GLib.timeout_add(400, report_ready, window, box) and False)
    window.connect("delete-event", Gtk.main_quit)
    window.show_all()
    return window


def show_anew():
    state["replaced"] = [state["window"]]
    state["window"] = new_window()
    return True


state["window"] = new_window()
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, show_anew)
Gtk.main()
