#pragma once

#include <qzCoreTechno/HBranchSaxParser.h>

#include <deque>
#include <string>

namespace qz {

/// Builds one variant map from a branch walk: every node becomes a MAP
/// under its name in its parent's map (a name met again turns into a LIST
/// of MAPs, in the order met), every leaf a value under its name (STRING,
/// REAL for numbers and characters, BOOL, MAT4D, INTEGER for object ids).
/// The branch's own name, attributes and type go under "_Name",
/// "_Metadata" and "_Type". Every event answers true.
class QZCORETECHNO_EXPORT HBranchSaxParserToVariant : public HBranchSaxParser {
public:
  explicit HBranchSaxParserToVariant(qzCt::qzCoreTechnoInterface* ctInterface);
  ~HBranchSaxParserToVariant() override;

  bool onBranchStart(const char* name, const qzVariant::qzVariantMapImpl& attributes, const char* typeName,
                     std::uint64_t branchId) override;
  bool onNodeStart(const char* name, const char* typeName, std::uint64_t nodeId) override;
  bool onNodeEnd(std::uint64_t nodeId) override;
  void onBranchEnd(std::uint64_t branchId) override;
  bool onRealLeaf(const char* name, double value) override;
  bool onTextLeaf(const char* name, const char* value) override;
  bool onBoolLeaf(const char* name, bool value) override;
  bool onMatrixLeaf(const char* name, const double* value16) override;
  bool onObjectLeaf(const char* name, std::uint64_t objectId) override;

  /// The map built so far (the top frame's).
  const qzVariant::qzVariantMapImpl& getMap() const { return mFrames.back().map; }

private:
  struct Frame {
    std::string name;
    qzVariant::qzVariantMapImpl map;
  };
  bool addLeaf(const char* name, qzVariant value);

  std::deque<Frame> mFrames;
};

} // namespace qz
