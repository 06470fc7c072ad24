"""The local league-office server (scripts/demo-league-server) answers as the program expects.

Each test case starts the server on free ports of 127.0.0.1 over a temporary folder and stops
it with SIGTERM, which must end it with exit code 0.
"""
import ftplib
import http.client
import os
import pathlib
import re
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

server_script = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
    pathlib.Path(__file__).resolve().parents[2] / "scripts" / "demo-league-server")

# The program reads a lookup answer with this pattern: one entry per fl element.
ENTRY = re.compile(r"<(fl)[^>]*>(.*?)</\1>")

PAYLOAD = bytes(range(256)) * 40 + b"\r\n\x00\x1a end"


def make_tree(root):
    messages = root / "Nachrichten"
    (messages / "Archiv").mkdir(parents=True)
    for name in ["Rundschreiben_1201_1.rtf", "Info_0_1.rtf", "Rundschreiben_1201_1.png",
                 "Info_0_10.rtf"]:
        (messages / name).write_bytes(name.encode())
    (messages / "Archiv" / "Alt_0_1.rtf").write_bytes(b"old")
    # A link that leads out of the folder is neither listed nor served.
    (root.parent / "geheim.txt").write_bytes(b"secret")
    os.symlink(root.parent / "geheim.txt", messages / "Link_0_1.rtf")
    season = root / "12" / "2016"
    season.mkdir(parents=True)
    (season / "DAT.0.zip").write_bytes(PAYLOAD)
    # 5 March 2016, 14:30 local time.
    stamp = time.mktime((2016, 3, 5, 14, 30, 0, 0, 0, -1))
    os.utime(season / "DAT.0.zip", (stamp, stamp))
    updates = root / "downloads" / "quenry"
    updates.mkdir(parents=True)
    (updates / "4.14.0.0.zip").write_bytes(b"PK update")
    (root / "Ergebnis Ü.txt").write_bytes(PAYLOAD)


class Server:
    """The server as a child process; its ports come from its ready lines."""

    def __init__(self, root, *options):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", str(server_script), "--root", str(root), "--port", "0",
             *options],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.ports = {}
        # A server that never gets ready is ended, so its pipe closes and the read below ends.
        watchdog = threading.Timer(60, self.process.kill)
        watchdog.start()
        try:
            self.read_ready_lines()
        finally:
            watchdog.cancel()

    def read_ready_lines(self):
        while True:
            line = self.process.stdout.readline()
            if not line:
                self.process.kill()
                self.process.wait()
                self.process.stdout.close()
                raise RuntimeError("the server did not get ready")
            if line.strip() == "ready":
                break
            kind, host, port = line.split()
            assert host == "127.0.0.1", line
            self.ports[kind] = int(port)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        finally:
            self.process.stdout.close()


class LeagueServerCase(unittest.TestCase):
    options = ()

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.root = pathlib.Path(folder.name) / "Liga"
        self.root.mkdir()
        make_tree(self.root)
        self.server = Server(self.root, *self.options)
        self.addCleanup(self.stop_server)

    def stop_server(self):
        if self.server is None:
            return
        ports = list(self.server.ports.values())
        code = self.server.stop()
        self.server = None
        self.assertEqual(code, 0)
        for port in ports:
            with self.assertRaises(ConnectionRefusedError):
                socket.create_connection(("127.0.0.1", port), timeout=5).close()


