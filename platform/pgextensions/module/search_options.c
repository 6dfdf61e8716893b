/*
 * The options of the search wrapper's servers and foreign tables: their
 * check when a server or table is created or altered, and their reading at
 * scan time (a table's own options over its server's).
 *
 * The names of earlier versions (connectortype, indexlist, fullerrormsg,
 * defaultmaxtermcount) are accepted, so that tables of older builds can be
 * created and restored; only the two search connectors are served.
 */
#include "search_fdw.h"

#include "access/reloptions.h"
#include "catalog/pg_foreign_server.h"
#include "catalog/pg_foreign_table.h"
#include "commands/defrem.h"
#include "foreign/foreign.h"
#include "utils/builtins.h"
#include "utils/lsyscache.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

/* What an option means once its name has been looked up. ApplyOption switches on this and not on
   the name, so two spellings of one option share one check and one field. */
typedef enum OptionKind
{
	OPT_CONNECTOR,
	OPT_BATCHSIZE,
	OPT_SCROLLTIMEOUT,
	OPT_COMPRESSIONLEVEL,
	OPT_ADDRESS,
	OPT_PORT,
	OPT_INDEX,
	OPT_FULLERRORMESSAGE,
	/* Accepted with whatever value it has, which is neither checked nor stored. */
	OPT_UNUSED
} OptionKind;

typedef struct OptionName
{
	const char *name;
	OptionKind	kind;
} OptionName;

/* Several names may map to one kind. A server's "index" and a table's "indexlist" therefore set
   the same fields, and the one applied last wins. */
static const OptionName kOptions[] = {
	{"connector", OPT_CONNECTOR},
	{"connectortype", OPT_CONNECTOR},
	{"batchsize", OPT_BATCHSIZE},
	{"scrolltimeout", OPT_SCROLLTIMEOUT},
	{"compressionlevel", OPT_COMPRESSIONLEVEL},
	{"address", OPT_ADDRESS},
	{"port", OPT_PORT},
	{"index", OPT_INDEX},
	{"indexlist", OPT_INDEX},
	{"fullerrormessage", OPT_FULLERRORMESSAGE},
	{"fullerrormsg", OPT_FULLERRORMESSAGE},
	{"defaultmaxtermcount", OPT_UNUSED},
};

/* Connectors of earlier versions that tables may still name. */
static const char *const kOldConnectors[] = {"elasticsearchtermagg", "elasticsearchsettings"};

/* The largest batch: the server's default window of one search. */
#define SEARCH_MAX_BATCH 10000

/* The match is exact, case included; NULL means the name is unknown, which ApplyOption turns into
   an error. */
static const OptionName *
FindOption(const char *name)
{
	for (size_t i = 0; i < lengthof(kOptions); ++i)
		if (strcmp(kOptions[i].name, name) == 0)
			return &kOptions[i];
	return NULL;
}

/* Raises an ERROR and so does not come back to its caller; the code after a call may rely on the
   value having passed its check. The cast is there because defGetString takes a non-const pointer. */
static void
OptionError(const DefElem *option, const char *expected)
{
	ereport(ERROR, (errcode(ERRCODE_FDW_INVALID_OPTION_NAME),
					errmsg("invalid value \"%s\" for option \"%s\" of the search wrapper", defGetString((DefElem *) option),
						   option->defname),
					errhint("%s", expected)));
}

/* Reads a decimal number from `low` to `high`, both included. `value` is written only on success,
   and the callers' ranges all fit an int, so the narrowing loses nothing. */
static bool
ReadInteger(const char *text, long low, long high, int *value)
{
	char	   *end;
	long		read;

	/* strtol reports overflow only through errno, which it never clears itself, so a stale value
	   would reject a good number. */
	errno = 0;
	read = strtol(text, &end, 10);
	/* `end == text` catches text without digits, such as an empty string; `*end` catches trailing
	   characters, as in "100x". */
	if (errno != 0 || end == text || *end != '\0' || read < low || read > high)
		return false;
	*value = (int) read;
	return true;
}

/*
 * The host part of the URL for `address` when it is a loopback address
 * (127.0.0.0/8, ::1 or localhost), else false: the wrapper only talks to a
 * search server on this machine.
 */
