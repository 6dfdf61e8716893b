/*
 * The HTTP exchange of a scan with its search server, through libcurl.
 *
 * No error may be raised while libcurl runs (it would jump out of its
 * frames): the callbacks only copy bytes into a malloc'd buffer and note
 * an interrupt; what went wrong is raised once libcurl has returned. The
 * handle and the buffer are freed by a callback of the scan's memory
 * context, so an error that ends the query frees them too.
 */
#include "search_fdw.h"

#include "miscadmin.h"
#include "utils/memutils.h"

#include <curl/curl.h>

#include <stdlib.h>
#include <string.h>

/* The largest answer kept: what one palloc can hold. */
#define SEARCH_MAX_ANSWER ((size_t) MaxAllocSize - 1)

struct SearchHttp
{
	CURL	   *curl;
	char	   *buffer;			/* malloc'd */
	size_t		length;
	size_t		capacity;
	bool		tooLarge;
	bool		outOfMemory;
	char		base[64];		/* "http://127.0.0.1:9200" */
	char		error[CURL_ERROR_SIZE];
	MemoryContextCallback release;
};

static bool curlReady = false;

static void
SearchHttpRelease(void *arg)
{
	SearchHttp *http = (SearchHttp *) arg;

	if (http->curl != NULL)
		curl_easy_cleanup(http->curl);
	http->curl = NULL;
	free(http->buffer);
	http->buffer = NULL;
}

static size_t
SearchHttpReceive(char *data, size_t size, size_t count, void *arg)
{
	SearchHttp *http = (SearchHttp *) arg;
	size_t		bytes = size * count;

	if (bytes > SEARCH_MAX_ANSWER - http->length)
	{
		http->tooLarge = true;
		return 0;
	}
	if (http->length + bytes + 1 > http->capacity)
	{
		size_t		capacity = http->capacity ? http->capacity : 65536;
		char	   *grown;

		while (capacity < http->length + bytes + 1)
			capacity *= 2;
		grown = realloc(http->buffer, capacity);
		if (grown == NULL)
		{
			http->outOfMemory = true;
			return 0;
		}
		http->buffer = grown;
		http->capacity = capacity;
	}
	memcpy(http->buffer + http->length, data, bytes);
	http->length += bytes;
	return bytes;
}

/*
 * A cancel or termination that can be served stops the transfer; it is
 * acted on once libcurl has returned. Other interrupts wait for the end.
 */
static bool
CancelPending(void)
{
	return InterruptPending && (QueryCancelPending || ProcDiePending) && INTERRUPTS_CAN_BE_PROCESSED();
}

static int
SearchHttpProgress(void *arg, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
	return CancelPending() ? 1 : 0;
}

