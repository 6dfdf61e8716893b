#pragma once

#include "UnifiedParser.h"

namespace qz {

/// Sphere: a generated sphere mesh centred on the origin.
class SphereParser : public UnifiedParser {
public:
  SphereParser();

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  float mRadius = 1.0f;
};

} // namespace qz
