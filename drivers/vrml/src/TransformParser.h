#pragma once

#include "GroupParser.h"

namespace qz {

/// Transform: a group with the local transformation of its fields.
class TransformParser : public GroupParser {
public:
  explicit TransformParser(VrmlReaderPrivate& reader);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  float mCenter[3];
  float mRotation[4];
  float mScale[3];
  float mScaleOrientation[4];
  float mTranslation[3];
};

} // namespace qz
