/*
 * Planning a scan of the search wrapper: which conditions of the query shape
 * the search (their values become expressions the scan evaluates), and the
 * plan that keeps every condition to check again on the rows.
 */
#include "search_fdw.h"

#include "foreign/fdwapi.h"
#include "nodes/makefuncs.h"
#include "nodes/nodeFuncs.h"
#include "optimizer/optimizer.h"
#include "optimizer/pathnode.h"
#include "optimizer/planmain.h"
#include "optimizer/restrictinfo.h"
#include "catalog/pg_type.h"
#include "utils/fmgroids.h"
#include "utils/lsyscache.h"

static const ColumnName kColumns[] = {
	{"docname", COL_NAME, TEXTOID},
	{"docid", COL_NAME, TEXTOID},
	{"doccontent", COL_CONTENT, BYTEAOID},
	{"score", COL_SCORE, FLOAT4OID},
	{"doctype", COL_TYPE, TEXTOID},
	{"highlights", COL_HIGHLIGHTS, BYTEAOID},
	{"param", COL_PARAM, TEXTARRAYOID},
	{"query", COL_QUERY, TEXTOID},
	{"sourcefilter", COL_SOURCEFILTER, TEXTOID},
	{"compressionlevel", COL_LEVEL, INT4OID},
};

const ColumnName *
SearchFindColumn(const char *name)
{
	for (size_t i = 0; i < lengthof(kColumns); ++i)
		if (strcmp(kColumns[i].name, name) == 0)
			return &kColumns[i];
	return NULL;
}

static Node *
StripRelabel(Node *node)
{
	while (node != NULL && IsA(node, RelabelType))
		node = (Node *) ((RelabelType *) node)->arg;
	return node;
}

/* The role of `node` when it is a column of the scanned relation. */
static ColumnRole
ColumnOf(Node *node, RelOptInfo *baserel, Oid relid)
{
	Var		   *var;
	const ColumnName *column;
	char	   *name;

	node = StripRelabel(node);
	if (node == NULL || !IsA(node, Var))
		return COL_NONE;
	var = (Var *) node;
	if (var->varno != baserel->relid || var->varlevelsup != 0 || var->varattno <= 0)
		return COL_NONE;
	name = get_attname(relid, var->varattno, true);
	column = name ? SearchFindColumn(name) : NULL;
	return column && column->type == var->vartype ? column->role : COL_NONE;
}

/* A value known before the scan: no column of any relation, nothing volatile. */
static bool
KnownValue(Node *node)
{
	return !contain_var_clause(node) && !contain_volatile_functions(node);
}

/*
 * A condition the search can take: "column = value" or "column = ANY(value)"
 * on the columns that shape the search. Answers the role and fills the value
 * expression and the kind.
 */
static ColumnRole
SearchCondition(Expr *clause, RelOptInfo *baserel, Oid relid, Expr **value, int *kind)
{
	if (IsA(clause, OpExpr))
	{
		OpExpr	   *op = (OpExpr *) clause;
		Oid			function = get_opcode(op->opno);
		ColumnRole	role;
		Node	   *left,
				   *right;

		if (list_length(op->args) != 2 || (function != F_TEXTEQ && function != F_ARRAY_EQ && function != F_INT4EQ))
			return COL_NONE;
		left = linitial(op->args);
		right = lsecond(op->args);
		role = ColumnOf(left, baserel, relid);
		if (role == COL_NONE)
		{
			Node	   *swap = left;

			left = right;
			right = swap;
			role = ColumnOf(left, baserel, relid);
		}
		if (role == COL_NONE || !KnownValue(right))
			return COL_NONE;
		if ((role == COL_PARAM) != (function == F_ARRAY_EQ) || (role == COL_LEVEL) != (function == F_INT4EQ))
			return COL_NONE;
		if (role != COL_NAME && role != COL_TYPE && role != COL_PARAM && role != COL_QUERY &&
			role != COL_SOURCEFILTER && role != COL_LEVEL)
			return COL_NONE;
		*value = (Expr *) right;
		*kind = CONDITION_SCALAR;
		return role;
	}
	if (IsA(clause, ScalarArrayOpExpr))
	{
		ScalarArrayOpExpr *op = (ScalarArrayOpExpr *) clause;
		ColumnRole	role;

		if (!op->useOr || list_length(op->args) != 2 || get_opcode(op->opno) != F_TEXTEQ)
			return COL_NONE;
		role = ColumnOf(linitial(op->args), baserel, relid);
		if ((role != COL_NAME && role != COL_TYPE) || !KnownValue(lsecond(op->args)))
			return COL_NONE;
		*value = (Expr *) lsecond(op->args);
		*kind = CONDITION_LIST;
		return role;
	}
	return COL_NONE;
}

void
SearchGetRelSize(PlannerInfo *root, RelOptInfo *baserel, Oid relid)
{
	/* Searches by name find few documents; others are taken as large. */
	ListCell   *cell;

	baserel->rows = 1000;
	foreach(cell, baserel->baserestrictinfo)
	{
		Expr	   *value;
		int			kind;

		if (SearchCondition(((RestrictInfo *) lfirst(cell))->clause, baserel, relid, &value, &kind) == COL_NAME)
			baserel->rows = 10;
	}
}

void
SearchGetPaths(PlannerInfo *root, RelOptInfo *baserel, Oid relid)
{
	/* A request costs about as much as reading a thousand rows. */
	Cost		startup = 1000;
	Cost		total = startup + baserel->rows * 10;

	add_path(baserel, (Path *) create_foreignscan_path(root, baserel, NULL, baserel->rows, startup, total, NIL,
													   baserel->lateral_relids, NULL, NIL));
}

ForeignScan *
SearchGetPlan(PlannerInfo *root, RelOptInfo *baserel, Oid relid, ForeignPath *best_path, List *tlist,
			  List *scan_clauses, Plan *outer_plan)
{
	List	   *values = NIL;
	List	   *kinds = NIL;
	ListCell   *cell;

	foreach(cell, scan_clauses)
	{
		RestrictInfo *info = lfirst(cell);
		Expr	   *value;
		int			kind;
		ColumnRole	role = SearchCondition(info->clause, baserel, relid, &value, &kind);

		if (role == COL_NONE)
			continue;
		values = lappend(values, copyObject(value));
		kinds = lappend(kinds, list_make2_int(role, kind));
	}
	/* Every condition is checked again on the rows. */
	scan_clauses = extract_actual_clauses(scan_clauses, false);
	return make_foreignscan(tlist, scan_clauses, baserel->relid, values, kinds, NIL, NIL, outer_plan);
}
