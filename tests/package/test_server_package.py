"""The game server's Debian package as an administrator gets it. As root (as in CI) it is
installed with apt-get: the service is enabled (systemd need not run), the installed unit
passes systemd-analyze verify, the server is started from the unit's own command line on
a free port, answers a WebSocket "create" and stops on SIGTERM; then the package is purged
and the machine is left with the packages and service links it had; runs that share the
machine install one at a time (machine_lock.py). Without root the
package is unpacked with dpkg -x and its server is started the same way from there.

    KALVORA_SERVER_DEB=build/package/kalvora-server_1.0_amd64.deb python3 tests/package/test_server_package.py
"""

import base64
import hashlib
import os
import re
import select
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import machine_lock  # noqa: E402

# apt-get waits for another apt or dpkg on the machine (up to 10 minutes) rather than failing.
APT = ["apt-get", "-o", "DPkg::Lock::Timeout=600"]

UNIT = "usr/lib/systemd/system/kalvora-server.service"
PROGRAM = "usr/sbin/kalvora-server"
FILES = [PROGRAM, UNIT, "usr/share/man/man8/kalvora-server.8.gz", "usr/share/doc/kalvora-server/copyright",
         "usr/share/doc/kalvora-server/changelog.gz", "usr/share/doc/kalvora-server/examples/nginx-kalvora.conf",
         "usr/share/doc/kalvora-server/examples/haproxy-kalvora.cfg",
         "usr/share/doc/kalvora-server/examples/haproxy-shards.cfg", "usr/share/doc/kalvora-server/protocol.md"]
ENABLED_LINK = "/etc/systemd/system/multi-user.target.wants/kalvora-server.service"
# What the server answers a "create": a room code (letters without I, L, O) and a token.
CREATED = re.compile(r"created ([A-HJKMNP-Z]{8}) ([0-9a-f]{32})")
WEBSOCKET_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def installed_packages():
    out = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Status}\\n"], capture_output=True, text=True,
                         check=True).stdout
    return {line.split()[0] for line in out.splitlines() if line.endswith("install ok installed")}


def unit_command(unit_text, program, listen, database):
    """The service's ExecStart as systemd would run it: its Environment= values put in, the
    program where it is, and the given address and database in place of the service's."""
    env = {}
    command = None
    for line in unit_text.splitlines():
        if line.startswith("Environment="):
            for item in shlex.split(line[len("Environment="):]):
                name, _, value = item.partition("=")
                env[name] = value
        elif line.startswith("ExecStart="):
            command = line[len("ExecStart="):]
    assert command is not None, "the unit has no ExecStart"
    words = []
    for word in shlex.split(command):
        if word.startswith("${") and word.endswith("}"):  # one word, as it is
            words.append(env.get(word[2:-1], ""))
        elif word.startswith("$"):  # split into words, none when empty
            words.extend(env.get(word[1:], "").split())
        else:
            words.append(word)
    assert words[0] == "/" + PROGRAM, words
    words[0] = program
    assert words.count("--listen") == 1 and words.count("--database") == 1, words
    words[words.index("--listen") + 1] = listen
    words[words.index("--database") + 1] = database
    return words


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("the server closed the connection")
        data += chunk
    return data


def send_frame(sock, opcode, payload):
    """One masked frame, as a client must send it (payloads under 126 bytes here)."""
    assert len(payload) < 126
    mask = os.urandom(4)
    masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
    sock.sendall(bytes([0x80 | opcode, 0x80 | len(payload)]) + mask + masked)


def read_frame(sock):
    head = read_exactly(sock, 2)
    opcode, length = head[0] & 0x0F, head[1] & 0x7F
    if head[1] & 0x80:
        raise AssertionError("a server's frame must not be masked")
    if length == 126:
        length = struct.unpack("!H", read_exactly(sock, 2))[0]
    elif length == 127:
        length = struct.unpack("!Q", read_exactly(sock, 8))[0]
    return opcode, read_exactly(sock, length)


