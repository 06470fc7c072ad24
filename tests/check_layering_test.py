"""The include checker names each kind of breach: in a small tree that commits all the rules of the
libraries, and planted one at a time in a copy of the project's own src/."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

checker = pathlib.Path(sys.argv[1])
qt_include = sys.argv[2]
fixture = pathlib.Path(__file__).parent / "fixtures" / "layering"
project = checker.parent.parent


def check(root: pathlib.Path):
    """Runs the checker on root; returns its exit code and the breaches it names."""
    run = subprocess.run([sys.executable, checker, root, qt_include], capture_output=True,
                         text=True)
    *breaches, summary = run.stdout.splitlines() or [run.stderr]
    assert summary.startswith("checked the includes of"), run.stdout + run.stderr
    return run.returncode, breaches


class CheckLayering(unittest.TestCase):
    def test_every_breach_is_named(self):
        code, breaches = check(fixture)
        self.assertEqual(code, 1, breaches)
        self.assertEqual(sorted(breaches), sorted([
            "src/admin/print_commands.cpp: #include demo/window.h — the logic library "
            "ovilar_admin uses the window library ovilar_demo_ui",
            "src/admin/print_commands.cpp: #include demo/window.h — the command-line tool uses "
            "a window library",
            "src/demo — missing from the order of the folders",
            "src/demo/logic.cpp: #include QWidget — a widget header in the logic library "
            "ovilar_demo",
            "src/demo/logic.cpp: #include app/main_window.h — the logic library ovilar_demo "
            "uses the window library ovilar_app_ui",
            "src/demo/logic.cpp: #include app/main_window.h — only the application shell uses "
            "app/",
            "src/demo/logic.cpp: #include demo/window.h — the logic library ovilar_demo uses "
            "the window library ovilar_demo_ui",
        ]))


# Includes against the order of the folders: the files that get them, and what the checker says.
planted_breaches = {
    "a lower folder uses a higher one": (
        [("src/common/utils.cpp", "db/tdm1.h")],
        ["common lies below db"]),
    "transfer uses online above it": (
        [("src/transfer/smtp_client.cpp", "online/probe.h")],
        ["transfer lies below online"]),
    "machines and target include each other": (
        [("src/machines/reader_core.h", "target/target_geometry.h")],
        ["machines lies below target"]),
    "two folders on one level include each other": (
        [("src/print/print_report.cpp", "transfer/smtp_client.h"),
         ("src/transfer/report_sender.cpp", "print/print_report.h")],
        ["print and transfer lie on one level", "transfer and print lie on one level"]),
    "the program uses the command-line tool": (
        [("src/main.cpp", "admin/admin_commands.h")],
        ["main.cpp and admin lie on one level"]),
}


class CheckOrderOfFolders(unittest.TestCase):
    def copy_of_the_project(self) -> pathlib.Path:
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        root = pathlib.Path(folder.name)
        shutil.copytree(project / "src", root / "src")
        return root

    def test_the_tree_as_it_is_passes(self):
        self.assertEqual(check(self.copy_of_the_project()), (0, []))

    def test_each_planted_breach_is_named(self):
        for case, (plants, reasons) in planted_breaches.items():
            with self.subTest(case):
                root = self.copy_of_the_project()
                for file, header in plants:
                    with open(root / file, "a", encoding="utf-8") as source:
                        source.write(f'\n#include "{header}"\n')
                self.assertEqual(check(root), (1, [
                    f"{file}: #include {header} — {reason} in the order of the folders"
                    for (file, header), reason in zip(plants, reasons)]))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
