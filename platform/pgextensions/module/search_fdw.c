/*
 * The search wrapper: a foreign table's rows are the hits of a search on the
 * server its options name. The conditions of the scan become the search:
 *
 *   param = ARRAY['query=<JSON query>', 'compressionlevel=N',
 *                 'highlight=<JSON>', 'sourceincludefilter=F',
 *                 'sourceexcludefilter=F', ...]
 *   docname = X, docname IN (...), docname = ANY(array)   (document ids)
 *   doctype = X, doctype IN (...)                          (the "type" field)
 *
 * and, on the tables of earlier builds, query = X, sourcefilter = X and
 * compressionlevel = N. Every condition is also checked again on the rows
 * (the rows give back the param, query, source filter and level they were
 * asked with), so the answer is that of a plain table holding the hits.
 *
 * Columns: docname (or docid) text, doccontent bytea (the source; at level
 * -2 its JSON text, otherwise the document store's form: the length as 4
 * bytes little-endian, then a zlib stream), score real, doctype text,
 * highlights bytea (the hit's highlight object as JSON), param text[].
 *
 * A plain table asks in pages of batchsize hits (a list of names in slices
 * of batchsize); a scroll table reads one scroll in batches of batchsize,
 * in the server's order, and clears it at the end.
 */
#include "search_fdw.h"

#include "access/reloptions.h"
#include "catalog/pg_type.h"
#include "commands/explain.h"
#include "executor/executor.h"
#include "foreign/foreign.h"
#include "mb/pg_wchar.h"
#include "miscadmin.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/datum.h"
#include "utils/lsyscache.h"
#include "utils/memutils.h"
#include "utils/rel.h"

#include <zlib.h>

PG_MODULE_MAGIC;

/* The search that the conditions ask for, once their values are known. */
typedef struct SearchQuery
{
	bool		nothing;		/* a condition no row can meet (a null) */
	List	   *nameLists;		/* List of List of char *: each must hold the id */
	List	   *typeLists;		/* the same for the "type" field */
	char	   *query;			/* JSON query, or NULL for all documents */
	char	   *highlight;		/* JSON, or NULL */
	List	   *includes;		/* source fields kept */
	List	   *excludes;		/* source fields left out */
	int			level;
	/* what the rows give back */
	Datum		param;
	bool		hasParam;
	Datum		queryText;
	bool		hasQueryText;
	Datum		sourceFilter;
	bool		hasSourceFilter;
	Datum		levelValue;
	bool		hasLevel;
} SearchQuery;

typedef struct SearchScan
{
	SearchOptions options;
	char	   *table;			/* for messages */
	ColumnRole *roles;			/* per attribute */
	List	   *conditionStates;	/* ExprState per condition */
	List	   *conditionKinds;	/* (role, kind) pairs */
	MemoryContext scanContext;	/* lives with the scan: the HTTP handle */
	MemoryContext queryContext; /* one run of the scan (a rescan starts another) */
	MemoryContext batchContext; /* one batch of hits */
	SearchHttp *http;
	bool		started;
	bool		done;
	SearchQuery query;
	/* paging */
	List	   *slices;			/* plain tables with names: List of List of names */
	ListCell   *slice;			/* the slice being searched */
	int			from;
	char	   *scrollId;		/* in queryContext */
	/* the batch */
	SearchAnswer answer;
	int			nextHit;
} SearchScan;

PG_FUNCTION_INFO_V1(lumerispgfdw_handler);
PG_FUNCTION_INFO_V1(lumerispgfdw_validator);

Datum
lumerispgfdw_validator(PG_FUNCTION_ARGS)
{
	SearchValidateOptions(untransformRelOptions(PG_GETARG_DATUM(0)), PG_GETARG_OID(1));
	PG_RETURN_VOID();
}

/* ---------- the search's values ---------- */

static List *
TextList(Datum array, bool skipNulls)
{
	Datum	   *items;
	bool	   *nulls;
	int			count;
	List	   *out = NIL;

	deconstruct_array(DatumGetArrayTypeP(array), TEXTOID, -1, false, TYPALIGN_INT, &items, &nulls, &count);
	for (int i = 0; i < count; ++i)
	{
		if (nulls[i])
		{
			if (skipNulls)
				continue;
			ereport(ERROR, (errcode(ERRCODE_FDW_INVALID_DATA_TYPE),
							errmsg("the search parameters hold a null")));
		}
		out = lappend(out, TextDatumGetCString(items[i]));
	}
	return out;
}

