#pragma once

#include <fbxsdk/fbxsdkExport.h>

#include <cstddef>

/// The allocator of every SDK object. Class factories (see
/// FbxManager::Internal_RegisterFbxClass) allocate their object with FbxMalloc
/// and construct it in place; the manager runs the destructor and gives the
/// memory back with FbxFree. Both may be called from any thread.
/// FbxMalloc answers null when the memory cannot be had.
FBXSDK_EXPORT void* FbxMalloc(std::size_t size);
FBXSDK_EXPORT void FbxFree(void* memory);
