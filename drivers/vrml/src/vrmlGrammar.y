/* The VRML 97 grammar. Every rule hands its symbols' table indices to one
   action of the reader (VrmlReaderHooks.h); constructs the reader does not
   build (prototypes, routes, scripts, IS links, interface declarations) are
   accepted and their values freed. No error recovery: the first syntax
   error ends the parse. */

%define api.pure full
%define api.prefix {vrmlyy}
%define api.value.type {qz::tVrmlValue}
%define api.location.type {qz::tVrmlLocation}
%locations
%param {qz::VrmlReaderPrivate& reader} {void* scanner}
%expect 0

%code requires {
#include "tVrmlValue.h"
namespace qz { class VrmlReaderPrivate; }
/* Both types are plain records: the stacks may grow by copying bytes. */
#define VRMLYYSTYPE_IS_TRIVIAL 1
#define VRMLYYLTYPE_IS_TRIVIAL 1
}

%code {
#include "VrmlReaderHooks.h"
#include "VrmlReaderPrivate.h"

#define YYMAXDEPTH 10000
#define YYINITDEPTH 200

int vrmlyylex(VRMLYYSTYPE* value, VRMLYYLTYPE* location, qz::VrmlReaderPrivate& reader,
              void* scanner);

static void vrmlyyerror(VRMLYYLTYPE* location, qz::VrmlReaderPrivate& reader, void*,
                        const char* message) {
  qz::vrmlReportError(reader, message, location->first_line);
}

using namespace qz;
}

%initial-action {
  @$.first_line = @$.last_line = 1;
  @$.first_column = @$.last_column = 0;
}

%token DEF 258 USE 259 PROTO 260 EXTERNPROTO 261 EVENTIN 262 EVENTOUT 263 FIELD 264
%token EXPOSEDFIELD 265 TRUE 266 FALSE 267 NULLNODE 268 ROUTE 269 TO 270 SCRIPT 271 IS 272
%token MFCOLOR 273 MFFLOAT 274 MFINT32 275 MFNODE 276 MFROTATION 277 MFSTRING 278
%token MFVEC2F 279 MFVEC3F 280 SFBOOL 281 SFCOLOR 282 SFFLOAT 283 SFIMAGE 284 SFINT32 285
%token SFNODE 286 SFROTATION 287 SFSTRING 288 SFTIME 289 SFVEC2F 290 SFVEC3F 291
%token ID 292 STRING 293 NUMBER 294

%%

vrmlScene
  : statements { vrmlActionScene(reader, $1.value); $$.value = 0; }
  | %empty     { vrmlActionScene(reader, 0); $$.value = 0; }
  ;

statements
  : statement            { $$.value = vrmlActionNewNodeArray(reader, $1.value); }
  | statements statement { $$.value = vrmlActionAppendNode(reader, $1.value, $2.value); }
  ;

statement
  : nodeStatement  { $$.value = vrmlActionKeepNode(reader, $1.value); }
  | protoStatement { $$.value = vrmlActionKeepNode(reader, $1.value); }
  | routeStatement { $$.value = vrmlActionKeepNode(reader, $1.value); }
  ;

nodeStatement
  : node                 { $$ = $1; }
  | DEF nodeNameId node  { $$.value = vrmlActionDefine(reader, $2.value, $3.value); }
  | USE nodeNameId       {
      $$.value = vrmlActionUse(reader, $2.value, @$);
      if (reader.mExhausted) YYNOMEM;
    }
  ;

protoStatement
  : proto       { $$.value = 0; }
  | externproto { $$.value = 0; }
  ;

protoStatements
  : protoStatement                 { vrmlDiscardElements(reader, {$1.value}); $$.value = 0; }
  | protoStatements protoStatement { vrmlDiscardElements(reader, {$1.value, $2.value}); $$.value = 0; }
  ;

