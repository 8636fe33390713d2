#!/usr/bin/python3
"""The tests' FTP server: pyftpdlib on 127.0.0.1 and a free port, serving a folder.

Writes its port into the port file once it listens. Every command it reads goes to the log file as one line
"COMMAND argument" (the password as it came), so the tests see what the client sent.
"""
import argparse
import logging
import os
import socket
import time
import warnings

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--port-file", required=True)
parser.add_argument("--user", default="kvuser")
parser.add_argument("--password", default="kvsecret")
parser.add_argument("--no-write", action="store_true", help="refuse STOR")
parser.add_argument("--no-delete", action="store_true", help="refuse DELE")
parser.add_argument("--login-folder", default="", help="the folder a login starts in")
parser.add_argument("--reply-delay", type=float, default=0.0, help="seconds before each reply")
parser.add_argument("--send-rate", type=int, default=0, help="download bytes per second")
parser.add_argument("--silent", action="store_true", help="accept, never greet")
parser.add_argument("--stor-reply", default="",
                    help="answer STOR with these bytes (hexadecimal) and CR LF, as they are")
parser.add_argument("--never-connect-back", action="store_true",
                    help="in active mode, take PORT and announce RETR, never connect")
parser.add_argument("--silent-quit", action="store_true", help="never answer QUIT")
parser.add_argument("--flood", type=int, default=-1,
                    help="answer any RETR with this many bytes, endless ones when 0")
args = parser.parse_args()


def ready(port):
    with open(args.port_file + ".new", "w") as file:
        file.write("%d\n" % port)
    os.rename(args.port_file + ".new", args.port_file)


if args.silent:
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    ready(listener.getsockname()[1])
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)
        with open(args.log, "a") as log:
            log.write("ACCEPTED\n")

import asynchat  # noqa: E402
from pyftpdlib.authorizers import DummyAuthorizer  # noqa: E402
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler  # noqa: E402
from pyftpdlib.servers import FTPServer  # noqa: E402

permissions = "elr" + ("" if args.no_write else "w") + ("" if args.no_delete else "d")
warnings.simplefilter("ignore")
authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm=permissions)
authorizer.add_anonymous(args.root, perm=permissions)


class LoggingHandler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        with open(args.log, "a") as log:
            log.write(line + "\n")
        if args.reply_delay:
            time.sleep(args.reply_delay)
        return super().pre_process_command(line, cmd, arg)

    def on_login(self, username):
        if args.login_folder:
            self.fs.cwd = args.login_folder

    if args.silent_quit:
        def ftp_QUIT(self, line):
            pass

    if args.stor_reply:
        def ftp_STOR(self, file, mode="w"):
            asynchat.async_chat.push(self, bytes.fromhex(args.stor_reply) + b"\r\n")

    if args.flood >= 0:
        class Flood:
            def __init__(self):
                self.left = args.flood if args.flood else None

            def more(self):
                size = 65536 if self.left is None else min(65536, self.left)
                if self.left is not None:
                    self.left -= size
                return b"x" * size

        def ftp_RETR(self, file):
            self.push_dtp_data(self.Flood(), isproducer=True, cmd="RETR")

    if args.never_connect_back:
        def ftp_PORT(self, line):
            self.respond("200 Active data connection established.")

        def ftp_RETR(self, file):
            self.respond("150 File status okay. About to open data connection.")


LoggingHandler.authorizer = authorizer
LoggingHandler.permit_foreign_addresses = False
LoggingHandler.passive_ports = None
if args.send_rate:
    class Throttled(ThrottledDTPHandler):
        write_limit = args.send_rate
    LoggingHandler.dtp_handler = Throttled

logging.basicConfig(level=logging.WARNING)
server = FTPServer(("127.0.0.1", 0), LoggingHandler)
ready(server.socket.getsockname()[1])
server.serve_forever(handle_exit=True)
