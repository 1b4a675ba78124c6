"""What the AT-SPI client tests share: the host process, the client
library, and a few readings of accessibles."""

import os
import select
import subprocess
import sys
import time
import warnings

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, Gio, GLib
except (ImportError, ValueError) as error:  # the client library is part of the test set-up
    print(f"AT-SPI client library missing ({error}): install gir1.2-atspi-2.0 and python3-gi")
    sys.exit(1)

FIXED_WIDGETS = [
    (Atspi.Role.PUSH_BUTTON, "SOFT"),
    (Atspi.Role.PUSH_BUTTON, "HARD"),
    (Atspi.Role.SLIDER, "DEPTH"),
    (Atspi.Role.SLIDER, "SHARPNESS"),
    (Atspi.Role.SLIDER, "SELECTIVITY"),
    (Atspi.Role.SLIDER, "ATTACK"),
    (Atspi.Role.SLIDER, "RELEASE"),
    (Atspi.Role.SLIDER, "Low cut"),
    (Atspi.Role.SLIDER, "Band 1"),
    (Atspi.Role.SLIDER, "Band 2"),
    (Atspi.Role.SLIDER, "Band 3"),
    (Atspi.Role.SLIDER, "Band 4"),
    (Atspi.Role.SLIDER, "High cut"),
    (Atspi.Role.PUSH_BUTTON, "STEREO"),
    (Atspi.Role.PUSH_BUTTON, "QUALITY"),
    (Atspi.Role.PUSH_BUTTON, "SIDECHAIN"),
    (Atspi.Role.PUSH_BUTTON, "DELTA"),
    (Atspi.Role.SLIDER, "MIX"),
    (Atspi.Role.SLIDER, "TRIM"),
    (Atspi.Role.PUSH_BUTTON, "Undo"),
    (Atspi.Role.PUSH_BUTTON, "Redo"),
]


class Host:
    """An editor process and its command line: one line out, one line back."""

    def __init__(self, program, environment=None):
        self.process = subprocess.Popen(
            [program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1, env=environment
        )
        self.greeting = self._first_line(seconds=60.0)
        if not self.greeting or self.greeting[0] != "ready":
            raise RuntimeError(f"the host did not start: {self.greeting}")

    def _first_line(self, seconds):
        """The host's greeting, read while this client keeps answering the
        bus: the registry may call back into a client that has already made
        itself known, and a client blocked in a read would stall it."""
        deadline = time.monotonic() + seconds
        stream = self.process.stdout
        while time.monotonic() < deadline:
            GLib.MainContext.default().iteration(False)
            ready, _, _ = select.select([stream], [], [], 0.02)
            if ready:
                return stream.readline().split()
        return []

    def ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().split()

    def raw(self, index):
        return float(self.ask(f"raw {index}")[2])

    def undo_entries(self):
        return int(self.ask("undo")[1])

    def pixel(self, x, y):
        return self.ask(f"pixel {x} {y}")[1]

    def close(self):
        """The host's exit status (a sanitizer's report makes it non-zero)."""
        if self.process.poll() is None:
            self.process.stdin.write("quit\n")
            self.process.stdin.close()
        status = self.process.wait(timeout=30)
        self.process.stdout.close()
        return status


def wait_for(predicate, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        GLib.MainContext.default().iteration(False)
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    return predicate()


def find_application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def states(accessible):
    return accessible.get_state_set()


def act(accessible, name):
    """Runs the named action; its answer."""
    for i in range(Atspi.Action.get_n_actions(accessible)):
        with warnings.catch_warnings():
            # Its replacement is hidden by Accessible.get_name in the bindings.
            warnings.simplefilter("ignore", DeprecationWarning)
            action = Atspi.Action.get_action_name(accessible, i)
        if action == name:
            return Atspi.Action.do_action(accessible, i)
    raise AssertionError(f"{accessible.get_name()} has no action {name}")


def extents(accessible, coords):
    r = Atspi.Component.get_extents(accessible, coords)
    return (r.x, r.y, r.width, r.height)


def panel_children(app):
    panel = app.get_child_at_index(0)
    return [panel.get_child_at_index(i) for i in range(panel.get_child_count())]


def child_named(app, name):
    for child in panel_children(app):
        if child.get_name() == name:
            return child
    raise AssertionError(f"no element named {name}")


class Xvfb:
    """A private X server; DISPLAY for the hosts that need one."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "2600x1700x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        )
        os.close(write)
        with os.fdopen(read) as channel:
            number = channel.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not report a display")
        self.display = ":" + number

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=20)


class ProtocolClient:
    """Plain D-Bus calls on the accessibility bus, below the client library."""

    def __init__(self, bus_name):
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        (address,) = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                       GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        self.bus_name = bus_name

    def call(self, path, interface, method, arguments=None):
        reply = self.connection.call_sync(self.bus_name, path, interface, method, arguments, None,
                                          Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack() if reply is not None else None

    def get_property(self, path, interface, name):
        (value,) = self.call(path, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (interface, name)))
        return value

    def set_property(self, path, interface, name, value):
        self.call(path, "org.freedesktop.DBus.Properties", "Set", GLib.Variant("(ssv)", (interface, name, value)))

    def path_of(self, accessible):
        return "/org/a11y/atspi/accessible/" + accessible.get_accessible_id()