proto
  : PROTO nodeTypeId '[' interfaceDeclarations ']' '{' protoBody '}' {
      vrmlDiscardStrings(reader, {$2.value});
      vrmlDiscardElements(reader, {$4.value, $7.value});
      $$.value = 0;
    }
  | PROTO nodeTypeId '[' ']' '{' protoBody '}' {
      vrmlDiscardStrings(reader, {$2.value});
      vrmlDiscardElements(reader, {$6.value});
      $$.value = 0;
    }
  ;

/* The first node of a body may be DEF'd, as in any other place. */
protoBody
  : protoStatements nodeStatement statements { vrmlDiscardElements(reader, {$1.value, $2.value, $3.value}); $$.value = 0; }
  | nodeStatement statements                 { vrmlDiscardElements(reader, {$1.value, $2.value}); $$.value = 0; }
  | protoStatements nodeStatement            { vrmlDiscardElements(reader, {$1.value, $2.value}); $$.value = 0; }
  | nodeStatement                            { vrmlDiscardElements(reader, {$1.value}); $$.value = 0; }
  ;

interfaceDeclarations
  : interfaceDeclaration                       { vrmlDiscardElements(reader, {$1.value}); $$.value = 0; }
  | interfaceDeclarations interfaceDeclaration { vrmlDiscardElements(reader, {$1.value, $2.value}); $$.value = 0; }
  ;

restrictedInterfaceDeclaration
  : EVENTIN fieldType ID        { vrmlDiscardStrings(reader, {$3.value}); $$.value = 0; }
  | EVENTOUT fieldType ID       { vrmlDiscardStrings(reader, {$3.value}); $$.value = 0; }
  | FIELD fieldType ID fieldValue {
      vrmlDiscardStrings(reader, {$3.value});
      vrmlDiscardElements(reader, {$4.value});
      $$.value = 0;
    }
  ;

interfaceDeclaration
  : restrictedInterfaceDeclaration { $$ = $1; }
  | EXPOSEDFIELD fieldType ID fieldValue {
      vrmlDiscardStrings(reader, {$3.value});
      vrmlDiscardElements(reader, {$4.value});
      $$.value = 0;
    }
  ;

externproto
  : EXTERNPROTO nodeTypeId '[' externInterfaceDeclarations ']' stringValue {
      vrmlDiscardStrings(reader, {$2.value});
      vrmlDiscardElements(reader, {$4.value, $6.value});
      $$.value = 0;
    }
  | EXTERNPROTO nodeTypeId '[' ']' stringValue {
      vrmlDiscardStrings(reader, {$2.value});
      vrmlDiscardElements(reader, {$5.value});
      $$.value = 0;
    }
  ;

externInterfaceDeclarations
  : externInterfaceDeclaration                             { vrmlDiscardElements(reader, {$1.value}); $$.value = 0; }
  | externInterfaceDeclarations externInterfaceDeclaration { vrmlDiscardElements(reader, {$1.value, $2.value}); $$.value = 0; }
  ;

externInterfaceDeclaration
  : EVENTIN fieldType ID      { vrmlDiscardStrings(reader, {$3.value}); $$.value = 0; }
  | EVENTOUT fieldType ID     { vrmlDiscardStrings(reader, {$3.value}); $$.value = 0; }
  | FIELD fieldType ID        { vrmlDiscardStrings(reader, {$3.value}); $$.value = 0; }
  | EXPOSEDFIELD fieldType ID { vrmlDiscardStrings(reader, {$3.value}); $$.value = 0; }
  ;

routeStatement
  : ROUTE ID '.' ID TO ID '.' ID {
      vrmlDiscardStrings(reader, {$2.value, $4.value, $6.value, $8.value});
      $$.value = 0;
    }
  ;

node
  : nodeTypeId '{' nodeBody '}' {
      $$.value = vrmlActionNode(reader, $1.value, $3.value, @$);
      if (reader.mExhausted) YYNOMEM;
    }
  | nodeTypeId '{' '}'          { $$.value = vrmlActionNode(reader, $1.value, 0, @$); }
  | SCRIPT '{' scriptBody '}'   { vrmlDiscardElements(reader, {$3.value}); $$.value = 0; }
  | SCRIPT '{' '}'              { $$.value = 0; }
  ;

