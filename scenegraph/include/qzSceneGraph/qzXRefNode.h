#pragma once

#include <qzSceneGraph/qzNode.h>

#include <string>

namespace qz {

/// A node that stands for an external scene file, named by a UTF-8 path as
/// stored in the scene (resolving it, and refusing paths that leave the
/// model's folder, is the business of the code that loads references), and a
/// flag telling whether that file has been loaded into it (never saved).
/// Record after the node's part: the path as a stream string. Used by the
/// thread that owns the scene.
class QZSCENEGRAPH_EXPORT qzXRefNode : public qzNode {
public:
  static const qzRtti TYPE;

  qzXRefNode();
  ~qzXRefNode() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The node parts and the paths.
  bool Equals(const qzRttiInterface* other) const override;
  /// The node part and the path; the loaded flag stays false.
  bool Clone(qzRttiInterface*& target) const override;

  const std::string& getUtf8FilePath() const { return mPath; }
  void setUtf8FilePath(const std::string& path) { mPath = path; }
  bool isLoaded() const { return mLoaded; }
  void setLoaded(bool loaded) { mLoaded = loaded; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  std::string mPath;
  bool mLoaded = false;
};

} // namespace qz
