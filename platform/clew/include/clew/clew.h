#pragma once

// The OpenCL 1.x interface reached through run-time loading. Include this in
// place of <CL/cl.h>: the names of the entry points become the loaded
// pointers, null until clewInit succeeds or when the runtime lacks them.

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

enum ClewResult : int { CLEW_SUCCESS = 0, CLEW_ERROR_OPEN_FAILED = -1 };

/// Opens the runtime at `path` (null: the default library, see below) and
/// fills the entry points. 0 on success; a failure leaves every pointer null.
/// Called while a runtime is open, it answers 0 and keeps that one.
int clewInit(const char* path);
/// Clears the entry points and closes the runtime; nothing when none is open.
void clewExit();
/// The file that clewInit(nullptr) opens; null restores "libOpenCL.so.1".
void clewSetDefaultLibrary(const char* path);

namespace clew {
using tGetPlatformIDs = cl_int (*)(cl_uint, cl_platform_id*, cl_uint*);
using tGetPlatformInfo = cl_int (*)(cl_platform_id, cl_platform_info, size_t, void*, size_t*);
using tGetDeviceIDs = cl_int (*)(cl_platform_id, cl_device_type, cl_uint, cl_device_id*, cl_uint*);
using tGetDeviceInfo = cl_int (*)(cl_device_id, cl_device_info, size_t, void*, size_t*);

extern tGetPlatformIDs pGetPlatformIDs;
extern tGetPlatformInfo pGetPlatformInfo;
extern tGetDeviceIDs pGetDeviceIDs;
extern tGetDeviceInfo pGetDeviceInfo;
} // namespace clew

#define clGetPlatformIDs (clew::pGetPlatformIDs)
#define clGetPlatformInfo (clew::pGetPlatformInfo)
#define clGetDeviceIDs (clew::pGetDeviceIDs)
#define clGetDeviceInfo (clew::pGetDeviceInfo)
