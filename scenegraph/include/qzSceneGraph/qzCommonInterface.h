#pragma once

#include <qzSceneGraph/qzMetadataInterface.h>

#include <cstdint>

namespace qz {

class qzCameraNode;

/// The render-to-texture settings of a spatial (metadata type id 11): a
/// switch, the camera node to render from, a frequency and a resolution;
/// read by the rendering library. Record after the metadata part: the
/// switch (1 byte), frequency, resolution x and y (int32 each), the key of
/// the camera node (0 without one). Clone copies all but the camera.
class QZSCENEGRAPH_EXPORT qzCommonInterface : public qzMetadataInterface {
public:
  static const qzRtti TYPE;

  qzCommonInterface();
  ~qzCommonInterface() override;
  const qzRtti& GetType() const override;

  const qzPointer<qzCameraNode>& getRTTCamera() const { return mCamera; }
  qzPointer<qzCameraNode>& getRTTCamera() { return mCamera; }
  void setRTTCamera(qzCameraNode* camera);
  std::int32_t getRTTFrequency() const { return mFrequency; }
  void setRTTFrequency(std::int32_t frequency) { mFrequency = frequency; }
  std::int32_t getResX() const { return mResX; }
  void setResX(std::int32_t x) { mResX = x; }
  std::int32_t getResY() const { return mResY; }
  void setResY(std::int32_t y) { mResY = y; }
  bool getRTT() const { return mRTT; }
  void setRTT(bool on) { mRTT = on; }

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// Also the same camera node object.
  bool Equals(const qzRttiInterface* other) const override;
  bool Clone(qzRttiInterface*& target) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  qzPointer<qzCameraNode> mCamera;
  std::int32_t mFrequency = 25;
  std::int32_t mResX = 0;
  std::int32_t mResY = 0;
  bool mRTT = false;
  bool mCameraLinkPending = false;
};

} // namespace qz
