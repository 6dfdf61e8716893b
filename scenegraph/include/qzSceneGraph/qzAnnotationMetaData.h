#pragma once

#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzMetadataInterface.h>

#include <vector>

namespace qz {

/// The annotation views a spatial carries (metadata type id 5). Record
/// after the metadata part, from 6.13 (nothing is written to older
/// streams): the view count (uint32) and one key per view. Copies hold
/// copies of the views (and of their annotations); Clone gives new views
/// that carry only the names. Equals compares the metadata parts only.
class QZSCENEGRAPH_EXPORT qzAnnotationMetaData : public qzMetadataInterface {
public:
  using tViews = std::vector<qzPointer<qzAnnotationView>>;
  static const qzRtti TYPE;

  qzAnnotationMetaData();
  qzAnnotationMetaData(const qzAnnotationMetaData& other);
  qzAnnotationMetaData& operator=(const qzAnnotationMetaData& other);
  ~qzAnnotationMetaData() override;
  const qzRtti& GetType() const override;

  const tViews& getViews() const { return mViews; }
  tViews& editViews() { return mViews; }

  /// Appends 27 sample views, placed from origin along y, that show every
  /// frame shape, styled and non-ASCII text, many leaders and font sizes.
  void fillWithTestSample(const Wm4::Vector3<float>& origin);

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Clone(qzRttiInterface*& target) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  tViews mViews;
};

} // namespace qz
