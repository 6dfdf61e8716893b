// GCC 12 with the sanitizers warns inside <regex> about std::function
// members it cannot see initialised (a false positive in the library).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <qzSystem/qzVariantUtils.h>

namespace qz {

// The map member lives here, beside the walk, so that only this file compiles
// regular expressions.
std::size_t qzVariant::qzVariantMapImpl::erasePathRegEx(const std::string& pattern,
                                                        bool caseInsensitive) {
  std::regex::flag_type flags = std::regex::ECMAScript | std::regex::nosubs;
  if (caseInsensitive) flags |= std::regex::icase;
  const std::regex expression(pattern, flags);
  return qzVariantUtils::ErasePathRegExImplRecurse(*this, expression, std::string());
}

namespace qzVariantUtils {

std::size_t ErasePathRegExImplRecurse(qzVariant::qzVariantMapImpl& map,
                                      const std::regex& expression, const std::string& prefix) {
  std::size_t removed = 0;
  for (auto entry = map.begin(); entry != map.end();) {
    const std::string path = prefix + entry->first;
    if (std::regex_match(path, expression)) {
      entry = map.erase(entry);
      ++removed;
      continue;
    }
    qzVariant& value = entry->second;
    if (value.getType() == qzVariant::MAP) {
      removed += ErasePathRegExImplRecurse(value.editMap(), expression, path + "/");
    } else if (value.getType() == qzVariant::LIST) {
      removed += ErasePathRegExImplRecurse(value.editList(), expression, path + "/");
    }
    ++entry;
  }
  return removed;
}

std::size_t ErasePathRegExImplRecurse(qzVariant::qzVariantListImpl& list,
                                      const std::regex& expression, const std::string& prefix) {
  std::size_t removed = 0;
  for (qzVariant& item : list) {
    if (item.getType() == qzVariant::MAP) {
      removed += ErasePathRegExImplRecurse(item.editMap(), expression, prefix);
    } else if (item.getType() == qzVariant::LIST) {
      removed += ErasePathRegExImplRecurse(item.editList(), expression, prefix);
    }
  }
  return removed;
}

} // namespace qzVariantUtils

} // namespace qz
