#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/HttpKitInit.h>
#include <qzSystem/qzEnumHelperInterface.h>

#include <string>

namespace qz::http {

/// The host-name resolution policies by name for settings files; an unknown name leaves the
/// helper invalid.
class HTTPKIT_EXPORT HostNameResolutionPolicyEnumHelper : public qz::EnumHelperInterface {
public:
  explicit HostNameResolutionPolicyEnumHelper(const std::string& name);
  explicit HostNameResolutionPolicyEnumHelper(HostNameResolutionPolicy value);
  explicit HostNameResolutionPolicyEnumHelper(int value);
  static const std::string sTypeName;
  static const tEnumToStringMap sVals;
};

} // namespace qz::http