class PlainServer(LeagueServerCase):
    options = ("--ftp-port", "0", "--ftp-user", "rwk", "--ftp-password", "geheim")

    def get(self, path):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.ports["http"],
                                                timeout=30)
        connection.request("GET", path)
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response, body

    def entries(self, path):
        response, body = self.get(path)
        self.assertEqual(response.status, 200, path)
        self.assertTrue(response.getheader("Content-Type").startswith("text/html"))
        return [m.group(2) for m in ENTRY.finditer(body.decode("utf-8"))]

    def test_lookups_list_files_in_name_order(self):
        self.assertEqual(self.entries("/existnachricht.php?pfad=Nachrichten"),
                         ["Info_0_1.rtf", "Info_0_10.rtf", "Rundschreiben_1201_1.png",
                          "Rundschreiben_1201_1.rtf"])
        self.assertEqual(self.entries("/existnachricht.php?pfad=Nachrichten/Archiv"),
                         ["Alt_0_1.rtf"])
        self.assertEqual(self.entries("/existnachricht.php?pfad=Fehlt"), [])

        self.assertEqual(self.entries("/existfile.php?pfad=12/2016&datei=DAT.0.zip"),
                         ["DAT.0.zip;05.03.2016;%d" % len(PAYLOAD)])
        self.assertEqual(self.entries("/existfile.php?pfad=12/2016&datei=DAT.1.zip"), [])
        self.assertEqual(self.entries("/existfile.php?pfad=12&datei=2016"), [])
        [update] = self.entries("/downloads/existfile.php?pfad=quenry&datei=4.14.0.0.zip")
        self.assertRegex(update, r"^4\.14\.0\.0\.zip;\d\d\.\d\d\.\d{4};9$")
        self.assertEqual(self.entries("/existfile.php?pfad=quenry&datei=4.14.0.0.zip"), [])

    def test_nothing_outside_the_folder(self):
        for query in ["/existnachricht.php?pfad=..", "/existnachricht.php?pfad=Nachrichten/../..",
                      "/existnachricht.php?pfad=%2Fetc", "/existnachricht.php?pfad=12%5C2016",
                      "/existnachricht.php", "/existfile.php?pfad=12/2016&datei=../../geheim.txt",
                      "/existfile.php?pfad=..&datei=geheim.txt",
                      "/downloads/existfile.php?pfad=..&datei=12"]:
            response, _ = self.get(query)
            self.assertEqual(response.status, 400, query)
        for path in ["/../geheim.txt", "/%2e%2e/geheim.txt", "/Nachrichten/Link_0_1.rtf",
                     "/Nachrichten/", "/", "/Nachrichten/Fehlt.rtf", "/%2Fetc%2Fpasswd"]:
            response, body = self.get(path)
            self.assertEqual(response.status, 404, path)
            self.assertNotIn(b"secret", body)
        response, body = self.get("/existfile.php?pfad=Nachrichten&datei=Link_0_1.rtf")
        self.assertEqual(response.status, 200)
        self.assertNotIn(b"<fl>", body)

    def test_files_are_served_byte_exact(self):
        response, body = self.get("/" + urllib.parse.quote("Ergebnis Ü.txt"))
        self.assertEqual(response.status, 200)
        self.assertEqual(response.getheader("Content-Length"), str(len(PAYLOAD)))
        self.assertEqual(body, PAYLOAD)
        response, body = self.get("/12/2016/DAT.0.zip?egal=1")
        self.assertEqual(body, PAYLOAD)

    def test_ftp_reads_the_web_folder_as_www(self):
        with ftplib.FTP() as ftp:
            ftp.connect("127.0.0.1", self.server.ports["ftp"], timeout=30)
            with self.assertRaises(ftplib.error_perm):
                ftp.login("anonymous", "gast@example.org")
        with ftplib.FTP() as ftp:
            ftp.connect("127.0.0.1", self.server.ports["ftp"], timeout=30)
            with self.assertRaises(ftplib.error_perm):
                ftp.login("rwk", "falsch")
        with ftplib.FTP() as ftp:
            ftp.connect("127.0.0.1", self.server.ports["ftp"], timeout=30)
            ftp.login("rwk", "geheim")
            ftp.set_pasv(True)
            self.assertEqual(ftp.nlst("/"), ["www"])
            ftp.cwd("/www/12/2016/")
            ftp.voidcmd("TYPE I")
            self.assertEqual(ftp.size("DAT.0.zip"), len(PAYLOAD))
            received = bytearray()
            ftp.retrbinary("RETR DAT.0.zip", received.extend)
            self.assertEqual(bytes(received), PAYLOAD)
            ftp.cwd("/www/downloads/quenry/")
            self.assertEqual(ftp.nlst(), ["4.14.0.0.zip"])
            with self.assertRaises(ftplib.error_perm), open(os.devnull, "rb") as empty:
                ftp.storbinary("STOR neu.zip", empty)
            with self.assertRaises(ftplib.error_perm):
                ftp.retrbinary("RETR /www/Nachrichten/Link_0_1.rtf", received.extend)
            ftp.cwd("/www/../..")
            self.assertEqual(ftp.pwd(), "/")
        self.assertFalse((self.root / "downloads" / "quenry" / "neu.zip").exists())


class TlsServer(LeagueServerCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.cert = os.path.join(folder.name, "cert.pem")
        key = os.path.join(folder.name, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", self.cert],
                       check=True, capture_output=True)
        self.options = ("--ftp-port", "0", "--ftp-user", "rwk", "--ftp-password", "geheim",
                        "--tls-cert", self.cert, "--tls-key", key)
        super().setUp()

    def test_https_and_ftp_with_auth_tls(self):
        self.assertNotIn("http", self.server.ports)
        context = ssl.create_default_context(cafile=self.cert)
        connection = http.client.HTTPSConnection("127.0.0.1", self.server.ports["https"],
                                                 context=context, timeout=30)
        connection.request("GET", "/existnachricht.php?pfad=Nachrichten/Archiv")
        body = connection.getresponse().read().decode()
        connection.close()
        self.assertEqual([m.group(2) for m in ENTRY.finditer(body)], ["Alt_0_1.rtf"])

        with ftplib.FTP_TLS(context=context) as ftp:
            ftp.connect("127.0.0.1", self.server.ports["ftp"], timeout=30)
            ftp.login("rwk", "geheim")  # AUTH TLS first
            ftp.prot_p()
            ftp.cwd("/www/12/2016/")
            ftp.voidcmd("TYPE I")
            # As libcurl does: the data connection's TLS handshake, resuming the control
            # connection's session, completes before RETR is sent.
            host, port = ftp.makepasv()
            raw = socket.create_connection((host, port), timeout=30)
            data = context.wrap_socket(raw, server_hostname="127.0.0.1",
                                       session=ftp.sock.session)
            self.assertRegex(ftp.sendcmd("RETR DAT.0.zip"), r"^1\d\d ")
            received = bytearray()
            while chunk := data.recv(65536):
                received.extend(chunk)
            data.close()
            ftp.voidresp()
            self.assertEqual(bytes(received), PAYLOAD)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
