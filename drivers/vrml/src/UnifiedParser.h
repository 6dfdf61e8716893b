#pragma once

#include "tNodeBody.h"
#include "tNodeItem.h"
#include "tVrmlValue.h"

#include <map>
#include <memory>
#include <string>

namespace qz {

/// The base of the node builders: one per node type, reused for every
/// node of that type in a file. parse runs one node: init, the handler of
/// each field value the builder knows (in file order; a field given twice
/// ends with its last value), then build. A handler that meets a value of
/// the wrong kind or count leaves the builder as it was. One node at a
/// time: the parser builds a node's children before the node itself.
class UnifiedParser {
public:
  using tHandler = void (*)(UnifiedParser& builder, const tNodeBodyElement& value);

  virtual ~UnifiedParser();

  /// Null for a null body.
  std::unique_ptr<tNodeItem> parse(const tNodeBody* body, const tVrmlLocation& location);

protected:
  UnifiedParser() = default;

  virtual void init() = 0;
  /// The built item, or null; the builder forgets what it handed over.
  virtual std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) = 0;

  /// The handler slot of a field, made empty when new.
  tHandler& handlerFor(const std::string& name);

private:
  std::map<std::string, tHandler> mHandlers;
};

} // namespace qz
