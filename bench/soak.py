#!/usr/bin/python3
"""Soak of the real console: a program folder on a small filesystem of its own, real servers on
loopback, 200 tasks of the six kinds run by kv under Xvfb for a long time while module processes
are killed, servers stop and come back and the disk fills. At the end the runs, the results, the
log lines and the alert mails are counted against each other.

  soak.py --build DIR --duration SECONDS [--seed N] [--keep DIR]
  soak.py serve http|ftp|tcp PORT [ROOT]      (the servers it starts for itself)

How each figure is made:
- runs done: every exec of a module program by a process the console started, seen through the
  kernel's process events (netlink proc connector), with the task from its /TaskName(...) switch
  and the end (exit status or signal) from the same events.
- log lines lost: per task, runs done minus the lines of the day's .kvl logs; a killed run counts
  as logged only by its own line, and every kill is checked for a line telling its abnormal end.
- results lost: per task, runs neither logged nor the result that korvanet.kvd holds at the end.
- mails lost: alert mails the console decided on (its spool files appearing in work/, watched with
  inotify) minus mails aiosmtpd received minus entries of the mail sender's send-error log.
"""

import argparse
import base64
import ctypes
import glob
import json
import http.server
import os
import random
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

MODULES = ["kvping", "kvport", "kvhtml", "kvftp", "kvsmtp", "kvpop3"]
PROGRAMS = ["kv", "kvsmail"] + MODULES
CATEGORY = {"kvping": 1, "kvport": 2, "kvhtml": 3, "kvftp": 4, "kvsmtp": 5, "kvpop3": 6}
# How the 200 tasks are shared out.
TASK_COUNTS = {"kvping": 30, "kvport": 40, "kvhtml": 40, "kvftp": 30, "kvsmtp": 30, "kvpop3": 30}
# Failure and recovery mails, no alarm sound.
TROUBLE_ACTION = 6
PING_NET = "127.0.77."
SETTING_SECTION = "[SOFTWARE\\Delmora\\KV\\1.0\\Setting]"
ABNORMAL_TEXT = "実行ファイルが異常終了しました。"
SPOOL_NAME = re.compile(r"^[0-9a-f]{32}\.kvm$")
PY = "/usr/bin/python3"
HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(os.path.dirname(HERE), "tests", "support")


def log(text):
    print(time.strftime("%H:%M:%S ") + text, flush=True)


# ---------------------------------------------------------------------------------------------
# The small servers this script runs as its own processes (fixed ports, so a restart keeps them).

def serve(kind, port, root):
    if kind == "http":
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *a, **k):
                super().__init__(*a, directory=root, **k)

            def log_message(self, *args):
                pass
        http.server.ThreadingHTTPServer.allow_reuse_address = True
        http.server.ThreadingHTTPServer(("127.0.0.1", port), Quiet).serve_forever()
    elif kind == "ftp":
        import logging
        from pyftpdlib.authorizers import DummyAuthorizer
        from pyftpdlib.handlers import FTPHandler
        from pyftpdlib.servers import FTPServer
        logging.disable(logging.CRITICAL)
        authorizer = DummyAuthorizer()
        authorizer.add_anonymous(root, perm="elrwd")
        FTPHandler.authorizer = authorizer
        FTPHandler.auth_failed_timeout = 0
        server = FTPServer(("127.0.0.1", port), FTPHandler)
        server.max_cons = 256
        server.serve_forever()
    elif kind == "tcp":
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", port))
        listener.listen(64)
        while True:
            connection, _ = listener.accept()
            connection.close()


def kill_stamp(moment):
    """The local time of a moment as the log's fields, to the second."""
    return tuple(time.localtime(int(moment))[:6])


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def port_open(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


class Server:
    """A server process in a process group of its own, stopped and started again on one port."""

    def __init__(self, name, port, argv_of_start, state):
        self.name = name
        self.port = port
        self.argv_of_start = argv_of_start
        self.state = state
        self.process = None
        self.starts = 0

    def start(self):
        self.starts += 1
        argv = self.argv_of_start(self.starts)
        errors = open(os.path.join(self.state.work, "%s.err" % self.name), "ab")
        self.process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=errors,
                                        start_new_session=True)
        errors.close()
        self.state.remember_pid(self.process.pid)
        for _ in range(200):
            if port_open(self.port):
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("%s did not start on port %d" % (self.name, self.port))

    def stop(self):
        if self.process is None:
            return
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        # dovecot's helpers may outlive the master for a moment.
        for _ in range(100):
            if not port_open(self.port):
                break
            time.sleep(0.05)
        self.process = None


class PingBlock:
    """The ping targets' "server": echo requests to them dropped by a table of our own."""

    def __init__(self, table):
        self.name = "ping"
        self.table = table
        self.blocked = False

    def start(self):
        if self.blocked:
            subprocess.run(["nft", "delete", "table", "ip", self.table], check=False,
                           stderr=subprocess.DEVNULL)
            self.blocked = False

    def stop(self):
        # nft reads a ruleset with line breaks from a file; on its command line it refuses one.
        rules = ("table ip %s {\n chain out {\n  type filter hook output priority 0;\n"
                 "  ip daddr %s0/24 icmp type echo-request drop\n }\n}\n" % (self.table, PING_NET))
        self.blocked = subprocess.run(["nft", "-f", "-"], input=rules.encode(),
                                      check=False).returncode == 0


