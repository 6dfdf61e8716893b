#pragma once

#include <qzSceneGraph/qzCadCapture.h>
#include <qzSceneGraph/qzMetadataInterface.h>

#include <vector>

namespace qz {

/// The CAD captures of a spatial (metadata type id 6), each a stream object
/// of its own. Record after the metadata part: the count (uint32) and one
/// key per capture; saving below 6.32 sets the stream error. Copies hold new
/// captures equal to the source's; Clone gives new captures carrying only
/// the names. Equals compares the metadata parts only.
class QZSCENEGRAPH_EXPORT qzCadCaptureMetaData : public qzMetadataInterface {
public:
  using tCaptures = std::vector<qzPointer<qzCadCapture>>;
  static const qzRtti TYPE;

  qzCadCaptureMetaData();
  qzCadCaptureMetaData(const qzCadCaptureMetaData& other);
  qzCadCaptureMetaData& operator=(const qzCadCaptureMetaData& other);
  ~qzCadCaptureMetaData() override;
  const qzRtti& GetType() const override;

  const tCaptures& getCaptures() const { return mCaptures; }
  tCaptures& editCaptures() { return mCaptures; }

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
  tCaptures mCaptures;
};

} // namespace qz
