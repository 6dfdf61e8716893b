"""In-memory stand-in for the subset of the search server's REST API (6.8
forms, single mapping type "_doc") that HttpKit's index administration,
document getter and river send. Served by httpkit_test_server.py on its own
port ("es" in state.json). What it does and does not do: es_standin.md.
"""
import copy
import fnmatch
import json
import os
import threading
import time
import urllib.parse
import uuid

LOCK = threading.Lock()
INDEXES = {}   # name -> {"settings": {...}, "mapping": {...}, "docs": {id: source}}
RIVERS = {}    # name -> meta document of a river of the old river plug-in
FAULTS = {}    # (index, action) -> remaining failures
ALIASES = {}   # alias -> index
SCROLLS = {}   # scroll id -> {"hits": hits not yet given, "size": page size}
JOURNAL = []   # recent requests: {"method", "path", "size", "body"}
STORE = None   # the file that keeps the indexes across runs (see use_store), or None
JOURNAL_LIMIT = 1000
JOURNAL_BODY_LIMIT = 256 << 10


class Refused(Exception):
    def __init__(self, status, kind, reason):
        super().__init__(reason)
        self.status, self.kind, self.reason = status, kind, reason


def error(status, kind, reason, index=None):
    cause = {"type": kind, "reason": reason}
    if index is not None:
        cause["index"] = index
    return status, {"error": {"root_cause": [cause], **cause}, "status": status}


def missing(index):
    return error(404, "index_not_found_exception", "no such index", index)


def merge_mapping(current, update, path=""):
    """Merges `update` into `current` as the server does: properties are
    added, an existing field keeps its type, "_meta" is replaced."""
    for key, value in update.items():
        if key == "properties":
            props = current.setdefault("properties", {})
            for name, field in value.items():
                if name in props:
                    old = props[name]
                    if old.get("type", "object") != field.get("type", old.get("type", "object")):
                        raise Refused(400, "illegal_argument_exception",
                                      "mapper [%s%s] of different type, current_type [%s], "
                                      "merged_type [%s]" % (path, name, old.get("type", "object"),
                                                            field.get("type")))
                    merge_mapping(old, field, path + name + ".")
                else:
                    props[name] = copy.deepcopy(field)
        else:
            current[key] = copy.deepcopy(value)


def settings_of(body):
    index = {}
    for key, value in (body or {}).items():
        if key == "index" and isinstance(value, dict):
            index.update({k: str(v) if not isinstance(v, dict) else v for k, v in value.items()})
        else:
            index[key[6:] if key.startswith("index.") else key] = (
                str(v) if not isinstance(v := value, dict) else v)
    index.setdefault("number_of_shards", "1")
    index.setdefault("number_of_replicas", "0")
    index["creation_date"] = str(int(time.time() * 1000))
    index["uuid"] = uuid.uuid4().hex[:22]
    index["provided_name"] = ""
    return {"index": index}


def strings_in(value):
    """Every text value in a document's subtree, in document order."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for item in value.values():
            yield from strings_in(item)
    elif isinstance(value, list):
        for item in value:
            yield from strings_in(item)


def field_value(doc, field):
    """The value of a dotted field path in a document (None when absent); a
    text field's "._raw" keyword sub-field reads the text itself, its "._lc"
    one the text in lower case. A path through an array of objects gives the
    values of all of them, as a list."""
    lower = field.endswith(("._lc", "._lc_unigram", "._lc_trigram"))
    if field.endswith("._raw") or lower:
        field = field.rsplit(".", 1)[0]
    if field == "_all_strings" or field.endswith("._all_strings"):
        # The index copies every text value of a document (or of the
        # object the path names) into this field.
        scope = field_value(doc, field[:-len("._all_strings")]) if field != "_all_strings" else doc
        value = [v for v in strings_in(scope)]
        return ([v.lower() for v in value] if lower else value) or None
    values = [doc]
    for part in field.split("."):
        values = [item[part] for value in values for item in values_of(value)
                  if isinstance(item, dict) and part in item]
        if not values:
            return None
    value = values[0] if len(values) == 1 else [v for value in values for v in values_of(value)]
    if lower:
        value = [v.lower() if isinstance(v, str) else v for v in value] \
            if isinstance(value, list) else (value.lower() if isinstance(value, str) else value)
    return value


def ordered(a, b):
    """-1, 0 or 1 for two numbers or two texts (texts in UTF-8 byte order);
    None when they do not compare."""
    if isinstance(a, bool) or isinstance(b, bool):
        return None
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return (a > b) - (a < b)
    if isinstance(a, str) and isinstance(b, str):
        a, b = a.encode(), b.encode()
        return (a > b) - (a < b)
    return None


def in_range(value, bounds):
    tests = {"gt": lambda c: c > 0, "gte": lambda c: c >= 0, "lt": lambda c: c < 0, "lte": lambda c: c <= 0}
    for op, bound in bounds.items():
        if op not in tests:
            raise Refused(400, "parsing_exception", "[range] query does not support [%s]" % op)
        c = ordered(value, bound)
        if c is None or not tests[op](c):
            return False
    return True


def values_of(found):
    """A field's values: every element of an array field is matched alone."""
    return found if isinstance(found, list) else [found]


