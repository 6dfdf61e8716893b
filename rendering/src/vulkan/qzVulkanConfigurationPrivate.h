#pragma once

#include <cstdint>
#include <string>

namespace qz::impl {

/// The loader library the probe opens ("libvulkan.so.1"); tests point it
/// elsewhere. Not thread-safe: set it before probing.
void SetVulkanLoaderName(const std::string& name);
const std::string& GetVulkanLoaderName();

/// Vulkan's packed version as major.minor.patch.
std::string VulkanVersionText(std::uint32_t version);
std::string VulkanDeviceTypeName(std::int64_t type);
std::string VulkanVendorName(std::uint32_t vendorId);

} // namespace qz::impl
