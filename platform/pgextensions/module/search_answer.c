/*
 * Reading the search server's answers with the server's own JSON parser:
 * one pass over the text that keeps, for every hit, its id, score, the
 * first value of its "type" field and the exact text of its source and
 * highlight (so that a document reaches its reader as the server holds it,
 * members in their own order).
 */
#include "search_fdw.h"

#include "common/jsonapi.h"
#include "mb/pg_wchar.h"
#include "utils/builtins.h"
#include "utils/json.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

/* Paths are followed this deep; what lies deeper is only skipped. */
#define SEARCH_MAX_DEPTH 8

/* One step of the path to the current value: a member name, or NULL inside an array. */
typedef struct ReadState
{
	JsonLexContext *lex;
	const char *path[SEARCH_MAX_DEPTH];
	int			depth;			/* may exceed SEARCH_MAX_DEPTH */
	SearchAnswer *answer;
	int			capacity;
	SearchHit  *hit;			/* the hit being read */
	const char *spanStart;
	char	   *reason;			/* for error answers */
	bool		totalIsBound;	/* the total is a lower bound ("gte") */
	int			maxHits;		/* the most hits a search answer may hold */
	const char *what;			/* for messages */
} ReadState;

static bool
PathIs(ReadState *state, int depth, const char *const *steps)
{
	if (state->depth != depth || depth > SEARCH_MAX_DEPTH)
		return false;
	for (int i = 0; i < depth; ++i)
	{
		if (steps[i] == NULL ? state->path[i] != NULL : state->path[i] == NULL || strcmp(state->path[i], steps[i]) != 0)
			return false;
	}
	return true;
}

static void
Push(ReadState *state, const char *step)
{
	if (state->depth < SEARCH_MAX_DEPTH)
		state->path[state->depth] = step;
	state->depth++;
}

static void
Pop(ReadState *state)
{
	state->depth--;
}

static const char *const kHits[] = {"hits", "hits", NULL};
static const char *const kSource[] = {"hits", "hits", NULL, "_source"};
static const char *const kHighlight[] = {"hits", "hits", NULL, "highlight"};
static const char *const kId[] = {"hits", "hits", NULL, "_id"};
static const char *const kScore[] = {"hits", "hits", NULL, "_score"};
static const char *const kType[] = {"hits", "hits", NULL, "fields", "type", NULL};
static const char *const kTotal[] = {"hits", "total"};
static const char *const kTotalValue[] = {"hits", "total", "value"};
static const char *const kTotalRelation[] = {"hits", "total", "relation"};
static const char *const kScrollId[] = {"_scroll_id"};
static const char *const kFailedShards[] = {"_shards", "failed"};
static const char *const kTimedOut[] = {"timed_out"};

static void
FieldStart(void *arg, char *name, bool isnull)
{
	ReadState  *state = arg;

	Push(state, name);
	if (state->hit != NULL && (PathIs(state, 4, kSource) || PathIs(state, 4, kHighlight)))
		state->spanStart = state->lex->token_start;
}

static void
FieldEnd(void *arg, char *name, bool isnull)
{
	ReadState  *state = arg;

	if (state->hit != NULL && !isnull)
	{
		int			length = (int) (state->lex->prev_token_terminator - state->spanStart);

		if (PathIs(state, 4, kSource))
		{
			state->hit->source = state->spanStart;
			state->hit->sourceLength = length;
		}
		else if (PathIs(state, 4, kHighlight))
		{
			state->hit->highlight = state->spanStart;
			state->hit->highlightLength = length;
		}
	}
	Pop(state);
}

/* The list of hits is an array: any other value is no list, not an empty one. */
static void
ArrayStart(void *arg)
{
	ReadState  *state = arg;

	if (PathIs(state, 2, kHits))
		state->answer->hasHits = true;
}

static void
ElementStart(void *arg, bool isnull)
{
	ReadState  *state = arg;

	if (PathIs(state, 2, kHits))
	{
		SearchAnswer *answer = state->answer;

		/* A server that sends more than was asked is not followed into its memory. */
		if (answer->hitCount == state->maxHits)
			ereport(ERROR, (errcode(ERRCODE_FDW_REPLY_HANDLE),
							errmsg("%s failed: the search server answered more hits than the %d asked for", state->what,
								   state->maxHits)));
		if (answer->hitCount == state->capacity)
		{
			state->capacity = state->capacity ? state->capacity * 2 : 64;
			answer->hits = answer->hits ? repalloc_huge(answer->hits, sizeof(SearchHit) * state->capacity)
				: palloc_extended(sizeof(SearchHit) * state->capacity, MCXT_ALLOC_HUGE);
		}
		state->hit = &answer->hits[answer->hitCount++];
		memset(state->hit, 0, sizeof(SearchHit));
		state->hit->sourceLength = -1;
		state->hit->highlightLength = -1;
	}
	Push(state, NULL);
}

static void
ElementEnd(void *arg, bool isnull)
{
	ReadState  *state = arg;

	Pop(state);
	if (PathIs(state, 2, kHits))
		state->hit = NULL;
}

