#!/usr/bin/python3
"""How long Ovilar takes from its start to the login dialog on screen, against a bare Qt
Widgets program showing a dialog (ovilar_bare_dialog).

Both programs run alternately on a virtual screen of their own (Xvfb); a run ends when the X
server maps the program's first window. The median of each and the median ratio are printed.

    bench/startup_time.py [--build build-bench] [--runs 15]
"""
import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def start_virtual_screen():
    """Xvfb on a display number it picks itself; returns (process, ":N")."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        sys.exit("Xvfb did not start")
    return server, ":" + number


def time_to_first_window(command, env, limit_s=60.0):
    """Seconds from starting `command` to the X server mapping its first managed window."""
    screen = display.Display(env["DISPLAY"])
    try:
        screen.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        screen.sync()
        start = time.monotonic()
        program = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            while time.monotonic() - start < limit_s:
                while screen.pending_events():
                    event = screen.next_event()
                    # Tool tips and menus bypass the window manager; a dialog does not.
                    if event.type == X.MapNotify and not event.override:
                        return time.monotonic() - start
                if program.poll() is not None:
                    sys.exit(f"{command[0]} ended (exit {program.returncode}) before a window")
                select.select([screen.fileno()], [], [], 0.05)
            sys.exit(f"{command[0]}: no window within {limit_s} s")
        finally:
            program.terminate()
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
    finally:
        screen.close()


def prepare_data_folder(admin, folder):
    """A data folder with one season, as after the first start: the login dialog comes first."""
    database = os.path.join(folder, "Database")
    os.makedirs(database)
    subprocess.run([admin, "new-season", os.path.join(database, "RWK_DEMO.FDB"), "--demo"],
                   check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, OVILAR_HOME=folder))
    with open(os.path.join(folder, "ovilar.INI"), "wb") as ini:
        ini.write(b"[Einstellungen]\r\nVereinNr=1201\r\nMannschaftNr=1\r\nDatenbankauswahl=0\r\n")
    shutil.copytree(os.path.join(ROOT, "resources", "Reports"), os.path.join(folder, "Reports"))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()

    ovilar = os.path.join(args.build, "src", "ovilar")
    admin = os.path.join(args.build, "src", "admin", "ovilar-admin")
    bare = os.path.join(args.build, "bench", "ovilar_bare_dialog")
    for program in (ovilar, admin, bare):
        if not os.access(program, os.X_OK):
            sys.exit(f"missing: {program} (build with benchmarks first)")

    server, screen_name = start_virtual_screen()
    folder = tempfile.mkdtemp(prefix="ovilar-startup-")
    try:
        prepare_data_folder(admin, folder)
        env = dict(os.environ, DISPLAY=screen_name, OVILAR_HOME=folder, QT_QPA_PLATFORM="xcb")
        # Warm the file cache once, as a second start on the club's computer finds it.
        time_to_first_window([bare], env)
        time_to_first_window([ovilar], env)
        times = {"bare": [], "ovilar": []}
        ratios = []
        for _ in range(args.runs):
            bare_s = time_to_first_window([bare], env)
            ovilar_s = time_to_first_window([ovilar], env)
            times["bare"].append(bare_s)
            times["ovilar"].append(ovilar_s)
            ratios.append(ovilar_s / bare_s)
        print(f"Start bis zum ersten Fenster, {args.runs} Läufe abwechselnd (Median):")
        print(f"  Qt-Dialog allein    {statistics.median(times['bare']) * 1000:7.0f} ms")
        print(f"  Ovilar (Anmeldung)  {statistics.median(times['ovilar']) * 1000:7.0f} ms")
        print(f"  Verhältnis          {statistics.median(ratios):7.2f}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
