#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <qzSceneGraph/qzMetadataInterface.h>

#include <cstdint>

namespace of {

/// Marks nodes a mesh loader produced (metadata type id 24), with the
/// loader's kind code (0 when created; the product-structure recording reads
/// 1 and 2). It lives in memory only: loading, linking or saving it logs
/// CRITICAL "CaoMeshLoaderMetadata is not designed to be streamed" and sets
/// the stream error, so a save of a graph that carries one fails. Used by
/// one thread at a time, like every scene object.
class LIVEGENCORE_EXPORT CaoMeshLoaderMetadata : public qz::qzMetadataInterface {
public:
  static const qz::qzRtti TYPE;
  static const int MetadataTypeId = 24;

  CaoMeshLoaderMetadata();
  ~CaoMeshLoaderMetadata() override;
  const qz::qzRtti& GetType() const override;

  void Load(qz::qzBaseStream& stream, qz::qzLink* link) override;
  void Link(qz::qzBaseStream& stream, qz::qzLink* link) override;
  void Save(qz::qzBaseStream& stream) const override;
  /// The base's size, after the CRITICAL line (no stream error).
  int GetDiskUsed(const qz::qzBaseStream& stream) const override;
  /// The kind code is not compared.
  bool Equals(const qz::qzRttiInterface* other) const override;
  /// A null target gets a new object; another family gives false.
  bool Clone(qz::qzRttiInterface*& target) const override;

  std::uint8_t mLoaderKind = 0;

  static qz::qzRttiInterface* Factory(qz::qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();
};

} // namespace of
