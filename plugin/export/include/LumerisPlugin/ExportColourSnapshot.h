#pragma once

#include <LumerisPlugin/ExportColourBuffer.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstdint>
#include <functional>

namespace of {
class ofVisualStateTable;
}
namespace qz {
class qzMaterialState;
class qzMaterialStateTable;
} // namespace qz

namespace kv::client {

/// Takes the colours the display shows for an export that keeps them (the
/// export thread's createColourBuffer): for every geometry id selected
/// (state bit 0x02) or not drawn with its own material (bit 0x20 clear),
/// its material index in the table, plus one; and one copy per material
/// used, named "Mat_" followed by that number. The copies belong to the
/// snapshot, so that the export thread never touches the display's own
/// materials, which the GUI thread goes on changing.
///
/// GUI thread, where the display's tables live.
class LUMERISPLUGIN_EXPORT ExportColourSnapshot {
public:
  /// The display's material of an index, or null.
  using tMaterialOf = std::function<const qz::qzMaterialState*(std::uint16_t index)>;

  /// `materials` may be null (every index 0).
  static ExportColourBuffer take(const of::ofVisualStateTable& states, const qz::qzMaterialStateTable* materials,
                                 const tMaterialOf& materialOf);
};

} // namespace kv::client
