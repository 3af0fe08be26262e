#!/usr/bin/env python3
"""The built door in a pseudo-terminal, started as the sysop starts it, on a
demo BBS, locally or with a caller on a socket pair: the runs behind
scripts/signals.sh and scripts/soak.sh.

  door_runs.py signals [--runs N] [--seed S] [--binary B --demo-writer W]
  door_runs.py soak [--keys N] [--seed S] [--binary B --demo-writer W]

Without --binary the door and the demo writer are built first (Release, in
build-release). Only the standard library: pty, sockets, threads and /proc.
"""

import argparse
import fcntl
import os
import random
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

GUARD_S = 20.0  # only against a door that hangs; nothing depends on it
END_LIMIT_S = 1.0  # an ending signal ends the door within this
CLOSING_PAUSE_S = 1.5  # the closing screen's own pause

LIST_MARKER = b"Night Owl"  # the first user of the demo BBS
CHAT_BANNER = b"The SYSOP wants to chat with you."
F2 = b"\x1bOQ"  # the sysop's F2, as an xterm sends it

DRIVERS = {"FOSSIL": "FOSSIL\r\n", "DIGI": "DIGI\r\n", "internal UART": ""}

# A DORINFO1.DEF caller on COM1 with ANSI colour.
DORINFO = [
    "DEMO BBS", "DEMO", "SYSOP", "COM1", "19200 BAUD,N,8,1", " 0", "JOHN", "SMITH",
    "SPRINGFIELD, IL", "1", "100", " 45",
]

# Keys of the list: each is one key, whatever its length.
SCROLL_KEYS = [b"y", b"a", b"Y", b"A", b"\x1b[B", b"\x1b[A", b"\x1bOB", b"\x1bOA",
               b"\x1b[6~", b"\x1b[5~"]
SEARCH_TEXTS = [b"Night", b"Modem", b"z", b"Turbo", b"Sp", b"Lake", b"nobody"]


