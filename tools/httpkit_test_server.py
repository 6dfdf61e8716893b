#!/usr/bin/env python3
"""Loopback test server of the HTTP library's tests (Python 3 standard library).

    httpkit_test_server.py start --dir D --openssl PATH   # certificates, daemon, D/state.json
    httpkit_test_server.py serve --dir D                  # the daemon itself (foreground)
    httpkit_test_server.py stop --dir D

It listens on free ports of 127.0.0.1 only: plain HTTP, HTTPS with a
certificate for "localhost" and 127.0.0.1 signed by a test CA (made with
`openssl req`), HTTPS with a certificate of a foreign CA, and a proxy (CONNECT
tunnels and absolute-URI forwarding, which adds "Via: httpkit-test-proxy").

Requests carry ?tag=NAME so that tests running in parallel count only their
own connections: GET /stats?tag=NAME gives the distinct client connections
that served that tag, how many are still open and the highest number of
/sleep requests that ran at once.

Paths: /hello, /status/N, /bytes/N (N bytes of "x"), /echo (method, headers,
body as JSON), /json, /redirect?to=URL, /sleep/MS, /truncate/N (a fixed
reply cut after N bytes, then the connection closed; /truncate/full gives its
length), /dupheader, /cookie/set, /stats, /proxystats.

Canned replies: PUT /canned/KEY with {"SUBPATH": {"status": 200, "chunks": [text, ...],
"delay_ms": 100, "stall_after": N, "stall_ms": MS, "stall_times": T, "hold_ms": MS,
"length": N}}
makes every request to /canned/KEY/SUBPATH (query ignored) answer with the
chunks, written one by one with the delay between them and the connection
closed at the end (after hold_ms; with "length", a Content-Length that the
chunks may fall short of); the first T requests stall for MS after N
chunks. GET /cannedlog/KEY lists the requests received (method, path with
query, headers, body).
"""
import argparse
import http.server
import itertools
import json
import os
import select
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

import es_standin

TRUNCATED_REPLY = (b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 26\r\n\r\n"
                   b"abcdefghijklmnopqrstuvwxyz")