/* The text as UTF-8, as the search server reads it. */
static char *
ToServer(const char *text)
{
	return (char *) pg_server_to_any(text, (int) strlen(text), PG_UTF8);
}

/* Reads one "key=value" search parameter into the query. */
static void
ReadParameter(SearchScan *scan, const char *parameter)
{
	const char *equal = strchr(parameter, '=');
	size_t		keyLength = equal ? (size_t) (equal - parameter) : 0;
	const char *value = equal ? equal + 1 : NULL;
	SearchQuery *query = &scan->query;

#define KEY_IS(k) (keyLength == strlen(k) && strncmp(parameter, k, keyLength) == 0)
	if (equal == NULL)
		ereport(ERROR, (errcode(ERRCODE_FDW_INVALID_STRING_FORMAT),
						errmsg("search parameter \"%s\" of \"%s\" is not of the form key=value", parameter, scan->table)));
	if (KEY_IS("query") || KEY_IS("highlight"))
	{
		bool		isQuery = KEY_IS("query");

		/* An empty query asks for every document, as the server's own default. */
		if (isQuery && *value == '\0')
			return;
		/* The text goes into the request as one JSON object, never more. */
		if (!SearchIsJsonObject(value, (int) strlen(value)))
			ereport(ERROR, (errcode(ERRCODE_FDW_INVALID_STRING_FORMAT),
							errmsg("the %s of a search of \"%s\" is not one JSON object", isQuery ? "query" : "highlight",
								   scan->table),
							errdetail("It begins with: %.80s", value)));
		if (isQuery)
			query->query = ToServer(value);
		else
			query->highlight = ToServer(value);
	}
	else if (KEY_IS("compressionlevel"))
	{
		char	   *end;
		long		level = strtol(value, &end, 10);

		if (*value == '\0' || *end != '\0' || level < -2 || level > 9)
			ereport(ERROR, (errcode(ERRCODE_FDW_INVALID_STRING_FORMAT),
							errmsg("search parameter \"%s\" of \"%s\": the level is -2 (none), -1 or 0 to 9", parameter,
								   scan->table)));
		query->level = (int) level;
	}
	else if (KEY_IS("sourceincludefilter"))
		query->includes = lappend(query->includes, ToServer(value));
	else if (KEY_IS("sourceexcludefilter"))
		query->excludes = lappend(query->excludes, ToServer(value));
	else
		ereport(ERROR, (errcode(ERRCODE_FDW_INVALID_STRING_FORMAT),
						errmsg("unknown search parameter \"%.*s\" of \"%s\"", (int) keyLength, parameter, scan->table),
						errhint("The parameters are query, highlight, compressionlevel, sourceincludefilter and "
								"sourceexcludefilter.")));
#undef KEY_IS
}

/* Evaluates the conditions into scan->query, in the scan context. */
static void
EvaluateConditions(SearchScan *scan, ExprContext *econtext)
{
	SearchQuery *query = &scan->query;
	ListCell   *state,
			   *kind;
	MemoryContext old;

	memset(query, 0, sizeof(*query));
	query->level = scan->options.compressionLevel;
	forboth(state, scan->conditionStates, kind, scan->conditionKinds)
	{
		ColumnRole	role = linitial_int(lfirst(kind));
		int			form = lsecond_int(lfirst(kind));
		bool		isNull;
		Datum		value;

		value = ExecEvalExpr(lfirst(state), econtext, &isNull);
		old = MemoryContextSwitchTo(scan->queryContext);
		if (isNull)
			query->nothing = true;
		else if (role == COL_NAME || role == COL_TYPE)
		{
			List	   *values = form == CONDITION_LIST ? TextList(value, true)
				: list_make1(TextDatumGetCString(value));

			for (ListCell *item = list_head(values); item; item = lnext(values, item))
				lfirst(item) = ToServer(lfirst(item));
			if (role == COL_NAME)
				query->nameLists = lappend(query->nameLists, values);
			else
				query->typeLists = lappend(query->typeLists, values);
		}
		else if (role == COL_PARAM && !query->hasParam)
		{
			ListCell   *item;
			List	   *parameters = TextList(value, false);

			query->param = datumCopy(value, false, -1);
			query->hasParam = true;
			foreach(item, parameters)
				ReadParameter(scan, lfirst(item));
		}
		else if (role == COL_QUERY && !query->hasQueryText)
		{
			query->queryText = datumCopy(value, false, -1);
			query->hasQueryText = true;
			ReadParameter(scan, psprintf("query=%s", TextDatumGetCString(value)));
		}
		else if (role == COL_SOURCEFILTER && !query->hasSourceFilter)
		{
			char	   *fields = TextDatumGetCString(value);

			query->sourceFilter = datumCopy(value, false, -1);
			query->hasSourceFilter = true;
			for (char *field = strtok(fields, ","); field; field = strtok(NULL, ","))
				query->includes = lappend(query->includes, ToServer(field));
		}
		else if (role == COL_LEVEL && !query->hasLevel)
		{
			query->levelValue = value;
			query->hasLevel = true;
			ReadParameter(scan, psprintf("compressionlevel=%d", DatumGetInt32(value)));
		}
		MemoryContextSwitchTo(old);
	}
}