def matches(query, doc, doc_id=None):
    if not query:
        return True
    (kind, value), = query.items()
    if kind == "match_all":
        return True
    if kind == "ids":
        return doc_id in value.get("values", [])
    if kind in ("term", "match"):
        (field, wanted), = value.items()
        if isinstance(wanted, dict):
            wanted = wanted.get("value" if kind == "term" else "query")
        return wanted in values_of(field_value(doc, field))
    if kind == "terms":
        (field, wanted), = value.items()
        return any(v in wanted for v in values_of(field_value(doc, field)))
    if kind == "match_phrase":
        # Without analysis: the phrase, in lower case, within a text value.
        (field, wanted), = value.items()
        phrase = (wanted.get("query") if isinstance(wanted, dict) else wanted).lower()
        return any(isinstance(v, str) and phrase in v.lower() for v in values_of(field_value(doc, field)))
    if kind == "wildcard":
        (field, wanted), = value.items()
        pattern = wanted.get("value") if isinstance(wanted, dict) else wanted
        return any(isinstance(v, str) and fnmatch.fnmatchcase(v, pattern) for v in values_of(field_value(doc, field)))
    if kind == "exists":
        return field_value(doc, value["field"]) is not None
    if kind == "nested":
        return any(matches(value["query"], inner, doc_id) for inner in nested_docs([doc], value["path"]))
    if kind == "range":
        (field, bounds), = value.items()
        found = field_value(doc, field)
        return found is not None and in_range(found, bounds)
    if kind == "bool":
        def clauses(name):
            c = value.get(name, [])
            return c if isinstance(c, list) else [c]
        if not all(matches(c, doc, doc_id) for c in clauses("must") + clauses("filter")):
            return False
        if any(matches(c, doc, doc_id) for c in clauses("must_not")):
            return False
        should = clauses("should")
        return not should or any(matches(c, doc, doc_id) for c in should)
    raise Refused(400, "parsing_exception", "no [query] registered for [%s]" % kind)


def pick(doc, paths):
    """The parts of `doc` at the dotted `paths` (a path names a member or a
    member of a member), in the document's own member order."""
    out = {}
    for key, value in doc.items():
        inner = [p[len(key) + 1:] for p in paths if p.startswith(key + ".")]
        if key in paths:
            out[key] = value
        elif inner and isinstance(value, dict):
            picked = pick(value, inner)
            if picked:
                out[key] = picked
    return out


def drop(doc, paths):
    """`doc` without the members at the dotted `paths`."""
    out = {}
    for key, value in doc.items():
        if key in paths:
            continue
        inner = [p[len(key) + 1:] for p in paths if p.startswith(key + ".")]
        out[key] = drop(value, inner) if inner and isinstance(value, dict) else value
    return out


def source_filter(doc, wanted):
    if wanted is None or wanted is True:
        return doc
    if wanted is False:
        return None
    if isinstance(wanted, dict):
        included = values_of(wanted.get("include", wanted.get("includes", [])))
        excluded = values_of(wanted.get("exclude", wanted.get("excludes", [])))
        return drop(pick(doc, included) if included else doc, excluded)
    fields = wanted if isinstance(wanted, list) else [wanted]
    return pick(doc, fields)