static bool
LoopbackHost(const char *address, char *host, size_t size)
{
	/* Holds either form in network byte order: 4 bytes for IPv4, 16 for IPv6. */
	unsigned char raw[16];

	if (strcmp(address, "localhost") == 0)
	{
		/* The name is replaced by a number, so no name lookup decides where the request goes. */
		snprintf(host, size, "127.0.0.1");
		return true;
	}
	if (inet_pton(AF_INET, address, raw) == 1)
	{
		if (raw[0] != 127)
			return false;
		snprintf(host, size, "%s", address);
		return true;
	}
	if (inet_pton(AF_INET6, address, raw) == 1)
	{
		static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

		/* Comparing bytes and not text lets each spelling of the address through, such as
		   0:0:0:0:0:0:0:1. */
		if (memcmp(raw, loopback, 16) != 0)
			return false;
		/* A URL needs brackets around an IPv6 address, since its colons would otherwise run into
		   the one before the port. */
		snprintf(host, size, "[::1]");
		return true;
	}
	return false;
}

/* Takes digits followed directly by one known unit: "2m" leaves `unit` at "m" and passes. "m" has
   no digits, "2" has no unit and "1.5h" stops at the point, so all three fail. The size of the
   number is not limited. */
static bool
ValidTimeout(const char *text)
{
	static const char *const units[] = {"nanos", "micros", "ms", "s", "m", "h", "d"};
	const char *unit = text;

	while (isdigit((unsigned char) *unit))
		++unit;
	if (unit == text)
		return false;
	for (size_t i = 0; i < lengthof(units); ++i)
		if (strcmp(unit, units[i]) == 0)
			return true;
	return false;
}

/* The index list with every byte outside the safe set of index names escaped. */
static char *
IndexUrlPath(const char *list)
{
	StringInfoData path;

	initStringInfo(&path);
	/* Bytes are read as unsigned so that those above 127 print as two hex digits: a UTF-8 "é"
	   becomes %C3%A9. */
	for (const unsigned char *c = (const unsigned char *) list; *c; ++c)
	{
		/* The comma stays, as it separates the names; "logs*,a/b" becomes "logs%2A,a%2Fb". A
		   percent sign is escaped too, so a list that is already escaped would be escaped twice. */
		if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '-' ||
			*c == '_' || *c == '.' || *c == '+' || *c == ',')
			appendStringInfoChar(&path, (char) *c);
		else
			appendStringInfo(&path, "%%%02X", *c);
	}
	return path.data;
}

static bool
ValidIndexList(const char *list)
{
	size_t		length = strlen(list);

	/* The empty list is tested first, because `length - 1` would wrap around for it. The other
	   tests refuse an empty name at the start, the end or in the middle. */
	if (length == 0 || list[0] == ',' || list[length - 1] == ',' || strstr(list, ",,") != NULL)
		return false;
	/* The list is one step of the URL path: "." and ".." would move it. */
	if (strcmp(list, ".") == 0 || strcmp(list, "..") == 0)
		return false;
	return true;
}

