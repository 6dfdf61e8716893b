/*
 * Allocates and frees through the C heap.
 */
#include <fbxsdk/FbxMemory.h>

#include <cstdlib>

// malloc(0) may return null, so one byte is requested; null then means failure.
void* FbxMalloc(std::size_t size) { return std::malloc(size > 0 ? size : 1); }

void FbxFree(void* memory) { std::free(memory); }