def nested_docs(docs, path):
    """The objects under `path` of each document, each as a document that
    holds only that object at the same path (so full field paths still work)."""
    parts = path.split(".")
    out = []
    for doc in docs:
        found = field_value(doc, path)
        for item in (found if isinstance(found, list) else [found]):
            if isinstance(item, dict):
                wrapped = item
                for part in reversed(parts):
                    wrapped = {part: wrapped}
                out.append(wrapped)
    return out


def aggregate(aggs, docs, others=0):
    """terms (size, sum_other_doc_count; keys ordered by count, then key),
    min, max and nested aggregations over the matching documents; `others`
    is added to every sum_other_doc_count (an injected fault)."""
    result = {}
    for name, agg in aggs.items():
        sub = agg.get("aggs") or agg.get("aggregations") or {}
        kinds = [k for k in agg if k not in ("aggs", "aggregations")]
        if len(kinds) != 1:
            raise Refused(400, "parsing_exception", "aggregation [%s] needs one type" % name)
        kind, spec = kinds[0], agg[kinds[0]]
        if kind == "terms":
            counts = {}
            for doc in docs:
                found = field_value(doc, spec["field"])
                # A document counts once in each bucket it falls into.
                scalars = [v for v in values_of(found)
                           if v is not None and not isinstance(v, (dict, list))]
                for value in dict.fromkeys(scalars):
                    counts[value] = counts.get(value, 0) + 1
            buckets = sorted(counts.items(), key=lambda kv: (-kv[1], str(kv[0]).encode()))
            size = int(spec.get("size", 10))
            result[name] = {"doc_count_error_upper_bound": 0,
                            "sum_other_doc_count": sum(c for _, c in buckets[size:]) + others,
                            "buckets": [{"key": k, "doc_count": c} for k, c in buckets[:size]]}
        elif kind in ("min", "max"):
            values = [v for v in (field_value(d, spec["field"]) for d in docs)
                      if isinstance(v, (int, float)) and not isinstance(v, bool)]
            result[name] = {"value": float((min if kind == "min" else max)(values)) if values else None}
        elif kind == "filter":
            inner = [d for d in docs if matches(spec, d)]
            result[name] = {"doc_count": len(inner), **aggregate(sub, inner, others)}
        elif kind == "nested":
            inner = nested_docs(docs, spec["path"])
            result[name] = {"doc_count": len(inner), **aggregate(sub, inner, others)}
        else:
            raise Refused(400, "parsing_exception", "unknown aggregation type [%s]" % kind)
    return result


def id_candidates(query):
    """The "id" values a query can match at most (None: any): a term on "id",
    a bool whose should clauses (without must or filter) all name ids, or a
    bool with a must clause that does."""
    if not isinstance(query, dict) or len(query) != 1:
        return None
    (kind, value), = query.items()
    if kind == "term" and list(value) == ["id"]:
        wanted = value["id"]
        return {wanted.get("value") if isinstance(wanted, dict) else wanted}
    if kind != "bool":
        return None
    for name in ("must", "filter"):
        for clause in (value.get(name, []) if isinstance(value.get(name), list) else [value.get(name)]):
            found = id_candidates(clause)
            if found is not None:
                return found
    if value.get("must") or value.get("filter") or not value.get("should"):
        return None
    union = set()
    for clause in value["should"]:
        found = id_candidates(clause)
        if found is None:
            return None
        union |= found
    return union


def should_by_id(query):
    """For a bool of should clauses that each name one id: id -> its clauses,
    so that a document is tested against its own clauses only."""
    if not isinstance(query, dict) or list(query) != ["bool"]:
        return None
    value = query["bool"]
    if set(value) - {"should", "minimum_should_match"} or not isinstance(value.get("should"), list):
        return None
    routed = {}
    for clause in value["should"]:
        found = id_candidates(clause)
        if found is None or len(found) != 1:
            return None
        routed.setdefault(next(iter(found)), []).append(clause)
    return routed


def highlight_of(doc, request):
    """Every text value of each asked field, as its fragments: the stand-in
    does not analyse, so the reader marks the hits in them itself."""
    found = {}
    for field in (request or {}).get("fields", {}):
        texts = [v for v in values_of(field_value(doc, field)) if isinstance(v, str)]
        if texts:
            found[field] = texts
    return found


