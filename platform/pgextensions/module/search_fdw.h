/*
 * The search wrapper's server module: foreign tables whose rows are the hits
 * of a search server on this machine. Shared declarations of its parts:
 * the table options (search_options.c), the planning (search_plan.c), the
 * HTTP exchange (search_http.c), the reading of answers (search_answer.c)
 * and the scan (search_fdw.c).
 *
 * Everything runs in one backend process, on its only thread. Errors are
 * raised with ereport; memory is palloc'd in the context the caller names.
 */
#ifndef SEARCH_FDW_H
#define SEARCH_FDW_H

#include "postgres.h"

#include "foreign/fdwapi.h"
#include "lib/stringinfo.h"
#include "nodes/pg_list.h"

/* The two kinds of table: plain searches paged by offset, and scrolls. */
typedef enum SearchConnector
{
	SEARCH_PLAIN,
	SEARCH_SCROLL
} SearchConnector;

/* Compression of doccontent: none, or the document store's zlib form. */
#define SEARCH_LEVEL_RAW (-2)

/* The options of one foreign table, its server's options beneath it. */
typedef struct SearchOptions
{
	SearchConnector connector;
	int			batchSize;
	char	   *scrollTimeout;	/* "2m" */
	int			compressionLevel;	/* -2 raw, -1 zlib default, 0 to 9 */
	char	   *host;			/* a loopback address, as the URL writes it */
	int			port;
	char	   *indexPath;		/* the index list, escaped for the URL path */
	char	   *indexList;		/* as written, for messages */
	bool		fullErrorMessage;
} SearchOptions;

/* Reads and checks the options of the foreign table `relid`. */
extern void SearchReadOptions(Oid relid, SearchOptions *options);

/* Checks one option list given to CREATE or ALTER of a catalog object. */
extern void SearchValidateOptions(List *options, Oid catalog);

/* One hit of an answer; the spans point into the answer's text. */
typedef struct SearchHit
{
	char	   *id;
	int			idLength;
	bool		hasScore;
	float4		score;
	const char *source;
	int			sourceLength;	/* -1: no source */
	const char *highlight;
	int			highlightLength;	/* -1: no highlight */
	char	   *type;			/* the first value of the "type" field, or NULL */
} SearchHit;

/* A search answer read: its hits, the scroll id and the total. */
typedef struct SearchAnswer
{
	SearchHit  *hits;
	int			hitCount;
	char	   *scrollId;		/* NULL when none */
	int64		total;			/* -1 when not given or only a lower bound */
	bool		hasHits;		/* "hits"."hits" was there */
	int64		failedShards;	/* "_shards"."failed" */
	bool		timedOut;		/* "timed_out" */
} SearchAnswer;

/*
 * Reads a successful search answer (`text`, NUL-terminated, `length` bytes)
 * to a request for at most `maxHits` hits; raises an error naming `what`
 * when it is not the JSON of one, or holds more hits.
 */
extern void SearchReadAnswer(char *text, int length, int maxHits, SearchAnswer *answer, const char *what);

/* The reason an error answer gives ("error"."reason" or "error"), or NULL. */
extern char *SearchErrorReason(char *text, int length);

/* Whether `text` is exactly one JSON object (nothing before or after). */
extern bool SearchIsJsonObject(const char *text, int length);

/* Appends `text` to `buffer` as a JSON string. */
extern void SearchAppendJsonString(StringInfo buffer, const char *text);

/* An HTTP exchange with the search server of one scan. */
typedef struct SearchHttp SearchHttp;

/*
 * Opens an exchange whose handle lives until `context` is reset or deleted
 * (an error that ends the query included).
 */
extern SearchHttp *SearchHttpOpen(const SearchOptions *options, MemoryContext context);

/*
 * Sends one request (`path` after the server's address, a JSON `body` or
 * NULL) and answers the status; the answer's text, NUL-terminated, is
 * palloc'd in the current context. An interrupted exchange raises an error
 * naming `what`; so does a server that cannot be reached, unless
 * `unreachableIsZero`: the status is then 0 and the answer empty.
 */
extern long SearchHttpSend(SearchHttp *http, const char *method, const char *path, const char *body,
						   bool unreachableIsZero, char **answer, int *answerLength, const char *what);

/* What a column holds. */
typedef enum ColumnRole
{
	COL_NONE,
	COL_NAME,
	COL_CONTENT,
	COL_SCORE,
	COL_TYPE,
	COL_HIGHLIGHTS,
	COL_PARAM,
	COL_QUERY,
	COL_SOURCEFILTER,
	COL_LEVEL
} ColumnRole;

typedef struct ColumnName
{
	const char *name;
	ColumnRole	role;
	Oid			type;
} ColumnName;

/* The column of that name, or NULL. */
extern const ColumnName *SearchFindColumn(const char *name);

/* A condition given to the search: the column's role, and whether it is a list (= ANY). */
#define CONDITION_SCALAR 0
#define CONDITION_LIST 1

/*
 * The planner's calls (search_plan.c): a ForeignScan whose fdw_exprs are the
 * values of the conditions that shape the search and whose fdw_private has,
 * for each, a (role, kind) pair of integers.
 */
extern void SearchGetRelSize(PlannerInfo *root, RelOptInfo *baserel, Oid relid);
extern void SearchGetPaths(PlannerInfo *root, RelOptInfo *baserel, Oid relid);
extern ForeignScan *SearchGetPlan(PlannerInfo *root, RelOptInfo *baserel, Oid relid, ForeignPath *best_path,
								  List *tlist, List *scan_clauses, Plan *outer_plan);

#endif
