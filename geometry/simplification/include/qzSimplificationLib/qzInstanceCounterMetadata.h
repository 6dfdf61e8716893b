#pragma once

#include <qzSimplificationLib/qzSimplificationLibExport.h>

#include <qzSceneGraph/qzMetadataInterface.h>

#include <cstdint>

namespace qz {

/// How many times the spatial that carries it stands in the full model
/// (metadata type id 13). A scene handed to the whole-scene simplification
/// holds each part once; this record on the part and on everything below it
/// makes every removed triangle count once per instance. One record object is
/// usually shared by all spatials of a part.
///
/// The count lives in memory only: the stream record is the base metadata's,
/// so a record read back has the count 1. Clone copies into an existing
/// counter only and leaves its count alone; Equals ignores the counts.
///
/// Reference counted like every scene object; used by one thread at a time,
/// except that the simplification reads the count from its worker threads
/// while nobody changes it.
class QZSIMPLIFICATIONLIB_EXPORT qzInstanceCounterMetadata : public qzMetadataInterface {
public:
  static const qzRtti TYPE;
  /// The id handed to the base: a spatial holds at most one record of it.
  static const int MetadataTypeId = 13;

  explicit qzInstanceCounterMetadata(std::uint32_t noInstances = 1);
  ~qzInstanceCounterMetadata() override;
  const qzRtti& GetType() const override;

  /// False for another metadata class; the counts are not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// False for a null target or one that is not an instance counter: no
  /// target is ever created. The target keeps its own count.
  bool Clone(qzRttiInterface*& target) const override;

  std::uint32_t getNoInstances() const { return mNoInstances; }
  void setNoInstances(std::uint32_t noInstances) { mNoInstances = noInstances; }

  /// A counter of count 1 loaded from the stream (the stream owns the link).
  static qzRttiInterface* Factory(qzBaseStream& stream);
  /// Registration under "qzCore.qzInstanceCounterMetadata"; the scene
  /// graph's factory registry must exist (initializeQzSceneGraph).
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  std::uint32_t mNoInstances;
};

} // namespace qz
