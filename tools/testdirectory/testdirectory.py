#!/usr/bin/env python3
"""Loopback stand-in of the directory server for the hub's tests (Python 3 standard library).

    testdirectory.py start --dir D [--openssl PATH]   # certificates, keys, daemon, D/state.json
    testdirectory.py serve --dir D                    # the daemon itself (foreground)
    testdirectory.py stop --dir D

D/state.json: {"https": port, "untrusted": port, "untrusted2": port, "pid", "ca", "keys"}.
"https" has the certificate for "localhost" signed by the test CA D/ca.pem and
listens on 127.0.0.1 and ::1 with the same port (the client's address family is
logged, and gives the access token's "iphash"); "untrusted" and "untrusted2"
(127.0.0.1 only) serve the same requests with certificates of a foreign CA.

D/directory.keys (mode 0600, made anew at each start): the two secrets shared
with the hub, one "name=value" line each: "nativetoken" (HS256 key of the
hub's native tokens, checked here) and "timebase" (HMAC-SHA256 key of the time
check's "hash").

Tests running in parallel each use their own space: the directory URL is
https://localhost:PORT/t/TAG (a URL without /t/TAG is the tag ""). Each tag has
its own configuration, sessions, tokens and request log.

  POST /_control/TAG              JSON configuration (replaces the old, clears sessions and log)
  GET  /_control/TAG/log          the requests: method, path (after the tag), query, headers,
                                  "family" (4 or 6), "native" (native-token check), "status"
  POST /_control/TAG/signin?sessionid=S   signs the session in as the browser would
  POST /_control/TAG/expire       withdraws every access token of the tag (a session
                                  that ended on the directory's side: renewals are 401)

Configuration members (all optional):
  "clock_offset"   seconds added to this machine's clock for the directory's time (0)
  "time_text"      the "time" text of the time check in place of the directory's time
  "hash_mode"      "full" (HMAC of time + challenge), "challenge" (of the challenge only),
                   "time" (of the time only), "wrongkey"
  "feature"        "version"/"feature" of the client version ("6.0")
  "updates"        the "updates" list of the client version ([])
  "signin_delay_ms" delay between the authenticate page and the signed-in state (0)
  "poll_wait_sec"  longest wait of a sign-in poll for a pending session (its "timeoutsec")
  "max_age"        validity of the directory access tokens (3600): the session's expiry
                   as the hub learns it; a token past it is refused here too
  "sub", "subinfo" the user's "sub" ("user-1") and further "subinfo" members
  "picture"        true: "subinfo"/"picture" names D's picture (default); false: absent;
                   a string: that URL
  "picture_size"   picture.png answers this many bytes (the PNG, then zeros) instead
  "iphash"         the access token's "iphash" claim (default "ip" + the client's family;
                   null: no claim)
  "clientmaxidledurationsec", "buildrentsec"   sign-in reply members (900, 86400)
  "buildlist"      the build list reply
  "proxyaccess"    the proxy access reply (both token types)
  "check_native"   false: native tokens are not checked (true)
  "faults": [{"match": text in "path?query", "count": answers (1; -1 for ever),
              "status": code, "ipc_error": code, "ipc_error_info": text, "body": raw text,
              "fields": {member: value or null to remove}, "drop": true, "delay_ms": N}]
      status alone answers {"more": {"ipc_error", "ipc_error_info"}} (or "body" when given);
      body alone answers 200 with that text; fields edits the normal answer; drop closes
      the connection unanswered; delay_ms waits first.

Served under /t/TAG/:
  GET directoryapi/getversion?timebasechallenge=C       {"timebase": {"hash", "time"}}
  GET directoryapi/getclientversion                     {"updates", "version": {"feature"}}
  GET directoryapi/directorysession/authenticate?sessionid=&appdata=&redirecturl=&claims=
      &nativetoken=                                     sign-in page: the session signs in
  GET directoryapi/directorysession/onauthenticationdone   the page after it
  GET directoryapi/directorysession/heartbeat?sessionid=S&timeoutsec=&nativetoken=
      sign-in poll: 400 EC_UnknownSessionId before the page was seen, 408 after
      waiting for a pending session, 200 {"accesstoken", "max_age", "subinfo",
      "clientmaxidledurationsec", "buildrentsec"} once signed in
  GET directoryapi/directorysession/heartbeat?accesstoken=A&timeoutsec=0&nativetoken=
      renewal: {"accesstoken", "max_age"}; an unknown or expired token is 401
  GET directoryapi/directorysession/close?forceuserconsentonnextlogin=   Bearer; {} and
      the session's tokens are withdrawn
  GET directoryapi/client/getbuildlist                  Bearer; the "buildlist"
  GET directoryapi/client/getproxyaccesstoken?buildid=&tokentype=   Bearer; the "proxyaccess"
  GET picture.png                                       the user's picture (a PNG)
A native token that does not verify is 400 EC_InvalidNativeToken; its expiry is
checked when a token is first seen (the sign-in poll sends one token for all its
tries).
"""
import base64
import hashlib
import hmac
import json
import os
import secrets
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from httpkit_test_server import daemon_main  # noqa: E402  (one daemon control for the test servers)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testproxy"))
# The proxy's stand-in lends its request loop (dropped connections), its TLS
# server and its token maker.
import testproxy  # noqa: E402
from testproxy import Drop, b64url, hs256_token  # noqa: E402

