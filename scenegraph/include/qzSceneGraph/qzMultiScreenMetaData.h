#pragma once

#include <qzSceneGraph/qzMetadataInterface.h>

#include <cstdint>
#include <vector>

namespace qz {

/// The layout of a display made of several screens (metadata type id 9):
/// one coordinate pair per screen (entry i of both lists), the total size
/// and the master flag. Record after the metadata part: the first list
/// (int32 count, int32 values), the second list, total width and height;
/// the master flag is neither stored, compared nor cloned.
class QZSCENEGRAPH_EXPORT qzMultiScreenMetaData : public qzMetadataInterface {
public:
  using tCoordinates = std::vector<std::int32_t>;
  static const qzRtti TYPE;

  qzMultiScreenMetaData();
  ~qzMultiScreenMetaData() override;
  const qzRtti& GetType() const override;

  void addCoordinates(int a, int b);
  void getCoordinates(tCoordinates& first, tCoordinates& second) const;
  bool hasCoordinates() const { return !mFirst.empty(); }
  void setTotalSize(int width, int height);
  void getTotalSize(int& width, int& height) const;
  void setMaster(bool master) { mMaster = master; }
  bool isMaster() const { return mMaster; }
  /// Empties the lists and zeroes the total size; the master flag stays.
  void clear();

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream&, qzLink*) override {}
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Equals(const qzRttiInterface* other) const override;
  /// Appends the pairs to the target's lists and copies the total size.
  bool Clone(qzRttiInterface*& target) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  tCoordinates mFirst;
  tCoordinates mSecond;
  std::int32_t mTotalWidth = 0;
  std::int32_t mTotalHeight = 0;
  bool mMaster = false;
};

} // namespace qz
