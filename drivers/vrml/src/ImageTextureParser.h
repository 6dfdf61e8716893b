#pragma once

#include "UnifiedParser.h"

#include <string>
#include <vector>

namespace qz {

class VrmlReaderPrivate;

/// ImageTexture: a texture state with one texture per image its URLs load.
class ImageTextureParser : public UnifiedParser {
public:
  explicit ImageTextureParser(VrmlReaderPrivate& reader);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  VrmlReaderPrivate& mReader;
  const std::vector<std::string>* mUrls = nullptr;
  bool mRepeatS = true;
  bool mRepeatT = true;
};

} // namespace qz
