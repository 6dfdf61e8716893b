/* The C-linkage calls between the generated scanner and parser and the
   parser object that runs them (qz::qzCQLParser::msCurrentContext). */
#ifndef KALKERNEL_CQL_BRIDGE_H
#define KALKERNEL_CQL_BRIDGE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int cqlBridgeRegisterIndex(const char* text);
int cqlBridgeRegisterSearchTerm(const char* text);
int cqlBridgeRegisterComparitor(const char* word);
int cqlBridgeRegisterComparitorSymbol(int token);
int cqlBridgeRegisterIndexedSearch(int indexId, int comparatorId, int termId);
int cqlBridgeRegisterTermedSearch(int termId);
int cqlBridgeRegisterScope(int clauseId);
int cqlBridgeRegisterScopeWithBool(int leftId, int booleanToken, int rightId);
char* cqlBridgeRegisterString(const char* text);
int cqlBridgeGetKeyword(const char* word);
void cqlBridgeAddQuotedString(const char* text);
void cqlBridgeClearQuotedString(void);
const char* cqlBridgeGetQuotedString(void);
void cqlBridgeAddError(const char* message);

/* Scanner and parser (generated). cqlScanBegin resets the scanner to its
   initial start condition over a copy of the bytes; cqlScanEnd releases it. */
void cqlScanBegin(const char* bytes, size_t size);
void cqlScanEnd(void);
int cqlparse(void);

#ifdef __cplusplus
}
#endif

#endif
