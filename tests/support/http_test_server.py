#!/usr/bin/env python3
"""A scripted HTTP/HTTPS server for the tests, on 127.0.0.1.

Usage: http_test_server.py LOGFILE PORTFILE [CERT KEY]
Writes the port it listens on to PORTFILE, then serves until killed. Every request it reads is
appended to LOGFILE as "=== <length>\n" and a block of that many bytes: "METHOD TARGET\n", the
headers as received ("Name: value\n", in order), an empty line and the body. Every connection it
accepts is appended to LOGFILE.connections as a line holding the client's port, as it is accepted.

Paths:
  /status/<code>            answers <code> with a short page (no page for 304), no Location
  /redirect/<n>[?to=<url>]  302 to /redirect/<n-1> (with the same query); /redirect/0 answers
                            200, or with to= 302 to <url>
  /moved/<code>?to=<url>    answers <code> with Location <url> (default /echo)
  /echo                     200; the body repeats the request body
  /bighead/<bytes>          200 with about <bytes> of extra headers
  /interim                  only "HTTP/1.1 102 Processing", then closes
  /silent                   reads the request and never answers
  /endless                  200 head, then a body that never ends, slowly
  /late/<ms>                like /endless, with the head sent only after <ms>
  /oddreason                200 whose reason phrase holds a TAB and bytes that are not UTF-8
  /reason/<hex>             200 whose reason phrase is the given bytes
  /head/<hex>               the given bytes as they are, as the whole answer, then closes
  /longreason/<bytes>       200 whose status line is "HTTP/1.1 200 Long" and "\u3042" (3 bytes
                            in UTF-8) repeated to about <bytes> bytes
  /flood                    200 head, then a body that never ends, fast
  /auth                     401 Basic unless the login is user:secret
  /digest                   401 asking for Digest unless a Digest login came (not checked)
  /badstatus                a status line whose code is not a number
A CONNECT is logged and answered 502: as a proxy it tunnels nowhere.
"""

import http.server
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def version_string(self):
        return "KvTest/1.0"

    def log_message(self, *args):
        pass

    def record(self, body):
        block = ("%s %s\n" % (self.command, self.path)).encode("latin-1")
        for name, value in self.headers.items():
            block += ("%s: %s\n" % (name, value)).encode("latin-1")
        block += b"\n" + body
        with LOG_LOCK:
            with open(self.server.log_path, "ab") as log:
                log.write(b"=== %d\n" % len(block) + block)

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def answer(self, code, body=b"", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        body = self.read_body()
        self.record(body)
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/")
        query = urllib.parse.parse_qs(url.query)
        head = parts[0]
        if head == "status":
            code = int(parts[1])
            # A 304 carries no body.
            self.answer(code, b"" if code == 304 else b"<html>status %d</html>\r\n" % code)
        elif head == "redirect":
            n = int(parts[1])
            if n <= 0 and "to" in query:
                self.answer(302, b"", [("Location", query["to"][0])])
            elif n <= 0:
                self.answer(200, b"<html>arrived</html>\r\n")
            else:
                rest = "?" + url.query if url.query else ""
                self.answer(302, b"", [("Location", "/redirect/%d%s" % (n - 1, rest))])
        elif head == "moved":
            target = query.get("to", ["/echo"])[0]
            self.answer(int(parts[1]), b"", [("Location", target)])
        elif head == "echo":
            self.answer(200, body)
        elif head == "bighead":
            size = int(parts[1])
            extra = [("X-Filler-%d" % i, "v" * 90) for i in range(size // 100 + 1)]
            self.answer(200, b"<html>big head</html>\r\n", extra)
        elif head == "interim":
            self.wfile.write(b"HTTP/1.1 102 Processing\r\n\r\n")
            self.wfile.flush()
            self.close_connection = True
        elif head == "silent":
            time.sleep(3600)
        elif head == "reason":
            self.wfile.write(b"HTTP/1.1 200 " + bytes.fromhex(parts[1]) +
                             b"\r\nContent-Length: 0\r\n\r\n")
            self.close_connection = True
        elif head == "head":
            self.wfile.write(bytes.fromhex(parts[1]))
            self.close_connection = True
        elif head == "longreason":
            words = "\u3042".encode("utf-8") * (int(parts[1]) // 3)
            self.wfile.write(b"HTTP/1.1 200 Long" + words + b"\r\nContent-Length: 0\r\n\r\n")
            self.close_connection = True
        elif head == "oddreason":
            self.wfile.write(b"HTTP/1.1 200 O\tK \xff\xfe\xe3\x81\x82\r\nContent-Length: 0\r\n\r\n")
            self.close_connection = True
        elif head in ("endless", "flood", "late"):
            if head == "late":
                time.sleep(int(parts[1]) / 1000.0)
                head = "endless"
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.end_headers()
            chunk = b"x" * (65536 if head == "flood" else 16) + b"\n"
            try:
                while True:
                    self.wfile.write(chunk)
                    self.wfile.flush()
                    if head == "endless":
                        time.sleep(0.2)
            except OSError:
                pass
            self.close_connection = True
        elif head == "auth":
            if self.headers.get("Authorization") == "Basic dXNlcjpzZWNyZXQ=":
                self.answer(200, b"<html>welcome</html>\r\n")
            else:
                self.answer(401, b"", [("WWW-Authenticate", 'Basic realm="kv"')])
        elif head == "digest":
            if (self.headers.get("Authorization") or "").startswith("Digest "):
                self.answer(200, b"<html>welcome</html>\r\n")
            else:
                challenge = 'Digest realm="kv", nonce="0123456789abcdef", qop="auth", algorithm=MD5'
                self.answer(401, b"", [("WWW-Authenticate", challenge)])
        elif head == "badstatus":
            self.wfile.write(b"HTTP/1.1 abc Strange\r\nContent-Length: 0\r\n\r\n")
            self.close_connection = True
        else:
            self.answer(404, b"<html>not found</html>\r\n")

    def do_CONNECT(self):
        # Logged like any request, so a tunnel asked of it as a proxy is seen; it opens none.
        self.record(b"")
        self.answer(502)

    do_GET = handle_any
    do_POST = handle_any
    do_HEAD = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    tls = None

    def verify_request(self, request, client_address):
        # Logged as accepted, before any byte is read: a client that connects and sends nothing
        # is seen too.
        with LOG_LOCK:
            with open(self.log_path + ".connections", "a") as log:
                log.write("%d\n" % client_address[1])
        return True

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so one stuck client blocks nobody.
        if self.tls is not None:
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        self.RequestHandlerClass(request, client_address, self)


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.log_path = sys.argv[1]
    if len(sys.argv) >= 5:
        server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls.load_cert_chain(sys.argv[3], sys.argv[4])
    with open(sys.argv[2] + ".tmp", "w") as port_file:
        port_file.write("%d\n" % server.server_address[1])
    os.rename(sys.argv[2] + ".tmp", sys.argv[2])
    server.serve_forever()


if __name__ == "__main__":
    main()
