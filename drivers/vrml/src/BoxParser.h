#pragma once

#include "UnifiedParser.h"

namespace qz {

/// Box: a generated box mesh of the given size, centred on the origin.
class BoxParser : public UnifiedParser {
public:
  BoxParser();

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  float mSize[3] = {2.0f, 2.0f, 2.0f};
};

} // namespace qz
