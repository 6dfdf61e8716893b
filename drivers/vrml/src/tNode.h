#pragma once

#include "tNodeDeclaration.h"
#include "tNodeItem.h"

#include <memory>

namespace qz {

/// One built node: its item, or none.
struct tNode : tNodeDeclaration {
  explicit tNode(std::unique_ptr<tNodeItem> item)
      : tNodeDeclaration(ParseKind::kNode), mItem(std::move(item)) {}
  std::unique_ptr<tNodeItem> mItem;
};

} // namespace qz
