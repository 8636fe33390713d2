#!/usr/bin/python3
"""A real SMTP server for the tests: aiosmtpd with PLAIN, LOGIN and a CRAM-MD5 of our own.

Prints "READY <port>" once it listens on 127.0.0.1 (port 0: the kernel picks). Every mail is
stored as DIR/msg-N.env (sender, then one recipient per line) and DIR/msg-N.eml (the data as
received, dot-stuffing undone). The verb of every command goes as it arrives into
DIR/commands.log, one a line, and a line "connect" into DIR/connections.log for every
connection. Stops on SIGTERM.
"""
import argparse
import asyncio
import hashlib
import hmac
import os
import secrets
import signal
import sys
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("--dir", required=True)
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--user", default="kvuser")
parser.add_argument("--password", default="kvsecret")
parser.add_argument("--mechs", default="CRAM-MD5,LOGIN,PLAIN")
parser.add_argument("--refuse", default="", help="mechanisms that always fail")
parser.add_argument("--rcpt-251", default="", help="recipient answered 251")
parser.add_argument("--pop-marker", default="", help="MAIL refused with 530 until this file exists")
parser.add_argument("--reject-mail", action="store_true", help="MAIL FROM answered 550")
parser.add_argument("--greeting-delay", type=float, default=0,
                    help="seconds the first connection waits for its greeting")
args = parser.parse_args()

mechs = [m for m in args.mechs.split(",") if m]
refused = [m for m in args.refuse.split(",") if m]
count = 0
connections = 0


def login_ok(mechanism, user, password):
    return mechanism not in refused and user == args.user and password == args.password


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword):
        ok = login_ok(mechanism, auth_data.login.decode(), auth_data.password.decode())
        return AuthResult(success=ok, handled=False, auth_data=auth_data)
    return AuthResult(success=False, handled=False)


class Handler:
    async def auth_CRAM__MD5(self, server, args_):
        challenge = ("<%d.%d@kvtest>" % (secrets.randbits(31), int(time.time()))).encode()
        answer = await server.challenge_auth(challenge)
        if not isinstance(answer, bytes):
            return AuthResult(success=False, handled=True)
        user, _, digest = answer.decode(errors="replace").rpartition(" ")
        expected = hmac.new(args.password.encode(), challenge, hashlib.md5).hexdigest()
        ok = "CRAM-MD5" not in refused and user == args.user and hmac.compare_digest(digest, expected)
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(user.encode(), b""))

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if args.reject_mail:
            return "550 5.7.1 Sender refused"
        if args.pop_marker and not os.path.exists(args.pop_marker):
            return "530 5.7.0 POP before SMTP required"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        envelope.rcpt_tos.append(address)
        if args.rcpt_251 and address == args.rcpt_251:
            return "251 2.1.5 User not local; will forward"
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        base = os.path.join(args.dir, "msg-%d" % count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or b"")
        with open(base + ".env.tmp", "w") as f:
            f.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        os.rename(base + ".env.tmp", base + ".env")
        return "250 Message accepted for delivery"


class LoggingSMTP(SMTP):
    def __init__(self, *args_, **kwargs):
        super().__init__(*args_, **kwargs)
        for name, method in list(self._smtp_methods.items()):
            self._smtp_methods[name] = self._logged(name, method)

    async def _handle_client(self):
        global connections
        connections += 1
        with open(os.path.join(args.dir, "connections.log"), "a") as f:
            f.write("connect\n")
        if connections == 1 and args.greeting_delay > 0:
            await asyncio.sleep(args.greeting_delay)
        await super()._handle_client()

    @staticmethod
    def _logged(name, method):
        async def call(arg):
            with open(os.path.join(args.dir, "commands.log"), "a") as f:
                f.write(name + "\n")
            return await method(arg)

        return call


def factory():
    exclude = [m for m in ("LOGIN", "PLAIN", "CRAM-MD5") if m not in mechs]
    return LoggingSMTP(Handler(), auth_require_tls=False, authenticator=authenticator,
                       auth_exclude_mechanism=exclude)


async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, "127.0.0.1", args.port)
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stop.set_result, None)
    print("READY %d" % server.sockets[0].getsockname()[1], flush=True)
    await stop
    server.close()


asyncio.run(main())