LOCK = threading.Lock()
CHANGED = threading.Condition(LOCK)  # a session signed in
CONFIG = {}    # tag -> configuration
LOG = {}       # tag -> [request]
STATE = {}     # tag -> {"sessions": {id: "pending" | "signedin"}, "tokens": {token: record}, "seen": set}
KEYS = {}      # "nativetoken", "timebase" -> bytes
ACCESS_SECRET = secrets.token_hex(32)  # signs the directory's own access tokens

DEFAULT_BUILDLIST = {
    "builds": {"b1": {"buildid": "b1", "buildcomment": "First build", "generationdate": "2026-01-02T03:04:05",
                      "projectid": "p1", "projectcomment": "Project one", "tags": ["t1"],
                      "download": True, "haspack": True}},
    "tags": ["t1"], "teams": {"team1": "Team one"},
}


def default_proxyaccess(build_id):
    return {"proxies": [{"portcouch": 5984, "portelasticsearch": 9200, "porthttp": 443, "portpg": 5432,
                         "url": "localhost", "label": "proxy-1", "build_access_token": "bat-" + build_id,
                         "haspack": True, "hasweb": False, "couchserverpath": "/couch",
                         "elasticsearchserverpath": "/es", "fileserverpath": "/fs/data"}],
            "buildproperties": {"buildid": build_id, "buildversion": "8.0"}}