nodeBody
  : nodeBodyElement          { $$.value = vrmlActionNewBody(reader, $1.value); }
  | nodeBody nodeBodyElement { $$.value = vrmlActionAppendBodyElement(reader, $1.value, $2.value); }
  ;

scriptBody
  : scriptBodyElement            { vrmlDiscardElements(reader, {$1.value}); $$.value = 0; }
  | scriptBody scriptBodyElement { vrmlDiscardElements(reader, {$1.value, $2.value}); $$.value = 0; }
  ;

scriptBodyElement
  : nodeBodyElement                { vrmlDiscardElements(reader, {$1.value}); $$.value = 0; }
  | restrictedInterfaceDeclaration { vrmlDiscardElements(reader, {$1.value}); $$.value = 0; }
  | EVENTIN fieldType ID IS ID     { vrmlDiscardStrings(reader, {$3.value, $5.value}); $$.value = 0; }
  | EVENTOUT fieldType ID IS ID    { vrmlDiscardStrings(reader, {$3.value, $5.value}); $$.value = 0; }
  | FIELD fieldType ID IS ID       { vrmlDiscardStrings(reader, {$3.value, $5.value}); $$.value = 0; }
  ;

nodeBodyElement
  : ID fieldValue     { $$.value = vrmlActionNameField(reader, $1.value, $2.value); }
  | ID IS ID          { vrmlDiscardStrings(reader, {$1.value, $3.value}); $$.value = 0; }
  | routeStatement    { vrmlDiscardElements(reader, {$1.value}); $$.value = 0; }
  | protoStatement    { vrmlDiscardElements(reader, {$1.value}); $$.value = 0; }
  ;

nodeTypeId : ID { $$ = $1; } ;
nodeNameId : ID { $$ = $1; } ;

fieldValue
  : boolValue           { $$.value = vrmlActionBool(reader, int($1.value)); }
  | numbers             { $$ = $1; }
  | '[' numbers ']'     { $$ = $2; }
  | nodeValue           { $$ = $1; }
  | stringValue         { $$ = $1; }
  | '[' ']'             { $$.value = 0; }
  ;

stringValue
  : STRING              { $$.value = vrmlActionNewStrings(reader, $1.value); }
  | '[' strings ']'     { $$ = $2; }
  ;

strings
  : STRING              { $$.value = vrmlActionNewStrings(reader, $1.value); }
  | strings STRING      { $$.value = vrmlActionAppendString(reader, $1.value, $2.value); }
  ;

nodeValue
  : nodeStatement                 { $$.value = vrmlActionNewNodeArray(reader, $1.value); }
  | '[' nodeStatements ']'        { $$ = $2; }
  | NULLNODE                      { $$.value = 0; }
  ;

nodeStatements
  : nodeStatement                 { $$.value = vrmlActionNewNodeArray(reader, $1.value); }
  | nodeStatements nodeStatement  { $$.value = vrmlActionAppendNode(reader, $1.value, $2.value); }
  ;

numbers
  : NUMBER                        { $$.value = vrmlActionNewNumbers(reader, $1); }
  | numbers NUMBER                { $$.value = vrmlActionAppendNumber(reader, $1.value, $2); }
  ;

boolValue
  : TRUE  { $$.value = TRUE; }
  | FALSE { $$.value = FALSE; }
  ;

fieldType
  : MFCOLOR | MFFLOAT | MFINT32 | MFNODE | MFROTATION | MFSTRING | MFVEC2F | MFVEC3F
  | SFBOOL | SFCOLOR | SFFLOAT | SFIMAGE | SFINT32 | SFNODE | SFROTATION | SFSTRING
  | SFTIME | SFVEC2F | SFVEC3F
  ;

%%
