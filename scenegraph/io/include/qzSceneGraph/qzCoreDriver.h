#pragma once

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>
#include <utility>

namespace qz {

class qzIoDevice;

/// The root of every format driver: In describes a load request, Out a save
/// request. A driver answers whether it handles a request; the registries
/// (qzTemplateManager) pick the first one that prefers it, else the first
/// that can.
template <class In, class Out> class qzCoreDriver {
public:
  enum HandleRequestResult : std::int32_t {
    CANNOT_HANDLE = 0,
    CAN_HANDLE = 1,
    PREFERRED_HANDLER = 2,
  };
  using tLoadRequest = In;
  using tSaveRequest = Out;

  virtual ~qzCoreDriver() = default;

  virtual HandleRequestResult canLoad(const In& request, const qzVariant::qzVariantMapImpl& options) const = 0;
  virtual HandleRequestResult canSave(const Out& request, const qzVariant::qzVariantMapImpl& options) const = 0;

protected:
  qzCoreDriver() = default;
};

/// Mesh and image file drivers: loads name a device (null for a path) and
/// an extension (lower case, no dot), saves an extension.
using qzDeviceExtensionRequest = std::pair<qzIoDevice*, std::string>;
using qzDeviceExtensionDriver = qzCoreDriver<qzDeviceExtensionRequest, std::string>;
/// Text, INI and material drivers.
using qzStringDriver = qzCoreDriver<std::string, std::string>;

} // namespace qz