LOCK = threading.Lock()
CONNECTIONS = {}   # tag -> set of connection ids
OPEN = {}          # tag -> open connections
RUNNING = {}       # tag -> /sleep requests running
MAX_RUNNING = {}   # tag -> most /sleep requests at once
PROXY = {"connects": 0, "forwards": 0}
KEY_SETS = {}        # name -> key set body (JSON web key sets for the token tests)
KEY_SET_FETCHES = {} # name -> GETs of that key set
SERIALS = itertools.count(1)  # one per client connection (id() may be reused)
CANNED = {}        # key -> {subpath: reply}
CANNED_LOG = {}    # key -> [request]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "HttpKitTest/1"

    def log_message(self, *args):
        pass

    def setup(self):
        if isinstance(self.request, ssl.SSLSocket):
            try:
                self.request.do_handshake()
            except (ssl.SSLError, OSError):
                self.handshake_failed = True
        super().setup()
        self.tags = set()
        self.serial = next(SERIALS)

    def handle(self):
        if getattr(self, "handshake_failed", False):
            return
        try:
            super().handle()
        except (ConnectionError, ssl.SSLError, OSError):
            pass

    def finish(self):
        with LOCK:
            for tag in self.tags:
                OPEN[tag] -= 1
        try:
            super().finish()
        except (ConnectionError, ssl.SSLError, OSError):
            pass

    def body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().strip().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def reply(self, code, data=b"", content_type="text/plain", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def route(self):
        split = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(split.query)
        tag = query.get("tag", [""])[0]
        if tag and not split.path.startswith("/stats"):
            with LOCK:
                if tag not in self.tags:
                    self.tags.add(tag)
                    OPEN[tag] = OPEN.get(tag, 0) + 1
                CONNECTIONS.setdefault(tag, set()).add(self.serial)
        body = self.body()
        parts = [p for p in split.path.split("/") if p]
        head = parts[0] if parts else ""
        if head == "hello":
            self.reply(200, b"hello", "text/plain; charset=utf-8")
        elif head == "status":
            self.reply(int(parts[1]), b"status")
        elif head == "json":
            self.reply(200, b'{"a":1,"b":"x"}', "application/json")
        elif head == "echo":
            answer = {"method": self.command, "path": self.path,
                      "headers": {k.lower(): v for k, v in self.headers.items()},
                      "body": body.decode("utf-8", "replace")}
            self.reply(200, json.dumps(answer).encode(), "application/json")
        elif head == "redirect":
            self.reply(302, b"", extra=[("Location", query["to"][0])])
        elif head == "dupheader":
            self.reply(200, b"dup", extra=[("X-Dup", "first"), ("X-Dup", "second")])
        elif head == "cookie":
            self.reply(200, b"cookie", extra=[("Set-Cookie", "session=cookievalue; Path=/")])
        elif head == "sleep":
            with LOCK:
                RUNNING[tag] = RUNNING.get(tag, 0) + 1
                MAX_RUNNING[tag] = max(MAX_RUNNING.get(tag, 0), RUNNING[tag])
            time.sleep(int(parts[1]) / 1000.0)
            with LOCK:
                RUNNING[tag] -= 1
            self.reply(200, b"slept")
        elif head == "bytes":
            total = int(parts[1])
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(total))
            self.end_headers()
            block = b"x" * 65536
            sent = 0
            while sent < total and self.command != "HEAD":
                chunk = block[:min(len(block), total - sent)]
                self.wfile.write(chunk)
                sent += len(chunk)
        elif head == "truncate":
            if parts[1] == "full":
                self.reply(200, str(len(TRUNCATED_REPLY)).encode())
                return
            self.wfile.write(TRUNCATED_REPLY[:int(parts[1])])
            self.wfile.flush()
            self.close_connection = True
        elif head == "canned" and len(parts) == 2 and self.command == "PUT":
            with LOCK:
                CANNED[parts[1]] = json.loads(body)
                CANNED_LOG[parts[1]] = []
            self.reply(200, b"{}", "application/json")
        elif head == "canned" and len(parts) >= 2:
            self.canned(parts[1], "/".join(parts[2:]), body)
        elif head == "cannedlog":
            with LOCK:
                answer = json.dumps(CANNED_LOG.get(parts[1], [])).encode()
            self.reply(200, answer, "application/json")
        elif head == "stats":
            with LOCK:
                answer = {"connections": len(CONNECTIONS.get(tag, ())), "open": OPEN.get(tag, 0),
                          "max_running": MAX_RUNNING.get(tag, 0)}
            self.reply(200, json.dumps(answer).encode(), "application/json")
        elif head == "keyset":
            # A key set stored by a POST, served (and counted) by GETs.
            name = parts[1]
            with LOCK:
                if self.command == "POST":
                    KEY_SETS[name] = body
                    self.reply(200, b"stored")
                    return
                KEY_SET_FETCHES[name] = KEY_SET_FETCHES.get(name, 0) + 1
                stored = KEY_SETS.get(name)
            if stored is None:
                self.reply(404, b"no key set")
            else:
                self.reply(200, stored, "application/json")
        elif head == "keysetfetches":
            with LOCK:
                count = KEY_SET_FETCHES.get(parts[1], 0)
            self.reply(200, json.dumps({"count": count}).encode(), "application/json")
        elif head == "proxystats":
            with LOCK:
                self.reply(200, json.dumps(PROXY).encode(), "application/json")
        else:
            self.reply(404, b"not found")

    def canned(self, key, subpath, body):
        with LOCK:
            reply = CANNED.get(key, {}).get(subpath)
            log = CANNED_LOG.setdefault(key, [])
            log.append({"method": self.command, "path": self.path,
                        "headers": {k.lower(): v for k, v in self.headers.items()},
                        "body": body.decode("utf-8", "replace")})
            stall = reply is not None and len(
                [r for r in log if r["path"].split("?")[0] == self.path.split("?")[0]]
            ) <= reply.get("stall_times", 0)
        if reply is None:
            self.reply(404, b'{"error":"not_found","reason":"missing"}', "application/json")
            return
        self.send_response(reply.get("status", 200))
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        if "length" in reply:  # announced, and not sent whole: a dropped connection
            self.send_header("Content-Length", str(reply["length"]))
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        for index, chunk in enumerate(reply.get("chunks", [])):
            if stall and index == reply.get("stall_after", -1):
                time.sleep(reply.get("stall_ms", 0) / 1000.0)
                return
            if index > 0:
                time.sleep(reply.get("delay_ms", 0) / 1000.0)
            self.wfile.write(chunk.encode())
            self.wfile.flush()
        time.sleep(reply.get("hold_ms", 0) / 1000.0)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = route


class EsHandler(Handler):
    """The search-server stand-in (es_standin.py) behind the shared handler's
    connection, chunked-body and Expect handling."""
    server_version = "EsStandin/1"

    def route(self):
        status, value = es_standin.handle(self.command, self.path, self.body())
        if isinstance(value, str):  # the text tables of the cat API
            self.reply(status, value.encode(), "text/plain; charset=UTF-8")
            return
        data = b"" if value is None else json.dumps(value).encode()
        if self.command == "HEAD":
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.reply(status, data, "application/json; charset=UTF-8")

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = route


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    tls = None

    def get_request(self):
        sock, address = self.socket.accept()
        # Headers and body leave in separate writes: without this every reply
        # waits for the client's delayed acknowledgement.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.tls is not None:
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass


def pipe(a, b):
    sockets = [a, b]
    try:
        while True:
            ready, _, _ = select.select(sockets, [], [], 30)
            if not ready:
                return
            for s in ready:
                data = s.recv(65536)
                if not data:
                    return
                (b if s is a else a).sendall(data)
    except OSError:
        pass