def search(names, body, others=0, scroll=None):
    size = int(body.get("size", 10))
    start = int(body.get("from", 0))
    hits = []
    matched = []
    query = body.get("query") or {}
    routed = should_by_id(query)
    for name in names:
        docs = INDEXES[name]["docs"]
        # An ids query, or one that can only match named "id" values, looks its
        # documents up instead of testing every one against every clause.
        named = id_candidates(query)
        if list(query) == ["ids"]:
            wanted = set(query["ids"].get("values", []))
            candidates = sorted((i, docs[i]) for i in wanted if i in docs)
        elif named is not None:
            candidates = sorted((i, d) for i, d in docs.items() if d.get("id") in named)
        else:
            candidates = sorted(docs.items())
        for doc_id, doc in candidates:
            if routed is not None:
                hit = any(matches(c, doc, doc_id) for c in routed.get(doc.get("id"), []))
            else:
                hit = matches(body.get("query"), doc, doc_id)
            if hit:
                matched.append(doc)
                hit = {"_index": name, "_type": "_doc", "_id": doc_id, "_score": 1.0}
                source = source_filter(doc, body.get("_source"))
                if source is not None:
                    hit["_source"] = source
                fields = {f: values_of(v) for f in body.get("docvalue_fields", [])
                          if (v := field_value(doc, f)) is not None}
                if fields:
                    hit["fields"] = fields
                if body.get("highlight") and (found := highlight_of(doc, body["highlight"])):
                    hit["highlight"] = found
                hits.append(hit)
    answer = {"took": 1, "timed_out": False,
              "_shards": {"total": len(names), "successful": len(names), "skipped": 0,
                          "failed": 0},
              "hits": {"total": len(hits), "max_score": 1.0 if hits else None,
                       "hits": hits[start:start + size]}}
    if scroll is not None:
        # The pages after this one wait under a new scroll id.
        scroll_id = uuid.uuid4().hex
        SCROLLS[scroll_id] = {"hits": hits[start + size:], "size": size, "total": len(hits)}
        answer["_scroll_id"] = scroll_id
    aggs = body.get("aggs") or body.get("aggregations")
    if aggs:
        answer["aggregations"] = aggregate(aggs, matched, others)
    return 200, answer


def scroll_request(method, body):
    """The next page of a scroll (POST), or its end (DELETE, one id, a list
    of ids or "_all")."""
    if method == "DELETE":
        wanted = body.get("scroll_id", [])
        ids = list(SCROLLS) if wanted == "_all" else values_of(wanted)
        freed = sum(1 for i in ids if SCROLLS.pop(i, None) is not None)
        return (200 if freed or not ids else 404), {"succeeded": True, "num_freed": freed}
    if method not in ("GET", "POST"):
        raise Refused(400, "illegal_argument_exception", "unsupported scroll request " + method)
    scroll_id = body.get("scroll_id")
    state = SCROLLS.get(scroll_id)
    if state is None:
        return error(404, "search_context_missing_exception", "No search context found for id [%s]" % scroll_id)
    page, state["hits"] = state["hits"][:state["size"]], state["hits"][state["size"]:]
    return 200, {"_scroll_id": scroll_id, "took": 1, "timed_out": False,
                 "hits": {"total": state["total"], "max_score": 1.0 if page else None, "hits": page}}


def delete_by_query(name, body):
    """Deletes the documents of one index that the query matches; an injected
    conflict count is reported in place of deleting."""
    conflicts = FAULTS.pop((name, "conflict"), 0)
    docs = INDEXES[name]["docs"]
    doomed = [i for i, d in sorted(docs.items()) if matches(body.get("query"), d, i)]
    if not conflicts:
        for doc_id in doomed:
            del docs[doc_id]
    return 200, {"took": 1, "timed_out": False, "total": len(doomed),
                 "deleted": 0 if conflicts else len(doomed), "batches": 1,
                 "version_conflicts": conflicts, "noops": 0, "failures": []}