SearchHttp *
SearchHttpOpen(const SearchOptions *options, MemoryContext context)
{
	SearchHttp *http = MemoryContextAllocZero(context, sizeof(SearchHttp));

	if (!curlReady)
	{
		if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
			ereport(ERROR, (errcode(ERRCODE_FDW_UNABLE_TO_ESTABLISH_CONNECTION),
							errmsg("could not initialise the HTTP library of the search wrapper")));
		curlReady = true;
	}
	snprintf(http->base, sizeof(http->base), "http://%s:%d", options->host, options->port);
	http->curl = curl_easy_init();
	if (http->curl == NULL)
		ereport(ERROR, (errcode(ERRCODE_FDW_OUT_OF_MEMORY),
						errmsg("could not create an HTTP handle for the search server at %s", http->base)));
	http->release.func = SearchHttpRelease;
	http->release.arg = http;
	MemoryContextRegisterResetCallback(context, &http->release);

	curl_easy_setopt(http->curl, CURLOPT_NOSIGNAL, 1L);
	curl_easy_setopt(http->curl, CURLOPT_ERRORBUFFER, http->error);
	curl_easy_setopt(http->curl, CURLOPT_WRITEFUNCTION, SearchHttpReceive);
	curl_easy_setopt(http->curl, CURLOPT_WRITEDATA, http);
	curl_easy_setopt(http->curl, CURLOPT_NOPROGRESS, 0L);
	curl_easy_setopt(http->curl, CURLOPT_XFERINFOFUNCTION, SearchHttpProgress);
	curl_easy_setopt(http->curl, CURLOPT_XFERINFODATA, http);
	curl_easy_setopt(http->curl, CURLOPT_CONNECTTIMEOUT, 10L);
	/* A server that sends nothing for two minutes is taken as gone. */
	curl_easy_setopt(http->curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
	curl_easy_setopt(http->curl, CURLOPT_LOW_SPEED_TIME, 120L);
	/* Only the address of the options is ever asked: no redirect, no proxy. */
	curl_easy_setopt(http->curl, CURLOPT_FOLLOWLOCATION, 0L);
	curl_easy_setopt(http->curl, CURLOPT_PROXY, "");
	curl_easy_setopt(http->curl, CURLOPT_PROTOCOLS_STR, "http");
	return http;
}

long
SearchHttpSend(SearchHttp *http, const char *method, const char *path, const char *body,
			   bool unreachableIsZero, char **answer, int *answerLength, const char *what)
{
	struct curl_slist *headers = NULL;
	StringInfoData url;
	CURLcode	code;
	long		status = 0;

	initStringInfo(&url);
	appendStringInfo(&url, "%s%s", http->base, path);
	http->length = 0;
	http->tooLarge = false;
	http->outOfMemory = false;
	http->error[0] = '\0';

	headers = curl_slist_append(headers, "Content-Type: application/json");
	headers = curl_slist_append(headers, "Expect:");
	if (headers == NULL)
		ereport(ERROR, (errcode(ERRCODE_FDW_OUT_OF_MEMORY), errmsg("out of memory for a search request")));
	curl_easy_setopt(http->curl, CURLOPT_URL, url.data);
	curl_easy_setopt(http->curl, CURLOPT_CUSTOMREQUEST, method);
	curl_easy_setopt(http->curl, CURLOPT_HTTPHEADER, headers);
	if (body != NULL)
	{
		curl_easy_setopt(http->curl, CURLOPT_POSTFIELDS, body);
		curl_easy_setopt(http->curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) strlen(body));
	}
	else
	{
		curl_easy_setopt(http->curl, CURLOPT_POSTFIELDS, NULL);
		curl_easy_setopt(http->curl, CURLOPT_HTTPGET, 1L);
		curl_easy_setopt(http->curl, CURLOPT_CUSTOMREQUEST, method);
	}
	code = curl_easy_perform(http->curl);
	curl_slist_free_all(headers);
	curl_easy_setopt(http->curl, CURLOPT_HTTPHEADER, NULL);
	if (code == CURLE_OK)
		curl_easy_getinfo(http->curl, CURLINFO_RESPONSE_CODE, &status);

	if (code == CURLE_ABORTED_BY_CALLBACK && !http->tooLarge && !http->outOfMemory)
	{
		CHECK_FOR_INTERRUPTS();
		ereport(ERROR, (errcode(ERRCODE_QUERY_CANCELED), errmsg("%s was interrupted", what)));
	}
	if (http->tooLarge)
		ereport(ERROR, (errcode(ERRCODE_FDW_REPLY_HANDLE),
						errmsg("%s failed: the answer of the search server at %s is larger than 1 GB", what,
							   http->base),
						errhint("Lower the table's batchsize option.")));
	if (http->outOfMemory)
		ereport(ERROR, (errcode(ERRCODE_FDW_OUT_OF_MEMORY),
						errmsg("%s failed: out of memory for the answer of the search server at %s", what,
							   http->base)));
	if (code != CURLE_OK && unreachableIsZero)
		http->length = 0;
	else if (code != CURLE_OK)
		ereport(ERROR, (errcode(ERRCODE_FDW_UNABLE_TO_ESTABLISH_CONNECTION),
						errmsg("%s failed: could not reach the search server at %s: %s", what, http->base,
							   http->error[0] ? http->error : curl_easy_strerror(code))));

	*answer = palloc(http->length + 1);
	if (http->length > 0)
		memcpy(*answer, http->buffer, http->length);
	(*answer)[http->length] = '\0';
	*answerLength = (int) http->length;
	pfree(url.data);
	return status;
}