def picture_bytes():
    """A 1 x 1 red PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))


def b64url_decode(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def hs256_claims(key, token):
    """The claims of an HS256 token signed with key, or a text saying why not."""
    parts = token.split(".")
    if len(parts) != 3:
        return "not a token"
    try:
        head = json.loads(b64url_decode(parts[0]))
        claims = json.loads(b64url_decode(parts[1]))
        mac = b64url_decode(parts[2])
    except ValueError:
        return "undecodable"
    if not isinstance(head, dict) or head.get("alg") != "HS256" or not isinstance(claims, dict):
        return "not HS256"
    expected = hmac.new(key, (parts[0] + "." + parts[1]).encode(), hashlib.sha256).digest()
    if not hmac.compare_digest(mac, expected):
        return "signature mismatch"
    return claims


def read_keys(path):
    keys = {}
    with open(path, "rb") as f:
        for line in f.read().split(b"\n"):
            name, sep, value = line.rstrip(b"\r").partition(b"=")
            if sep:
                keys[name.decode()] = value
    return keys


def write_keys(path):
    keys = {"nativetoken": secrets.token_hex(32).encode(), "timebase": secrets.token_hex(32).encode()}
    fd = os.open(path + ".tmp", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.fchmod(fd, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(b"".join(name.encode() + b"=" + value + b"\n" for name, value in keys.items()))
    os.replace(path + ".tmp", path)


def take_fault(tag, target):
    with LOCK:
        for fault in CONFIG.get(tag, {}).get("faults", []):
            left = fault.get("count", 1)
            if fault.get("match", "") in target and left != 0:
                if left > 0:
                    fault["count"] = left - 1
                return dict(fault)
    return None


class Handler(testproxy.Handler):
    """The directory's requests in the request loop of the proxy's stand-in."""
    server_version = "TestDirectory/1"

    def send(self, code, body, content_type="application/json"):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        self.entry["status"] = code
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def error(self, code, ipc_error, info=""):
        return self.send(code, {"more": {"ipc_error": ipc_error, "ipc_error_info": info}})

    def now(self, config):
        return int(time.time()) + int(config.get("clock_offset", 0))

    def handle_one(self, method):
        self.entry = {}
        super().handle_one(method)

    def serve(self, method):
        split = urllib.parse.urlsplit(self.path)
        parts = [urllib.parse.unquote(p) for p in split.path.split("/") if p]
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        if parts and parts[0] == "_control":
            return self.control(method, parts[1:], split.query, body)
        tag = ""
        if len(parts) >= 2 and parts[0] == "t":
            tag, parts = parts[1], parts[2:]
        query = dict(urllib.parse.parse_qsl(split.query, keep_blank_values=True))
        family = 6 if self.connection.family == socket.AF_INET6 else 4
        self.entry = {"method": method, "path": "/".join(parts), "query": query,
                      "headers": dict(self.headers.items()), "family": family}
        with LOCK:
            config = CONFIG.setdefault(tag, {})
            state = STATE.setdefault(tag, {"sessions": {}, "tokens": {}, "seen": set()})
            LOG.setdefault(tag, []).append(self.entry)
        if parts == ["picture.png"]:
            picture = picture_bytes()
            size = int(config.get("picture_size", len(picture)))
            return self.send(200, picture[:size] + bytes(max(0, size - len(picture))), "image/png")
        if method != "GET" or len(parts) < 2 or parts[0] != "directoryapi":
            return self.send(404, "unknown request", "text/plain")
        operation = "/".join(parts[1:])
        fault = take_fault(tag, operation + "?" + split.query)
        if fault and fault.get("delay_ms"):
            time.sleep(fault["delay_ms"] / 1000.0)
        if fault and fault.get("drop"):
            raise Drop()
        if fault and "status" in fault:
            if "body" in fault:
                return self.send(fault["status"], fault["body"], "text/plain")
            return self.error(fault["status"], fault.get("ipc_error", ""), fault.get("ipc_error_info", ""))
        if fault and "body" in fault:
            return self.send(200, fault["body"], "application/json")
        answer = self.answer(tag, config, state, operation, query)
        if answer is None:
            return
        for key, value in (fault or {}).get("fields", {}).items():
            if value is None:
                answer.pop(key, None)
            else:
                answer[key] = value
        return self.send(200, answer)

    def native_ok(self, config, state, query):
        """Checks the "nativetoken" parameter; answers 400 and returns False when it fails."""
        token = query.get("nativetoken", "")
        claims = hs256_claims(KEYS["nativetoken"], token)
        if isinstance(claims, dict):
            with LOCK:
                first = token not in state["seen"]
                state["seen"].add(token)
            if claims.get("access:native") is not True or claims.get("tokentype") != "TT_Private":
                claims = "not a native token"
            elif first and not (isinstance(claims.get("exp"), int) and claims["exp"] >= self.now(config)):
                claims = "expired"
        self.entry["native"] = "ok" if isinstance(claims, dict) else claims
        if isinstance(claims, dict) or config.get("check_native", True) is False:
            return True
        self.error(400, "EC_InvalidNativeToken", self.entry["native"])
        return False

    def bearer(self, config, state):
        """The record of the bearer token, or None after answering 401."""
        header = self.headers.get("Authorization", "")
        with LOCK:
            record = state["tokens"].get(header[7:]) if header.startswith("Bearer ") else None
        if record is None or record["exp"] < self.now(config):
            self.send(401, "unknown or expired access token", "text/plain")
            return None
        return record

    def access_token(self, config, state, session_id):
        """A new directory access token of the session."""
        exp = self.now(config) + int(config.get("max_age", 3600))
        claims = {"sub": config.get("sub", "user-1"), "sessionid": session_id, "exp": exp,
                  "iat": self.now(config), "salt": b64url(secrets.token_bytes(6))}
        iphash = config.get("iphash", "ip%d" % self.entry["family"])
        if iphash is not None:
            claims["iphash"] = iphash
        token = hs256_token(ACCESS_SECRET, claims)
        with LOCK:
            state["tokens"][token] = {"session": session_id, "exp": exp}
        return token

    def answer(self, tag, config, state, operation, query):
        """The JSON answer of a directory request; None when already answered."""
        if operation == "getversion":
            challenge = query.get("timebasechallenge", "")
            server_time = str(self.now(config))
            time_text = str(config.get("time_text", server_time))
            mode = config.get("hash_mode", "full")
            message = {"full": time_text + challenge, "challenge": challenge, "time": time_text,
                       "wrongkey": time_text + challenge}.get(mode, time_text + challenge)
            key = KEYS["timebase"] if mode != "wrongkey" else b"not-the-key"
            digest = base64.b64encode(hmac.new(key, message.encode(), hashlib.sha256).digest()).decode()
            return {"timebase": {"hash": digest, "time": time_text}}
        if operation == "getclientversion":
            return {"updates": config.get("updates", []), "version": {"feature": config.get("feature", "6.0")}}
        if operation == "directorysession/authenticate":
            if not self.native_ok(config, state, query):
                return None
            session_id = query.get("sessionid", "")
            if not session_id:
                return self.error(400, "EC_UnknownSessionId", "no session id")
            self.sign_in(tag, session_id, config.get("signin_delay_ms", 0))
            self.send(200, "<html><body>Signed in.</body></html>", "text/html")
            return None
        if operation == "directorysession/onauthenticationdone":
            self.send(200, "<html><body>You may close this page.</body></html>", "text/html")
            return None
        if operation == "directorysession/heartbeat":
            if not self.native_ok(config, state, query):
                return None
            if "sessionid" in query:
                return self.poll(config, state, query)
            with LOCK:
                record = state["tokens"].get(query.get("accesstoken", ""))
            if record is None or record["exp"] < self.now(config):
                self.send(401, "unknown or expired access token", "text/plain")
                return None
            return {"accesstoken": self.access_token(config, state, record["session"]),
                    "max_age": int(config.get("max_age", 3600))}
        if operation == "directorysession/close":
            record = self.bearer(config, state)
            if record is None:
                return None
            with LOCK:
                for token in [t for t, r in state["tokens"].items() if r["session"] == record["session"]]:
                    del state["tokens"][token]
                state["sessions"].pop(record["session"], None)
            return {}
        if operation == "client/getbuildlist":
            if self.bearer(config, state) is None:
                return None
            return json.loads(json.dumps(config.get("buildlist", DEFAULT_BUILDLIST)))
        if operation == "client/getproxyaccesstoken":
            if self.bearer(config, state) is None:
                return None
            build_id = query.get("buildid", "")
            return json.loads(json.dumps(config.get("proxyaccess", default_proxyaccess(build_id))))
        self.send(404, "unknown request", "text/plain")
        return None

    def poll(self, config, state, query):
        session_id = query["sessionid"]
        try:
            wait = float(config.get("poll_wait_sec", query.get("timeoutsec", "10")))
        except ValueError:
            wait = 10.0
        deadline = time.monotonic() + min(max(wait, 0.0), 10.0)
        with LOCK:
            while state["sessions"].get(session_id) == "pending" and time.monotonic() < deadline:
                CHANGED.wait(deadline - time.monotonic())
            status = state["sessions"].get(session_id)
        if status is None:
            self.error(400, "EC_UnknownSessionId", "unknown session " + session_id)
            return None
        if status == "pending":
            self.send(408, "sign-in still pending", "text/plain")
            return None
        subinfo = {"sub": config.get("sub", "user-1"), "name": "Test User"}
        subinfo.update(config.get("subinfo", {}))
        picture = config.get("picture", True)
        if picture is True:
            host = self.headers.get("Host", "localhost")
            tag_path = "/t/" + urllib.parse.quote(self.tag_of_path()) if self.tag_of_path() else ""
            subinfo["picture"] = "https://" + host + tag_path + "/picture.png"
        elif isinstance(picture, str):
            subinfo["picture"] = picture
        return {"accesstoken": self.access_token(config, state, session_id),
                "max_age": int(config.get("max_age", 3600)), "subinfo": subinfo,
                "clientmaxidledurationsec": config.get("clientmaxidledurationsec", 900),
                "buildrentsec": config.get("buildrentsec", 86400)}

    def tag_of_path(self):
        parts = [urllib.parse.unquote(p) for p in urllib.parse.urlsplit(self.path).path.split("/") if p]
        return parts[1] if len(parts) >= 2 and parts[0] == "t" else ""

    @staticmethod
    def sign_in(tag, session_id, delay_ms):
        def signed_in():
            with LOCK:
                sessions = STATE.setdefault(tag, {"sessions": {}, "tokens": {}, "seen": set()})["sessions"]
                if sessions.get(session_id) == "pending":
                    sessions[session_id] = "signedin"
                    CHANGED.notify_all()
        with LOCK:
            STATE.setdefault(tag, {"sessions": {}, "tokens": {}, "seen": set()})["sessions"][session_id] = "pending"
        if delay_ms:
            threading.Timer(delay_ms / 1000.0, signed_in).start()
        else:
            signed_in()

    def control(self, method, parts, query_text, body):
        tag = parts[0] if parts else ""
        if method == "POST" and len(parts) == 1:
            try:
                config = json.loads(body or b"{}")
            except ValueError:
                return self.send(400, "configuration is not JSON", "text/plain")
            if not isinstance(config, dict):
                return self.send(400, "configuration is not a JSON object", "text/plain")
            with LOCK:
                CONFIG[tag] = config
                LOG[tag] = []
                STATE[tag] = {"sessions": {}, "tokens": {}, "seen": set()}
            return self.send(200, {})
        if method == "GET" and parts[1:] == ["log"]:
            with LOCK:
                text = json.dumps(LOG.get(tag, []))
            return self.send(200, text)
        if method == "POST" and parts[1:] == ["signin"]:
            session_id = dict(urllib.parse.parse_qsl(query_text)).get("sessionid", "")
            with LOCK:
                delay = CONFIG.get(tag, {}).get("signin_delay_ms", 0)
            self.sign_in(tag, session_id, delay)
            return self.send(200, {})
        if method == "POST" and parts[1:] == ["expire"]:
            with LOCK:
                STATE.setdefault(tag, {"sessions": {}, "tokens": {}, "seen": set()})["tokens"].clear()
            return self.send(200, {})
        return self.send(404, "no such control", "text/plain")


class Server(testproxy.Server):
    def handle_error(self, request, client_address):
        pass  # failed handshakes on the untrusted ports are the tests' own doing


class Server6(Server):
    address_family = socket.AF_INET6


def tls_context(directory, cert):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(directory, cert + ".pem"), os.path.join(directory, cert + ".key"))
    return context


def dual_stack(context):
    """Servers on 127.0.0.1 and ::1 with one free port."""
    for _ in range(50):
        four = Server(("127.0.0.1", 0), Handler)
        try:
            six = Server6(("::1", four.server_address[1]), Handler)
        except OSError:
            four.server_close()
            continue
        four.tls = six.tls = context
        return [four, six]
    raise OSError("no port free on both 127.0.0.1 and ::1")


def serve(directory):
    path = lambda name: os.path.join(directory, name)
    write_keys(path("directory.keys"))
    KEYS.update(read_keys(path("directory.keys")))
    trusted = dual_stack(tls_context(directory, "server"))
    untrusted = [Server(("127.0.0.1", 0), Handler) for _ in range(2)]
    for server in untrusted:
        server.tls = tls_context(directory, "foreign")
    for server in trusted + untrusted:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    state = {"https": trusted[0].server_address[1], "untrusted": untrusted[0].server_address[1],
             "untrusted2": untrusted[1].server_address[1], "pid": os.getpid(), "ca": path("ca.pem"),
             "keys": path("directory.keys")}
    with open(path("state.json.tmp"), "w") as out:
        json.dump(state, out)
    os.replace(path("state.json.tmp"), path("state.json"))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    time.sleep(3600)  # never outlives a forgotten test run by long


def main():
    return daemon_main(os.path.abspath(__file__), serve, "test directory")


if __name__ == "__main__":
    sys.exit(main())
