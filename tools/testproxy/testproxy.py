#!/usr/bin/env python3
"""Loopback stand-in of the proxy service's geometry side (Python 3 standard library).

    testproxy.py start --dir D [--openssl PATH]   # certificates, daemon, D/state.json
    testproxy.py serve --dir D                    # the daemon itself (foreground)
    testproxy.py stop --dir D

It listens on free ports of 127.0.0.1: plain HTTP and HTTPS (a certificate for
"localhost" and 127.0.0.1 signed by the test CA in D/ca.pem). HTTP/1.1 with
keep-alive: every answer has a Content-Length.

Tests running in parallel each use their own space: every path begins with
/t/TAG/, and each tag has its own configuration, folder and request log.

  POST /_control/TAG        JSON configuration of the tag (replaces the old):
       {"root": FOLDER, "token": "T", "user": "U", "password": "P",
        "project": "PID", "web": false, "visiblers": [ids],
        "faults": [{"match": "text in the path", "kind": ..., "count": 1, ...}]}
  GET  /_control/TAG/log    the requests of the tag: method, path, query, headers, body size,
                            client port (one per connection), a prefetch's parsed record

Served under /t/TAG/ (FOLDER laid out as the proxy's root):
  GET  sourcemodelpool/PID-MIRROR/data/N/FILE   FOLDER/sourcemodelpool/PID-MIRROR/data/N/FILE
  POST client/prefetch.cgi[?buildid=&projectid=] body: str server version, str build
       version, str mirror version, u32 n, n x (u32 id, u32 version) (str = u32 length
       + bytes); answer per file in order: u32 size, u64 key (id << 32 | version, bit 63
       for web files), bytes. The project is "projectid" or the tag's "project".
  GET  client/getvisiblersetlist.cgi             {"visiblersetlist": the tag's "visiblers"}
  GET  builddata/BUILDID/NAME                    FOLDER/builddata/BUILDID/NAME
  POST client/md_processquery.cgi                SQL over HTTP (sqloverhttp.py) on the tag's
       "pg" database (psycopg2 connect keywords: host, port, dbname, user); an error
       answers 500 with its text

Data session (no authentication for open; heartbeat and close need the bearer
token that open handed out). The tag's "datasession" object sets the answers:
{"end_of_life": seconds from now (600), "interval": seconds (600), "renew": a
heartbeat asking "renewaccesstoken" gets a new token (true), "messages": [objects
given out one per heartbeat], "secret": HS256 key, "pglogin", "pgpwd",
"sessionid", "srcmodelpoolver", "buildproperties": {...}}.
  POST datasession/open.cgi       {"accesstoken", "buildproperties",
       "data_session_end_of_life", "data_session_max_heartbeat_interval_sec"}
  POST datasession/heartbeat.cgi  {} or a new token with both times, and a
       "proxymessage" while messages are left
  POST datasession/close.cgi      {}
The faults above apply (status with a long body, empty, drip, ...), and
"fields" (values) replaces members of the answer, for bad types or missing keys
(a value null removes the member).

Authentication: "Authorization: Bearer T" or basic authentication with U and P
(whichever the tag configures), or a bearer token the tag's data session handed
out; anything else is 401 with a body.

Faults, for the first "count" requests whose path contains "match":
  status (code, body)  the status with a text body
  type (type)          the right body with another content type
  empty                200 with no body
  garbage (body)       200 with that body in place of the file's bytes
  truncate (bytes)     announces the whole body, sends that many bytes, closes
  drop                 closes the connection without an answer
  drip (chunk, delay_ms)  the body in small pieces with a pause between them
  extra                prefetch: one more file than requested
  reorder              prefetch: the first two files swapped
  zero (index)         prefetch: that file sent with size 0
  any fault may carry "delay_ms": the answer waits that long first
  barrier (parties, timeout)  holds each request until "parties" requests of the tag
                       wait together (the log says "barrier": true) or the timeout
                       passes ("barrier": false), then answers normally
"""
import http.server
import json
import os
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import base64

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from httpkit_test_server import daemon_main  # noqa: E402  (one daemon control for the test servers)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sqloverhttp  # noqa: E402

