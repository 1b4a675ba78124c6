"""The editor's accessibility tree as an AT-SPI client sees it.

Runs inside a private session bus (dbus-run-session), starts the windowless
test host given as the first argument, finds its application on the
accessibility bus through the registry, and checks the tree, actions,
values, events and the tree's removal. The host answers one line per
command (see atspi_test_host.cpp).
"""

import sys
import unittest

from atspi_client_support import (FIXED_WIDGETS, Atspi, GLib, Host, ProtocolClient, act, child_named,
                                  extents, find_application, states, wait_for)

HOST = None
DEPTH, MODE = 4, 3


class AtspiTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = wait_for(lambda: find_application(HOST.process.pid))
        if cls.app is None:
            raise AssertionError("the editor's application never appeared on the desktop")

    def panel(self):
        return self.app.get_child_at_index(0)

    def children(self):
        panel = self.panel()
        return [panel.get_child_at_index(i) for i in range(panel.get_child_count())]

    def child(self, name):
        for child in self.children():
            if child.get_name() == name:
                return child
        raise AssertionError(f"no element named {name}")

    def test_01_application_and_panel(self):
        self.assertEqual(self.app.get_role(), Atspi.Role.APPLICATION)
        self.assertEqual(self.app.get_child_count(), 1)
        panel = self.panel()
        self.assertEqual(panel.get_role(), Atspi.Role.PANEL)
        self.assertEqual(panel.get_name(), "Veyra lumetta(e)")
        self.assertEqual(panel.get_parent().get_role(), Atspi.Role.APPLICATION)

    def test_02_fixed_widgets_roles_names_and_states(self):
        children = self.children()
        self.assertEqual([(c.get_role(), c.get_name()) for c in children], FIXED_WIDGETS)
        for child in children:
            enabled = child.get_name() not in ("Undo", "Redo")  # both histories are empty
            with self.subTest(child=child.get_name()):
                self.assertEqual(states(child).contains(Atspi.StateType.ENABLED), enabled)
                self.assertEqual(states(child).contains(Atspi.StateType.SENSITIVE), enabled)
                self.assertEqual(child.get_parent().get_name(), "Veyra lumetta(e)")

    def test_03_disabled_undo_does_nothing(self):
        undo = self.child("Undo")
        self.assertFalse(act(undo, "press"))

    def test_04_press_on_hard_sets_the_mode(self):
        HOST.ask(f"set {MODE} 0")
        hard = self.child("HARD")
        self.assertTrue(act(hard, "press"))
        self.assertEqual(HOST.raw(MODE), 1.0)
        self.assertEqual(HOST.undo_entries(), 1)
        # Undo now has an entry: the element follows.
        undo = self.child("Undo")
        self.assertTrue(states(undo).contains(Atspi.StateType.ENABLED))

    def test_05_value_steps_and_set(self):
        depth = self.child("DEPTH")
        value = Atspi.Value
        self.assertEqual(value.get_minimum_value(depth), 0.0)
        self.assertEqual(value.get_maximum_value(depth), 1.0)
        self.assertAlmostEqual(value.get_minimum_increment(depth), 0.01)
        before = value.get_current_value(depth)
        self.assertTrue(act(depth, "increment"))
        self.assertAlmostEqual(value.get_current_value(depth), before + 0.01, places=6)
        self.assertTrue(act(depth, "decrement"))
        self.assertAlmostEqual(value.get_current_value(depth), before, places=6)

        entries = HOST.undo_entries()
        self.assertTrue(value.set_current_value(depth, 1.0))
        self.assertEqual(value.get_current_value(depth), 1.0)
        self.assertEqual(HOST.undo_entries(), entries + 1)
        self.assertEqual(HOST.raw(DEPTH), 18.0)  # Depth's maximum
        self.assertEqual(depth.get_attributes().get("valuetext"), "18.0")

    def test_06_extents_follow_the_view(self):
        # DEPTH's rectangle is (-6.6, 134.4, 205.2, 205.2) design units; the
        # view sits at (100, 50) on the screen.
        HOST.ask("origin 100 50")
        HOST.ask("resize 1000 614")
        self.assertEqual(extents(self.child("DEPTH"), Atspi.CoordType.SCREEN), (93, 184, 206, 206))
        HOST.ask("resize 500 307")
        depth = self.child("DEPTH")
        self.assertEqual(extents(depth, Atspi.CoordType.SCREEN), (96, 117, 104, 103))
        self.assertEqual(extents(depth, Atspi.CoordType.WINDOW)[:2], (-4, 67))
        self.assertEqual(extents(self.panel(), Atspi.CoordType.SCREEN), (100, 50, 500, 307))
        HOST.ask("resize 1000 614")

    def test_07_events_reach_listeners(self):
        seen = []

        def record(event):
            seen.append((event.type, event.source.get_name() if event.source else "", event.detail1))

        listener = Atspi.EventListener.new(record)
        for kind in ("object:state-changed:focused", "object:property-change:accessible-value",
                     "object:children-changed"):
            listener.register(kind)
        try:
            HOST.ask("key 9 0 0")  # Tab: focus to the first widget
            self.assertTrue(wait_for(lambda: ("object:state-changed:focused", "SOFT", 1) in seen),
                            f"no focus event: {seen}")
            HOST.ask(f"set {DEPTH} 6")
            self.assertTrue(wait_for(lambda: any(t == "object:property-change:accessible-value" and n == "DEPTH"
                                                 for t, n, _ in seen)), f"no value event: {seen}")
            stereo = self.child("STEREO")
            self.assertTrue(act(stereo, "press"))
            self.assertTrue(wait_for(lambda: sum(t == "object:children-changed:add" for t, _, _ in seen) == 4),
                            f"no children events: {seen}")
            self.assertEqual([c.get_name() for c in self.children()[21:]],
                             ["L / R", "M / S", "STEREO LINK", "BALANCE"])
            self.assertTrue(act(stereo, "press"))
            self.assertTrue(wait_for(lambda: sum(t == "object:children-changed:remove" for t, _, _ in seen) == 4),
                            f"no removal events: {seen}")
        finally:
            for kind in ("object:state-changed:focused", "object:property-change:accessible-value",
                         "object:children-changed"):
                listener.deregister(kind)

    def test_08_calls_outside_the_tree_are_refused(self):
        bus = ProtocolClient(HOST.greeting[1])
        panel = "/org/a11y/atspi/accessible/panel"
        for index in (-1, 21, 2**31 - 1):
            with self.assertRaises(GLib.Error, msg=index) as raised:
                bus.call(panel, "org.a11y.atspi.Accessible", "GetChildAtIndex", GLib.Variant("(i)", (index,)))
            self.assertIn("InvalidArgs", raised.exception.message)

        depth = bus.path_of(child_named(self.app, "DEPTH"))
        self.assertEqual(bus.call(depth, "org.a11y.atspi.Action", "DoAction", GLib.Variant("(i)", (7,))), (False,))
        before = HOST.raw(DEPTH)
        with self.assertRaises(GLib.Error):
            bus.set_property(depth, "org.a11y.atspi.Value", "CurrentValue", GLib.Variant("d", float("nan")))
        self.assertEqual(HOST.raw(DEPTH), before)
        # A tab has no value.
        stereo = bus.path_of(child_named(self.app, "STEREO"))
        with self.assertRaises(GLib.Error):
            bus.get_property(stereo, "org.a11y.atspi.Value", "CurrentValue")

        # An element that no widget stands for any more is defunct.
        gone = "/org/a11y/atspi/accessible/w00000000deadbeef"
        (state,) = bus.call(gone, "org.a11y.atspi.Accessible", "GetState")
        self.assertTrue(state[0] & (1 << int(Atspi.StateType.DEFUNCT)))
        self.assertEqual(bus.get_property(gone, "org.a11y.atspi.Accessible", "Name"), "")

        # The whole tree in one call.
        (items,) = bus.call("/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems")
        self.assertEqual(len(items), 2 + 21)
        self.assertEqual([item[6] for item in items[:3]], ["Veyra Lumetta(e)", "Veyra lumetta(e)", "SOFT"])
        self.assertEqual(items[1][4], 21)

        # A host's socket embedding the view becomes the panel's parent.
        with self.assertRaises(GLib.Error):
            bus.call(panel, "org.a11y.atspi.Socket", "Embedded", GLib.Variant("(s)", ("no socket",)))
        bus.call(panel, "org.a11y.atspi.Socket", "Embedded", GLib.Variant("(s)", (":1.999:/org/a11y/atspi/accessible/7",)))
        self.assertEqual(bus.get_property(panel, "org.a11y.atspi.Accessible", "Parent"),
                         (":1.999", "/org/a11y/atspi/accessible/7"))

    def test_09_detach_empties_the_panel(self):
        HOST.ask("detach")
        self.assertEqual(self.panel().get_child_count(), 0)

    def test_10_removal_takes_the_tree_off_the_bus(self):
        HOST.ask("remove")
        self.assertTrue(wait_for(lambda: find_application(HOST.process.pid) is None),
                        "the application is still listed after removal")


def main():
    global HOST
    Atspi.init()
    HOST = Host(sys.argv[1])
    try:
        result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    finally:
        status = HOST.close()
    if status != 0:
        print(f"the host exited with status {status}")
    sys.exit(0 if result.wasSuccessful() and status == 0 else 1)


if __name__ == "__main__":
    main()
