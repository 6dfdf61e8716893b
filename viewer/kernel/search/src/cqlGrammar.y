/* LALR(1) grammar of the search language. Every action hands the texts and
   ids on the stack to the running parser object, which builds the clause
   tree; the stacks keep bison's own sizes (200 entries, growing to 10000),
   beyond which a query is refused. */
%define api.prefix {cql}
%expect 0

%code requires {
#include <stddef.h>
}

%code {
#include "cqlBridge.h"
int cqllex(void);
static void cqlerror(const char* message) { cqlBridgeAddError(message); }
}

%union {
  int id;
  char* text;
}

%token <text> WORD 258
%token <text> QUOTED_STRING 259
%token AND 260
%token OR 261
%token NOT 262
%token GE 263
%token GT 264
%token LE 265
%token NE 266
%token LT 267
%token EQEQ 268
%token EQ 269

%type <id> cqlQuery searchClause index relation searchTerm boolean comparitorSymbol
%type <text> anyString relationWord simpleString

%start cqlQuery

%%

cqlQuery
  : cqlQuery boolean searchClause  { $$ = cqlBridgeRegisterScopeWithBool($1, $2, $3); }
  | searchClause                   { $$ = cqlBridgeRegisterScope($1); }
  ;

searchClause
  : '(' cqlQuery ')'               { $$ = $2; }
  | index relation searchTerm      { $$ = cqlBridgeRegisterIndexedSearch($1, $2, $3); }
  | searchTerm                     { $$ = cqlBridgeRegisterTermedSearch($1); }
  ;

relation
  : comparitorSymbol               { $$ = cqlBridgeRegisterComparitorSymbol($1); }
  | relationWord                   { $$ = cqlBridgeRegisterComparitor($1); }
  ;

searchTerm
  : anyString                      { $$ = cqlBridgeRegisterSearchTerm($1); }
  ;

index
  : anyString                      { $$ = cqlBridgeRegisterIndex($1); }
  ;

anyString
  : simpleString                   { $$ = $1; }
  | AND                            { $$ = cqlBridgeRegisterString("and"); }
  | OR                             { $$ = cqlBridgeRegisterString("or"); }
  | NOT                            { $$ = cqlBridgeRegisterString("not"); }
  ;

relationWord
  : simpleString                   { $$ = $1; }
  ;

simpleString
  : WORD                           { $$ = $1; }
  | QUOTED_STRING                  { $$ = $1; }
  ;

comparitorSymbol
  : EQ                             { $$ = EQ; }
  | GT                             { $$ = GT; }
  | LT                             { $$ = LT; }
  | GE                             { $$ = GE; }
  | LE                             { $$ = LE; }
  | NE                             { $$ = NE; }
  | EQEQ                           { $$ = EQEQ; }
  ;

boolean
  : AND                            { $$ = AND; }
  | OR                             { $$ = OR; }
  | NOT                            { $$ = NOT; }
  ;

%%
