#pragma once

// A fake OpenCL runtime for the probe's tests and fuzz harness: a library
// exporting the four entry points the probe calls, answering from tables
// that the test fills through the control functions below. It stands in for
// a real runtime where a real one cannot produce the case (missing entry
// points, failing reads, unterminated or oversized texts); the real device
// tests use pocl.
//
// Device info answers behave as a runtime's: a room smaller than the answer
// gives CL_INVALID_VALUE, otherwise the stored bytes are copied (exactly as
// stored, no zero added) and their count returned. An answer can instead be
// made to fail, or to report another size than it wrote.

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
/// Forgets every platform and device.
void fakeclReset();
/// Indices count from 0 in the order of creation.
int fakeclAddPlatform();
int fakeclAddDevice(int platform);
void fakeclSetInfo(int device, std::uint32_t parameter, const void* data, std::size_t size);
void fakeclSetInfoError(int device, std::uint32_t parameter, std::int32_t error);
/// The size answered for the parameter, whatever was written.
void fakeclSetReportedSize(int device, std::uint32_t parameter, std::size_t size);
}

/// The control functions, looked up in the loaded fake.
struct FakeOpenCLControl {
  decltype(&fakeclReset) reset = nullptr;
  decltype(&fakeclAddPlatform) addPlatform = nullptr;
  decltype(&fakeclAddDevice) addDevice = nullptr;
  decltype(&fakeclSetInfo) setInfo = nullptr;
  decltype(&fakeclSetInfoError) setInfoError = nullptr;
  decltype(&fakeclSetReportedSize) setReportedSize = nullptr;
};

/// The control functions of the fake at `path`, which must be loaded
/// already (by the probe library); all null when it is not.
inline FakeOpenCLControl LookUpFakeOpenCL(const std::string& path) {
  FakeOpenCLControl c;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return c;
  c.reset = reinterpret_cast<decltype(c.reset)>(dlsym(handle, "fakeclReset"));
  c.addPlatform = reinterpret_cast<decltype(c.addPlatform)>(dlsym(handle, "fakeclAddPlatform"));
  c.addDevice = reinterpret_cast<decltype(c.addDevice)>(dlsym(handle, "fakeclAddDevice"));
  c.setInfo = reinterpret_cast<decltype(c.setInfo)>(dlsym(handle, "fakeclSetInfo"));
  c.setInfoError = reinterpret_cast<decltype(c.setInfoError)>(dlsym(handle, "fakeclSetInfoError"));
  c.setReportedSize = reinterpret_cast<decltype(c.setReportedSize)>(dlsym(handle, "fakeclSetReportedSize"));
  // The loader's own reference keeps the fake in memory.
  dlclose(handle);
  return c;
}
