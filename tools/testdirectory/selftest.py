#!/usr/bin/env python3
"""Checks the test directory as the hub talks to it: run with the state file of
a started server (testdirectory.py start) as the only argument."""
import base64
import hashlib
import hmac
import json
import os
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from testdirectory import hs256_token, read_keys  # noqa: E402

STATE_PATH = None
STATE = {}


def native_token(keys, validity=30, offset=0):
    now = int(time.time()) + offset
    return hs256_token(keys["nativetoken"].decode(), {"access:native": True, "exp": now + validity, "iat": now,
                                             "salt": "abcd", "tokentype": "TT_Private"})


class Directory:
    """One tag of the server, on its trusted port."""

    def __init__(self, tag, config=None, port_name="https"):
        self.tag = tag
        self.base = "https://localhost:%d" % STATE[port_name]
        self.context = ssl.create_default_context(cafile=STATE["ca"])
        self.call("POST", "/_control/" + tag, config or {})

    def call(self, method, path, body=None, headers=None, host=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request((host or self.base) + path, data=data, method=method,
                                         headers=headers or {})
        try:
            with urllib.request.urlopen(request, context=self.context, timeout=20) as reply:
                return reply.status, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def get(self, operation, params=(), token=None):
        headers = {"Authorization": "Bearer " + token} if token is not None else {}
        query = "?" + urllib.parse.urlencode(list(params)) if params else ""
        status, body = self.call("GET", "/t/%s/directoryapi/%s%s" % (self.tag, operation, query), headers=headers)
        try:
            return status, json.loads(body)
        except ValueError:
            return status, body

    def log(self):
        return json.loads(self.call("GET", "/_control/%s/log" % self.tag)[1])

    def authenticate_url(self, session_id, keys):
        redirect = "%s/t/%s/directoryapi/directorysession/onauthenticationdone" % (self.base, self.tag)
        query = urllib.parse.urlencode([("sessionid", session_id), ("appdata", ""), ("redirecturl", redirect),
                                        ("claims", "access:client")])
        return "%s/t/%s/directoryapi/directorysession/authenticate?%s&nativetoken=%s" % (
            self.base, self.tag, query, native_token(keys))

    def sign_in(self, keys, session_id=None):
        """The whole sign-in through the browser stub: the poll's reply."""
        session_id = session_id or str(uuid.uuid4())
        with tempfile.TemporaryDirectory() as folder:
            env = dict(os.environ, QZ_TESTDIRECTORY_STATE=STATE_PATH, QZ_BROWSER_LOG=os.path.join(folder, "log"))
            subprocess.run([os.path.join(HERE, "bin", "xdg-open"), self.authenticate_url(session_id, keys)],
                           env=env, check=True)
        return self.get("directorysession/heartbeat", [("sessionid", session_id), ("timeoutsec", "10"),
                                                       ("nativetoken", native_token(keys))])


def jwt_claims(token):
    part = token.split(".")[1]
    return json.loads(base64.urlsafe_b64decode(part + "=" * (-len(part) % 4)))


class TestDirectoryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keys = read_keys(STATE["keys"])

    def test_key_file_is_private_and_holds_both_keys(self):
        self.assertEqual(os.stat(STATE["keys"]).st_mode & 0o777, 0o600)
        self.assertEqual(set(self.keys), {"nativetoken", "timebase"})

    def test_time_check_hash_modes_and_clock_offset(self):
        for mode, message in (("full", "{t}{c}"), ("challenge", "{c}"), ("time", "{t}")):
            with self.subTest(mode=mode):
                directory = Directory("time-" + mode, {"hash_mode": mode, "clock_offset": 120})
                challenge = str(uuid.uuid4())
                status, reply = directory.get("getversion", [("timebasechallenge", challenge)])
                self.assertEqual(status, 200)
                text = reply["timebase"]["time"]
                self.assertAlmostEqual(int(text), time.time() + 120, delta=5)
                mac = hmac.new(self.keys["timebase"], message.format(t=text, c=challenge).encode(), hashlib.sha256)
                self.assertEqual(reply["timebase"]["hash"], base64.b64encode(mac.digest()).decode())

    def test_sign_in_through_the_browser_stub_then_renew_list_and_close(self):
        directory = Directory("signin", {"max_age": 700})
        status, reply = directory.get("directorysession/heartbeat", [
            ("sessionid", "not-yet"), ("timeoutsec", "10"), ("nativetoken", native_token(self.keys))])
        self.assertEqual((status, reply["more"]["ipc_error"]), (400, "EC_UnknownSessionId"))
        status, reply = directory.sign_in(self.keys)
        self.assertEqual(status, 200)
        self.assertEqual(reply["max_age"], 700)
        self.assertEqual(reply["subinfo"]["sub"], "user-1")
        self.assertEqual(jwt_claims(reply["accesstoken"])["iphash"], "ip4")
        status, picture = directory.call("GET", urllib.parse.urlsplit(reply["subinfo"]["picture"]).path)
        self.assertEqual((status, picture[:4]), (200, b"\x89PNG"))
        token = reply["accesstoken"]
        status, renewed = directory.get("directorysession/heartbeat", [
            ("accesstoken", token), ("timeoutsec", "0"), ("nativetoken", native_token(self.keys))])
        self.assertEqual(status, 200)
        self.assertNotEqual(renewed["accesstoken"], token)
        status, builds = directory.get("client/getbuildlist", token=token)
        self.assertEqual((status, sorted(builds)), (200, ["builds", "tags", "teams"]))
        status, access = directory.get("client/getproxyaccesstoken", [("buildid", "b7"), ("tokentype", "TT_ParcDl")],
                                       token=token)
        self.assertEqual((status, access["proxies"][0]["build_access_token"]), (200, "bat-b7"))
        status, _ = directory.get("directorysession/close", [("forceuserconsentonnextlogin", "true")], token=token)
        self.assertEqual(status, 200)
        self.assertEqual(directory.get("client/getbuildlist", token=renewed["accesstoken"])[0], 401)
        token = directory.sign_in(self.keys)[1]["accesstoken"]
        directory.call("POST", "/_control/signin/expire")
        status, _ = directory.get("directorysession/heartbeat", [
            ("accesstoken", token), ("timeoutsec", "0"), ("nativetoken", native_token(self.keys))])
        self.assertEqual(status, 401)
        operations = [(e["path"], e.get("native")) for e in directory.log()]
        self.assertIn(("directoryapi/directorysession/authenticate", "ok"), operations)

    def test_pending_sign_in_answers_408_then_signs_in(self):
        directory = Directory("pending", {"signin_delay_ms": 1500, "poll_wait_sec": 0.2, "picture": False})
        session_id = str(uuid.uuid4())
        directory.call("POST", "/_control/pending/signin?sessionid=" + session_id)
        params = [("sessionid", session_id), ("timeoutsec", "10"), ("nativetoken", native_token(self.keys))]
        self.assertEqual(directory.get("directorysession/heartbeat", params)[0], 408)
        time.sleep(1.6)
        status, reply = directory.get("directorysession/heartbeat", params)
        self.assertEqual(status, 200)
        self.assertNotIn("picture", reply["subinfo"])

    def test_native_tokens_are_checked(self):
        directory = Directory("native")
        wrong = hs256_token("other key", {"access:native": True, "exp": int(time.time()) + 30,
                                           "tokentype": "TT_Private"})
        for name, token in (("wrong key", wrong), ("expired", native_token(self.keys, validity=-60)),
                            ("garbage", "a.b")):
            with self.subTest(name):
                status, reply = directory.get("directorysession/heartbeat", [
                    ("sessionid", "s"), ("timeoutsec", "10"), ("nativetoken", token)])
                self.assertEqual((status, reply["more"]["ipc_error"]), (400, "EC_InvalidNativeToken"))

    def test_faults(self):
        directory = Directory("faults", {"faults": [
            {"match": "getversion", "status": 400, "ipc_error": "EC_InvalidIpStack", "count": 2},
            {"match": "getclientversion", "body": "{not json"},
            {"match": "tokentype=TT_BuildAccess", "status": 500, "body": "boom"},
            {"match": "getbuildlist", "fields": {"tags": None, "builds": 3}}]})
        for _ in range(2):
            status, reply = directory.get("getversion", [("timebasechallenge", "c")])
            self.assertEqual((status, reply["more"]["ipc_error"]), (400, "EC_InvalidIpStack"))
        self.assertEqual(directory.get("getversion", [("timebasechallenge", "c")])[0], 200)
        self.assertEqual(directory.get("getclientversion"), (200, b"{not json"))
        session = directory.sign_in(self.keys)[1]
        status, body = directory.get("client/getproxyaccesstoken", [("buildid", "b1"), ("tokentype", "TT_BuildAccess")],
                                     token=session["accesstoken"])
        self.assertEqual((status, body), (500, b"boom"))
        status, builds = directory.get("client/getbuildlist", token=session["accesstoken"])
        self.assertEqual(builds, {"builds": 3, "teams": {"team1": "Team one"}})

    def test_ipv6_clients_are_served_and_logged(self):
        directory = Directory("six")
        context = ssl.create_default_context(cafile=STATE["ca"])
        context.check_hostname = False
        url = "https://[::1]:%d/t/six/directoryapi/getclientversion" % STATE["https"]
        with urllib.request.urlopen(url, context=context, timeout=20) as reply:
            self.assertEqual(reply.status, 200)
        self.assertEqual(directory.log()[-1]["family"], 6)

    def test_untrusted_ports_fail_verification(self):
        for name in ("untrusted", "untrusted2"):
            with self.subTest(name), self.assertRaises(urllib.error.URLError) as caught:
                urllib.request.urlopen("https://localhost:%d/directoryapi/getclientversion" % STATE[name],
                                       context=ssl.create_default_context(cafile=STATE["ca"]), timeout=20)
            self.assertIsInstance(caught.exception.reason, ssl.SSLCertVerificationError)

    def test_browser_stub_only_records_other_urls(self):
        url = "https://files.example:443/fs/data/parcela/b1.parcela?accesstoken=bat-b1"
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "log")
            env = dict(os.environ, QZ_TESTDIRECTORY_STATE=STATE_PATH, QZ_BROWSER_LOG=log)
            subprocess.run([sys.executable, os.path.join(HERE, "browserstub.py"), url], env=env, check=True)
            with open(log) as f:
                self.assertEqual(f.read(), url + "\n")


if __name__ == "__main__":
    STATE_PATH = os.path.abspath(sys.argv.pop(1))
    with open(STATE_PATH) as f:
        STATE = json.load(f)
    unittest.main()
