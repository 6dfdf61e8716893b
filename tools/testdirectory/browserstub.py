#!/usr/bin/env python3
"""Stand-in of the desktop's browser for the hub's tests (Python 3 standard library).

    browserstub.py URL...      (also as BROWSER, or as bin/xdg-open placed first in PATH)

Appends each URL, one a line, to $QZ_BROWSER_LOG (default: browser.log beside
$QZ_TESTDIRECTORY_STATE). A URL of the test directory's sign-in page
(".../directoryapi/directorysession/authenticate?...") is fetched, which signs
the session in; every other URL (a packed-build download, say) is only
recorded. The page is fetched with the test CA of the state file; on the
directory's untrusted ports the certificate is not checked, as after a user
accepted it.
"""
import json
import os
import ssl
import sys
import urllib.parse
import urllib.request


def main():
    state_path = os.environ.get("QZ_TESTDIRECTORY_STATE", "")
    log_path = os.environ.get("QZ_BROWSER_LOG") or os.path.join(os.path.dirname(state_path), "browser.log")
    state = {}
    try:
        with open(state_path) as f:
            state = json.load(f)
    except (OSError, ValueError):
        pass
    status = 0
    for url in sys.argv[1:]:
        with open(log_path, "a") as log:
            log.write(url + "\n")
        split = urllib.parse.urlsplit(url)
        if not split.path.endswith("/directoryapi/directorysession/authenticate"):
            continue
        if split.port in (state.get("untrusted"), state.get("untrusted2")):
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            context.check_hostname = False
            context.verify_mode = ssl.CERT_NONE
        else:
            context = ssl.create_default_context(cafile=state.get("ca"))
        try:
            with urllib.request.urlopen(url, context=context, timeout=20) as reply:
                reply.read()
        except OSError as error:
            print("browserstub: %s: %s" % (url, error), file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
