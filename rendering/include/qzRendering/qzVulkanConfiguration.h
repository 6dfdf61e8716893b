#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSystem/qzVariantMapImpl.h>

namespace qz {

/// What the machine's Vulkan installation offers, for the hardware report:
/// "version" (the loader's instance version, "n/a" when unknown),
/// "extensions" (instance extension names) and "devices" (one map per
/// physical device: "api", "driver", "name", "type", "vendor"). The loader
/// (libvulkan.so.1) is opened at run time for the call and closed after it;
/// the probe never renders. It never fails: what it cannot learn stays
/// absent or "n/a", silently. Any thread; nothing is shared.
class QZRENDERING_EXPORT qzVulkanConfiguration {
public:
  static void GetVulkanConfiguration(qzVariant::qzVariantMapImpl& map);
};

} // namespace qz
