"""The include checker finds each kind of breach in a small tree that commits all of them."""
import pathlib
import subprocess
import sys
import unittest

checker = pathlib.Path(sys.argv[1])
qt_include = sys.argv[2]
fixture = pathlib.Path(__file__).parent / "fixtures" / "layering"


class CheckLayering(unittest.TestCase):
    def test_every_breach_is_named(self):
        run = subprocess.run([sys.executable, checker, fixture, qt_include],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertEqual(sorted(run.stdout.splitlines()), sorted([
            "src/admin/print_commands.cpp: #include demo/window.h — the logic library "
            "ovilar_admin uses the window library ovilar_demo_ui",
            "src/admin/print_commands.cpp: #include demo/window.h — the command-line tool uses "
            "a window library",
            "src/demo/logic.cpp: #include QWidget — a widget header in the logic library "
            "ovilar_demo",
            "src/demo/logic.cpp: #include app/main_window.h — the logic library ovilar_demo "
            "uses the window library ovilar_app_ui",
            "src/demo/logic.cpp: #include app/main_window.h — only the application shell uses "
            "app/",
            "src/demo/logic.cpp: #include demo/window.h — the logic library ovilar_demo uses "
            "the window library ovilar_demo_ui",
        ]))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