class Bbs:
    """A demo BBS in a scratch folder: the local log-on the demo writer
    configures, or a DORINFO1.DEF caller on COM1 through a driver."""

    def __init__(self, demo_writer, driver=None):
        self.folder = tempfile.mkdtemp(prefix="quorvix-runs-")
        subprocess.run([demo_writer, self.folder], check=True, stdout=subprocess.DEVNULL)
        self.remote = driver is not None
        if self.remote:
            with open(os.path.join(self.folder, "quorvix.ctl"), "wb") as f:
                f.write(b"BBSTYPE DORINFO1\r\n" + DRIVERS[driver].encode())
            with open(os.path.join(self.folder, "DORINFO1.DEF"), "wb") as f:
                f.write("".join(line + "\r\n" for line in DORINFO).encode())

    def arguments(self):
        args = [self.folder + "/", self.folder + "/"]
        return args + ["/P" + self.folder] if self.remote else args

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class Reader:
    """Reads a descriptor in a thread of its own, so that the door never
    waits on a full terminal or socket: counts the bytes, keeps the newest
    ones, and lets others wait for a text."""

    KEEP = 1 << 16

    def __init__(self, fd):
        self.fd = fd
        self.total = 0
        self.tail = b""
        self.last = time.monotonic()
        self.ended = False
        self._seen_to = 0
        self._cond = threading.Condition()
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            with self._cond:
                if not data:
                    self.ended = True
                    self._cond.notify_all()
                    return
                self.total += len(data)
                self.tail = (self.tail + data)[-self.KEEP:]
                self.last = time.monotonic()
                self._cond.notify_all()

    def mark(self):
        """From now on, await() looks only at what comes after this moment."""
        with self._cond:
            self._seen_to = self.total

    def await_text(self, text, timeout=GUARD_S):
        """True once the text arrived after the last mark()."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                fresh = self.total - self._seen_to
                start = max(0, len(self.tail) - fresh - len(text) + 1)
                if text in self.tail[start:]:
                    return True
                left = deadline - time.monotonic()
                if left <= 0 or self.ended:
                    return False
                self._cond.wait(min(left, 0.05))

    def seen(self, text):
        with self._cond:
            return text in self.tail

    def quiet_for(self):
        with self._cond:
            return time.monotonic() - self.last

    def stop(self):
        self._stop = True
        self._thread.join()


def stty(name):
    return subprocess.run(["stty", "-a", "-F", name], capture_output=True, text=True).stdout


class Door:
    """The door started from a fresh pseudo-terminal of 80x25, its console."""

    def __init__(self, binary, bbs):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.tty = os.ttyname(self.slave)
        self.stty_before = stty(self.tty)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DOOR_", "LC_")) and k not in ("RA", "LINES", "COLUMNS")}
        env.update(TERM="xterm-256color", LC_ALL="C.UTF-8", RA=bbs.folder,
                   DOOR_DRIVE_C=bbs.folder + "/c", DOOR_CONSOLE="auto")
        pass_fds = ()
        self.caller = None
        if bbs.remote:
            door_end, self.caller = socket.socketpair()
            env["DOOR_COM1"] = "fd:%d" % door_end.fileno()
            pass_fds = (door_end.fileno(),)
        self.errors = tempfile.TemporaryFile()
        self.typed = time.monotonic()
        def seat():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)  # the pty becomes its terminal

        self.proc = subprocess.Popen([binary] + bbs.arguments(), stdin=self.slave,
                                     stdout=self.slave,
                                     stderr=self.errors, env=env, pass_fds=pass_fds,
                                     preexec_fn=seat)
        if bbs.remote:
            door_end.close()  # the caller sees the end of the door as an end of file
        self.console = Reader(self.master)
        self.line = Reader(self.caller.fileno()) if self.caller else None

    def sysop_types(self, keys):
        os.write(self.master, keys)
        self.typed = time.monotonic()

    def caller_types(self, keys):
        try:
            self.caller.sendall(keys)
        except OSError:
            pass  # the door has gone
        self.typed = time.monotonic()

    def quiet_for(self):
        """How long since anything was typed or shown."""
        return min(time.monotonic() - self.typed, self.console.quiet_for(),
                   self.line.quiet_for() if self.line else GUARD_S)

    def keyboard(self, keys):
        """The keys of whoever uses the list: the caller, or the sysop at a local log-on."""
        if self.caller:
            self.caller_types(keys)
        else:
            self.sysop_types(keys)

    def screen(self):
        return self.line if self.line else self.console

    def ended(self):
        return self.proc.poll() is not None

    def await_end(self, timeout=GUARD_S):
        """The exit status and when the door ended; a door that hangs is killed."""
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            if time.monotonic() > deadline:
                self.proc.kill()
                self.proc.wait()
                return None, time.monotonic()
            time.sleep(0.002)
        return self.proc.returncode, time.monotonic()

    def rss_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return -1

    def descriptors(self):
        return len(os.listdir("/proc/%d/fd" % self.proc.pid))

    def error_text(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace").strip()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.console.stop()
        if self.line:
            self.line.stop()
            self.caller.close()
        self.stty_after = stty(self.tty)
        os.close(self.master)
        os.close(self.slave)
        self.errors.close()


# --- Signals ----------------------------------------------------------------

SIGNALS = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGPIPE]


def back_to_list(door):
    """Leaves a search line or its question, if one is open: at the list a CR only redraws."""
    door.keyboard(b"\r")
    time.sleep(0.1)


def signal_run(number, rng, binary, bbs):
    """One run; gives ((the moment of the signal, how long the end took), failure text or None)."""
    door = Door(binary, bbs)
    try:
        what, failure = drive_signal_run(door, SIGNALS[(number // 2) % len(SIGNALS)], rng, bbs)
    finally:
        door.close()
    if failure is None and door.stty_after != door.stty_before:
        failure = "stty -a differs after the run"
    return what, failure


def drive_signal_run(door, sig, rng, bbs):
    ending = sig != signal.SIGPIPE
    # Some ending signals are timed into the closing screen's pause.
    closing = ending and rng.random() < 0.25
    failure = None
    moment = "start-up"
    if not door.console.await_text(b"\x1b", GUARD_S):
        return moment, "no output from the door: " + door.error_text()
    start = time.monotonic()
    window = 4.5 if bbs.remote else 3.0
    signal_at = None if closing else start + rng.uniform(0.0, window)
    logged_on = bbs.remote
    list_up = False
    next_key = start + rng.uniform(0.1, 0.5)
    signalled = None
    while signalled is None:
        now = time.monotonic()
        if door.ended():
            return moment, "it ended before the signal, status %s" % door.proc.returncode
        list_up = list_up or door.screen().seen(LIST_MARKER)
        if closing and signal_at is None and list_up and now > start + 2.0:
            back_to_list(door)
            door.keyboard(b"\x1bx")
            moment = "closing screen"
            signal_at = time.monotonic() + rng.uniform(0.05, 1.2)
        if signal_at is not None and now >= signal_at:
            if moment == "start-up" and list_up:
                moment = "list"
            os.kill(door.proc.pid, sig)
            signalled = time.monotonic()
            break
        if now >= next_key and moment != "closing screen":
            if not logged_on:
                door.sysop_types(b"\r")  # the sysop logs on
                logged_on = True
            elif list_up:
                if rng.random() < 0.1:
                    door.keyboard(b"s" + rng.choice([b"h", b"l"]) + rng.choice(SEARCH_TEXTS))
                    moment = "search line"
                else:
                    if moment == "search line":
                        door.keyboard(b"\r")
                    door.keyboard(rng.choice(SCROLL_KEYS))
                    moment = "list"
            next_key = now + rng.uniform(0.03, 0.25)
        time.sleep(0.002)

    if ending:
        status, ended = door.await_end()
        took = ended - signalled
        limit = END_LIMIT_S
    else:
        # Ignored: the door goes on, and ends normally once the caller leaves.
        time.sleep(0.3)
        if door.ended():
            return moment, "SIGPIPE ended the door, status %s" % door.proc.returncode
        if not logged_on:
            door.sysop_types(b"\r")
        # The list's first page may have scrolled out of what is kept by now.
        if not list_up and not door.screen().await_text(LIST_MARKER):
            return moment, "the list never came"
        back_to_list(door)
        left = time.monotonic()
        door.keyboard(b"\x1bx")
        status, ended = door.await_end()
        took = ended - left
        limit = CLOSING_PAUSE_S + END_LIMIT_S
    if status is None:
        failure = "it hung"
    elif status != 0:
        failure = "exit status %d" % status
    elif took > limit:
        failure = "it took %.3f s" % took
    return (moment, took), failure


def run_signals(args):
    rng = random.Random(args.seed)
    local = Bbs(args.demo_writer)
    remotes = {name: Bbs(args.demo_writer, name) for name in DRIVERS}
    failures = []
    table = {}
    moments = {}
    started = time.monotonic()
    try:
        for number in range(args.runs):
            remote = number % 2 == 1
            driver = list(DRIVERS)[(number // 2) % len(DRIVERS)] if remote else None
            bbs = remotes[driver] if remote else local
            sig = SIGNALS[(number // 2) % len(SIGNALS)]
            what, failure = signal_run(number, rng, args.binary, bbs)
            kind = ("remote, " + driver) if remote else "local"
            name = signal.Signals(sig).name
            moment, took = what if isinstance(what, tuple) else (what, None)
            moments[moment] = moments.get(moment, 0) + 1
            row = table.setdefault((name, "remote" if remote else "local"), [0, 0, 0.0])
            row[0] += 1
            if failure:
                failures.append("run %d (%s, %s at %s): %s" % (number + 1, kind, name, moment,
                                                               failure))
            else:
                row[1] += 1
                row[2] = max(row[2], took)
            sys.stdout.write("F" if failure else ".")
            sys.stdout.flush()
    finally:
        local.remove()
        for bbs in remotes.values():
            bbs.remove()
    print()
    print("%-8s %-7s %5s %5s  %s" % ("signal", "session", "runs", "ok", "slowest end"))
    for (name, kind), (runs, ok, slowest) in sorted(table.items()):
        note = " (after the closing pause)" if name == "SIGPIPE" else ""
        print("%-8s %-7s %5d %5d  %.3f s%s" % (name, kind, runs, ok, slowest, note))
    print("signalled at: " + ", ".join("%s %d" % (moment, count)
                                        for moment, count in sorted(moments.items())))
    print("%d runs in %.0f s, seed %d" % (args.runs, time.monotonic() - started, args.seed))
    for failure in failures:
        print("FAILED " + failure)
    print("%d passed, %d failed" % (args.runs - len(failures), len(failures)))
    return 1 if failures else 0


# --- Soak ---------------------------------------------------------------------


def await_quiet(door, seconds=0.5):
    """Until the door has shown nothing for a while since the last keys: it
    has taken them all and waits for more."""
    deadline = time.monotonic() + GUARD_S * 3
    while door.quiet_for() < seconds:
        if time.monotonic() > deadline or door.ended():
            return False
        time.sleep(0.05)
    return True


class Soak:
    CHAT_EVERY = 10000  # keys

    def __init__(self, door, rng):
        self.door = door
        self.rng = rng
        self.keys = 0
        self.chats = 0
        self.searches = 0
        self.since_chat = 0

    def chat(self):
        """The sysop calls the caller to a chat; both type; the caller's ESC ends it."""
        if not await_quiet(self.door, 0.2):
            raise RuntimeError("the door never came to rest before a chat")
        self.door.line.mark()
        self.door.sysop_types(F2)
        self.keys += 1
        if not self.door.line.await_text(CHAT_BANNER):
            raise RuntimeError("no chat banner after F2")
        # Each side's words are echoed before the other types, so that no key
        # of the sysop's is left over for the list once the chat is over.
        for side in range(6):
            text = bytes(self.rng.choice(b"abcdefghijklmnopqrstuvwxyz ") for _ in range(12))
            self.door.line.mark()
            if side % 2 == 0:
                self.door.caller_types(text + b"\r")
            else:
                self.door.sysop_types(text + b"\r")
            self.keys += len(text) + 1
            if not self.door.line.await_text(text):
                raise RuntimeError("the chat did not echo what was typed")
        self.door.caller_types(b"\x1b")
        self.keys += 1
        self.chats += 1
        self.since_chat = 0

    def run(self, keys):
        goal = self.keys + keys
        while self.keys < goal:
            if self.since_chat >= self.CHAT_EVERY:
                self.chat()
                continue
            batch = []
            for _ in range(min(200, goal - self.keys)):
                if self.rng.random() < 0.02:
                    text = self.rng.choice(SEARCH_TEXTS)
                    batch.append(b"s" + self.rng.choice([b"h", b"l"]) + text + b"\r")
                    self.keys += 3 + len(text)
                    self.searches += 1
                else:
                    batch.append(self.rng.choice(SCROLL_KEYS))
                    self.keys += 1
            self.since_chat += len(batch)
            self.door.caller_types(b"".join(batch))
            if self.door.ended():
                raise RuntimeError("the door ended, status %s" % self.door.proc.returncode)