class ProxyHandler(socketserver.BaseRequestHandler):
    def handle(self):
        client = self.request
        head = b""
        while b"\r\n\r\n" not in head:
            data = client.recv(65536)
            if not data:
                return
            head += data
        header, rest = head.split(b"\r\n\r\n", 1)
        lines = header.split(b"\r\n")
        method, target, version = lines[0].split(b" ", 2)
        if method == b"CONNECT":
            host, port = target.decode().rsplit(":", 1)
            with LOCK:
                PROXY["connects"] += 1
            upstream = socket.create_connection((host, int(port)))
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            if rest:
                upstream.sendall(rest)
        else:
            split = urllib.parse.urlsplit(target.decode())
            with LOCK:
                PROXY["forwards"] += 1
            upstream = socket.create_connection((split.hostname, split.port or 80))
            origin = (split.path or "/") + ("?" + split.query if split.query else "")
            first = b" ".join([method, origin.encode(), version])
            # One request per client connection: the reply ends with the
            # upstream close, and the next request opens a new connection.
            kept = [line for line in lines[1:] if not line.lower().startswith(
                (b"connection:", b"proxy-connection:"))]
            upstream.sendall(b"\r\n".join([first, b"Via: httpkit-test-proxy",
                                            b"Connection: close"] + kept) + b"\r\n\r\n" + rest)
        pipe(client, upstream)
        upstream.close()


class ProxyServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def run(command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def certificates_valid(directory, openssl):
    # The certificates of an earlier run are kept while they stay valid for a
    # day more; a build folder older than their 30 days gets new ones.
    for name in ("ca.pem", "server.pem", "foreign.pem"):
        path = os.path.join(directory, name)
        if not os.path.exists(path) or subprocess.run(
                [openssl, "x509", "-checkend", "86400", "-noout", "-in", path],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            return False
    return True


def make_certificates(directory, openssl):
    if certificates_valid(directory, openssl):
        return
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    san = "subjectAltName=DNS:localhost,IP:127.0.0.1"
    path = lambda name: os.path.join(directory, name)
    run([openssl, "req", "-x509", *ec, "-keyout", path("ca.key"), "-out", path("ca.pem"),
         "-days", "30", "-subj", "/CN=HttpKit Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
    run([openssl, "req", *ec, "-keyout", path("server.key"), "-out", path("server.csr"),
         "-subj", "/CN=localhost"])
    with open(path("server.ext"), "w") as ext:
        ext.write(san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run([openssl, "x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"),
         "-CAkey", path("ca.key"), "-CAcreateserial", "-out", path("server.pem"),
         "-days", "30", "-extfile", path("server.ext")])
    run([openssl, "req", "-x509", *ec, "-keyout", path("foreign.key"), "-out", path("foreign.pem"),
         "-days", "30", "-subj", "/CN=localhost", "-addext", san])


def serve(directory):
    path = lambda name: os.path.join(directory, name)
    servers = {}
    servers["http"] = Server(("127.0.0.1", 0), Handler)
    for name, cert in (("https", "server"), ("foreign", "foreign")):
        server = Server(("127.0.0.1", 0), Handler)
        server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls.load_cert_chain(path(cert + ".pem"), path(cert + ".key"))
        servers[name] = server
    servers["proxy"] = ProxyServer(("127.0.0.1", 0), ProxyHandler)
    servers["es"] = Server(("127.0.0.1", 0), EsHandler)
    for server in servers.values():
        threading.Thread(target=server.serve_forever, daemon=True).start()
    state = {name: server.server_address[1] for name, server in servers.items()}
    state.update(pid=os.getpid(), ca=path("ca.pem"))
    with open(path("state.json.tmp"), "w") as out:
        json.dump(state, out)
    os.replace(path("state.json.tmp"), path("state.json"))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    time.sleep(3600)  # never outlives a forgotten test run by long


def daemon_main(script, serve_function, description):
    """start / serve / stop of a loopback test daemon whose state is DIR/state.json."""
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["start", "serve", "stop"])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--openssl", default="openssl")
    args = parser.parse_args()
    directory = os.path.abspath(args.dir)
    state_file = os.path.join(directory, "state.json")
    if args.command == "serve":
        serve_function(directory)
    elif args.command == "stop":
        try:
            with open(state_file) as f:
                pid = int(json.load(f)["pid"])
            # A state file left by a run that never stopped (a reboot, an
            # interrupted ctest) names a pid that another process may hold by
            # now: only our own daemon of this directory is ended.
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                words = f.read().split(b"\0")
            if (os.path.basename(script).encode() in b" ".join(words) and b"serve" in words
                    and directory.encode() in words):
                os.kill(pid, signal.SIGTERM)
        except (OSError, ValueError, KeyError, TypeError):
            pass
        if os.path.exists(state_file):
            os.remove(state_file)
    else:
        os.makedirs(directory, exist_ok=True)
        subprocess.run([sys.executable, script, "stop", "--dir", directory])
        make_certificates(directory, args.openssl)
        log = open(os.path.join(directory, "server.log"), "w")
        subprocess.Popen([sys.executable, script, "serve", "--dir", directory],
                         stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        for _ in range(200):
            if os.path.exists(state_file):
                return 0
            time.sleep(0.05)
        print(description + " did not start", file=sys.stderr)
        return 1
    return 0


def main():
    return daemon_main(os.path.abspath(__file__), serve, "test server")


if __name__ == "__main__":
    sys.exit(main())
