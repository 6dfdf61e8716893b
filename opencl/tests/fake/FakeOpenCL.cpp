/*
 * Answers OpenCL platform and device queries from two in-memory tables instead of from hardware.
 * The fakecl functions fill the tables and the cl functions read them on each call, so a change
 * shows at the next query. A device carries the index of its platform, and both kinds of index
 * turn into handles by adding one. The tables are plain globals without a lock, so filling and
 * querying must not overlap between threads.
 */
#include "FakeOpenCL.h"

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <cstring>
#include <map>
#include <optional>
#include <vector>

#define FAKECL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Answer {
  // These bytes are both what is copied and what the caller's room is checked against;
  // reportedSize changes neither.
  std::vector<unsigned char> bytes;
  cl_int error = CL_SUCCESS;
  std::optional<std::size_t> reportedSize;
};

struct Device {
  int platform = 0;
  std::map<cl_device_info, Answer> answers;
};

// Handles are 1-based indices disguised as pointers; never dereferenced.
std::vector<int> sPlatforms;
std::vector<Device> sDevices;

// Adding one keeps index 0 from becoming a null handle. A null handle maps back to the largest
// size_t, which the range check in clGetDeviceInfo rejects.
template <class Handle> Handle toHandle(std::size_t index) { return reinterpret_cast<Handle>(index + 1); }
template <class Handle> std::size_t fromHandle(Handle handle) { return reinterpret_cast<std::size_t>(handle) - 1; }

} // namespace

FAKECL_EXPORT void fakeclReset() {
  sPlatforms.clear();
  sDevices.clear();
}

FAKECL_EXPORT int fakeclAddPlatform() {
  sPlatforms.push_back(int(sPlatforms.size()));
  return int(sPlatforms.size()) - 1;
}

FAKECL_EXPORT int fakeclAddDevice(int platform) {
  sDevices.push_back(Device{platform, {}});
  return int(sDevices.size()) - 1;
}

FAKECL_EXPORT void fakeclSetInfo(int device, std::uint32_t parameter, const void* data, std::size_t size) {
  Answer& answer = sDevices.at(std::size_t(device)).answers[parameter];
  const auto* bytes = static_cast<const unsigned char*>(data);
  answer.bytes.assign(bytes, bytes + size);
  // Storing data cancels an earlier fakeclSetInfoError for the parameter, but a size set by
  // fakeclSetReportedSize stays in force.
  answer.error = CL_SUCCESS;
}

FAKECL_EXPORT void fakeclSetInfoError(int device, std::uint32_t parameter, std::int32_t error) {
  sDevices.at(std::size_t(device)).answers[parameter].error = error;
}

FAKECL_EXPORT void fakeclSetReportedSize(int device, std::uint32_t parameter, std::size_t size) {
  // For a parameter without an answer, operator[] creates one with no bytes and CL_SUCCESS, so the
  // query then succeeds and writes nothing but the size.
  sDevices.at(std::size_t(device)).answers[parameter].reportedSize = size;
}

FAKECL_EXPORT cl_int clGetPlatformIDs(cl_uint room, cl_platform_id* platforms, cl_uint* count) {
  if (count) *count = cl_uint(sPlatforms.size());
  if (platforms) {
    if (room < sPlatforms.size()) return CL_INVALID_VALUE;
    for (std::size_t i = 0; i < sPlatforms.size(); ++i) platforms[i] = toHandle<cl_platform_id>(i);
  }
  return sPlatforms.empty() ? cl_int(-1001) /* no platform (ICD loaders) */ : CL_SUCCESS;
}

FAKECL_EXPORT cl_int clGetDeviceIDs(cl_platform_id platform, cl_device_type, cl_uint room, cl_device_id* devices,
                                    cl_uint* count) {
  std::vector<std::size_t> own;
  for (std::size_t i = 0; i < sDevices.size(); ++i) {
    if (std::size_t(sDevices[i].platform) == fromHandle(platform)) own.push_back(i);
  }
  if (count) *count = cl_uint(own.size());
  if (devices) {
    // The count is already written, so a caller with too little room still learns how much it
    // needs.
    if (room < own.size()) return CL_INVALID_VALUE;
    for (std::size_t i = 0; i < own.size(); ++i) devices[i] = toHandle<cl_device_id>(own[i]);
  }
  return own.empty() ? CL_DEVICE_NOT_FOUND : CL_SUCCESS;
}

FAKECL_EXPORT cl_int clGetDeviceInfo(cl_device_id device, cl_device_info parameter, size_t room, void* value,
                                     size_t* returned) {
  const std::size_t index = fromHandle(device);
  if (index >= sDevices.size()) return CL_INVALID_DEVICE;
  const auto found = sDevices[index].answers.find(parameter);
  if (found == sDevices[index].answers.end()) return CL_INVALID_VALUE;
  const Answer& answer = found->second;
  if (answer.error != CL_SUCCESS) return answer.error;
  if (value) {
    if (room < answer.bytes.size()) return CL_INVALID_VALUE;
    if (!answer.bytes.empty()) std::memcpy(value, answer.bytes.data(), answer.bytes.size());
  }
  // With 5 bytes stored and 100 as the reported size, a room of 5 succeeds, 5 bytes are copied and
  // 100 is returned.
  if (returned) *returned = answer.reportedSize.value_or(answer.bytes.size());
  return CL_SUCCESS;
}

#ifndef FAKECL_WITHOUT_PLATFORM_INFO
FAKECL_EXPORT cl_int clGetPlatformInfo(cl_platform_id, cl_platform_info, size_t, void*, size_t* returned) {
  if (returned) *returned = 0;
  return CL_SUCCESS;
}
#endif