def bulk(default_index, body):
    lines = [line for line in body.split(b"\n") if line.strip()]
    items, errors, i = [], False, 0
    while i < len(lines):
        action = json.loads(lines[i])
        (verb, meta), = action.items()
        i += 1
        index = meta.get("_index", default_index)
        doc_id = meta.get("_id") or uuid.uuid4().hex
        item = {"_index": index, "_type": "_doc", "_id": doc_id}
        if verb in ("index", "create"):
            source = json.loads(lines[i])
            i += 1
            if index not in INDEXES:
                item.update(status=404, error=missing(index)[1]["error"])
            elif injected(index, "item"):
                item.update(status=400, error={"type": "mapper_parsing_exception",
                                               "reason": "failed to parse (injected)"})
            else:
                docs = INDEXES[index]["docs"]
                item.update(status=200 if doc_id in docs else 201,
                            result="updated" if doc_id in docs else "created")
                docs[doc_id] = source
        elif verb == "delete":
            docs = INDEXES.get(index, {}).get("docs", {})
            found = docs.pop(doc_id, None) is not None
            item.update(status=200 if found else 404, result="deleted" if found else "not_found")
        else:
            raise Refused(400, "illegal_argument_exception", "Malformed action/metadata line")
        errors = errors or "error" in item
        items.append({verb: item})
    return 200, {"took": 1, "errors": errors, "items": items}


def handle(method, path, body):
    """(status, JSON value or None) for one request."""
    split = urllib.parse.urlsplit(path)
    parts = [urllib.parse.unquote(p) for p in split.path.split("/") if p]
    with LOCK:
        if parts[:1] != ["_standin"]:
            JOURNAL.append({"method": method, "path": split.path + ("?" + split.query if split.query else ""),
                            "size": len(body or b""),
                            "body": (body or b"").decode("utf-8", "replace")
                            if len(body or b"") <= JOURNAL_BODY_LIMIT else ""})
            del JOURNAL[:-JOURNAL_LIMIT]
        try:
            status, value = route(method, parts, body, urllib.parse.parse_qs(split.query))
            if STORE is not None and status < 300 and changes_state(method, parts):
                save_store()
            return status, value
        except Refused as refused:
            return error(refused.status, refused.kind, refused.reason)
        except (ValueError, KeyError, TypeError, AttributeError) as e:
            return error(400, "parse_exception", "stand-in cannot read the request: %r" % e)


STORE_FORMAT = "search stand-in indexes"
STORE_VERSION = 1


class StoreDamaged(Exception):
    pass


def changes_state(method, parts):
    """Whether a request may change what the store keeps: searches, scrolls,
    refreshes, reads and the stand-in's own controls do not."""
    if method in ("GET", "HEAD") or parts[:1] in (["_standin"], ["_cluster"], ["_cat"]):
        return False
    return "_search" not in parts and parts[-1:] != ["_refresh"]


def use_store(folder):
    """Keeps the indexes, aliases and rivers in `folder`/standin-indexes.json
    from now on: loads what it holds (none when the file is missing), and
    writes it anew after every request that changes them. A file that does
    not read back as a store raises StoreDamaged, and nothing is loaded."""
    global STORE
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "standin-indexes.json")
    try:
        with open(path, "rb") as stored:
            text = stored.read()
    except FileNotFoundError:
        text = None
    if text is not None:
        try:
            data = json.loads(text)
            if not isinstance(data, dict) or data.get("format") != STORE_FORMAT:
                raise ValueError("not a store of the search stand-in")
            if data.get("version") != STORE_VERSION:
                raise ValueError("store version %r, this stand-in reads %d" % (data.get("version"), STORE_VERSION))
            indexes, aliases, rivers = data["indexes"], data["aliases"], data["rivers"]
            if not all(isinstance(i, dict) and isinstance(i.get("docs"), dict) for i in indexes.values()):
                raise ValueError("an index without its documents")
        except (ValueError, KeyError, TypeError, AttributeError) as e:
            raise StoreDamaged("the search stand-in's store %s is damaged (%s): move it away to start "
                               "with no indexes, or restore it" % (path, e))
        with LOCK:
            INDEXES.clear()
            INDEXES.update(indexes)
            ALIASES.clear()
            ALIASES.update(aliases)
            RIVERS.clear()
            RIVERS.update(rivers)
    STORE = path


