#pragma once

#include <LumerisPlugin/ExportSceneDriver.h>

#include <string>
#include <vector>

namespace kv::client {

/// The metadata driver of exports (save extension "json"). It writes what an
/// export attached to its product structure: by default an array of part
/// metadata, geometry and structure documents, one set per instance
/// definition; with the option "allmetadata" one object holding the part
/// metadata of every definition ("partmetadata") and an entry per instance
/// ("instances", keyed by "allmetadata_instanceprefix" and the instance's
/// value). Maps go through the system's JSON conversion; a map it refuses,
/// a name that is not UTF-8 or a failing device fails the save, and what
/// was written stays. Saves may run on any thread.
class LUMERISPLUGIN_EXPORT JsonDriver : public ExportSceneDriver {
public:
  JsonDriver();
  ~JsonDriver() override;

  bool saveMeshes(const tObjects& objects, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, bool append) const override;
  /// Truncates the file; false when it cannot be opened.
  bool saveMeshes(const tObjects& objects, const std::string& path, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, bool append) const override;

  /// One save's state.
  struct WriteContext {
    qz::qzIoDevice* output = nullptr;
    /// Reused for every map converted to JSON.
    std::vector<char> buffer;
    /// No element of the current array or object written yet.
    bool first = true;
    std::string instancePrefix;
  };

private:
  static bool writeMap(WriteContext& context, const qz::qzVariant::qzVariantMapImpl& map);
  static int writeStructure(qz::qzSpatial* node, void* context, bool representative);
  static int writePartMetadata(qz::qzSpatial* node, void* context, bool representative);
  static int writeInstance(qz::qzSpatial* node, void* context, bool representative);
};

} // namespace kv::client
