#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class qzEngineInterface;
class qzGPUTextureBuffer;
} // namespace qz

namespace ofLoader {
class ResourceRequestClient;
}

namespace of {

class ofVisualStateReceiver;

/// The state bits of one geometry instance, as the shaders decode them.
enum VisualStateBits : std::uint8_t {
  ST_HIDE_STATE_VALUE = 1,
  ST_SELECTED_STATE_VALUE = 2,
  ST_TRANSPARENT_STATE_VALUE = 4,
  ST_FORCE_UNLOAD = 8,
  ST_FORCE_LOAD = 16,
  ST_USE_VERTEX_MATERIAL = 32,
  ST_HIDELOWDEF = 64,
  ST_IGNORE_CUT_PLANE = 128,
};
/// Bits that change what is seen, and bits the scheduler reads.
constexpr std::uint8_t kVisibilityStateBits = 0x27;
constexpr std::uint8_t kSchedulingStateBits = 0x1e;

/// One state byte per geometry instance of the build, indexed by instance
/// id, mirrored into a one-channel 8-bit texture that the streamed-geometry
/// shaders sample. The CPU copy is authoritative; it is padded to a
/// multiple of 32 bytes so that the whole-table updaters (AVX2, SSE2 or
/// 64-bit words, picked by the processor) work on whole blocks.
///
/// An engine controller: every operation runs on the GUI thread. Owns its
/// buffers and updater; the engine and the state receiver are not owned.
/// Writes on an empty table do nothing; per-id writes skip ids above the
/// largest one.
class LIVEGENGRAPHICS_EXPORT ofVisualStateTable : public qz::qzGenericControllerInterface {
public:
  /// The engine decides whether a texture is kept (an OpenGL engine) or
  /// only the CPU bytes; null means CPU only.
  explicit ofVisualStateTable(qz::qzEngineInterface* engine);
  ~ofVisualStateTable() override;
  ofVisualStateTable(const ofVisualStateTable&) = delete;
  ofVisualStateTable& operator=(const ofVisualStateTable&) = delete;

  /// maxGeomId + 1 states, every one ST_USE_VERTEX_MATERIAL.
  void initializeVisualStateTable(std::uint32_t maxGeomId);
  void clearVisualStateTable();
  /// The next update compares, copies and uploads everything.
  void forceUpdate();

  void setState(const std::vector<std::uint32_t>& ids, std::uint8_t bits);
  void resetState(const std::vector<std::uint32_t>& ids, std::uint8_t bits);
  /// The masked bits of each state become those of value; value bits
  /// outside the mask are set as well.
  void updateState(const std::vector<std::uint32_t>& ids, std::uint8_t mask, std::uint8_t value);
  void setStateForAll(std::uint8_t bits);
  void resetStateForAll(std::uint8_t bits);
  void updateStateForAll(std::uint8_t mask, std::uint8_t value);

  /// 0 for an empty table or an id above the largest.
  std::uint8_t getState(std::uint32_t id) const;
  std::uint32_t getMaxGeomId() const;
  const qz::qzGPUTextureBuffer& getGPUBuffer() const;
  /// Whether any instance had the bit at the last update that compared
  /// the table.
  bool hasTransparentItems() const;
  bool hasSelectedItems() const;
  /// Returns the flag and clears it.
  bool visibilityStateChanged();
  /// The name of the updater in use ("AVX2", "SSE2", "UInt64"), "" when none.
  const char* getUpdaterName() const;

  /// The receiver of the scheduling copies (not owned; null for none).
  void setStateReceiver(ofVisualStateReceiver* receiver);

  void updateController(qz::qzGenericRenderingContext* context) override;
  void beforeDraw(qz::qzGenericRenderingContext* context) override;
  void clearController() override;

  /// The per-frame work without the engine: true when the frame must be
  /// redrawn.
  bool updateTable();

private:
  struct Private;
  void writePerId(const std::vector<std::uint32_t>& ids, std::uint8_t mask, std::uint8_t value,
                  std::uint8_t pending);
  std::unique_ptr<Private> d;
};

} // namespace of
