/*
 * Hands the enum helper macro HostNameResolutionPolicy together with its enumerator list as one
 * string.
 */
#include <HttpKit/HostNameResolutionPolicyEnumHelper.h>

#include "HttpEnumNames.h"

namespace qz::http {

QZ_HTTPKIT_ENUM_HELPER(HostNameResolutionPolicyEnumHelper, HostNameResolutionPolicy,
                       "HNRP_Default = 0, HNRP_Whatever, HNRP_PreferIpv6, HNRP_PreferIpv4")

} // namespace qz::http
