/*
 * Runs a node's field values through handlers looked up by name, which the derived builders
 * register in their constructors.
 */
#include "UnifiedParser.h"

namespace qz {

UnifiedParser::~UnifiedParser() = default;

UnifiedParser::tHandler& UnifiedParser::handlerFor(const std::string& name) {
  return mHandlers.try_emplace(name, nullptr).first->second;
}

std::unique_ptr<tNodeItem> UnifiedParser::parse(const tNodeBody* body,
                                                const tVrmlLocation& location) {
  if (!body) return nullptr;
  init();
  for (const auto& value : body->mValues) {
    // Uses find, not handlerFor, so that unknown field names are skipped without adding slots.
    const auto found = mHandlers.find(value->mFieldName);
    if (found != mHandlers.end() && found->second) found->second(*this, *value);
  }
  return build(location);
}

} // namespace qz