/* ---------- requests ---------- */

static void
AppendStrings(StringInfo body, List *strings)
{
	ListCell   *cell;

	appendStringInfoChar(body, '[');
	foreach(cell, strings)
	{
		if (cell != list_head(strings))
			appendStringInfoChar(body, ',');
		SearchAppendJsonString(body, lfirst(cell));
	}
	appendStringInfoChar(body, ']');
}

/* The body of one search; `names`, when given, replaces the first name list. */
static char *
SearchBody(SearchScan *scan, List *names, int size, int from)
{
	SearchQuery *query = &scan->query;
	StringInfoData body;
	ListCell   *cell;
	bool		first = true;

	initStringInfo(&body);
	appendStringInfo(&body, "{\"size\":%d", size);
	if (from > 0)
		appendStringInfo(&body, ",\"from\":%d", from);
	appendStringInfo(&body, ",\"query\":{\"bool\":{\"must\":[%s],\"filter\":[",
					 query->query ? query->query : "{\"match_all\":{}}");
	foreach(cell, query->nameLists)
	{
		appendStringInfoString(&body, first ? "{\"ids\":{\"values\":" : ",{\"ids\":{\"values\":");
		AppendStrings(&body, names != NIL && cell == list_head(query->nameLists) ? names : lfirst(cell));
		appendStringInfoString(&body, "}}");
		first = false;
	}
	foreach(cell, query->typeLists)
	{
		appendStringInfoString(&body, first ? "{\"terms\":{\"type\":" : ",{\"terms\":{\"type\":");
		AppendStrings(&body, lfirst(cell));
		appendStringInfoString(&body, "}}");
		first = false;
	}
	appendStringInfoString(&body, "]}},\"docvalue_fields\":[\"type\"]");
	if (query->includes != NIL || query->excludes != NIL)
	{
		appendStringInfoString(&body, ",\"_source\":{\"includes\":");
		AppendStrings(&body, query->includes);
		appendStringInfoString(&body, ",\"excludes\":");
		AppendStrings(&body, query->excludes);
		appendStringInfoChar(&body, '}');
	}
	if (query->highlight)
		appendStringInfo(&body, ",\"highlight\":%s", query->highlight);
	appendStringInfoChar(&body, '}');
	return body.data;
}

/* Sends one request and raises the server's refusal as an error. */
static void
Exchange(SearchScan *scan, const char *method, const char *path, const char *body, char **answer, int *length,
		 const char *what)
{
	long		status = SearchHttpSend(scan->http, method, path, body, false, answer, length, what);

	if (status < 200 || status >= 300)
	{
		char	   *reason = SearchErrorReason(*answer, *length);

		ereport(ERROR, (errcode(ERRCODE_FDW_ERROR),
						errmsg("%s failed: the search server at %s:%d answered %ld%s%s", what, scan->options.host,
							   scan->options.port, status, reason ? ": " : "", reason ? reason : ""),
						scan->options.fullErrorMessage ? errdetail("The whole answer: %s", *answer) : 0));
	}
}