/* Checks one option's value and stores it in `options` (when not NULL). */
static void
ApplyOption(DefElem *option, SearchOptions *options)
{
	const OptionName *known = FindOption(option->defname);
	const char *value = defGetString(option);
	int			number;

	if (known == NULL)
		ereport(ERROR, (errcode(ERRCODE_FDW_INVALID_OPTION_NAME),
						errmsg("unknown option \"%s\" of the search wrapper", option->defname),
						errhint("Valid options are connector, batchsize, scrolltimeout, compressionlevel, address, "
								"port, index and fullerrormessage.")));
	switch (known->kind)
	{
		case OPT_CONNECTOR:
			if (strcmp(value, "elasticsearch") == 0 || strcmp(value, "elasticsearchscroll") == 0)
			{
				/* "elasticsearch" has 13 characters, so index 13 is either its terminator or the
				   "s" of "scroll". */
				if (options != NULL)
					options->connector = value[13] == '\0' ? SEARCH_PLAIN : SEARCH_SCROLL;
				break;
			}
			for (size_t i = 0; i < lengthof(kOldConnectors); ++i)
			{
				if (strcmp(value, kOldConnectors[i]) == 0)
				{
					/* An old connector passes while options are only being checked, but is an
					   error once a table is read for a scan. */
					if (options != NULL)
						ereport(ERROR, (errcode(ERRCODE_FDW_INVALID_OPTION_NAME),
										errmsg("the search wrapper does not serve the connector \"%s\"", value),
										errhint("Only \"elasticsearch\" and \"elasticsearchscroll\" tables can be read.")));
					return;
				}
			}
			OptionError(option, "The connector is \"elasticsearch\" or \"elasticsearchscroll\".");
			break;
		case OPT_BATCHSIZE:
			if (!ReadInteger(value, 1, SEARCH_MAX_BATCH, &number))
				OptionError(option, "The batch size is a whole number from 1 to 10000.");
			if (options != NULL)
				options->batchSize = number;
			break;
		case OPT_SCROLLTIMEOUT:
			if (!ValidTimeout(value))
				OptionError(option, "The scroll time-out is a whole number and a unit, such as \"2m\".");
			if (options != NULL)
				options->scrollTimeout = pstrdup(value);
			break;
		case OPT_COMPRESSIONLEVEL:
			if (!ReadInteger(value, -2, 9, &number))
				OptionError(option, "The compression level is -2 (none), -1 (zlib's default) or 0 to 9.");
			if (options != NULL)
				options->compressionLevel = number;
			break;
		case OPT_ADDRESS:
			{
				char		host[64];

				if (strlen(value) >= 48 || !LoopbackHost(value, host, sizeof(host)))
					ereport(ERROR, (errcode(ERRCODE_FDW_INVALID_OPTION_NAME),
									errmsg("the search wrapper refuses the address \"%s\": it is not a loopback address",
										   value),
									errhint("The search server must run on this machine: 127.0.0.1 (or another "
											"127.x.y.z), ::1 or localhost.")));
				if (options != NULL)
					options->host = pstrdup(host);
			}
			break;
		case OPT_PORT:
			if (!ReadInteger(value, 1, 65535, &number))
				OptionError(option, "The port is a whole number from 1 to 65535.");
			if (options != NULL)
				options->port = number;
			break;
		case OPT_INDEX:
			if (!ValidIndexList(value))
				OptionError(option, "The index is one name or a comma-separated list of names.");
			if (options != NULL)
			{
				options->indexList = pstrdup(value);
				options->indexPath = IndexUrlPath(value);
			}
			break;
		case OPT_FULLERRORMESSAGE:
			{
				bool		flag;

				/* parse_bool also takes the other PostgreSQL spellings, such as "on", "off", "yes"
				   and "no". */
				if (!parse_bool(value, &flag))
					OptionError(option, "The flag is true or false.");
				if (options != NULL)
					options->fullErrorMessage = flag;
			}
			break;
		case OPT_UNUSED:
			break;
	}
}

/* Passing NULL makes ApplyOption check without storing. Each option is judged alone, so a missing
   index is not noticed here but in SearchReadOptions. */
void
SearchValidateOptions(List *options, Oid catalog)
{
	ListCell   *cell;

	/* An empty list is fine for any catalog. */
	if (catalog != ForeignServerRelationId && catalog != ForeignTableRelationId && options != NIL)
		ereport(ERROR, (errcode(ERRCODE_FDW_INVALID_OPTION_NAME),
						errmsg("the search wrapper takes options on servers and foreign tables only"),
						errhint("User mappings and the wrapper itself take none: the search server needs no login.")));
	foreach(cell, options)
		ApplyOption(lfirst(cell), NULL);
}

void
SearchReadOptions(Oid relid, SearchOptions *options)
{
	ForeignTable *table = GetForeignTable(relid);
	ForeignServer *server = GetForeignServer(table->serverid);
	/* The server's options come first, so the table's are applied later and replace them. The copy
	   is needed because list_concat changes its first list in place, which would alter the
	   server's own list. */
	List	   *all = list_concat(list_copy(server->options), table->options);
	ListCell   *cell;

	/* Zeroing also sets `indexPath` to NULL, which the test at the end relies on, and
	   `fullErrorMessage` to false. */
	memset(options, 0, sizeof(*options));
	options->connector = SEARCH_PLAIN;
	options->batchSize = 1000;
	/* This default and the host's are string literals, while values from options are palloc'd
	   copies, so these fields must not be passed to pfree. */
	options->scrollTimeout = "1m";
	options->compressionLevel = SEARCH_LEVEL_RAW;
	options->host = "127.0.0.1";
	options->port = 9200;
	foreach(cell, all)
		ApplyOption(lfirst(cell), options);
	/* Tested after both lists are applied, so an index set on the server alone is enough. */
	if (options->indexPath == NULL)
		ereport(ERROR, (errcode(ERRCODE_FDW_OPTION_NAME_NOT_FOUND),
						errmsg("foreign table \"%s\" has no index option", get_rel_name(relid)),
						errhint("Name the search server's index (or comma-separated indexes) in the table's "
								"\"index\" option.")));
}
