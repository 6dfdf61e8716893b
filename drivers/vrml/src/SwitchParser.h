#pragma once

#include "UnifiedParser.h"

namespace qz {

/// Switch: it and everything in it is left out of the scene (what it DEFs
/// stays available to USE).
class SwitchParser : public UnifiedParser {
private:
  void init() override {}
  std::unique_ptr<tNodeItem> build(const tVrmlLocation&) override { return nullptr; }
};

} // namespace qz