/* Reads the next batch into scan->answer; false when there is none. */
static bool
NextBatch(SearchScan *scan)
{
	SearchOptions *options = &scan->options;
	char	   *what;
	char	   *path;
	char	   *body;
	char	   *text;
	int			length;
	MemoryContext old;

	if (scan->done)
		return false;
	MemoryContextReset(scan->batchContext);
	old = MemoryContextSwitchTo(scan->batchContext);
	what = psprintf("the search of \"%s\" in index \"%s\"", scan->table, options->indexList);
	if (options->connector == SEARCH_SCROLL)
	{
		if (scan->scrollId == NULL)
		{
			path = psprintf("/%s/_search?scroll=%s", options->indexPath, options->scrollTimeout);
			body = SearchBody(scan, NIL, options->batchSize, 0);
		}
		else
		{
			StringInfoData next;

			initStringInfo(&next);
			appendStringInfo(&next, "{\"scroll\":\"%s\",\"scroll_id\":", options->scrollTimeout);
			SearchAppendJsonString(&next, scan->scrollId);
			appendStringInfoChar(&next, '}');
			path = "/_search/scroll";
			body = next.data;
		}
	}
	else
	{
		List	   *names = scan->slices != NIL ? lfirst(scan->slice) : NIL;

		path = psprintf("/%s/_search", options->indexPath);
		body = SearchBody(scan, names, options->batchSize, scan->from);
	}
	Exchange(scan, "POST", path, body, &text, &length, what);
	SearchReadAnswer(text, length, options->batchSize, &scan->answer, what);
	MemoryContextSwitchTo(old);

	scan->nextHit = 0;
	if (options->connector == SEARCH_SCROLL)
	{
		if (scan->answer.scrollId == NULL)
			ereport(ERROR, (errcode(ERRCODE_FDW_REPLY_HANDLE),
							errmsg("%s failed: the search server's answer has no \"_scroll_id\"", what)));
		if (scan->scrollId == NULL || strcmp(scan->scrollId, scan->answer.scrollId) != 0)
			scan->scrollId = MemoryContextStrdup(scan->queryContext, scan->answer.scrollId);
		if (scan->answer.hitCount < options->batchSize)
			scan->done = true;
	}
	else
	{
		/*
		 * Pages follow one another until one is short or the total is
		 * reached; over an index list a slice of names can find more hits
		 * than its own length, so it is paged in the same way.
		 */
		scan->from += scan->answer.hitCount;
		if (scan->answer.hitCount < options->batchSize ||
			(scan->answer.total >= 0 && scan->from >= scan->answer.total))
		{
			if (scan->slices != NIL)
			{
				scan->slice = lnext(scan->slices, scan->slice);
				scan->from = 0;
				scan->done = scan->slice == NULL;
			}
			else
				scan->done = true;
		}
	}
	return scan->answer.hitCount > 0 || !scan->done;
}

/* Clears the open scroll, if any; a failure only warns (the scroll expires). */
static void
ClearScroll(SearchScan *scan)
{
	StringInfoData body;
	char	   *text;
	int			length;
	long		status;

	if (scan->scrollId == NULL || scan->http == NULL)
		return;
	initStringInfo(&body);
	appendStringInfoString(&body, "{\"scroll_id\":[");
	SearchAppendJsonString(&body, scan->scrollId);
	appendStringInfoString(&body, "]}");
	scan->scrollId = NULL;
	status = SearchHttpSend(scan->http, "DELETE", "/_search/scroll", body.data, true, &text, &length,
							"clearing a scroll of the search server");
	if (status == 0)
		ereport(WARNING, (errmsg("the search server did not answer the clear of a scroll of \"%s\"; it expires "
								 "after %s", scan->table, scan->options.scrollTimeout)));
	else if (status < 200 || status >= 300)
		ereport(WARNING, (errmsg("the search server did not clear a scroll of \"%s\" (status %ld); it expires "
								 "after %s", scan->table, status, scan->options.scrollTimeout)));
}

/* ---------- the scan ---------- */

static void
SearchBegin(ForeignScanState *node, int eflags)
{
	ForeignScan *plan = (ForeignScan *) node->ss.ps.plan;
	Relation	relation = node->ss.ss_currentRelation;
	TupleDesc	descriptor = RelationGetDescr(relation);
	SearchScan *scan = palloc0(sizeof(SearchScan));

	node->fdw_state = scan;
	scan->table = RelationGetRelationName(relation);
	SearchReadOptions(RelationGetRelid(relation), &scan->options);
	scan->roles = palloc0(sizeof(ColumnRole) * descriptor->natts);
	for (int i = 0; i < descriptor->natts; ++i)
	{
		Form_pg_attribute attribute = TupleDescAttr(descriptor, i);
		const ColumnName *column;

		if (attribute->attisdropped)
			continue;
		column = SearchFindColumn(NameStr(attribute->attname));
		if (column == NULL || column->type != attribute->atttypid)
			ereport(ERROR, (errcode(ERRCODE_FDW_INVALID_COLUMN_NAME),
							errmsg("column \"%s\" of \"%s\" is not one the search wrapper serves",
								   NameStr(attribute->attname), scan->table),
							errhint("The columns are docname text, doccontent bytea, score real, doctype text, "
									"highlights bytea and param text[].")));
		scan->roles[i] = column->role;
	}
	if (eflags & EXEC_FLAG_EXPLAIN_ONLY)
		return;
	scan->conditionStates = ExecInitExprList(plan->fdw_exprs, (PlanState *) node);
	scan->conditionKinds = plan->fdw_private;
	scan->scanContext = AllocSetContextCreate(CurrentMemoryContext, "search scan", ALLOCSET_DEFAULT_SIZES);
	scan->queryContext = AllocSetContextCreate(scan->scanContext, "search query", ALLOCSET_DEFAULT_SIZES);
	scan->batchContext = AllocSetContextCreate(scan->scanContext, "search batch", ALLOCSET_DEFAULT_SIZES);
	scan->http = SearchHttpOpen(&scan->options, scan->scanContext);
}

