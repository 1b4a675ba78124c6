"""The editor's real X11 view as an AT-SPI client sees it.

Runs inside a private session bus (dbus-run-session), starts a private Xvfb
and the X11 test host given as the first argument (see atspi_x11_host.cpp),
and checks what only a window shows: extents on the screen that follow a
resize, a value that follows a drag made with XTest, a press that changes
the pixels, and the tree leaving the bus when the host removes the view.
"""

import math
import os
import sys
import unittest

from atspi_client_support import (FIXED_WIDGETS, Atspi, Host, Xvfb, act, child_named, extents,
                                  find_application, panel_children, states, wait_for)

HOST = None
MODE, DEPTH = 3, 4
DEPTH_RECT = (-6.6, 134.4, 205.2, 205.2)  # design units
HARD_CENTRE = (132.0, 118.6)


def expected_extents(origin, scale, rect):
    """The design rectangle at `scale`, rounded outwards, placed at `origin`."""
    x, y, w, h = (v * scale for v in rect)
    left, top = math.floor(x), math.floor(y)
    return (origin[0] + left, origin[1] + top, math.ceil(x + w) - left, math.ceil(y + h) - top)


class AtspiWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = wait_for(lambda: find_application(HOST.process.pid))
        if cls.app is None:
            raise AssertionError("the editor's application never appeared on the desktop")

    def origin(self):
        reply = HOST.ask("origin")
        return int(reply[1]), int(reply[2])

    def test_01_fixed_widgets_and_disabled_history(self):
        children = panel_children(self.app)
        self.assertEqual([(c.get_role(), c.get_name()) for c in children], FIXED_WIDGETS)
        for child in children:
            enabled = child.get_name() not in ("Undo", "Redo")
            with self.subTest(child=child.get_name()):
                self.assertEqual(states(child).contains(Atspi.StateType.ENABLED), enabled)
                self.assertEqual(states(child).contains(Atspi.StateType.SENSITIVE), enabled)
                self.assertTrue(states(child).contains(Atspi.StateType.SHOWING))

    def test_02_extents_follow_a_resize(self):
        origin = self.origin()
        self.assertNotEqual(origin, (0, 0))
        depth = child_named(self.app, "DEPTH")
        self.assertEqual(extents(depth, Atspi.CoordType.SCREEN), expected_extents(origin, 1.0, DEPTH_RECT))
        panel = self.app.get_child_at_index(0)
        self.assertEqual(extents(panel, Atspi.CoordType.SCREEN), (origin[0], origin[1], 1000, 614))

        HOST.ask("resize 1500")
        depth = child_named(self.app, "DEPTH")
        self.assertEqual(extents(depth, Atspi.CoordType.SCREEN), expected_extents(origin, 1.5, DEPTH_RECT))
        self.assertEqual(extents(panel, Atspi.CoordType.SCREEN), (origin[0], origin[1], 1500, 921))
        HOST.ask("resize 1000")

    def test_03_value_follows_a_drag(self):
        depth = child_named(self.app, "DEPTH")
        before = Atspi.Value.get_current_value(depth)
        # Upwards by 60 units at one pixel per unit: a quarter of the range.
        HOST.ask("drag 96 237 0 -60")
        after = Atspi.Value.get_current_value(depth)
        self.assertAlmostEqual(after - before, 0.25, places=4)
        self.assertAlmostEqual(HOST.raw(DEPTH), -18.0 + 36.0 * after, places=3)
        self.assertEqual(depth.get_attributes().get("valuetext"), "12.0")

    def test_04_press_on_hard_changes_the_mode_and_the_pixels(self):
        self.assertEqual(HOST.raw(MODE), 0.0)
        before = HOST.pixel(*HARD_CENTRE)
        self.assertTrue(act(child_named(self.app, "HARD"), "press"))
        self.assertEqual(HOST.raw(MODE), 1.0)
        self.assertTrue(wait_for(lambda: HOST.pixel(*HARD_CENTRE) != before, seconds=5),
                        f"HARD still shows {before}")

    def test_05_removal_takes_the_tree_off_the_bus(self):
        HOST.ask("remove")
        self.assertTrue(wait_for(lambda: find_application(HOST.process.pid) is None),
                        "the application is still listed after removed()")


def main():
    global HOST
    Atspi.init()
    server = Xvfb()
    environment = dict(os.environ, DISPLAY=server.display)
    try:
        HOST = Host(sys.argv[1], environment)
        try:
            result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
        finally:
            status = HOST.close()
    finally:
        server.close()
    if status != 0:
        print(f"the host exited with status {status}")
    sys.exit(0 if result.wasSuccessful() and status == 0 else 1)


if __name__ == "__main__":
    main()
