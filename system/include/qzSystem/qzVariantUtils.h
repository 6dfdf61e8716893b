#pragma once

#include <qzSystem/qzVariant.h>

#include <cstddef>
#include <regex>
#include <string>

namespace qz::qzVariantUtils {

/// Removes every entry of map whose path (prefix + key, levels joined by
/// '/') fully matches expression, and returns the number removed. A removed
/// entry counts 1 and its value is not visited; maps inside lists take the
/// list's path as their prefix. List elements themselves are never removed.
QZSYSTEM_EXPORT std::size_t ErasePathRegExImplRecurse(qzVariant::qzVariantMapImpl& map,
                                                      const std::regex& expression,
                                                      const std::string& prefix);
QZSYSTEM_EXPORT std::size_t ErasePathRegExImplRecurse(qzVariant::qzVariantListImpl& list,
                                                      const std::regex& expression,
                                                      const std::string& prefix);

} // namespace qz::qzVariantUtils
