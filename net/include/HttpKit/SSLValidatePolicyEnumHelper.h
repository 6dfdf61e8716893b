#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/HttpKitInit.h>
#include <qzSystem/qzEnumHelperInterface.h>

#include <string>

namespace qz::http {

/// The certificate-check policies by name for settings files; an unknown name leaves the
/// helper invalid.
class HTTPKIT_EXPORT SSLValidatePolicyEnumHelper : public qz::EnumHelperInterface {
public:
  explicit SSLValidatePolicyEnumHelper(const std::string& name);
  explicit SSLValidatePolicyEnumHelper(SSLValidatePolicy value);
  explicit SSLValidatePolicyEnumHelper(int value);
  static const std::string sTypeName;
  static const tEnumToStringMap sVals;
};

} // namespace qz::http
