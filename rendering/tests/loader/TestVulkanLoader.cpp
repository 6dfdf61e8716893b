// A stand-in Vulkan loader for the probe's paths that lavapipe cannot show
// (a 1.0 loader, no extensions, a failing instance, GPUs of known vendors,
// incomplete listings). It answers what QZ_TEST_VULKAN_LOADER_MODE asks:
// "1.0", "empty" or "devices". Nothing here talks to a real driver.

#include <vulkan/vulkan.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads the environment anew on every call, so one process can switch modes between probes even if
// the library stays loaded. The null check is needed because a std::string must not be built from
// a null pointer.
std::string mode() {
  const char* value = std::getenv("QZ_TEST_VULKAN_LOADER_MODE");
  return value ? value : "";
}

// Counts the calls that fill the extension array, complete ones included, and is not reset while
// the library stays loaded.
int sIncompleteAnswers = 0;
// A made-up handle that is compared with null but not dereferenced here. It must not be null,
// because vkGetInstanceProcAddr takes a null instance as the request for global functions.
VkInstance const kInstance = reinterpret_cast<VkInstance>(std::uintptr_t(0x1000));

VKAPI_ATTR VkResult VKAPI_CALL enumerateVersion(std::uint32_t* version) {
  *version = VK_MAKE_VERSION(1, 2, 131);
  return VK_SUCCESS;
}

// Follows Vulkan's two-call pattern: a null array asks for the count, a second call fills the
// array. In "devices" mode the count is 1, the fill writes one name and returns VK_INCOMPLETE;
// asked again, the count is 2 and the fill succeeds.
VKAPI_ATTR VkResult VKAPI_CALL enumerateExtensions(const char*, std::uint32_t* count, VkExtensionProperties* out) {
  if (mode() != "devices") {
    *count = 0;
    return VK_SUCCESS;
  }
  if (!out) {
    // The first full answer is cut short once, as a loader whose list grew
    // between the two calls answers.
    *count = sIncompleteAnswers == 0 ? 1 : 2;
    return VK_SUCCESS;
  }
  const char* names[] = {"VK_KHR_surface", "VK_KHR_display"};
  const std::uint32_t available = 2;
  ++sIncompleteAnswers;
  // The smaller of the caller's capacity and the two names, so the copy stays inside the caller's
  // array.
  const std::uint32_t written = *count < available ? *count : available;
  for (std::uint32_t i = 0; i < written; ++i) std::strcpy(out[i].extensionName, names[i]);
  *count = written;
  return written < available ? VK_INCOMPLETE : VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL createInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks*,
                                              VkInstance* instance) {
  // The mode is tested first, so info is read in "devices" mode alone; there the caller must
  // supply application info with the expected name.
  if (mode() != "devices" || std::strcmp(info->pApplicationInfo->pApplicationName, "QzCore") != 0)
    return VK_ERROR_INITIALIZATION_FAILED;
  *instance = kInstance;
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL enumerateDevices(VkInstance, std::uint32_t* count, VkPhysicalDevice* out) {
  if (out) {
    // The handles 1 and 2 are plain tags by which getProperties tells the devices apart.
    out[0] = reinterpret_cast<VkPhysicalDevice>(std::uintptr_t(1));
    out[1] = reinterpret_cast<VkPhysicalDevice>(std::uintptr_t(2));
  }
  *count = 2;
  return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL getProperties(VkPhysicalDevice device, VkPhysicalDeviceProperties* properties) {
  *properties = {};
  const bool first = device == reinterpret_cast<VkPhysicalDevice>(std::uintptr_t(1));
  properties->apiVersion = first ? VK_MAKE_VERSION(1, 3, 0) : VK_MAKE_VERSION(1, 0, 4095);
  properties->driverVersion = first ? VK_MAKE_VERSION(531, 61, 0) : 0;
  properties->vendorID = first ? 0x10DE : 0x1234;
  // 2 is Vulkan's discrete GPU, while 7 lies outside the named types and exercises the fallback
  // text.
  properties->deviceType = first ? VkPhysicalDeviceType(2) : VkPhysicalDeviceType(7);
  std::strcpy(properties->deviceName, first ? "Stub GPU" : "Stub other");
}

VKAPI_ATTR void VKAPI_CALL destroyInstance(VkInstance, const VkAllocationCallbacks*) {}

} // namespace

// C linkage and default visibility keep the plain symbol name exported, so it can be looked up in
// the loaded library.
extern "C" __attribute__((visibility("default"))) PFN_vkVoidFunction VKAPI_CALL
vkGetInstanceProcAddr(VkInstance instance, const char* name) {
  const std::string wanted = name;
  const auto fn = [](auto f) { return reinterpret_cast<PFN_vkVoidFunction>(f); };
  // Without an instance three global functions can be found; in "1.0" mode the version query is
  // null, as with a loader that predates it.
  if (!instance) {
    if (wanted == "vkEnumerateInstanceVersion") return mode() == "1.0" ? nullptr : fn(&enumerateVersion);
    if (wanted == "vkEnumerateInstanceExtensionProperties") return fn(&enumerateExtensions);
    if (wanted == "vkCreateInstance") return fn(&createInstance);
    return nullptr;
  }
  if (wanted == "vkEnumeratePhysicalDevices") return fn(&enumerateDevices);
  if (wanted == "vkGetPhysicalDeviceProperties") return fn(&getProperties);
  if (wanted == "vkDestroyInstance") return fn(&destroyInstance);
  return nullptr;
}
