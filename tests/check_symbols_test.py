"""The symbol checker names each library function that a small program or library defines."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

checker = pathlib.Path(sys.argv[1])
compiler = sys.argv[2]

# (file, how it is built, its source)
builds = [
    # A library's function in the dynamic symbol table of a shared object.
    ("libforward.so", ["-shared", "-fPIC"],
     'extern "C" void* zip_open(const char*, int, int*) { return nullptr; }'),
    # In the symbol table of a program that exports nothing.
    ("forwarding", [],
     'extern "C" long isc_detach_database(long*, unsigned*) { return 0; }\n'
     'extern "C" void nettle_ed25519_sha512_sign() {}\n'
     "int main() { return 0; }"),
    # Exported from a stripped program: only the dynamic symbol table is left.
    ("stripped", ["-rdynamic", "-s"],
     'extern "C" long fb_interpret(char*, unsigned, const long**) { return 0; }\n'
     "int main() { return 0; }"),
    # Names that only look alike: a prefix inside the name, a C++ function, a local function.
    ("clean", ["-rdynamic"],
     'extern "C" void ovilar_zip_open() {}\n'
     "namespace zip_ { void open() {} }\n"
     "static void nettle_helper() {}\n"
     "int main() { nettle_helper(); return 0; }"),
]


class CheckSymbols(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        folder = pathlib.Path(cls.folder.name)
        cls.files = {}
        for name, options, source in builds:
            (folder / f"{name}.cpp").write_text(source + "\n")
            subprocess.run([compiler, *options, "-o", folder / name, folder / f"{name}.cpp"],
                           check=True)
            cls.files[name] = str(folder / name)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def check(self, *names):
        return subprocess.run([sys.executable, checker, *(self.files[n] for n in names)],
                              capture_output=True, text=True)

    def test_every_breach_is_named(self):
        run = self.check("libforward.so", "forwarding", "stripped", "clean")
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertEqual(sorted(run.stdout.splitlines()), sorted(
            f"{self.files[file]}: {name} — a library's function defined in the program"
            for file, name in [("libforward.so", "zip_open"),
                               ("forwarding", "isc_detach_database"),
                               ("forwarding", "nettle_ed25519_sha512_sign"),
                               ("stripped", "fb_interpret")]))

    def test_a_program_without_them_passes(self):
        run = self.check("clean")
        self.assertEqual((run.returncode, run.stdout), (0, ""), run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
