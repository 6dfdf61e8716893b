// The Vulkan probe: the loader opened through Vulkan-Hpp's dynamic loader, a
// bare instance created through the entry points that vkGetInstanceProcAddr
// gives, the count-then-data enumerations, everything released again.

#include <qzRendering/qzVulkanConfiguration.h>

#include "qzVulkanConfigurationPrivate.h"

#include <qzSystem/qzVariantListImpl.h>

#define VULKAN_HPP_NO_EXCEPTIONS
#include <vulkan/vulkan.hpp>

#include <vector>

namespace qz {

namespace impl {

namespace {
// The static is built at the first call, so the name can be set or read even while other statics
// are being initialized.
std::string& loaderName() {
  static std::string sName = "libvulkan.so.1";
  return sName;
}
} // namespace

void SetVulkanLoaderName(const std::string& name) { loaderName() = name; }
const std::string& GetVulkanLoaderName() { return loaderName(); }

// Ten bits of major, ten of minor, twelve of patch: 0x403005 gives 1, 3 and 5, so "1.3.5".
std::string VulkanVersionText(std::uint32_t version) {
  return std::to_string(version >> 22) + "." + std::to_string((version >> 12) & 0x3FF) + "." +
         std::to_string(version & 0xFFF);
}

// The cases are the values of VkPhysicalDeviceType; a number outside 0 to 4 gives "invalid".
std::string VulkanDeviceTypeName(std::int64_t type) {
  switch (type) {
  case 0: return "Other";
  case 1: return "IntegratedGpu";
  case 2: return "DiscreteGpu";
  case 3: return "VirtualGpu";
  case 4: return "Cpu";
  default: return "invalid";
  }
}

// Only the low 16 bits are compared, the width of a PCI vendor id, but the fallback prints the
// whole number: 0x10001 gives "unknown 65537".
std::string VulkanVendorName(std::uint32_t vendorId) {
  switch (vendorId & 0xFFFF) {
  case 0x1002: return "AMD";
  case 0x1010: return "ImgTec";
  case 0x10DE: return "NVIDIA";
  case 0x13B5: return "ARM";
  case 0x5143: return "Qualcomm";
  case 0x8086: return "INTEL";
  default: return "unknown " + std::to_string(vendorId);
  }
}

} // namespace impl

namespace {

// Another type under key is replaced by an empty list, while a list already there is kept. Probing
// twice into the same map therefore appends to the first results.
qzVariant::qzVariantListImpl& listUnder(qzVariant::qzVariantMapImpl& map, const std::string& key) {
  qzVariant& value = map[key];
  if (value.getType() != qzVariant::LIST) value = qzVariant(qzVariant::LIST);
  return value.editList();
}

// Count, then data, again while the answer is VK_INCOMPLETE; on success the
// array is trimmed to the count returned. After a failure the array holds
// what it held at that moment.
template <class T, class Call> VkResult enumerate(std::vector<T>& out, Call call) {
  for (;;) {
    std::uint32_t count = 0;
    VkResult result = call(&count, nullptr);
    // With a count of 0 there is no second call and out stays as it was passed in, which is empty
    // for both callers here.
    if (result != VK_SUCCESS || count == 0) return result;
    out.assign(count, T{});
    result = call(&count, out.data());
    if (result == VK_INCOMPLETE) continue;
    if (result == VK_SUCCESS) out.resize(count);
    return result;
  }
}

} // namespace

// Fills map step by step and returns at the first entry point or call it cannot do without. What
// was written before that stays, so a partial result is normal.
void qzVulkanConfiguration::GetVulkanConfiguration(qzVariant::qzVariantMapImpl& map) {
  map["version"] = qzVariant("n/a");
  // Declared ahead of every function pointer because its destructor closes the library: none of
  // the pointers fetched below may be kept beyond this function.
  vk::DynamicLoader loader(impl::GetVulkanLoaderName());
  if (!loader.success()) {
    map["version"] = qzVariant("n/a");
    return;
  }
  const auto getInstanceProcAddr = loader.getProcAddress<PFN_vkGetInstanceProcAddr>("vkGetInstanceProcAddr");
  if (!getInstanceProcAddr) return;
  // Without an instance, only global commands can be asked for; the device commands have to wait
  // for local below.
  const auto global = [&](const char* name) { return getInstanceProcAddr(VK_NULL_HANDLE, name); };
  const auto createInstance = reinterpret_cast<PFN_vkCreateInstance>(global("vkCreateInstance"));
  const auto enumerateExtensions = reinterpret_cast<PFN_vkEnumerateInstanceExtensionProperties>(
      global("vkEnumerateInstanceExtensionProperties"));
  [[maybe_unused]] const auto enumerateLayers =
      reinterpret_cast<PFN_vkEnumerateInstanceLayerProperties>(global("vkEnumerateInstanceLayerProperties"));
  const auto enumerateVersion =
      reinterpret_cast<PFN_vkEnumerateInstanceVersion>(global("vkEnumerateInstanceVersion"));
  // vkEnumerateInstanceVersion came with Vulkan 1.1. A loader without it ends the probe here, with
  // "n/a" kept and no extensions or devices listed.
  if (!enumerateVersion) return;

  std::uint32_t version = 0;
  if (enumerateVersion(&version) == VK_SUCCESS) map["version"] = qzVariant(impl::VulkanVersionText(version));

  if (!enumerateExtensions) return;
  std::vector<VkExtensionProperties> extensions;
  enumerate(extensions, [&](std::uint32_t* count, VkExtensionProperties* data) {
    return enumerateExtensions(nullptr, count, data);
  });
  // The list is made even when no extension was found, whereas "devices" is added only once a
  // device is known.
  qzVariant::qzVariantListImpl& names = listUnder(map, "extensions");
  for (const VkExtensionProperties& extension : extensions) names.push_back(qzVariant(std::string(extension.extensionName)));

  if (!createInstance) return;
  VkApplicationInfo application{};
  application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  application.pApplicationName = "QzCore";
  application.applicationVersion = 1;
  application.pEngineName = "QzEngine";
  application.engineVersion = 1;
  // Version 1.0 is enough for the three instance commands used below, and a 1.0 driver may refuse
  // a higher request.
  application.apiVersion = VK_MAKE_VERSION(1, 0, 0);
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &application;
  VkInstance instance = VK_NULL_HANDLE;
  if (createInstance(&info, nullptr, &instance) != VK_SUCCESS || instance == VK_NULL_HANDLE) return;

  const auto local = [&](const char* name) { return getInstanceProcAddr(instance, name); };
  const auto enumerateDevices = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(local("vkEnumeratePhysicalDevices"));
  const auto getProperties =
      reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(local("vkGetPhysicalDeviceProperties"));
  const auto destroyInstance = reinterpret_cast<PFN_vkDestroyInstance>(local("vkDestroyInstance"));
  if (enumerateDevices && getProperties) {
    std::vector<VkPhysicalDevice> devices;
    const VkResult listed = enumerate(devices, [&](std::uint32_t* count, VkPhysicalDevice* data) {
      return enumerateDevices(instance, count, data);
    });
    if (listed == VK_SUCCESS && !devices.empty()) {
      qzVariant::qzVariantListImpl& list = listUnder(map, "devices");
      // The device handles belong to the instance: they are not destroyed one by one, but must be
      // read before destroyInstance runs.
      for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties{};
        getProperties(device, &properties);
        // The map is filled in place through the reference push_back returns, which is not used
        // past this turn because the next push_back may move the elements.
        qzVariant& entry = list.push_back(qzVariant(qzVariant::MAP));
        qzVariant::qzVariantMapImpl& fields = entry.editMap();
        fields["api"] = qzVariant(impl::VulkanVersionText(properties.apiVersion));
        fields["driver"] = qzVariant(impl::VulkanVersionText(properties.driverVersion));
        fields["name"] = qzVariant(std::string(properties.deviceName));
        fields["type"] = qzVariant(impl::VulkanDeviceTypeName(std::int64_t(properties.deviceType)));
        fields["vendor"] = qzVariant(impl::VulkanVendorName(properties.vendorID));
      }
    }
  }
  // There is no return between creation and this line. An early exit added in between would leak
  // the instance.
  if (destroyInstance) destroyInstance(instance, nullptr);
}

} // namespace qz