/* Splits the first name list of a plain table's search into slices of a batch. */
static void
SliceNames(SearchScan *scan)
{
	List	   *names = linitial(scan->query.nameLists);
	List	   *slice = NIL;
	ListCell   *cell;
	MemoryContext old = MemoryContextSwitchTo(scan->queryContext);

	scan->slices = NIL;
	foreach(cell, names)
	{
		slice = lappend(slice, lfirst(cell));
		if (list_length(slice) == scan->options.batchSize)
		{
			scan->slices = lappend(scan->slices, slice);
			slice = NIL;
		}
	}
	if (slice != NIL)
		scan->slices = lappend(scan->slices, slice);
	MemoryContextSwitchTo(old);
	scan->slice = list_head(scan->slices);
}

static void
Start(SearchScan *scan, ExprContext *econtext)
{
	MemoryContextReset(scan->batchContext);
	MemoryContextReset(scan->queryContext);
	scan->scrollId = NULL;
	scan->started = true;
	scan->done = false;
	scan->from = 0;
	scan->answer.hitCount = 0;
	scan->nextHit = 0;
	scan->slices = NIL;
	scan->slice = NULL;
	EvaluateConditions(scan, econtext);
	if (scan->query.nothing)
	{
		scan->done = true;
		return;
	}
	for (ListCell *cell = list_head(scan->query.nameLists); cell; cell = lnext(scan->query.nameLists, cell))
	{
		if (lfirst(cell) == NIL)
		{
			scan->done = true;	/* no name: no document */
			return;
		}
	}
	if (scan->options.connector == SEARCH_PLAIN && scan->query.nameLists != NIL)
		SliceNames(scan);
}

/* The source as the level asks: its text, or the document store's compressed form. */
static Datum
Content(const SearchHit *hit, int level)
{
	bytea	   *out;

	if (level == SEARCH_LEVEL_RAW)
	{
		out = palloc(VARHDRSZ + hit->sourceLength);
		SET_VARSIZE(out, VARHDRSZ + hit->sourceLength);
		memcpy(VARDATA(out), hit->source, hit->sourceLength);
	}
	else
	{
		uLongf		size = compressBound(hit->sourceLength);
		uint32		length = (uint32) hit->sourceLength;
		unsigned char *data;

		out = palloc(VARHDRSZ + 4 + size);
		data = (unsigned char *) VARDATA(out);
		data[0] = length & 0xff;
		data[1] = (length >> 8) & 0xff;
		data[2] = (length >> 16) & 0xff;
		data[3] = (length >> 24) & 0xff;
		if (compress2(data + 4, &size, (const Bytef *) hit->source, hit->sourceLength, level) != Z_OK)
			ereport(ERROR, (errcode(ERRCODE_FDW_OUT_OF_MEMORY),
							errmsg("could not compress a document of the search server")));
		SET_VARSIZE(out, VARHDRSZ + 4 + size);
	}
	return PointerGetDatum(out);
}

static Datum
Bytes(const char *data, int length)
{
	bytea	   *out = palloc(VARHDRSZ + length);

	SET_VARSIZE(out, VARHDRSZ + length);
	memcpy(VARDATA(out), data, length);
	return PointerGetDatum(out);
}

static Datum
ServerText(const char *utf8, int length)
{
	char	   *converted = pg_any_to_server(utf8, length, PG_UTF8);

	return PointerGetDatum(cstring_to_text(converted));
}