# ---------------------------------------------------------------------------------------------
# Watchers: the kernel's process events and the spool folder.

PROC_EVENT_FORK = 1
PROC_EVENT_EXEC = 2
PROC_EVENT_EXIT = 0x80000000


class ProcWatch(threading.Thread):
    """The kernel's process events: the console's descendants, the task switch of each program
    they exec (when it can still be read) and how each ended."""

    def __init__(self):
        super().__init__(daemon=True)
        self.kv_pid = 0
        self.tree = set()
        # Per pid, one entry per program a descendant of the console exec'd, in order: pids are
        # used again within an hour, so a run is its pid and its place in this list.
        self.generations = {}
        self.overruns = 0
        self.stopping = False
        self.sock = socket.socket(socket.AF_NETLINK, socket.SOCK_DGRAM, 11)
        try:
            self.sock.setsockopt(socket.SOL_SOCKET, 33, 64 << 20)  # SO_RCVBUFFORCE
        except OSError:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
        self.sock.bind((0, 1))
        listen = struct.pack("=IIIIHHI", 1, 1, 0, 0, 4, 0, 1)
        header = struct.pack("=IHHII", 16 + len(listen), 3, 0, 0, self.sock.getsockname()[0])
        self.sock.send(header + listen)

    def run(self):
        while not self.stopping:
            try:
                data = self.sock.recv(65536)
            except OSError as error:
                if error.errno == 105:  # ENOBUFS: events were dropped
                    self.overruns += 1
                    continue
                return
            offset = 0
            while offset + 52 <= len(data):
                length = struct.unpack_from("=I", data, offset)[0]
                self.event(data, offset)
                if length == 0:
                    break
                offset += (length + 3) & ~3

    def event(self, data, offset):
        what = struct.unpack_from("=I", data, offset + 36)[0]
        body = offset + 52
        if what == PROC_EVENT_FORK:
            _, parent_tgid, child_pid, child_tgid = struct.unpack_from("=IIII", data, body)
            if child_pid == child_tgid and self.kv_pid and (
                    parent_tgid == self.kv_pid or parent_tgid in self.tree):
                self.tree.add(child_pid)
        elif what == PROC_EVENT_EXEC:
            pid = struct.unpack_from("=I", data, body)[0]
            if pid in self.tree:
                try:
                    with open("/proc/%d/cmdline" % pid, "rb") as file:
                        argv = file.read().split(b"\0")
                except OSError:
                    argv = []
                task = ""
                for arg in argv[1:]:
                    match = re.match(r"^/TaskName\((.*)\)$", arg.decode(errors="replace"))
                    if match:
                        task = match.group(1)
                self.generations.setdefault(pid, []).append({"task": task, "exit": None})
        elif what == PROC_EVENT_EXIT:
            pid, tgid, status = struct.unpack_from("=III", data, body)
            if pid == tgid and pid in self.tree:
                self.tree.discard(pid)
                generations = self.generations.get(pid)
                if generations and generations[-1]["exit"] is None:
                    generations[-1]["exit"] = (time.time(), status)

    def generation(self, pid, index):
        generations = self.generations.get(pid, [])
        return generations[index] if index < len(generations) else None

    def exec_count(self):
        return sum(len(generations) for generations in list(self.generations.values()))


def chunks_of(watch):
    """What the watch's descriptor gives, read as it comes, until the watch stops."""
    while not watch.stopping:
        ready, _, _ = select.select([watch.fd], [], [], 0.5)
        if ready:
            try:
                yield os.read(watch.fd, 1 << 16)
            except BlockingIOError:
                pass


class ExecWatch(threading.Thread):
    """Every exec of the program folder's modules and mail sender (fanotify), with its pid: the
    runs done, counted whatever their length."""

    def __init__(self, program_dir):
        super().__init__(daemon=True)
        libc = ctypes.CDLL("libc.so.6", use_errno=True)
        libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64,
                                       ctypes.c_int, ctypes.c_char_p]
        # FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK
        self.fd = libc.fanotify_init(0x3, os.O_RDONLY | os.O_LARGEFILE)
        if self.fd < 0:
            raise RuntimeError("fanotify_init failed: errno %d" % ctypes.get_errno())
        for program in MODULES + ["kvsmail"]:
            # FAN_MARK_ADD, FAN_OPEN_EXEC
            if libc.fanotify_mark(self.fd, 1, 0x1000, -100,
                                  (program_dir + program).encode()) < 0:
                raise RuntimeError("fanotify_mark on %s failed" % program)
        self.lock = threading.Lock()
        self.execs = []
        self.per_pid = {}
        self.mail_sender_starts = 0
        self.stopping = False

    def run(self):
        for data in chunks_of(self):
            offset = 0
            while offset + 24 <= len(data):
                length, _, _, _, _, fd, pid = struct.unpack_from("=IBBHQii", data, offset)
                offset += max(length, 24)
                if fd < 0:
                    continue
                try:
                    program = os.path.basename(os.readlink("/proc/self/fd/%d" % fd))
                finally:
                    os.close(fd)
                # The exec's place among this pid's execs of our programs, as ProcWatch counts.
                generation = self.per_pid.get(pid, 0)
                self.per_pid[pid] = generation + 1
                if program == "kvsmail":
                    self.mail_sender_starts += 1
                elif program in MODULES:
                    with self.lock:
                        self.execs.append({"pid": pid, "module": program, "start": time.time(),
                                           "generation": generation})


