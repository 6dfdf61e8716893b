#pragma once

#include "UnifiedParser.h"

namespace qz {

/// Cylinder: a generated cylinder mesh about the Y axis, capped.
class CylinderParser : public UnifiedParser {
public:
  CylinderParser();

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  float mHeight = 2.0f;
  float mRadius = 1.0f;
};

} // namespace qz
