#pragma once

#include <qzSceneGraph/qzObject.h>

#include <Wm4/Vector3.h>

#include <string>

namespace qz {

/// One named view that a CAD model brings with it: a name and three vectors
/// this library stores without giving them behaviour. No controllers.
/// Record from 6.31 (nothing at all is written to older streams, and loading
/// from one sets the stream error): qzObject's part, then the three vectors.
/// Equals compares the object parts; Clone copies only the name.
class QZSCENEGRAPH_EXPORT qzCadCapture : public qzObjectWithoutControllers<qzObject> {
public:
  using tVector = Wm4::Vector3<float>;
  static const qzRtti TYPE;

  qzCadCapture();
  /// The vectors and the name; the object keeps its own identity.
  qzCadCapture(const qzCadCapture& other);
  qzCadCapture& operator=(const qzCadCapture& other);
  ~qzCadCapture() override;
  const qzRtti& GetType() const override;

  void SetName(const std::string& name) override { mName = name; }
  const std::string& GetName() const override { return mName; }

  tVector mFirst{0.0f, 0.0f, 0.0f};
  tVector mSecond{0.0f, 0.0f, 0.0f};
  tVector mThird{0.0f, 0.0f, 0.0f};

  void Load(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Clone(qzRttiInterface*& target) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  std::string mName;
};

} // namespace qz