class Runs:
    """The two watches joined by pid and the exec's place among that pid's execs."""

    def __init__(self, execs, procs):
        self.execs = execs
        self.procs = procs

    def count(self):
        return len(self.execs.execs)

    def all(self):
        with self.execs.lock:
            runs = [dict(run) for run in self.execs.execs]
        for run in runs:
            entry = self.procs.generation(run["pid"], run["generation"])
            run["task"] = entry["task"] if entry else ""
            run["end"], run["status"] = entry["exit"] if entry and entry["exit"] else (None, None)
        return runs

    def running(self):
        # At most eight modules run at once, so the latest execs hold every run still going.
        with self.execs.lock:
            latest = [dict(run) for run in self.execs.execs[-200:]]
        running = []
        for run in latest:
            entry = self.procs.generation(run["pid"], run["generation"])
            if (entry is None or entry["exit"] is None) and os.path.exists("/proc/%d" % run["pid"]):
                run["task"] = entry["task"] if entry else ""
                running.append(run)
        return running


class SpoolWatch(threading.Thread):
    """Counts the spool files the console writes into work/, one per alert mail it decided on."""

    def __init__(self, folder):
        super().__init__(daemon=True)
        libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, folder.encode(), 0x100 | 0x80) < 0:
            raise RuntimeError("inotify on %s failed" % folder)
        self.created = []
        self.overflow = False
        self.stopping = False

    def run(self):
        for data in chunks_of(self):
            offset = 0
            while offset + 16 <= len(data):
                _, mask, _, length = struct.unpack_from("=iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode(errors="replace")
                offset += 16 + length
                if mask & 0x4000:
                    self.overflow = True
                if SPOOL_NAME.match(name):
                    self.created.append((time.time(), name))


# ---------------------------------------------------------------------------------------------
# The installation.

def scramble(value, key):
    """The stored form of a credential, as the programs write it."""
    text = base64.b64encode(value.encode()).decode().replace("=", "|")[::-1]
    shift = len(key) % 3
    return "".join(chr((ord(c) - shift) & 0xFF) for c in text)


def write_ini(path, sections):
    with open(path, "w", encoding="utf-8") as file:
        for name, keys in sections:
            file.write("[%s]\n" % name)
            for key, value in keys:
                file.write("%s=%s\n" % (key, value))
            file.write("\n")


class Soak:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.work = tempfile.mkdtemp(prefix="kvsoak.", dir="/tmp")
        os.chmod(self.work, 0o755)
        self.program_dir = os.path.join(self.work, "Korvane") + "/"
        self.state_file = args.state
        self.pids = []
        self.mounted = False
        self.xvfb = None
        self.kv = None
        self.kv_window = ""
        self.servers = {}
        self.events = []
        self.kills = []
        self.disk_full = []
        self.outages = []
        self.notes = []
        self.rss = []
        self.checking_since = None
        self.env = dict(os.environ)
        self.table = "kvsoak%d" % os.getpid()
        self.stop_flag = threading.Event()
        self.save_state()

    def remember_pid(self, pid):
        self.pids.append(pid)
        self.save_state()

    def save_state(self):
        if not self.state_file:
            return
        with open(self.state_file + ".new", "w") as file:
            # In the order the shell's clean-up takes them: processes, table, mount, folder.
            file.write("pids=%s\n" % " ".join(str(pid) for pid in self.pids))
            file.write("table=%s\n" % self.table)
            file.write("mount=%s\n" % (self.program_dir.rstrip("/") if self.mounted else ""))
            file.write("work=%s\n" % self.work)
        os.rename(self.state_file + ".new", self.state_file)

    # -- program folder ------------------------------------------------------------------------
    def make_program_dir(self):
        folder = self.program_dir.rstrip("/")
        os.makedirs(folder)
        size_mb = 64
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dm,mode=755" % size_mb,
                               "kvsoak", folder], capture_output=True, text=True)
        self.mounted = done.returncode == 0
        if not self.mounted:
            self.notes.append("no tmpfs mount (%s): the disk-full episodes are left out"
                              % done.stderr.strip())
        self.save_state()
        source = os.path.join(self.args.build, "Korvane")
        for program in PROGRAMS:
            shutil.copy2(os.path.join(source, program), self.program_dir + program)
        for sub in ("log", "work", "alarm"):
            os.makedirs(self.program_dir + sub, exist_ok=True)
        config = os.path.join(self.work, "config")
        runtime = os.path.join(self.work, "run")
        os.makedirs(config)
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_CONFIG_HOME"] = config
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env.pop("QT_QPA_PLATFORM", None)
        for module in MODULES:
            done = subprocess.run([self.program_dir + module, "/install", "/s"], env=self.env)
            if done.returncode != 0:
                raise RuntimeError("%s /install /s failed: %d" % (module, done.returncode))
        registry = os.path.join(config, "korvane", "registry")
        text = open(registry, encoding="utf-8").read() if os.path.exists(registry) else ""
        lines = text.splitlines()
        heads = [i for i, line in enumerate(lines) if line.strip().lower() == SETTING_SECTION.lower()]
        if heads:
            lines.insert(heads[0] + 1, "FirstBoot=dword:2")
        else:
            lines += [SETTING_SECTION, "FirstBoot=dword:2"]
        os.makedirs(os.path.dirname(registry), exist_ok=True)
        with open(registry, "w", encoding="utf-8") as file:
            file.write("\n".join(lines) + "\n")

    # -- servers ---------------------------------------------------------------------------------
    def start_servers(self):
        me = os.path.abspath(__file__)
        web = os.path.join(self.work, "web")
        os.makedirs(web)
        open(os.path.join(web, "index.html"), "w").write("<html>soak</html>\n")
        open(os.path.join(web, "flap.html"), "w").write("<html>flap</html>\n")
        ftp = os.path.join(self.work, "ftp")
        os.makedirs(os.path.join(ftp, "pub"))
        open(os.path.join(ftp, "pub", "data.bin"), "wb").write(os.urandom(5000))

        def fixed(kind, root=""):
            port = free_port()
            argv = [PY, me, "serve", kind, str(port)] + ([root] if root else [])
            return Server(kind, port, lambda n: argv, self)

        self.servers["http"] = fixed("http", web)
        self.servers["ftp"] = fixed("ftp", ftp)
        self.servers["tcp"] = fixed("tcp")
        for role in ("smtp", "alert"):
            port = free_port()

            def argv(n, role=role, port=port):
                folder = os.path.join(self.work, "%s-%d" % (role, n))
                os.makedirs(folder)
                return [PY, os.path.join(SUPPORT, "smtpd.py"), "--dir", folder, "--port", str(port)]
            self.servers[role] = Server(role, port, argv, self)
        self.servers["pop3"] = self.make_dovecot()
        self.servers["ping"] = PingBlock(self.table)
        for server in self.servers.values():
            if isinstance(server, Server):
                server.start()

    def make_dovecot(self):
        folder = tempfile.mkdtemp(prefix="kvsdc.", dir="/tmp")
        os.chmod(folder, 0o755)
        self.dovecot_dir = folder
        for sub in ("run", "state", "home"):
            os.makedirs(os.path.join(folder, sub))
        maildir = os.path.join(folder, "home", "box", "Maildir")
        for sub in ("new", "cur", "tmp"):
            os.makedirs(os.path.join(maildir, sub))
        open(os.path.join(maildir, "new", "1.soak"), "w").write("Subject: soak\r\n\r\nbody\r\n")
        subprocess.run(["chown", "-R", "nobody:nogroup", os.path.join(folder, "home")], check=True)
        open(os.path.join(folder, "passwd"), "w").write("box:{PLAIN}secret::::::nodelay=yes\n")
        port = free_port()
        config = f"""protocols = pop3
listen = 127.0.0.1
instance_name = {os.path.basename(folder)}
base_dir = {folder}/run
state_dir = {folder}/state
log_path = {folder}/dovecot.log
info_log_path = {folder}/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain apop
auth_failure_delay = 0
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {folder}/passwd
}}
userdb {{
  driver = static
  args = uid=nobody gid=nogroup home={folder}/home/%u
}}
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
service pop3-login {{
  inet_listener pop3 {{
    port = {port}
  }}
  inet_listener pop3s {{
    port = 0
  }}
}}
service anvil {{
  unix_listener anvil-auth-penalty {{
    mode = 0
  }}
}}
"""
        open(os.path.join(folder, "dovecot.conf"), "w").write(config)
        argv = ["/usr/sbin/dovecot", "-F", "-c", os.path.join(folder, "dovecot.conf")]
        return Server("pop3", port, lambda n: argv, self)

    # -- task data and settings ------------------------------------------------------------------
    def write_tasks(self):
        s = self.servers
        sections = []
        names = []
        for module, count in TASK_COUNTS.items():
            for n in range(count):
                name = "%s-%03d" % (module[2:], n)
                keys = [("EnableTask", "1"), ("Category", str(CATEGORY[module]))]
                if module == "kvping":
                    keys += [("Server", PING_NET + str(n + 1)), ("Port", "-1"), ("TimeOut", "2")]
                elif module == "kvport":
                    keys += [("Server", "127.0.0.1"), ("Port", str(s["tcp"].port)),
                             ("TimeOut", "5")]
                elif module == "kvhtml":
                    # A few pages come and go by themselves, so alerts happen between outages.
                    page = "flap.html" if n < 6 else "index.html"
                    keys += [("Server", "127.0.0.1"), ("Port", str(s["http"].port)),
                             ("TimeOut", "10"),
                             ("URL", "http://127.0.0.1:%d/%s" % (s["http"].port, page)),
                             ("UsePOST", "0")]
                elif module == "kvftp":
                    put = "1" if n % 3 == 0 else "0"
                    keys += [("Server", "127.0.0.1"), ("Port", str(s["ftp"].port)),
                             ("TimeOut", "10"),
                             ("URL", "ftp://127.0.0.1:%d/pub/data.bin" % s["ftp"].port),
                             ("UsePASSIVE", "1"), ("PutTest", put), ("DelTest", put)]
                elif module == "kvsmtp":
                    keys += [("Server", "127.0.0.1"), ("Port", str(s["smtp"].port)),
                             ("TimeOut", "10"), ("UseSmtpAuth", "0")]
                elif module == "kvpop3":
                    keys += [("Server", "127.0.0.1"), ("Port", str(s["pop3"].port)),
                             ("TimeOut", "10"), ("Account", scramble("box", "Account")),
                             ("Password", scramble("secret", "Password"))]
                keys += [("Interval", "1"), ("RetryCount", "0"),
                         ("TroubleAction", str(TROUBLE_ACTION))]
                sections.append((name, keys))
                names.append(name)
        write_ini(self.program_dir + "korvanet.kvd", sections)
        write_ini(self.program_dir + "korvanet.kvl",
                  [("TaskName", [("TaskCount", str(len(names)))] +
                    [("Name%d" % i, name) for i, name in enumerate(names)])])
        write_ini(self.program_dir + "korvanet.kvm",
                  [("Mail Account", [("MailFrom", "korvane@soak.test"),
                                     ("RcptTo", "ops@soak.test")])])
        write_ini(self.program_dir + "korvanet.kvs",
                  [("Smtp List", [("SmtpCount", "1"), ("Name0", "127.0.0.1")]),
                   ("127.0.0.1", [("Port", str(s["alert"].port))])])
        with open(self.program_dir + "korvanet.kvb", "w", encoding="utf-8") as file:
            file.write("soak\n%DATE%\n%REPORT%\n")
        self.task_names = names

    # -- display and console ---------------------------------------------------------------------
    def start_display(self):
        for number in range(140, 400):
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            self.xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1024x768x24",
                                          "-noreset", "-nolisten", "tcp"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.remember_pid(self.xvfb.pid)
            for _ in range(100):
                if os.path.exists("/tmp/.X11-unix/X%d" % number):
                    self.env["DISPLAY"] = ":%d" % number
                    return
                if self.xvfb.poll() is not None:
                    break
                time.sleep(0.05)
        raise RuntimeError("no Xvfb display")

    def xdotool(self, *args):
        done = subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True,
                              text=True)
        return done.returncode, done.stdout.split()

    def windows_of_kv(self):
        return self.xdotool("search", "--onlyvisible", "--pid", str(self.kv.pid))[1]

    def keys(self, window, *keys):
        for key in keys:
            self.xdotool("windowfocus", "--sync", window)
            self.xdotool("key", "--clearmodifiers", "--delay", "30", key)
            time.sleep(0.2)

    def start_console(self, watch):
        self.kv = subprocess.Popen([self.program_dir + "kv"], env=self.env,
                                   stdout=open(os.path.join(self.work, "kv.out"), "wb"),
                                   stderr=subprocess.STDOUT)
        watch.procs.kv_pid = self.kv.pid
        self.remember_pid(self.kv.pid)
        for _ in range(150):
            windows = self.windows_of_kv()
            if windows:
                self.kv_window = windows[0]
                break
            time.sleep(0.1)
        if not self.kv_window:
            raise RuntimeError("the console showed no window")
        time.sleep(1)
        # File menu, "チェックの開始(&C)", as an operator starts checking.
        for attempt in range(3):
            self.keys(self.kv_window, "alt+f", "c")
            for _ in range(100):
                if watch.count():
                    self.checking_since = time.time()
                    return
                time.sleep(0.1)
            log("no module run yet, starting checking again (attempt %d)" % (attempt + 2))
        raise RuntimeError("checking did not start: no module run")

    def rss_kb(self):
        try:
            for line in open("/proc/%d/status" % self.kv.pid):
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        except OSError:
            pass
        return None

    def stop_console(self, watch):
        """File menu, "チェックの停止(&O)", Yes, then "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"."""
        main = self.kv_window
        self.keys(main, "alt+f", "o")
        box = ""
        for _ in range(100):
            others = [w for w in self.windows_of_kv() if w != main]
            if others:
                box = others[0]
                break
            time.sleep(0.1)
        if not box:
            self.notes.append("the stop question did not show")
            return False
        time.sleep(0.5)
        self.keys(box, "alt+y")
        # The stop waits for every module still running (a killed one at once, others within
        # one attempt's time).
        deadline = time.time() + 180
        while time.time() < deadline and box in self.windows_of_kv():
            time.sleep(0.2)
        while time.time() < deadline and watch.running():
            time.sleep(0.2)
        time.sleep(2)
        started = watch.count()
        self.keys(main, "alt+f", "x")
        try:
            self.kv.wait(60)
        except subprocess.TimeoutExpired:
            self.notes.append("the console did not end after its exit command")
            return False
        if watch.count() != started:
            self.notes.append("modules started after the stop")
        return self.kv.returncode == 0

    # -- disturbances ----------------------------------------------------------------------------
    def killer(self, watch, until):
        while not self.stop_flag.wait(self.rng.uniform(10, 40)):
            if time.time() > until:
                return
            # Runs come in bursts at the top of each task's minute: wait for the next one.
            for _ in range(1400):
                candidates = watch.running()
                if candidates:
                    run = self.rng.choice(candidates)
                    try:
                        os.kill(run["pid"], signal.SIGKILL)
                        self.kills.append({"pid": run["pid"], "generation": run["generation"],
                                           "module": run["module"], "time": time.time()})
                        log("killed %s pid %d (task %s)" % (run["module"], run["pid"],
                                                            run["task"]))
                    except ProcessLookupError:
                        continue
                    break
                time.sleep(0.05)

    def fill_disk(self, path):
        """Takes every free block of the program folder's filesystem."""
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        try:
            stat = os.statvfs(self.program_dir)
            try:
                os.posix_fallocate(fd, 0, max(stat.f_bavail * stat.f_frsize, 4096))
            except OSError:
                pass
            chunk = b"\0" * 4096
            try:
                while os.write(fd, chunk) > 0:
                    pass
            except OSError:
                pass
        finally:
            os.close(fd)

    def disturber(self, until):
        names = ["http", "ftp", "tcp", "smtp", "alert", "pop3", "ping"]
        if self.mounted:
            names.append("disk")
        # Every kind once in a shuffled order, so a short soak sees a disk-full episode too.
        order = self.rng.sample(["disk"] if self.mounted else [], 1 if self.mounted else 0)
        order += self.rng.sample(names, len(names))
        while not self.stop_flag.wait(self.rng.uniform(20, 60)):
            left = until - time.time()
            choice = order.pop(0) if order else self.rng.choice(names)
            if choice == "disk":
                length = self.rng.uniform(15, 40)
                if left < length:
                    return
                path = self.program_dir + "soak-fill.bin"
                began = time.time()
                try:
                    self.fill_disk(path)
                    log("disk full for %.0f s" % length)
                    self.stop_flag.wait(length)
                finally:
                    os.unlink(path)
                    self.disk_full.append((began, time.time()))
            else:
                length = self.rng.uniform(40, 150)
                if left < length:
                    if left < 40:
                        return
                    length = left
                server = self.servers[choice]
                began = time.time()
                server.stop()
                log("%s stopped for %.0f s" % (choice, length))
                try:
                    self.stop_flag.wait(length)
                finally:
                    server.start()
                    self.outages.append((choice, began, time.time()))
                log("%s back" % choice)

    def flapper(self, until):
        page = os.path.join(self.work, "web", "flap.html")
        while not self.stop_flag.wait(self.rng.uniform(70, 150)):
            if time.time() > until:
                break
            if os.path.exists(page):
                os.unlink(page)
            else:
                open(page, "w").write("<html>flap</html>\n")
            self.events.append(("flap", time.time()))
        if not os.path.exists(page):
            open(page, "w").write("<html>flap</html>\n")

    # -- counting ----------------------------------------------------------------------------------
    def read_logs(self):
        lines = []
        for path in sorted(glob.glob(self.program_dir + "log/*.kvl")):
            with open(path, encoding="utf-8", errors="replace") as file:
                for number, line in enumerate(file):
                    if number == 0 or not line.strip():
                        continue
                    fields = line.rstrip("\n").split("\t")
                    if len(fields) < 8:
                        lines.append({"task": "", "bad": line})
                        continue
                    stamp = tuple(int(x) for x in re.findall(r"\d+", fields[0])[:6])
                    lines.append({"task": fields[1], "time": stamp, "result": fields[5],
                                  "detail": fields[7]})
        return lines

    def read_kvd(self):
        tasks = {}
        current = None
        with open(self.program_dir + "korvanet.kvd", encoding="utf-8", errors="replace") as file:
            for line in file:
                line = line.rstrip("\r\n")
                if line.startswith("[") and line.endswith("]"):
                    current = tasks.setdefault(line[1:-1], {})
                elif current is not None and "=" in line:
                    key, value = line.split("=", 1)
                    current.setdefault(key.strip(), value.strip())
        return tasks

    def send_error_entries(self):
        count = 0
        for path in glob.glob(self.program_dir + "log/senderror*.log"):
            with open(path, encoding="utf-8", errors="replace") as file:
                for line in file:
                    if re.match(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d,", line):
                        count += 1
        return count

    def mails_received(self):
        counts = {"total": 0, "failure": 0, "recovery": 0, "other": 0}
        for path in glob.glob(os.path.join(self.work, "alert-*", "msg-*.eml")):
            data = open(path, "rb").read()
            counts["total"] += 1
            if b"X-Priority: 1" in data:
                counts["failure"] += 1
            elif b"X-Priority: 5" in data:
                counts["recovery"] += 1
            else:
                counts["other"] += 1
        return counts

    def in_disk_full(self, moment):
        return any(began - 2 <= moment <= ended + 2 for began, ended in self.disk_full)

    def report(self, watch, spool, rss_end, clean, elapsed):
        runs = watch.all()
        lines = self.read_logs()
        kvd = self.read_kvd()
        lines_by_task = {}
        for line in lines:
            lines_by_task.setdefault(line["task"], []).append(line)
        # Runs and lines are matched per category (the module of a run is always known, its task
        # only when it could be read), tasks are named "<module>-NNN".
        runs_by_module = {}
        for run in runs:
            runs_by_module.setdefault(run["module"], []).append(run)
        lines_by_module = {}
        for line in lines:
            lines_by_module.setdefault("kv" + line["task"].split("-")[0], []).append(line)
        log_lost = 0
        results_lost = 0
        ended_in_disk_full = sum(1 for run in runs if self.in_disk_full(run["end"] or run["start"]))
        extra_lines = 0
        lost_detail = []
        for module in MODULES:
            module_runs = runs_by_module.get(module, [])
            missing = len(module_runs) - len(lines_by_module.get(module, []))
            if missing <= 0:
                extra_lines += -missing
                continue
            log_lost += missing
            # A run whose line is missing still left its result when it is the one korvanet.kvd
            # holds: a stored LastExecDT later than every line of the task.
            kept = 0
            for task in self.task_names:
                if not task.startswith(module[2:] + "-"):
                    continue
                stored = kvd.get(task, {})
                stored_time = tuple(int(x) for x in re.findall(r"\d+",
                                                               stored.get("LastExecDT", ""))[:6])
                last_logged = max((line["time"] for line in lines_by_task.get(task, [])),
                                  default=())
                if stored_time and stored_time > last_logged and \
                        stored.get("CheckResult", "3") != "3":
                    kept += 1
            results_lost += max(0, missing - kept)
            lost_detail.append("%s: %d runs, %d lines, %d results only in korvanet.kvd" % (
                module, len(module_runs), len(lines_by_module.get(module, [])), kept))
        # Named runs matched one by one to their task's lines (a line's time is the run's end, to
        # the second), to tell where the missing lines belong.
        unmatched_full = 0
        unmatched_other = []
        for task in self.task_names:
            free = sorted(line["time"] for line in lines_by_task.get(task, []))
            for run in sorted((r for r in runs if r["task"] == task), key=lambda r: r["start"]):
                low = kill_stamp(run["start"] - 1)
                high = kill_stamp((run["end"] or time.time()) + 2)
                match = next((t for t in free if low <= t <= high), None)
                if match is not None:
                    free.remove(match)
                elif self.in_disk_full(run["end"] or run["start"]):
                    unmatched_full += 1
                else:
                    unmatched_other.append("%s at %s" % (task, time.strftime(
                        "%H:%M:%S", time.localtime(run["start"]))))
        if unmatched_other:
            lost_detail.append("named runs without a line outside disk-full episodes: " +
                               ", ".join(unmatched_other[:20]))
        # Every kill must show as an abnormal end in its task's log after the kill.
        kills_logged = 0
        kills_effective = 0
        for kill in self.kills:
            entry = watch.procs.generation(kill["pid"], kill["generation"]) or {
                "task": "", "exit": None}
            if entry["exit"] is not None and (entry["exit"][1] & 0x7F) == signal.SIGKILL:
                kills_effective += 1
            task = entry["task"]
            if any(ABNORMAL_TEXT in line["detail"] and line["time"] >= kill_stamp(kill["time"])
                   for line in lines_by_task.get(task, [])):
                kills_logged += 1
        decided = len(spool.created)
        received = self.mails_received()
        logged = self.send_error_entries()
        mails_lost = decided - received["total"] - logged
        # The mails the console should have decided on, replayed from the log lines in order.
        expected = 0
        for task, task_lines in lines_by_task.items():
            trouble = False
            for line in task_lines:
                if line["result"] == "失敗":
                    expected += 0 if trouble else 1
                    trouble = True
                elif line["result"] == "成功":
                    expected += 1 if trouble else 0
                    trouble = False
        abnormal = sum(1 for line in lines if ABNORMAL_TEXT in line["detail"])
        ends = {"ok": 0, "failed": 0, "signal": 0, "unknown": 0}
        for run in runs:
            status = run["status"]
            if status is None:
                ends["unknown"] += 1
            elif status & 0x7F:
                ends["signal"] += 1
            elif status >> 8:
                ends["failed"] += 1
            else:
                ends["ok"] += 1
        rss_start = self.rss[0][1] if self.rss else None
        rss_peak = max((kb for _, kb in self.rss if kb), default=None)
        inexact = []
        if watch.procs.exec_count() != len(runs) + watch.execs.mail_sender_starts:
            inexact.append("the console's descendants exec'd %d programs, the program folder saw "
                           "%d: ends and tasks of runs may be mismatched" % (
                               watch.procs.exec_count(), len(runs) + watch.execs.mail_sender_starts))
        if watch.procs.overruns:
            inexact.append("process events dropped %d times: some ends not seen" %
                           watch.procs.overruns)
        unnamed = sum(1 for run in runs if not run["task"])
        if unnamed:
            self.notes.append("%d runs ended before their task could be read: runs and lines are "
                              "matched per category, tasks only where named" % unnamed)
        if spool.overflow:
            inexact.append("the spool watch overflowed: mails decided may be short")
        if any(line["task"] == "" for line in lines):
            inexact.append("unreadable log lines")
        print()
        print("== soak: %d s of checking, %d tasks, seed %d" % (elapsed, len(self.task_names),
                                                               self.args.seed))
        rows = [
            ("runs done (module runs started by the console)", len(runs)),
            ("  ended: exit 0 / other exit / signal / not seen", "%d / %d / %d / %d" % (
                ends["ok"], ends["failed"], ends["signal"], ends["unknown"])),
            ("log lines (day logs)", len(lines)),
            ("  lines telling an abnormal end", abnormal),
            ("log lines lost", log_lost),
            ("  runs that ended while the disk was full", ended_in_disk_full),
            ("  named runs without a line: in disk-full episodes / other", "%d / %d" % (
                unmatched_full, len(unmatched_other))),
            ("log lines without a module run seen", extra_lines),
            ("results lost (neither logged nor in korvanet.kvd)", results_lost),
            ("alert mails decided (spool files)", decided),
            ("  expected from the log's failures and recoveries", expected),
            ("  mail sender starts seen", watch.execs.mail_sender_starts),
            ("alert mails received by aiosmtpd (failure/recovery)", "%d (%d/%d)" % (
                received["total"], received["failure"], received["recovery"])),
            ("alert mails in the send-error log", logged),
            ("alert mails lost (negative: delivered and also logged)", mails_lost),
            ("module kills (took effect / logged as abnormal end)", "%d (%d / %d)" % (
                len(self.kills), kills_effective, kills_logged)),
            ("server outages", "%d (%s)" % (len(self.outages), ", ".join(
                "%s %.0fs" % (name, ended - began) for name, began, ended in self.outages))),
            ("disk-full episodes", "%d (%s)" % (len(self.disk_full), ", ".join(
                "%.0fs" % (ended - began) for began, ended in self.disk_full))),
            ("console VmRSS start / end / peak (kB)", "%s / %s / %s" % (
                rss_start, rss_end, rss_peak)),
            ("console stopped cleanly", "yes" if clean else "no"),
        ]
        width = max(len(label) for label, _ in rows)
        for label, value in rows:
            print("%-*s  %s" % (width, label, value))
        for note in self.notes + inexact:
            print("note: " + note)
        for detail in lost_detail[:20]:
            print("lost: " + detail)
        lost = log_lost > 0 or results_lost > 0 or mails_lost != 0 or not clean or \
            kills_logged < kills_effective
        return 1 if lost else 0

    # -- the whole run -----------------------------------------------------------------------------
    def run(self):
        self.make_program_dir()
        self.start_servers()
        self.write_tasks()
        self.start_display()
        procs = ProcWatch()
        procs.start()
        execs = ExecWatch(self.program_dir)
        execs.start()
        watch = Runs(execs, procs)
        spool = SpoolWatch(self.program_dir + "work")
        spool.start()
        self.start_console(watch)
        log("checking started: %d tasks, %d s" % (len(self.task_names), self.args.duration))
        self.rss.append((time.time(), self.rss_kb()))
        began = time.time()
        # Disturbances end early enough for every task to run again (Interval 1) before the stop.
        calm = min(90, self.args.duration / 3)
        until = began + self.args.duration - calm
        threads = [threading.Thread(target=self.killer, args=(watch, until), daemon=True),
                   threading.Thread(target=self.disturber, args=(until,), daemon=True),
                   threading.Thread(target=self.flapper, args=(until,), daemon=True)]
        for thread in threads:
            thread.start()
        while time.time() - began < self.args.duration:
            time.sleep(min(30, max(0.1, self.args.duration - (time.time() - began))))
            if self.kv.poll() is not None:
                self.notes.append("the console ended by itself with %s" % self.kv.returncode)
                break
            self.rss.append((time.time(), self.rss_kb()))
            log("%d runs, console VmRSS %s kB" % (watch.count(), self.rss[-1][1]))
        self.stop_flag.set()
        for thread in threads:
            thread.join()
        rss_end = self.rss_kb()
        elapsed = time.time() - began
        clean = self.kv.poll() is None and self.stop_console(watch)
        # The mail senders go on after the console: each tries for about two minutes.
        deadline = time.time() + 200
        while time.time() < deadline and self.mail_senders():
            time.sleep(1)
        if self.mail_senders():
            self.notes.append("mail senders still running at the count")
        time.sleep(1)
        procs.stopping = True
        execs.stopping = True
        spool.stopping = True
        self.keep_results(watch, spool)
        return self.report(watch, spool, rss_end, clean, elapsed)

    def mail_senders(self):
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink("/proc/%s/exe" % entry) == self.program_dir + "kvsmail":
                        found.append(int(entry))
                except OSError:
                    pass
        return found

    def keep_results(self, watch, spool):
        if not self.args.keep:
            return
        os.makedirs(self.args.keep, exist_ok=True)
        with open(os.path.join(self.args.keep, "soak.json"), "w") as file:
            json.dump({"runs": watch.all(), "kills": self.kills, "outages": self.outages,
                       "disk_full": self.disk_full, "spool": spool.created, "rss": self.rss,
                       "events": self.events, "notes": self.notes}, file)
        for folder in glob.glob(os.path.join(self.work, "alert-*")):
            shutil.copytree(folder, os.path.join(self.args.keep, os.path.basename(folder)),
                            dirs_exist_ok=True)
        for name in ("log", "korvanet.kvd"):
            source = self.program_dir + name
            target = os.path.join(self.args.keep, name)
            if os.path.isdir(source):
                shutil.copytree(source, target, dirs_exist_ok=True)
            elif os.path.exists(source):
                shutil.copy2(source, target)
        print("kept: %s" % self.args.keep)

    def cleanup(self):
        self.stop_flag.set()
        if self.kv is not None and self.kv.poll() is None:
            self.kv.kill()
            self.kv.wait()
        for pid in self.mail_senders() if os.path.isdir(self.program_dir) else []:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for server in self.servers.values():
            try:
                if isinstance(server, PingBlock):
                    server.blocked = True
                    server.start()
                else:
                    server.stop()
            except Exception as error:  # noqa: BLE001 - cleanup goes on
                print("cleanup of %s: %s" % (server.name, error), file=sys.stderr)
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.xvfb.terminate()
            self.xvfb.wait()
        if self.mounted:
            subprocess.run(["umount", self.program_dir.rstrip("/")], check=False)
            self.mounted = False
        shutil.rmtree(self.work, ignore_errors=True)
        if getattr(self, "dovecot_dir", None):
            shutil.rmtree(self.dovecot_dir, ignore_errors=True)
        self.pids = []
        self.save_state()


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "serve":
        serve(sys.argv[2], int(sys.argv[3]), sys.argv[4] if len(sys.argv) > 4 else "")
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--duration", type=int, default=3600)
    parser.add_argument("--seed", type=int, default=int(time.time()) % 100000)
    parser.add_argument("--state", default="")
    parser.add_argument("--keep", default="")
    args = parser.parse_args()
    soak = Soak(args)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    try:
        return soak.run()
    except KeyboardInterrupt:
        return 3
    finally:
        soak.cleanup()


if __name__ == "__main__":
    sys.exit(main())