def run_soak(args):
    rng = random.Random(args.seed)
    bbs = Bbs(args.demo_writer, "FOSSIL")
    door = Door(args.binary, bbs)
    status = None
    failure = None
    started = time.monotonic()
    try:
        if not door.line.await_text(LIST_MARKER):
            raise RuntimeError("the list never came: " + door.error_text())
        soak = Soak(door, rng)
        # Every path once before the first look: scrolls, searches, a chat.
        warm_up = min(args.keys // 10, 2000)
        soak.run(warm_up)
        soak.chat()
        await_quiet(door)
        rss_start, fds_start = door.rss_kib(), door.descriptors()
        print("start: %d keys, RSS %d KiB, %d descriptors" % (soak.keys, rss_start, fds_start))
        sys.stdout.flush()
        soak.run(args.keys - soak.keys)
        if not await_quiet(door):
            raise RuntimeError("the door never came to rest")
        rss_end, fds_end = door.rss_kib(), door.descriptors()
        took = time.monotonic() - started
        print("end:   %d keys, RSS %d KiB, %d descriptors" % (soak.keys, rss_end, fds_end))
        print("%d keys (%d searches, %d chats) in %.0f s, %.0f keys a second; %d MiB to the "
              "caller, %d KiB to the sysop's terminal" %
              (soak.keys, soak.searches, soak.chats, took, soak.keys / took,
               door.line.total >> 20, door.console.total >> 10))
        door.caller_types(b"\r\x1bx")
        status, _ = door.await_end()
        if rss_end - rss_start > args.rss_tolerance:
            failure = "memory grew by %d KiB" % (rss_end - rss_start)
        elif fds_end != fds_start:
            failure = "descriptors went from %d to %d" % (fds_start, fds_end)
        elif status != 0:
            failure = "exit status %s" % status
    except RuntimeError as error:
        failure = str(error)
    finally:
        door.close()
        bbs.remove()
    if failure is None and door.stty_after != door.stty_before:
        failure = "stty -a differs after the run"
    if failure:
        print("FAILED " + failure)
        print("0 passed, 1 failed")
        return 1
    print("1 passed, 0 failed")
    return 0


def build_release():
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.join(source, "build-release")
    quiet = {"stdout": subprocess.DEVNULL}
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True, **quiet)
    subprocess.run(["cmake", "--build", build, "-j2", "--target", "quorvix", "quorvix_demo_bbs"],
                   check=True, **quiet)
    return os.path.join(build, "quorvix"), os.path.join(build, "quorvix_demo_bbs")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("what", choices=["signals", "soak"])
    parser.add_argument("--binary", help="the built door; built when not given")
    parser.add_argument("--demo-writer", help="the built quorvix_demo_bbs")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--keys", type=int, default=1_000_000)
    parser.add_argument("--seed", type=int, default=14)
    parser.add_argument("--rss-tolerance", type=int, default=256, help="KiB")
    args = parser.parse_args()
    if args.binary is None or args.demo_writer is None:
        args.binary, args.demo_writer = build_release()
    if args.what == "signals":
        return run_signals(args)
    return run_soak(args)


if __name__ == "__main__":
    sys.exit(main())
