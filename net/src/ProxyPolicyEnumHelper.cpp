/*
 * Passes ProxyPolicy and the text of its enumerators to the enum-helper macro.
 */
#include <HttpKit/ProxyPolicyEnumHelper.h>

#include "HttpEnumNames.h"

namespace qz::http {

QZ_HTTPKIT_ENUM_HELPER(ProxyPolicyEnumHelper, ProxyPolicy,
                       "PP_Default = 0 , PP_NoProxy , PP_AutomaticProxy , PP_ManualProxy")

} // namespace qz::http