def save_store():
    """Writes the store whole to a temporary file beside it, then puts it in
    place: a reader finds the old store or the new one, never a part."""
    temporary = STORE + ".tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        json.dump({"format": STORE_FORMAT, "version": STORE_VERSION, "indexes": INDEXES,
                   "aliases": ALIASES, "rivers": RIVERS}, out)
        out.flush()
        os.fsync(out.fileno())
    os.replace(temporary, STORE)
    folder = os.open(os.path.dirname(STORE), os.O_RDONLY)
    try:
        os.fsync(folder)
    finally:
        os.close(folder)


def cat_index_names(query):
    """The text table of `_cat/indices?h=index`: one name a line, padded with
    blanks to the widest as the real server pads its columns."""
    if query.get("h") != ["index"]:
        raise Refused(400, "illegal_argument_exception", "the stand-in lists h=index only")
    width = max((len(name) for name in INDEXES), default=0)
    return "".join(name.ljust(width) + "\n" for name in sorted(INDEXES))


def injected(index, action):
    left = FAULTS.get((index, action), 0)
    if left:
        FAULTS[(index, action)] = left - 1
        return True
    return False


def update_aliases(body):
    """The "add" and "remove" actions of `POST /_aliases`, applied at once;
    an alias names one index."""
    for action in body.get("actions", []):
        (verb, target), = action.items()
        if verb == "add":
            if target["index"] not in INDEXES:
                return missing(target["index"])
            ALIASES[target["alias"]] = target["index"]
        elif verb == "remove":
            ALIASES.pop(target["alias"], None)
        else:
            raise Refused(400, "illegal_argument_exception", "unsupported alias action " + verb)
    return 200, {"acknowledged": True}