LOCK = threading.Lock()
CONFIG = {}   # tag -> configuration
LOG = {}      # tag -> [request]
BARRIERS = {}  # tag -> threading.Barrier of its "barrier" fault
SESSIONS = {}  # tag -> data-session tokens handed out and messages left


class Drop(Exception):
    pass


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def hs256_token(secret, claims):
    import hashlib
    import hmac
    head = b64url(json.dumps({"alg": "HS256", "typ": "JWT"}).encode())
    body = b64url(json.dumps(claims).encode())
    mac = hmac.new(secret.encode(), (head + "." + body).encode(), hashlib.sha256).digest()
    return head + "." + body + "." + b64url(mac)


def take_fault(tag, path):
    with LOCK:
        for fault in CONFIG.get(tag, {}).get("faults", []):
            if fault.get("match", "") in path and fault.get("count", 1) > 0:
                fault["count"] = fault.get("count", 1) - 1
                return dict(fault)
    return None


def pool_folder(config, project, mirror):
    return os.path.join(config.get("root", ""), "sourcemodelpool", project + "-" + mirror)


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def parse_prefetch(body):
    offset = 0

    def take(size):
        nonlocal offset
        if offset + size > len(body):
            raise ValueError("short prefetch request")
        piece = body[offset:offset + size]
        offset += size
        return piece

    def text():
        (length,) = struct.unpack("<I", take(4))
        return take(length).decode("utf-8", "replace")

    server_version, build_version, mirror = text(), text(), text()
    (count,) = struct.unpack("<I", take(4))
    files = [struct.unpack("<II", take(8)) for _ in range(count)]
    return server_version, build_version, mirror, files


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TestProxy/1"
    # Headers and body leave in two writes: without TCP_NODELAY the body
    # waits for the client's delayed ACK (40 ms per keep-alive request).
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def send_body(self, code, body, content_type="application/octet-stream", fault=None):
        kind = fault.get("kind") if fault else None
        if kind == "drop":
            raise Drop()
        if kind == "status":
            code = fault.get("code", 404)
            body = fault.get("body", "").encode()
            content_type = "text/plain"
        elif kind == "type":
            content_type = fault.get("type", "text/html")
        elif kind == "empty":
            body = b""
        elif kind == "garbage":
            body = fault.get("body", "garbage").encode()
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if kind == "truncate":
            self.wfile.write(body[:fault.get("bytes", len(body) // 2)])
            self.wfile.flush()
            raise Drop()
        if kind == "drip":
            chunk = max(1, fault.get("chunk", 16))
            for start in range(0, len(body), chunk):
                self.wfile.write(body[start:start + chunk])
                self.wfile.flush()
                time.sleep(fault.get("delay_ms", 100) / 1000.0)
            return
        self.wfile.write(body)

    def authorised(self, config, tag):
        header = self.headers.get("Authorization", "")
        if config.get("token") and header == "Bearer " + config["token"]:
            return True
        # As the proxy does, the tokens the tag's data session handed out
        # open its geometry side too.
        if header.startswith("Bearer "):
            with LOCK:
                if header[7:] in SESSIONS.get(tag, {}).get("tokens", []):
                    return True
        if config.get("user") is not None and header.startswith("Basic "):
            try:
                user, _, password = base64.b64decode(header[6:]).decode().partition(":")
            except ValueError:
                return False
            return user == config["user"] and password == config.get("password", "")
        return False

    def control(self, method, parts, body):
        tag = parts[1] if len(parts) > 1 else ""
        if method == "POST" and len(parts) == 2:
            with LOCK:
                CONFIG[tag] = json.loads(body or b"{}")
                LOG[tag] = []
                BARRIERS.pop(tag, None)
                SESSIONS.pop(tag, None)
                for fault in CONFIG[tag].get("faults", []):
                    if fault.get("kind") == "barrier":
                        BARRIERS[tag] = threading.Barrier(fault.get("parties", 2), timeout=fault.get("timeout", 5))
            return self.send_body(200, b"{}", "application/json")
        if method == "GET" and len(parts) == 3 and parts[2] == "log":
            with LOCK:
                text = json.dumps(LOG.get(tag, [])).encode()
            return self.send_body(200, text, "application/json")
        return self.send_body(404, b"no such control", "text/plain")

    def serve(self, method):
        split = urllib.parse.urlsplit(self.path)
        parts = [urllib.parse.unquote(p) for p in split.path.split("/") if p]
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        if parts and parts[0] == "_control":
            return self.control(method, parts, body)
        if len(parts) < 3 or parts[0] != "t":
            return self.send_body(404, b"unknown path", "text/plain")
        tag, rest = parts[1], parts[2:]
        query = dict(urllib.parse.parse_qsl(split.query))
        self.entry = {"method": method, "path": "/".join(rest), "query": query,
                      "headers": dict(self.headers.items()), "body": len(body), "client": self.client_address[1]}
        with LOCK:
            config = dict(CONFIG.get(tag, {}))
            LOG.setdefault(tag, []).append(self.entry)
        if rest and rest[0] == "datasession":
            return self.datasession(tag, config, rest, body)
        if not self.authorised(config, tag):
            return self.send_body(401, b"unauthorized request", "text/plain")
        fault = take_fault(tag, "/".join(rest))
        if fault and fault.get("kind") == "barrier":
            try:
                BARRIERS[tag].wait()
                met = True
            except (threading.BrokenBarrierError, KeyError):
                met = False
            with LOCK:
                self.entry["barrier"] = met
            fault = None
        if fault and fault.get("delay_ms") and fault.get("kind") != "drip":
            time.sleep(fault["delay_ms"] / 1000.0)
        root = config.get("root", "")
        if method == "GET" and rest[0] in ("sourcemodelpool", "builddata") and ".." not in rest:
            data = read_file(os.path.join(root, *rest))
            if data is None:
                return self.send_body(404, b"no such file " + "/".join(rest).encode(), "text/plain", fault)
            return self.send_body(200, data, fault=fault)
        if method == "GET" and rest == ["client", "getvisiblersetlist.cgi"]:
            text = json.dumps({"visiblersetlist": config.get("visiblers", [])}).encode()
            return self.send_body(200, text, "application/json", fault)
        if method == "POST" and rest == ["client", "md_processquery.cgi"]:
            try:
                reply = sqloverhttp.run(config.get("pg", {}), body)
            except Exception as error:  # the statement's or the envelope's fault, told to the client
                return self.send_body(500, str(error).encode(), "text/plain", fault)
            return self.send_body(200, reply, fault=fault)
        if method == "POST" and rest == ["client", "prefetch.cgi"]:
            return self.prefetch(config, query, body, fault)
        return self.send_body(404, b"unknown request", "text/plain", fault)

    def datasession(self, tag, config, rest, body):
        settings = config.get("datasession", {})
        fault = take_fault(tag, "/".join(rest))
        if fault and fault.get("delay_ms") and fault.get("kind") != "drip":
            time.sleep(fault["delay_ms"] / 1000.0)
        try:
            request = json.loads(body or b"{}")
        except ValueError:
            return self.send_body(400, b"bad json", "text/plain")
        with LOCK:
            self.entry["json"] = request
            state = SESSIONS.setdefault(tag, {"tokens": [], "messages": list(settings.get("messages", []))})

        def token():
            claims = {key: settings.get(key, key + "-value")
                      for key in ("pglogin", "pgpwd", "sessionid", "srcmodelpoolver")}
            claims = {k: v for k, v in claims.items() if v is not None}
            claims["n"] = len(state["tokens"])
            made = hs256_token(settings.get("secret", "test-secret"), claims)
            state["tokens"].append(made)
            return made

        def times(answer):
            answer["data_session_end_of_life"] = int(time.time()) + settings.get("end_of_life", 600)
            answer["data_session_max_heartbeat_interval_sec"] = settings.get("interval", 600)

        name = rest[1] if len(rest) > 1 else ""
        if name == "open.cgi":
            answer = {"accesstoken": token(), "buildproperties": settings.get("buildproperties", {"build": "b1"})}
            times(answer)
        else:
            header = self.headers.get("Authorization", "")
            with LOCK:
                known = header.startswith("Bearer ") and header[7:] in state["tokens"]
            if not known:
                return self.send_body(401, b"unknown data session", "text/plain")
            answer = {}
            if name == "heartbeat.cgi":
                if request.get("renewaccesstoken") and settings.get("renew", True):
                    answer["accesstoken"] = token()
                    times(answer)
                with LOCK:
                    if state["messages"]:
                        answer["proxymessage"] = state["messages"].pop(0)
            elif name != "close.cgi":
                return self.send_body(404, b"unknown request", "text/plain")
        for key, value in (fault or {}).get("fields", {}).items():
            if value is None:
                answer.pop(key, None)
            else:
                answer[key] = value
        return self.send_body(200, json.dumps(answer).encode(), "application/json", fault)

    def prefetch(self, config, query, body, fault):
        try:
            server_version, build_version, mirror, files = parse_prefetch(body)
        except ValueError as error:
            return self.send_body(400, str(error).encode(), "text/plain")
        with LOCK:
            self.entry["prefetch"] = {"server": server_version, "build": build_version, "mirror": mirror,
                                        "files": [list(f) for f in files]}
        project = query.get("projectid", config.get("project", ""))
        folder = pool_folder(config, project, mirror)
        web = bool(config.get("web"))
        entries = []
        for model, version in files:
            name = "%d_%d.%s" % (model, version, "ofgeom.web" if web else "qub")
            data = read_file(os.path.join(folder, "data", str(model % 2048), name))
            if data is None:
                return self.send_body(404, ("no such file " + name).encode(), "text/plain")
            key = (model << 32) | version | ((1 << 63) if web else 0)
            entries.append([key, data])
        kind = fault.get("kind") if fault else None
        if kind == "extra" and entries:
            entries.append(list(entries[-1]))
        elif kind == "reorder" and len(entries) > 1:
            entries[0], entries[1] = entries[1], entries[0]
        elif kind == "zero" and entries:
            entries[min(fault.get("index", 0), len(entries) - 1)][1] = b""
        stream = b"".join(struct.pack("<IQ", len(data), key) + data for key, data in entries)
        return self.send_body(200, stream, fault=fault if kind not in ("extra", "reorder", "zero") else None)

    def handle_one(self, method):
        try:
            self.serve(method)
        except Drop:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def do_GET(self):
        self.handle_one("GET")

    def do_POST(self):
        self.handle_one("POST")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    tls = None

    def get_request(self):
        sock, address = super().get_request()
        if self.tls is not None:
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address


def serve(directory):
    path = lambda name: os.path.join(directory, name)
    plain = Server(("127.0.0.1", 0), Handler)
    secure = Server(("127.0.0.1", 0), Handler)
    secure.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    secure.tls.load_cert_chain(path("server.pem"), path("server.key"))
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    state = {"http": plain.server_address[1], "https": secure.server_address[1], "pid": os.getpid(),
             "ca": path("ca.pem")}
    with open(path("state.json.tmp"), "w") as out:
        json.dump(state, out)
    os.replace(path("state.json.tmp"), path("state.json"))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    time.sleep(3600)  # never outlives a forgotten test run by long


def main():
    return daemon_main(os.path.abspath(__file__), serve, "test proxy")


if __name__ == "__main__":
    sys.exit(main())
