#!/usr/bin/env python3
"""The search wrapper's server module on a real cluster (the private tree of
tools/pgtestcluster.sh start-ext, whose facts ENVFILE holds) against the
search-server stand-in (tools/es_standin_run.py), started here on a free
loopback port. The foreign tables are made by the createForeignDataWrapper
function of the proxy's post-restore script, as a restored build gets them.

  search_wrapper_test.py ENVFILE
"""
import http.server
import json
import os
import re
import struct
import sys
import threading
import unittest
import urllib.parse
import urllib.request
import zlib

try:
    import psycopg2
except ImportError:
    # python3-psycopg2 installs into the system interpreter's packages.
    sys.path.append("/usr/lib/python3/dist-packages")
    import psycopg2

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import es_standin_process  # noqa: E402

POSTRESTORE = os.path.join(ROOT, "proxycore", "sql", "pg_proxy_postrestore.sql")
ENV = {}


class StandIn(es_standin_process.StandInProcess):
    """The stand-in with the build's indexes."""

    def index(self, name, docs):
        self.call("PUT", "/" + name, {"mappings": {"_doc": {"properties": {"type": {"type": "keyword"}}}}})
        lines = b"".join(json.dumps({"index": {"_id": i}}).encode() + b"\n" + text.encode() + b"\n"
                         for i, text in docs)
        self.call("POST", "/%s/_bulk" % name, lines)

    def requests(self, contains):
        return self.call("GET", "/_standin/journal?contains=" + urllib.parse.quote(contains))[1]


class ReplyServer:
    """A loopback server that answers every request with the status and
    bytes it is given: the replies no search server sends on purpose (cut,
    not JSON, without hits), which the stand-in cannot be made to send."""

    def __init__(self):
        self.status, self.body, self.length = 200, b"", None
        self.silent = threading.Event()  # set: the server answers nothing until stopped
        self.stopped = threading.Event()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", 0)))
                if owner.silent.is_set():
                    owner.stopped.wait(60)
                    return
                self.send_response(owner.status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(owner.length if owner.length is not None else len(owner.body)))
                self.end_headers()
                self.wfile.write(owner.body)
                self.close_connection = True

            def do_DELETE(self):
                # The clear of a scroll finds the server gone: no answer.
                self.rfile.read(int(self.headers.get("Content-Length", 0)))
                self.close_connection = True

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.stopped.set()
        self.server.shutdown()
        self.server.server_close()


def create_foreign_data_wrapper():
    """The createForeignDataWrapper function of the post-restore script."""
    with open(POSTRESTORE, encoding="utf-8") as script:
        text = script.read()
    found = re.search(r'CREATE OR REPLACE FUNCTION "Metadata"\.createForeignDataWrapper.*?END \$\$;', text, re.S)
    assert found, "no createForeignDataWrapper in " + POSTRESTORE
    return found.group(0)


def doc(kind, **fields):
    return json.dumps({"type": kind, **fields}, separators=(",", ":"))


def members(text):
    """A JSON text's members in their order, objects as lists of pairs."""
    return json.loads(text, object_pairs_hook=list)


# A build's documents: its project documents, part metadata, attached documents.
DOCS = [("com.3davavi:scripts", doc("projectdocument", z="last", a="first")),
        ("com.3davavi:defaultsettings", doc("projectdocument", settings={"unit": "mm"})),
        ("com.3davavi:indexinfo", doc("indexdocument", subtype="indexinfo", seq=7)),
        ("com.3davavi:other", doc("projectdocument")),
        ("p1", doc("partmetadata", metadata={"name": "bolt", "mass": 3})),
        ("p2", doc("partmetadata", metadata={"name": "nut", "mass": 1})),
        ("p3", doc("partmetadata", metadata={"name": "bolt", "mass": 9})),
        ("l1", doc("linkmetadata", metadata={"name": "bolt"})),
        ("a1", doc("attacheddocument", name="manual", datab64="AAAA"))]

PROJECT_DOCUMENTS = ("SELECT docname, doccontent FROM \"Metadata\".elasticsearchscroll WHERE docname IN "
                     "('com.3davavi:scripts','com.3davavi:defaultsettings','com.3davavi:indexinfo') AND doctype IN "
                     "('projectdocument','indexdocument') AND param=ARRAY['compressionlevel=-2']")


class WrapperTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.es = StandIn()
        cls.addClassCleanup(cls.es.kill)  # also when the set-up fails
        cls.es.index("prj", DOCS)
        cls.es.index("other", [("o1", doc("partmetadata", metadata={"name": "bolt"}))])
        cls.db = "qzsearchfdw_%d" % os.getpid()
        admin = cls.connect("postgres")
        admin.autocommit = True
        with admin.cursor() as cursor:
            cursor.execute('DROP DATABASE IF EXISTS "%s"' % cls.db)
            cursor.execute('CREATE DATABASE "%s"' % cls.db)
            cursor.execute("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'directoryusers') "
                           "THEN CREATE ROLE directoryusers; END IF; END $$")
        admin.close()
        cls.pg = cls.connect(cls.db)
        cls.pg.autocommit = True
        cls.sql('CREATE EXTENSION lumerispgfdw VERSION \'3.0\'; CREATE SCHEMA "Metadata";')
        cls.sql(create_foreign_data_wrapper())
        # The port goes as the 16-bit pattern of an unsigned port.
        pattern = cls.es.port - 65536 if cls.es.port > 32767 else cls.es.port
        cls.sql("SELECT \"Metadata\".createForeignDataWrapper('prj', (%d)::int2)" % pattern)

    @classmethod
    def tearDownClass(cls):
        cls.pg.close()
        admin = cls.connect("postgres")
        admin.autocommit = True
        with admin.cursor() as cursor:
            cursor.execute('DROP DATABASE IF EXISTS "%s" WITH (FORCE)' % cls.db)
        admin.close()

    @staticmethod
    def connect(database):
        return psycopg2.connect(host=ENV["PGHOST"], port=ENV["PGPORT"], user=ENV["PGUSER"], dbname=database)

    @classmethod
    def sql(cls, sql, args=None):
        with cls.pg.cursor() as cursor:
            cursor.execute(sql, args)
            return cursor.fetchall() if cursor.description else None

    def error(self, sql, args=None):
        """The primary message and detail of the error that `sql` raises."""
        with self.assertRaises(psycopg2.Error) as raised:
            self.sql(sql, args)
        return "%s %s" % (raised.exception.diag.message_primary, raised.exception.diag.message_detail or "")

    def table(self, name, **options):
        """A foreign table of the columns that the post-restore script gives."""
        self.sql('DROP FOREIGN TABLE IF EXISTS "Metadata".%s' % name)
        written = ", ".join("%s %s" % (k, psycopg2.extensions.adapt(str(v)).getquoted().decode())
                            for k, v in options.items())
        self.sql('CREATE FOREIGN TABLE "Metadata".%s (docname text COLLATE "C", doccontent bytea, score real, '
                 'doctype text, highlights bytea, param text[]) SERVER lumerispgfdwserver OPTIONS (%s)'
                 % (name, written))

    def names(self, sql, args=None):
        return sorted(row[0] for row in self.sql(sql, args))

    # -- reads -------------------------------------------------------------

    def test_project_documents_come_as_the_server_holds_them(self):
        rows = dict((name, members(bytes(content))) for name, content in self.sql(PROJECT_DOCUMENTS))
        expected = dict((n, members(t)) for n, t in DOCS if n in ("com.3davavi:scripts",
                                                                  "com.3davavi:defaultsettings",
                                                                  "com.3davavi:indexinfo"))
        self.assertEqual(rows, expected)  # members in the server's order
        # The same statement read as a plain table of hits would answer it.
        self.assertEqual(self.sql("SELECT count(*) FROM (%s) d" % PROJECT_DOCUMENTS)[0][0], 3)

    def test_conditions_shape_the_search(self):
        bolt = json.dumps({"term": {"metadata.name": "bolt"}})
        # The form the viewer's search language gives a free text.
        text = json.dumps({"bool": {"filter": {"bool": {"must": [
            {"match_phrase": {"metadata.name._lc_trigram": {"query": "bol", "slop": 0}}}]}},
            "must": {"bool": {"must": {"wildcard": {"metadata.name._lc": "*bol*"}}}}}})
        cases = [
            ("doctype IN ('partmetadata', 'linkmetadata')", ["query=" + text], ["l1", "p1", "p3"]),
            # (conditions, parameters, expected names)
            ("doctype = 'partmetadata'", ["query=" + bolt], ["p1", "p3"]),
            ("doctype IN ('partmetadata', 'linkmetadata')", ["query=" + bolt, "compressionlevel=-2"],
             ["l1", "p1", "p3"]),
            ("docname = ANY(%(names)s)", ["compressionlevel=-2"], ["a1", "p2"]),
            ("docname = ANY(%(names)s) AND doctype = 'partmetadata'", ["query="], ["p2"]),
            ("docname IN ('p1', 'nope') AND docname = 'p1'", [], ["p1"]),
            ("docname = ANY('{}'::text[])", [], []),
            ("docname = NULL", [], []),
            ("doctype = 'partmetadata' AND score > 0.5", ["query=" + bolt], ["p1", "p3"]),
        ]
        for conditions, parameters, expected in cases:
            with self.subTest(conditions=conditions, parameters=parameters):
                for table in ("elasticsearch", "elasticsearchscroll"):
                    sql = 'SELECT docname FROM "Metadata".' + table + " WHERE param = %(param)s::text[] AND " + conditions
                    self.assertEqual(self.names(sql, {"param": parameters, "names": ["p2", "a1", "zz"]}),
                                     expected, table)

    def test_rows_give_back_the_parameters_type_score_and_highlights(self):
        parameters = ["query=" + json.dumps({"ids": {"values": ["p1"]}}), "compressionlevel=-2",
                      "highlight=" + json.dumps({"fields": {"metadata.name._lc_unigram": {}}})]
        rows = self.sql("SELECT docname, doctype, score, param, convert_from(highlights, 'UTF8') FROM "
                        "\"Metadata\".elasticsearchscroll WHERE param = %s::text[]", (parameters,))
        self.assertEqual(len(rows), 1)
        name, kind, score, param, highlights = rows[0]
        self.assertEqual((name, kind, score, param), ("p1", "partmetadata", 1.0, parameters))
        self.assertEqual(json.loads(highlights), {"metadata.name._lc_unigram": ["bolt"]})

    def test_source_filters_and_compression(self):
        sql = ("SELECT doccontent FROM \"Metadata\".elasticsearch WHERE docname = 'a1' AND "
               "doctype = 'attacheddocument' AND param = %s::text[]")
        excluded = bytes(self.sql(sql, (["compressionlevel=-2", "sourceexcludefilter=datab64"],))[0][0])
        self.assertEqual(json.loads(excluded), {"type": "attacheddocument", "name": "manual"})
        included = bytes(self.sql(sql, (["sourceincludefilter=name"],))[0][0])
        self.assertEqual(json.loads(included), {"name": "manual"})
        # Other levels give the document store's form: the length, then zlib.
        for level in ("9", "0", "-1"):
            with self.subTest(level=level):
                stored = bytes(self.sql(sql, (["compressionlevel=" + level],))[0][0])
                length, = struct.unpack("<I", stored[:4])
                text = zlib.decompress(stored[4:])
                self.assertEqual(length, len(text))
                self.assertEqual(members(text), members(dict(DOCS)["a1"]))

    def test_tables_of_earlier_builds(self):
        # The columns and option names that the 2.2 to 3.0 step gives them.
        self.sql('DROP FOREIGN TABLE IF EXISTS "Metadata".older')
        self.sql('CREATE FOREIGN TABLE "Metadata".older (docid text COLLATE "C", doccontent bytea, score real, '
                 'query text, doctype text, sourcefilter text, compressionlevel int4) SERVER lumerispgfdwserver '
                 "OPTIONS (connectortype 'elasticsearchscroll', batchsize '500', compressionlevel '9', "
                 "address '127.0.0.1', port '%d', indexlist 'prj', scrolltimeout '2m', fullerrormsg 'false')"
                 % self.es.port)
        bolt = json.dumps({"term": {"metadata.name": "bolt"}})
        rows = self.sql("SELECT docid, convert_from(doccontent, 'UTF8'), query, sourcefilter, compressionlevel "
                        "FROM \"Metadata\".older WHERE query = %s AND doctype = 'partmetadata' AND "
                        "sourcefilter = 'metadata' AND compressionlevel = -2 ORDER BY docid", (bolt,))
        self.assertEqual([(r[0], json.loads(r[1]), r[2], r[3], r[4]) for r in rows],
                         [("p1", {"metadata": {"name": "bolt", "mass": 3}}, bolt, "metadata", -2),
                          ("p3", {"metadata": {"name": "bolt", "mass": 9}}, bolt, "metadata", -2)])

    def test_an_index_list_searches_each_index(self):
        self.table("both", connector="elasticsearch", index="prj,other", port=self.es.port)
        self.assertEqual(self.names("SELECT docname FROM \"Metadata\".both WHERE param = %s::text[] AND "
                                    "doctype = 'partmetadata'",
                                    (["query=" + json.dumps({"term": {"metadata.name": "bolt"}})],)),
                         ["o1", "p1", "p3"])

    def test_a_function_reads_with_its_variables(self):
        # As the session functions do: the names and parameters are variables.
        self.sql("""CREATE OR REPLACE FUNCTION pick(pnames text[]) RETURNS SETOF text LANGUAGE plpgsql AS $$
                    DECLARE parameters text[] := ARRAY['compressionlevel=-2'];
                    BEGIN RETURN QUERY SELECT f.docname FROM "Metadata".elasticsearch f
                      WHERE f.param = parameters AND f.docname = ANY(pnames); END $$""")
        for _ in range(7):  # past the plan cache's switch to a generic plan
            self.assertEqual(self.names("SELECT * FROM pick(%s)", (["p3", "l1"],)), ["l1", "p3"])

    # -- batches -----------------------------------------------------------

    def test_scrolls_and_pages_span_several_batches(self):
        many = [("m%02d" % i, doc("partmetadata", n=i)) for i in range(11)]
        self.es.index("many", many)
        expected = [n for n, _ in many]
        self.es.call("DELETE", "/_standin/journal?contains=")
        self.table("scroll3", connector="elasticsearchscroll", batchsize=3, scrolltimeout="1m", index="many",
                   port=self.es.port)
        self.assertEqual(self.names('SELECT docname FROM "Metadata".scroll3'), expected)
        self.assertEqual(len(self.es.requests("/_search/scroll")), 3 + 1)  # three more pages, then the clear
        self.assertEqual(len([r for r in self.es.requests("/_search/scroll") if r["method"] == "DELETE"]), 1)

        self.table("page3", connector="elasticsearch", batchsize=3, index="many", port=self.es.port)
        self.es.call("DELETE", "/_standin/journal?contains=")
        self.assertEqual(self.names('SELECT docname FROM "Metadata".page3'), expected)
        self.assertEqual(len(self.es.requests("/many/_search")), 4)
        self.es.call("DELETE", "/_standin/journal?contains=")
        # A list of names goes in slices of a batch.
        self.assertEqual(self.names('SELECT docname FROM "Metadata".page3 WHERE docname = ANY(%s)',
                                    (expected[:7] + ["gone"],)), expected[:7])
        self.assertEqual(len(self.es.requests("/many/_search")), 3)
        # Over an index list a name may be found in each index: a full slice
        # is paged on before the next one.
        self.es.index("many2", many)
        self.table("page3both", connector="elasticsearch", batchsize=3, index="many,many2", port=self.es.port)
        self.assertEqual(self.names('SELECT docname FROM "Metadata".page3both WHERE docname = ANY(%s)',
                                    (expected[:7],)), sorted(expected[:7] * 2))

    def test_a_rescan_searches_again(self):
        # The inner side of a nested loop is scanned once per outer row.
        self.sql("SET enable_hashjoin = off; SET enable_mergejoin = off; SET enable_material = off")
        try:
            rows = self.sql("SELECT o.n, f.docname FROM (VALUES ('p1'), ('p2')) o(n) JOIN \"Metadata\".elasticsearch f"
                            " ON f.docname = o.n WHERE f.param = ARRAY['compressionlevel=-2'] ORDER BY 1")
        finally:
            self.sql("RESET enable_hashjoin; RESET enable_mergejoin; RESET enable_material")
        self.assertEqual(rows, [("p1", "p1"), ("p2", "p2")])
        # A subquery that stops at its first row leaves its scroll open: each
        # rescan clears it before the next one opens.
        self.table("scroll1", connector="elasticsearchscroll", batchsize=1, index="prj", port=self.es.port)
        self.es.call("DELETE", "/_standin/journal?contains=")
        rows = self.sql("SELECT o.n, (SELECT f.docname FROM \"Metadata\".scroll1 f WHERE f.docname = "
                        "ANY(ARRAY['p1', 'p2', 'p3']) AND f.docname <> o.n LIMIT 1) FROM (VALUES ('p1'), ('p2'), "
                        "('x')) o(n) ORDER BY 1")
        self.assertEqual(rows, [("p1", "p2"), ("p2", "p1"), ("x", "p1")])
        opened = [r for r in self.es.requests("/prj/_search") if "scroll=" in r["path"]]
        cleared = [r for r in self.es.requests("/_search/scroll") if r["method"] == "DELETE"]
        self.assertEqual((len(opened), len(cleared)), (3, 3))

    def test_explain_names_the_search(self):
        plan = "\n".join(row[0] for row in self.sql(
            "EXPLAIN SELECT * FROM \"Metadata\".elasticsearchscroll WHERE docname = 'p1' AND "
            "param = ARRAY['compressionlevel=-2'] AND score > 0"))
        self.assertIn("Search: scroll of 127.0.0.1:%d/prj, batches of 10000" % self.es.port, plan)
        self.assertIn("Search Conditions: docname, param", plan)

    # -- errors ------------------------------------------------------------

    def test_refused_options(self):
        cases = [
            ({"address": "10.1.2.3"}, "not a loopback address"),
            ({"address": "example.org"}, "not a loopback address"),
            ({"address": "::2"}, "not a loopback address"),
            ({"batchsize": "0"}, 'invalid value "0" for option "batchsize"'),
            ({"batchsize": "10001"}, 'option "batchsize"'),
            ({"port": "70000"}, 'option "port"'),
            ({"compressionlevel": "10"}, 'option "compressionlevel"'),
            ({"scrolltimeout": "2 minutes"}, 'option "scrolltimeout"'),
            ({"connector": "elasticsearchsql"}, 'option "connector"'),
            ({"index": "a,,b"}, 'option "index"'),
            # Names that a URL path reads as a step up or the same folder.
            ({"index": ".."}, 'option "index"'),
            ({"index": "."}, 'option "index"'),
            ({"dbname": "hits"}, 'unknown option "dbname"'),
        ]
        for options, message in cases:
            with self.subTest(options=options):
                all_options = {"connector": "elasticsearch", "index": "prj", "port": self.es.port, **options}
                self.assertIn(message, self.error_of(lambda: self.table("refused", **all_options)))
        self.assertIn("not a loopback address", self.error(
            "ALTER FOREIGN TABLE \"Metadata\".elasticsearch OPTIONS (SET address '192.168.0.1')"))
        self.assertIn("takes options on servers and foreign tables only", self.error(
            "CREATE USER MAPPING FOR CURRENT_USER SERVER lumerispgfdwserver OPTIONS (user 'x')"))
        self.table("other_loopback", connector="elasticsearch", index="prj", address="127.3.4.5")
        for address in ("127.0.0.1", "localhost"):
            with self.subTest(address=address):
                self.table("loop", connector="elasticsearch", index="prj", port=self.es.port, address=address)
                self.assertEqual(self.names('SELECT docname FROM "Metadata".loop WHERE docname = \'p2\''), ["p2"])

    def error_of(self, action):
        with self.assertRaises(psycopg2.Error) as raised:
            action()
        return raised.exception.diag.message_primary

    def test_refused_searches(self):
        select = 'SELECT docname FROM "Metadata".elasticsearch WHERE param = %s::text[]'
        cases = [
            (["query=match everything"], "the query of a search of \"elasticsearch\" is not one JSON object"),
            # A query may not close its place in the request and add members of its own.
            (['query={"match_all":{}}]}},"size":1,"x":{"y":[{'], "is not one JSON object"),
            (["highlight=[]"], "the highlight of a search"),
            (["compressionlevel=12"], "the level is -2"),
            (["sourcefilter=name"], 'unknown search parameter "sourcefilter"'),
            (["nokey"], "is not of the form key=value"),
            (['query={"fuzzy":{"name":"x"}}'], "answered 400: no [query] registered for [fuzzy]"),
        ]
        for parameters, message in cases:
            with self.subTest(parameters=parameters):
                self.assertIn(message, self.error(select, (parameters,)))

    def test_replies_that_are_not_search_answers(self):
        replies = ReplyServer()
        try:
            self.table("odd_replies", connector="elasticsearch", index="prj", port=replies.port)
            select = 'SELECT docname FROM "Metadata".odd_replies'
            good = json.dumps({"hits": {"total": 1, "hits": [{"_id": "p1", "_score": 1.0, "_source": {"a": 1}}]},
                               "_shards": {"total": 1, "failed": 0}, "timed_out": False}).encode()
            replies.body = good
            self.assertEqual(self.names(select), ["p1"])
            cases = [(b"{}", "has no list of hits"), (b'{"hits":{"hits":{"_id":"p1"}}}', "has no list of hits"),
                     (b'{"hits":{"hits":null}}', "has no list of hits"), (b"<html>busy</html>", "is not JSON"),
                     (b'{"hits":{"hits":[' + b"[" * 100000, "stack depth limit exceeded"),
                     (good.replace(b'"_id": "p1", ', b""), 'has no "_id"')]
            for body, message in cases:
                with self.subTest(body=body):
                    replies.body = body
                    self.assertIn(message, self.error(select))
            # All hits read, the clear of the scroll unanswered: the rows stand.
            self.table("odd_scroll", connector="elasticsearchscroll", index="prj", port=replies.port)
            replies.body = good.replace(b'{"hits"', b'{"_scroll_id": "s1", "hits"')
            self.assertEqual(self.names('SELECT docname FROM "Metadata".odd_scroll'), ["p1"])
            # More hits than a batch asks for.
            self.table("odd_replies", connector="elasticsearch", index="prj", port=replies.port, batchsize=1)
            replies.body = good.replace(b'"hits": [{', b'"hits": [{"_id": "p0"}, {')
            self.assertIn("answered more hits than the 1 asked for", self.error(select))
            self.table("odd_replies", connector="elasticsearch", index="prj", port=replies.port)
            # Cut anywhere, by the server closing early or by a short body: never rows.
            for cut in range(0, len(good), 5):
                with self.subTest(cut=cut):
                    replies.body, replies.length = good[:cut], len(good)
                    self.error(select)
                    replies.length = None
                    self.error(select)
        finally:
            replies.stop()

    def test_a_search_that_waits_for_its_answer_ends_at_the_statement_time_out(self):
        replies = ReplyServer()
        try:
            self.table("silent", connector="elasticsearch", index="prj", port=replies.port)
            replies.silent.set()
            self.sql("SET statement_timeout = '300ms'")
            try:
                message = self.error('SELECT docname FROM "Metadata".silent')
            finally:
                self.sql("RESET statement_timeout")
            self.assertIn("canceling statement due to statement timeout", message)
        finally:
            replies.stop()

    def test_server_failures(self):
        self.table("down", connector="elasticsearch", index="prj", port=es_standin_process.free_port())
        message = self.error('SELECT * FROM "Metadata".down')
        self.assertRegex(message, r"the search of \"down\" in index \"prj\" failed: could not reach the search "
                                  r"server at http://127\.0\.0\.1:\d+: ")
        self.table("missing", connector="elasticsearch", index="nosuchindex", port=self.es.port)
        self.assertIn("answered 404: no such index", self.error('SELECT * FROM "Metadata".missing'))
        self.es.call("POST", "/_standin/fail/prj/search?count=1")
        self.assertIn("answered 500: search refused", self.error('SELECT * FROM "Metadata".elasticsearch'))
        # Hits of some shards only are not taken for all of them.
        self.es.call("POST", "/_standin/fail/prj/partial?count=1")
        self.assertIn("answered with the hits of part of the index only 1 shards failed.",
                      self.error('SELECT * FROM "Metadata".elasticsearch'))
        # The whole answer only when the table asks for full messages.
        self.table("full", connector="elasticsearch", index="prj", port=self.es.port, fullerrormessage="true")
        self.es.call("POST", "/_standin/fail/prj/search?count=1")
        self.assertIn('The whole answer: {"error"', self.error('SELECT * FROM "Metadata".full'))
        self.table("old", connector="elasticsearchtermagg", index="prj", port=self.es.port)
        self.assertIn('does not serve the connector "elasticsearchtermagg"', self.error('SELECT * FROM "Metadata".old'))
        self.sql('CREATE FOREIGN TABLE "Metadata".odd (docname text, extra int) SERVER lumerispgfdwserver '
                 "OPTIONS (index 'prj', port '%d')" % self.es.port)
        self.assertIn('column "extra" of "odd" is not one the search wrapper serves',
                      self.error('SELECT * FROM "Metadata".odd'))


def main():
    with open(sys.argv[1], encoding="utf-8") as env:
        for line in env:
            key, _, value = line.strip().partition("=")
            ENV[key] = value
    result = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