static void
FillRow(SearchScan *scan, const SearchHit *hit, TupleTableSlot *slot)
{
	TupleDesc	descriptor = slot->tts_tupleDescriptor;
	SearchQuery *query = &scan->query;

	for (int i = 0; i < descriptor->natts; ++i)
	{
		Datum	   *value = &slot->tts_values[i];
		bool	   *isNull = &slot->tts_isnull[i];

		*isNull = false;
		switch (scan->roles[i])
		{
			case COL_NAME:
				*value = ServerText(hit->id, hit->idLength);
				break;
			case COL_CONTENT:
				if (hit->sourceLength < 0)
					*isNull = true;
				else
					*value = Content(hit, query->level);
				break;
			case COL_SCORE:
				*isNull = !hit->hasScore;
				*value = Float4GetDatum(hit->score);
				break;
			case COL_TYPE:
				*isNull = hit->type == NULL;
				if (hit->type)
					*value = ServerText(hit->type, (int) strlen(hit->type));
				break;
			case COL_HIGHLIGHTS:
				*isNull = hit->highlightLength < 0;
				if (!*isNull)
					*value = Bytes(hit->highlight, hit->highlightLength);
				break;
			case COL_PARAM:
				*isNull = !query->hasParam;
				*value = query->param;
				break;
			case COL_QUERY:
				*isNull = !query->hasQueryText;
				*value = query->queryText;
				break;
			case COL_SOURCEFILTER:
				*isNull = !query->hasSourceFilter;
				*value = query->sourceFilter;
				break;
			case COL_LEVEL:
				*isNull = !query->hasLevel;
				*value = query->levelValue;
				break;
			case COL_NONE:
				*isNull = true;
				break;
		}
	}
	ExecStoreVirtualTuple(slot);
}

static TupleTableSlot *
SearchIterate(ForeignScanState *node)
{
	SearchScan *scan = node->fdw_state;
	TupleTableSlot *slot = node->ss.ss_ScanTupleSlot;

	ExecClearTuple(slot);
	if (!scan->started)
		Start(scan, node->ss.ps.ps_ExprContext);
	while (scan->nextHit >= scan->answer.hitCount)
	{
		CHECK_FOR_INTERRUPTS();
		if (!NextBatch(scan))
		{
			ClearScroll(scan);
			return slot;
		}
	}
	FillRow(scan, &scan->answer.hits[scan->nextHit++], slot);
	return slot;
}

static void
SearchReScan(ForeignScanState *node)
{
	SearchScan *scan = node->fdw_state;

	ClearScroll(scan);
	scan->started = false;
}

static void
SearchEnd(ForeignScanState *node)
{
	SearchScan *scan = node->fdw_state;

	if (scan == NULL || scan->scanContext == NULL)
		return;
	ClearScroll(scan);
	MemoryContextDelete(scan->scanContext);
	scan->scanContext = NULL;
	scan->http = NULL;
}

static void
SearchExplain(ForeignScanState *node, ExplainState *es)
{
	SearchScan *scan = node->fdw_state;
	ForeignScan *plan = (ForeignScan *) node->ss.ps.plan;
	static const char *const names[] = {"", "docname", "", "", "doctype", "", "param", "query", "sourcefilter",
	"compressionlevel"};
	StringInfoData conditions;
	ListCell   *cell;

	ExplainPropertyText("Search", psprintf("%s of %s:%d/%s, batches of %d",
										   scan->options.connector == SEARCH_SCROLL ? "scroll" : "search",
										   scan->options.host, scan->options.port, scan->options.indexList,
										   scan->options.batchSize), es);
	initStringInfo(&conditions);
	foreach(cell, plan->fdw_private)
	{
		ColumnRole	role = linitial_int(lfirst(cell));

		appendStringInfo(&conditions, "%s%s", conditions.len ? ", " : "", names[role]);
	}
	if (conditions.len)
		ExplainPropertyText("Search Conditions", conditions.data, es);
}

Datum
lumerispgfdw_handler(PG_FUNCTION_ARGS)
{
	FdwRoutine *routine = makeNode(FdwRoutine);

	routine->GetForeignRelSize = SearchGetRelSize;
	routine->GetForeignPaths = SearchGetPaths;
	routine->GetForeignPlan = SearchGetPlan;
	routine->BeginForeignScan = SearchBegin;
	routine->IterateForeignScan = SearchIterate;
	routine->ReScanForeignScan = SearchReScan;
	routine->EndForeignScan = SearchEnd;
	routine->ExplainForeignScan = SearchExplain;
	PG_RETURN_POINTER(routine);
}