static void
Scalar(void *arg, char *token, JsonTokenType type)
{
	ReadState  *state = arg;

	if (state->hit != NULL)
	{
		if (PathIs(state, 4, kId) && type == JSON_TOKEN_STRING)
		{
			state->hit->id = token;
			state->hit->idLength = (int) strlen(token);
		}
		else if (PathIs(state, 4, kScore) && type == JSON_TOKEN_NUMBER)
		{
			state->hit->score = strtof(token, NULL);
			state->hit->hasScore = true;
		}
		else if (PathIs(state, 6, kType) && type == JSON_TOKEN_STRING && state->hit->type == NULL)
			state->hit->type = token;
		return;
	}
	if ((PathIs(state, 2, kTotal) || PathIs(state, 3, kTotalValue)) && type == JSON_TOKEN_NUMBER)
		state->answer->total = DatumGetInt64(DirectFunctionCall1(int8in, CStringGetDatum(token)));
	else if (PathIs(state, 3, kTotalRelation) && type == JSON_TOKEN_STRING && strcmp(token, "eq") != 0)
		state->totalIsBound = true;
	else if (PathIs(state, 1, kScrollId) && type == JSON_TOKEN_STRING)
		state->answer->scrollId = token;
	else if (PathIs(state, 2, kFailedShards) && type == JSON_TOKEN_NUMBER)
		state->answer->failedShards = DatumGetInt64(DirectFunctionCall1(int8in, CStringGetDatum(token)));
	else if (PathIs(state, 1, kTimedOut) && type == JSON_TOKEN_TRUE)
		state->answer->timedOut = true;
}

static void
ReasonScalar(void *arg, char *token, JsonTokenType type)
{
	static const char *const kError[] = {"error"};
	static const char *const kReason[] = {"error", "reason"};
	ReadState  *state = arg;

	if (type == JSON_TOKEN_STRING && state->reason == NULL && (PathIs(state, 1, kError) || PathIs(state, 2, kReason)))
		state->reason = token;
}

static JsonParseErrorType
Parse(char *text, int length, ReadState *state, json_scalar_action scalar, JsonLexContext **lex)
{
	JsonSemAction actions;

	memset(&actions, 0, sizeof(actions));
	actions.semstate = state;
	actions.object_field_start = FieldStart;
	actions.object_field_end = FieldEnd;
	actions.array_start = ArrayStart;
	actions.array_element_start = ElementStart;
	actions.array_element_end = ElementEnd;
	actions.scalar = scalar;
	*lex = makeJsonLexContextCstringLen(text, length, PG_UTF8, true);
	state->lex = *lex;
	return pg_parse_json(*lex, &actions);
}

void
SearchReadAnswer(char *text, int length, int maxHits, SearchAnswer *answer, const char *what)
{
	ReadState	state;
	JsonLexContext *lex;
	JsonParseErrorType result;

	memset(&state, 0, sizeof(state));
	state.maxHits = maxHits;
	state.what = what;
	memset(answer, 0, sizeof(*answer));
	answer->total = -1;
	state.answer = answer;
	result = Parse(text, length, &state, Scalar, &lex);
	if (result != JSON_SUCCESS)
		ereport(ERROR, (errcode(ERRCODE_FDW_REPLY_HANDLE),
						errmsg("%s failed: the search server's answer is not JSON", what),
						errdetail("%s", json_errdetail(result, lex))));
	/* A total that only bounds the hits from below says nothing of where they end. */
	if (state.totalIsBound)
		answer->total = -1;
	/* An answer without its list of hits is no empty answer. */
	if (!answer->hasHits)
		ereport(ERROR, (errcode(ERRCODE_FDW_REPLY_HANDLE),
						errmsg("%s failed: the search server's answer has no list of hits", what)));
	/* Hits of a part of the index would pass for all of them. */
	if (answer->failedShards > 0 || answer->timedOut)
		ereport(ERROR, (errcode(ERRCODE_FDW_REPLY_HANDLE),
						errmsg("%s failed: the search server answered with the hits of part of the index only", what),
						errdetail("%s", answer->timedOut ? "The search timed out."
								  : psprintf("%lld shards failed.", (long long) answer->failedShards))));
	for (int i = 0; i < answer->hitCount; ++i)
	{
		if (answer->hits[i].id == NULL)
			ereport(ERROR, (errcode(ERRCODE_FDW_REPLY_HANDLE),
							errmsg("%s failed: hit %d of the search server's answer has no \"_id\"", what, i)));
	}
}

char *
SearchErrorReason(char *text, int length)
{
	ReadState	state;
	JsonLexContext *lex;
	SearchAnswer ignored;

	memset(&state, 0, sizeof(state));
	state.maxHits = INT_MAX;
	state.answer = &ignored;
	memset(&ignored, 0, sizeof(ignored));
	if (Parse(text, length, &state, ReasonScalar, &lex) != JSON_SUCCESS)
		return NULL;
	return state.reason;
}

bool
SearchIsJsonObject(const char *text, int length)
{
	JsonSemAction actions;
	JsonLexContext *lex;
	int			start = 0;

	while (start < length && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r'))
		++start;
	if (start == length || text[start] != '{')
		return false;
	memset(&actions, 0, sizeof(actions));
	lex = makeJsonLexContextCstringLen(pnstrdup(text, length), length, PG_UTF8, false);
	return pg_parse_json(lex, &actions) == JSON_SUCCESS;
}

void
SearchAppendJsonString(StringInfo buffer, const char *text)
{
	escape_json(buffer, text);
}
