/*
 * Passes SSLValidatePolicy and its enumerators, written as text, to the enum-helper macro.
 */
#include <HttpKit/SSLValidatePolicyEnumHelper.h>

#include "HttpEnumNames.h"

namespace qz::http {

QZ_HTTPKIT_ENUM_HELPER(SSLValidatePolicyEnumHelper, SSLValidatePolicy,
                       "SVP_DefaultBehavior = 0 , SVP_VerifyPeerAndHost , SVP_NoVerify")

} // namespace qz::http
