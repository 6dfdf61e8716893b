#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/HttpKitInit.h>
#include <qzSystem/qzEnumHelperInterface.h>

#include <string>

namespace qz::http {

/// The proxy policies by name for settings files; an unknown name leaves the
/// helper invalid.
class HTTPKIT_EXPORT ProxyPolicyEnumHelper : public qz::EnumHelperInterface {
public:
  explicit ProxyPolicyEnumHelper(const std::string& name);
  explicit ProxyPolicyEnumHelper(ProxyPolicy value);
  explicit ProxyPolicyEnumHelper(int value);
  static const std::string sTypeName;
  static const tEnumToStringMap sVals;
};

} // namespace qz::http
