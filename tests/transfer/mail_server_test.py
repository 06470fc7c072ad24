"""The demo's mail server (scripts/demo-mail-server) keeps the mails it saved before.

Each run starts the server on a free port of 127.0.0.1 over a temporary folder, sends one mail
with the demo account and stops the server again.
"""
import email.message
import json
import os
import pathlib
import signal
import smtplib
import subprocess
import sys
import tempfile
import threading
import unittest

server_script = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
    pathlib.Path(__file__).resolve().parents[2] / "scripts" / "demo-mail-server")


def send_one_mail(folder, subject, attachment=None):
    """Runs the server over folder for one mail; returns what it printed for the mail."""
    process = subprocess.Popen([str(server_script), str(folder)],
                               env=dict(os.environ, DEMO_MAIL_PORT="0"),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    # A server that hangs is ended, so its pipe closes and the reads below end.
    watchdog = threading.Timer(60, process.kill)
    watchdog.start()
    try:
        port = int(process.stdout.readline().split()[1])
        message = email.message.EmailMessage()
        message["From"] = "verein@example.org"
        message["To"] = "ergebnisse@example.org"
        message["Subject"] = subject
        message.set_content("Meldung " + subject)
        if attachment:
            message.add_attachment(attachment.encode(), maintype="application",
                                   subtype="octet-stream", filename="Meldung.zip")
        with smtplib.SMTP("127.0.0.1", port, timeout=30) as client:
            client.login("verein", "demo-smtp")
            client.send_message(message)
        for line in process.stdout:
            if line.startswith("{"):
                return json.loads(line)
        raise RuntimeError("the server printed no line for the mail")
    finally:
        watchdog.cancel()
        process.send_signal(signal.SIGTERM)
        process.wait(30)
        process.stdout.close()


class DemoMailServer(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = pathlib.Path(folder.name) / "Mails"

    def saved(self):
        return {path.name: path.read_bytes() for path in self.folder.iterdir()}

    def test_a_new_start_numbers_on_after_the_mails_of_the_last_one(self):
        first = send_one_mail(self.folder, "erste", attachment="Paket 1")
        self.assertEqual(pathlib.Path(first["eml"]).name, "0001.eml")
        before = self.saved()
        self.assertEqual(sorted(before), ["0001-Meldung.zip", "0001.eml"])

        second = send_one_mail(self.folder, "zweite", attachment="Paket 2")
        self.assertEqual(pathlib.Path(second["eml"]).name, "0002.eml")
        after = self.saved()
        self.assertEqual(sorted(after),
                         ["0001-Meldung.zip", "0001.eml", "0002-Meldung.zip", "0002.eml"])
        for name, content in before.items():
            self.assertEqual(after[name], content, name)
        self.assertEqual(after["0002-Meldung.zip"], b"Paket 2")
        self.assertIn(b"Subject: zweite", after["0002.eml"])

    def test_the_highest_number_in_the_folder_counts(self):
        self.folder.mkdir()
        earlier = {"0007.eml": b"alt 7", "0041-Meldung.zip": b"alt 41", "notizen.txt": b"frei"}
        for name, content in earlier.items():
            (self.folder / name).write_bytes(content)
        mail = send_one_mail(self.folder, "neu")
        self.assertEqual(pathlib.Path(mail["eml"]).name, "0042.eml")
        after = self.saved()
        self.assertEqual(sorted(after), sorted([*earlier, "0042.eml"]))
        for name, content in earlier.items():
            self.assertEqual(after[name], content, name)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
