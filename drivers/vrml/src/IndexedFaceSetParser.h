#pragma once

#include "IndexedFaceSetBuilder.h"
#include "UnifiedParser.h"

namespace qz {

class VrmlReaderPrivate;

/// IndexedFaceSet: the fields handed to the builder, which makes the
/// triangle geometry.
class IndexedFaceSetParser : public UnifiedParser, public IndexedFaceSetBuilder {
public:
  explicit IndexedFaceSetParser(VrmlReaderPrivate& reader);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;
  void report(int kind, int line, const std::string& text) override;

  VrmlReaderPrivate& mReader;
};

} // namespace qz