def route(method, parts, body, query):
    if parts[:1] == ["_standin"] and parts[1:2] == ["fail"] and method == "POST":
        # /_standin/fail/INDEX/ACTION?count=N: the next N such requests answer 500.
        FAULTS[(parts[2], parts[3])] = int(query.get("count", ["1"])[0])
        return 200, {"acknowledged": True}
    if parts == ["_standin", "journal"]:
        # The recent requests whose path or body holds ?contains=TEXT; DELETE
        # forgets them.
        part = query.get("contains", [""])[0]
        picked = [r for r in JOURNAL if part in r["path"] or part in r["body"]]
        if method == "DELETE":
            JOURNAL[:] = [r for r in JOURNAL if not (part in r["path"] or part in r["body"])]
        return 200, picked
    if parts[:1] == ["_alias"] and len(parts) == 2 and method == "GET":
        carriers = sorted(i for a, i in ALIASES.items() if a == parts[1])
        if not carriers:
            return 404, {"error": "alias [%s] missing" % parts[1], "status": 404}
        return 200, {i: {"aliases": {parts[1]: {}}} for i in carriers}
    if parts == ["_mapping"] and method == "GET":
        return 200, {n: {"mappings": {"_doc": i["mapping"]}} for n, i in INDEXES.items()}
    if parts == ["_search"] and method in ("GET", "POST"):
        return search(sorted(INDEXES), json.loads(body or b"{}"), 0, query.get("scroll"))
    if parts == ["_search", "scroll"]:
        return scroll_request(method, json.loads(body or b"{}"))
    if len(parts) == 2 and parts[1] == "_search" and "," in parts[0] and method in ("GET", "POST"):
        # A search of an index list answers for each index of the list.
        names = [ALIASES.get(n, n) for n in parts[0].split(",")]
        for name in names:
            if name not in INDEXES:
                return missing(name)
        return search(names, json.loads(body or b"{}"), 0, query.get("scroll"))
    if parts[:2] == ["_cluster", "health"] and method == "GET":
        names = [ALIASES.get(n, n) for n in parts[2].split(",")] if len(parts) > 2 else list(INDEXES)
        if any(n not in INDEXES for n in names):
            return 408, {"status": "red", "timed_out": True}
        return 200, {"cluster_name": "standin", "status": "green", "timed_out": False}
    if parts[:1] == ["_river"] and len(parts) >= 2:
        # The river plug-in's registry of old servers: /_river/NAME/_meta
        # registers a river, DELETE /_river/NAME removes it (404 when absent).
        if method == "PUT" and parts[2:] == ["_meta"]:
            RIVERS[parts[1]] = json.loads(body or b"{}")
            return 201, {"_index": "_river", "_id": "_meta", "created": True}
        if method == "DELETE" and len(parts) == 2:
            if RIVERS.pop(parts[1], None) is None:
                return missing("_river")
            return 200, {"acknowledged": True}
    if parts == ["_cat", "indices"] and method == "GET":
        return 200, cat_index_names(query)
    if parts == ["_aliases"] and method == "POST":
        return update_aliases(json.loads(body or b"{}"))
    if not parts or parts[0].startswith("_"):
        raise Refused(400, "invalid_index_name_exception", "unsupported path")
    name, rest = parts[0], parts[1:]
    # Reads through an alias answer for its one physical index.
    if name not in INDEXES and name in ALIASES and rest:
        name = ALIASES[name]
    index = INDEXES.get(name)
    if not rest:
        if method == "HEAD":
            return (200 if index else 404), None
        if method == "GET":
            if index is None:
                return missing(name)
            return 200, {name: {"aliases": {a: {} for a, target in ALIASES.items() if target == name},
                                "mappings": {"_doc": index["mapping"]}, "settings": index["settings"]}}
        if method == "DELETE":
            if index is None and name in ALIASES:
                raise Refused(400, "illegal_argument_exception",
                              "The provided expression [%s] matches an alias, specify the "
                              "corresponding concrete indices instead." % name)
            if index is None:
                return missing(name)
            del INDEXES[name]
            for alias in [a for a, target in ALIASES.items() if target == name]:
                del ALIASES[alias]
            return 200, {"acknowledged": True}
        if method == "PUT":
            if index is not None:
                return error(400, "resource_already_exists_exception",
                             "index [%s] already exists" % name, name)
            request = json.loads(body or b"{}")
            mapping = {}
            merge_mapping(mapping, request.get("mappings", {}).get("_doc", {}))
            INDEXES[name] = {"settings": settings_of(request.get("settings")),
                             "mapping": mapping, "docs": {}}
            INDEXES[name]["settings"]["index"]["provided_name"] = name
            return 200, {"acknowledged": True, "shards_acknowledged": True, "index": name}
    if index is None:
        return missing(name)
    if rest == ["_settings"] and method == "GET":
        return 200, {name: {"settings": index["settings"]}}
    if rest == ["_mapping"] and method == "GET":
        return 200, {name: {"mappings": {"_doc": index["mapping"]}}}
    if rest == ["_mapping", "_doc"] and method in ("PUT", "POST"):
        merged = copy.deepcopy(index["mapping"])
        merge_mapping(merged, json.loads(body or b"{}"))
        index["mapping"] = merged
        return 200, {"acknowledged": True}
    if rest == ["_refresh"] and method == "POST":
        if injected(name, "refresh"):
            return error(500, "standin_injected_failure", "refresh refused", name)
        return 200, {"_shards": {"total": 1, "successful": 1, "failed": 0}}
    if rest in (["_bulk"], ["_doc", "_bulk"]) and method in ("POST", "PUT"):
        if injected(name, "bulk"):
            return error(500, "standin_injected_failure", "bulk refused", name)
        return bulk(name, body)
    if rest == ["_search"] and method in ("GET", "POST"):
        if injected(name, "search"):
            return error(500, "standin_injected_failure", "search refused", name)
        others = 1 if injected(name, "othercount") else 0
        status, answer = search([name], json.loads(body or b"{}"), others, query.get("scroll"))
        if injected(name, "partial"):
            answer["_shards"].update(failed=1, successful=answer["_shards"]["total"] - 1)
        return status, answer
    if rest == ["_delete_by_query"] and method == "POST":
        return delete_by_query(name, json.loads(body or b"{}"))
    if len(rest) == 2 and rest[0] == "_doc" and method == "GET":
        doc = index["docs"].get(rest[1])
        found = {"_index": name, "_type": "_doc", "_id": rest[1], "found": doc is not None}
        if doc is not None:
            fields = query.get("_source")
            found["_source"] = source_filter(doc, fields[0].split(",") if fields else None)
        return (200 if doc is not None else 404), found
    raise Refused(400, "illegal_argument_exception", "unsupported request %s /%s" %
                  (method, "/".join(parts)))
