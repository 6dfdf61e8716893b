#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <map>
#include <string>

namespace qz {

/// The shader-feature description that every renderable spatial carries:
/// preprocessor lines, a readable name, a feature mask, and a hash id shared
/// by all objects whose feature keys are equal (buildIdentifier).
///
/// The table behind the hash ids is process-wide and not locked: library
/// initialisation creates it (CreateHashes), termination frees it
/// (ClearHashes), and descriptions are built on one thread.
class QZSCENEGRAPH_EXPORT qzDescriptionInterface {
public:
  qzDescriptionInterface(const qzDescriptionInterface& other) = default;
  qzDescriptionInterface& operator=(const qzDescriptionInterface& other) = default;
  virtual ~qzDescriptionInterface();

  /// Recomputes the description; nothing here (geometry overrides it).
  virtual void updateObjectDescription();

  const std::string& getCustomDefines() const { return mCustomDefines; }
  const std::string& getCustomName() const { return mCustomName; }
  std::uint32_t getDescription() const { return mDescription; }
  std::uint32_t getHashId() const { return mHashId; }

  static void CreateHashes();
  /// Frees the table; the next identifier keeps its value, so ids handed out
  /// before stay distinct from those handed out after a new CreateHashes.
  static void ClearHashes();

  /// Sets the hash id to the key's identifier, giving an unseen key the next
  /// one (0, 1, 2 ... in order of first use). Needs the table (assert).
  void buildIdentifier(const std::string& key);
  /// Copies both texts and both numbers into the target; false for null.
  bool Clone(qzDescriptionInterface*& target) const;

protected:
  qzDescriptionInterface() = default;

  std::string mCustomDefines;
  std::string mCustomName;
  std::uint32_t mDescription = 0;
  std::uint32_t mHashId = 0;

private:
  static std::map<std::string, std::uint32_t>* mHashDescription;
  static std::uint32_t mCurrentIndex;
};

} // namespace qz