def websocket_request(port, text):
    """Opens ws://127.0.0.1:PORT/play, sends one text message, returns the first text message
    the server answers, and closes the connection as the protocol says."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
        key = base64.b64encode(os.urandom(16)).decode()
        sock.sendall(("GET /play HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (port, key)).encode())
        response = b""
        while b"\r\n\r\n" not in response:
            chunk = sock.recv(4096)
            if not chunk:
                raise ConnectionError("the server closed the connection during the handshake")
            response += chunk
        head, _, rest = response.partition(b"\r\n\r\n")
        assert not rest, "the server sent a frame before any request"
        lines = head.decode("latin-1").split("\r\n")
        assert lines[0].startswith("HTTP/1.1 101"), lines[0]
        headers = {k.strip().lower(): v.strip() for k, _, v in (line.partition(":") for line in lines[1:])}
        accept = base64.b64encode(hashlib.sha1((key + WEBSOCKET_GUID).encode()).digest()).decode()
        assert headers.get("sec-websocket-accept") == accept, headers
        send_frame(sock, 0x1, text.encode())
        while True:
            opcode, payload = read_frame(sock)
            if opcode == 0x1:
                answer = payload.decode()
                break
            assert opcode in (0x9, 0xA), "unexpected frame %d" % opcode  # pings may come first
        send_frame(sock, 0x8, struct.pack("!H", 1000))
        while read_frame(sock)[0] != 0x8:
            pass
        return answer


class ServerRun:
    """The server started from a command line; reads its "listening on" line for the port."""

    def __init__(self, words):
        self.process = subprocess.Popen(words, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.log = []
        # The log is read from the pipe as it comes (no buffered reader: select could not
        # see a line it had read ahead).
        pending = b""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stderr], [], [], 0.5)
            if not ready:
                continue
            chunk = os.read(self.process.stderr.fileno(), 4096)
            if not chunk:
                break
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                text = line.decode("utf-8", "replace")
                self.log.append(text + "\n")
                m = re.search(r"listening on 127\.0\.0\.1:(\d+)$", text.strip())
                if m:
                    self.port = int(m.group(1))
                    return
        self.process.kill()
        _, rest = self.process.communicate()
        raise AssertionError("no 'listening on' line from %s; its log:\n%s" % (words, "".join(self.log) +
                                                                                 rest.decode("utf-8", "replace")))

    def stop(self):
        """SIGTERM; the status it ended with, and its whole log."""
        self.process.send_signal(signal.SIGTERM)
        try:
            _, rest = self.process.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise AssertionError("the server did not end within 15 s of SIGTERM")
        self.log.append(rest.decode("utf-8", "replace"))
        return self.process.returncode, "".join(self.log)


class ServerPackage(unittest.TestCase):
    def setUp(self):
        self.deb = os.path.abspath(os.environ.get("KALVORA_SERVER_DEB", ""))
        if not os.path.isfile(self.deb):
            self.fail("KALVORA_SERVER_DEB must name the package to test, got %r" % self.deb)
        self.work = tempfile.mkdtemp(prefix="kalvora-server-deb-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def verify_unit(self, unit_path, program, manual_installed):
        """systemd-analyze verify on the unit (a copy naming the program where it is, when it
        is not installed). Verify reports some faults, such as a value it cannot read, only
        as a message: any message fails too."""
        if shutil.which("systemd-analyze") is None:
            print("systemd-analyze is not installed: the unit is not verified")
            return
        if program != "/" + PROGRAM:
            with open(unit_path) as f:
                text = f.read().replace("/" + PROGRAM, program)
            unit_path = os.path.join(self.work, "kalvora-server.service")
            with open(unit_path, "w") as f:
                f.write(text)
        args = ["systemd-analyze", "verify"] + ([] if manual_installed else ["--man=no"]) + [unit_path]
        run = subprocess.run(args, capture_output=True, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""), "systemd-analyze verify")

    def serve_one_create(self, unit_path, program):
        """The server started as the unit starts it, on a free port with a database of its
        own, answers one "create", keeps the room's secrets out of its log, and ends with
        status 0 on SIGTERM."""
        for option in ["--version", "--help"]:
            run = subprocess.run([program, option], capture_output=True, text=True, timeout=30)
            self.assertEqual(run.returncode, 0, option + ": " + run.stderr)
            self.assertTrue(run.stdout.strip(), option)
        with open(unit_path) as f:
            unit_text = f.read()
        database = os.path.join(self.work, "kalvora-server.db")
        server = ServerRun(unit_command(unit_text, program, "127.0.0.1:0", database))
        try:
            answer = websocket_request(server.port, "create")
        finally:
            status, log = server.stop()
        m = CREATED.fullmatch(answer)
        self.assertTrue(m, "the answer to create: %r" % answer)
        self.assertEqual(status, 0, "status after SIGTERM; its log:\n" + log)
        self.assertTrue(os.path.isfile(database), "the database is made")
        for secret in m.groups():
            self.assertNotIn(secret, log, "a room code or token in the log")

    @unittest.skipUnless(os.geteuid() == 0, "installing needs root; the unpacked test runs instead")
    def test_installed_with_apt_the_service_serves_and_is_purged_without_a_trace(self):
        with machine_lock.installs_one_run_at_a_time():
            self.install_serve_and_purge()

    def install_serve_and_purge(self):
        before = installed_packages()
        if "kalvora-server" in before:
            self.skipTest("kalvora-server is installed on this machine already; it is left alone")
        self.assertFalse(os.path.lexists(ENABLED_LINK), "a service link left from before")
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(APT + ["install", "-y", "--no-install-recommends", self.deb], env=env, check=True,
                       capture_output=True, timeout=600)
        added = installed_packages() - before
        try:
            self.assertIn("kalvora-server", added)
            self.assertNotIn("kalvora", added, "the server needs nothing of the game's package")
            for path in FILES:
                self.assertTrue(os.path.exists("/" + path), path)
            self.assertTrue(os.path.islink(ENABLED_LINK), "the service is enabled on installation")
            self.verify_unit("/" + UNIT, "/" + PROGRAM, manual_installed=shutil.which("man") is not None)
            self.serve_one_create("/" + UNIT, "/" + PROGRAM)
        finally:
            subprocess.run(APT + ["purge", "-y"] + sorted(added), env=env, check=True, capture_output=True,
                           timeout=600)
        self.assertEqual(installed_packages(), before, "the packages the machine had, no more and no fewer")
        for path in FILES:
            self.assertFalse(os.path.exists("/" + path), path)
        self.assertFalse(os.path.lexists(ENABLED_LINK), "the service link is gone with the package")

    @unittest.skipIf(os.geteuid() == 0, "as root the package is installed for real instead")
    def test_unpacked_the_server_serves_and_apt_can_meet_its_dependencies(self):
        sim = subprocess.run(["apt-get", "install", "--simulate", "--no-install-recommends", self.deb],
                             capture_output=True, text=True, timeout=300)
        self.assertEqual(sim.returncode, 0, sim.stdout + sim.stderr)
        root = os.path.join(self.work, "root")
        subprocess.run(["dpkg-deb", "-x", self.deb, root], check=True)
        for path in FILES:
            self.assertTrue(os.path.exists(os.path.join(root, path)), path)
        program = os.path.join(root, PROGRAM)
        self.verify_unit(os.path.join(root, UNIT), program, manual_installed=False)
        self.serve_one_create(os.path.join(root, UNIT), program)


if __name__ == "__main__":
    unittest.main()
