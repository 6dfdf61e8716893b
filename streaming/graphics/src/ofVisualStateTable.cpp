/*
 * Keeps one byte of state bits per geometry id and carries changes to the GPU texture and to an
 * attached receiver. Setters edit the CPU bytes at once and only note the touched bits as pending;
 * updateTable, run from updateController, later compares the bytes with a shadow copy, updates the
 * summary flags, offers the receiver a copy and uploads. Shadow, comparison and upload exist only
 * with an OpenGL engine. The table is empty until initializeVisualStateTable succeeds, and until
 * then state writes are dropped and reads give 0.
 */
#include <LiveGenGraphics/ofVisualStateTable.h>
#include <LiveGenGraphics/ofVisualStateReceiver.h>
#include <LiveGenGraphics/ofVisualStateTableBufferUpdater.h>

#include "ofLogText.h"

#include <qzRendering/qzGPUTextureBuffer.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSystem/qzLogObject.h>

#include <cstring>

namespace of {

using Buffer = qz::qzGPUTextureBuffer;

// Member order matters: usesOpenGL is declared before states because the initialiser of states
// reads it. A null engine counts as no OpenGL, which gives a CPU-only buffer and no shadow.
struct ofVisualStateTable::Private {
  explicit Private(qz::qzEngineInterface* e)
      : usesOpenGL(e && e->needOpenGL()),
        states(Buffer::ONE_CHANNEL, Buffer::GPU_UNSIGNED_BYTE, Buffer::ALIGN_32,
               usesOpenGL ? Buffer::PIXEL_BUFFER_UPLOAD : Buffer::CPU_ONLY),
        engine(e) {
    if (usesOpenGL)
      shadow = std::make_unique<Buffer>(Buffer::ONE_CHANNEL, Buffer::GPU_UNSIGNED_BYTE,
                                        Buffer::ALIGN_32, Buffer::CPU_ONLY);
  }

  bool usesOpenGL;
  // Works on raw pointers into states and shadow, so it has to be dropped or rebuilt whenever
  // those buffers are cleared or resized.
  std::unique_ptr<ofVisualStateTableBufferUpdaterInterface> updater;
  Buffer states;
  // Holds the bytes as they were at the last comparison; null without OpenGL.
  std::unique_ptr<Buffer> shadow;
  std::uint32_t maxGeomId = 0;
  qz::qzEngineInterface* engine;
  ofVisualStateReceiver* receiver = nullptr;
  // Set when a receiver is attached: frames before it compared (and so
  // absorbed) changes it never saw, so it gets one whole copy.
  bool copyOwed = false;
  // Union of the bits written since the last updateTable. Starting at 255 makes the first update
  // run even if nobody has written a state.
  std::uint8_t pendingBits = 255;
  bool hasTransparentItems = false;
  bool hasSelectedItems = false;
  bool visibilityStateChanged = true;
};

ofVisualStateTable::ofVisualStateTable(qz::qzEngineInterface* engine)
    : d(std::make_unique<Private>(engine)) {
  setPriority(2147483647);
}

ofVisualStateTable::~ofVisualStateTable() = default;

// Clearing first drops the updater that still points into the old buffers. Each early return
// leaves an empty table with maxGeomId 0, which the other methods treat as nothing to do. A
// maxGeomId of 99 gives 100 elements, for ids 0 to 99.
void ofVisualStateTable::initializeVisualStateTable(std::uint32_t maxGeomId) {
  clearVisualStateTable();
  d->maxGeomId = maxGeomId;
  // maxGeomId + 1 in 64 bits: the largest id must not wrap to an empty table.
  const std::uint64_t elements = std::uint64_t(maxGeomId) + 1;
  // Only the id 4294967295 gets here: it needs 4294967296 elements, one more than the 32-bit
  // resize argument can hold.
  if (elements > UINT32_MAX) {
    qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
        << "ofVisualStateTable. The largest geometry id " << std::to_string(maxGeomId)
        << " is too large";
    d->maxGeomId = 0;
    return;
  }
  d->states.resizeBuffer(std::uint32_t(elements));
  if (d->shadow) d->shadow->resizeBuffer(std::uint32_t(elements));
  // A buffer still empty after the resize means the allocation failed. Both are then released
  // together, because the comparison needs the pair.
  if (d->states.empty() || (d->shadow && d->shadow->empty())) {
    d->states.clearBuffer();
    if (d->shadow) d->shadow->clearBuffer();
    d->maxGeomId = 0;
    return;
  }
  // The buffers come uninitialised: the padding and the first comparison
  // must see defined bytes.
  std::memset(d->states.editData(), 0, d->states.getRealCPUBufferSizeByte());
  if (d->shadow) std::memset(d->shadow->editData(), 0, d->shadow->getRealCPUBufferSizeByte());
  // Has to follow the resize, since the updater keeps these pointers for its lifetime.
  d->updater = ofVisualStateTableBufferUpdaterInterface::Create(
      d->states.editData(), d->shadow ? d->shadow->editData() : nullptr,
      d->states.getElementCount());
  const std::uint64_t bytes = d->states.getRealCPUBufferSizeByte() +
                              (d->shadow ? d->shadow->getRealCPUBufferSizeByte() : 0);
  qz::qzLogObject(qz::DEBUG, "memory", qz::qzLog::editPtr())
      << "ofVisualStateTable use " << impl::formatWithUnitPrefix(bytes, 3, 1, true, true, false)
      << "B of memory and " << d->updater->getName() << " simd instructions";
  // Has to follow the creation of the updater, without which the call returns early. Mask 255
  // replaces whole bytes, so each id starts with exactly this value and the full mask becomes
  // pending.
  updateStateForAll(255, ST_USE_VERTEX_MATERIAL);
}

// Returns to the state before initialisation but keeps the receiver and any copy still owed to it.
// Visibility is reported as changed because the previous states are gone.
void ofVisualStateTable::clearVisualStateTable() {
  d->states.clearBuffer();
  if (d->shadow) d->shadow->clearBuffer();
  d->maxGeomId = 0;
  d->hasTransparentItems = false;
  d->hasSelectedItems = false;
  d->visibilityStateChanged = true;
  d->pendingBits = 255;
  d->updater.reset();
}

// Lets the next updateTable go through its work although no state was written.
void ofVisualStateTable::forceUpdate() {
  d->pendingBits = 255;
  d->visibilityStateChanged = true;
}

// Each byte becomes value | (old & ~mask). With old 0101, mask 0011 and value 0010, the kept part
// is 0100 and the result 0110. Ids above maxGeomId are skipped, and repeated ids do no harm
// because a second write gives the same byte. The pending bits are raised even if no byte changed;
// the comparison in updateTable sorts that out.
void ofVisualStateTable::writePerId(const std::vector<std::uint32_t>& ids, std::uint8_t mask,
                                    std::uint8_t value, std::uint8_t pending) {
  if (d->states.empty()) return;
  std::uint8_t* states = d->states.editData();
  const std::uint8_t keep = std::uint8_t(~mask);
  for (const std::uint32_t id : ids)
    if (id <= d->maxGeomId) states[id] = std::uint8_t(value | (states[id] & keep));
  d->pendingBits |= pending;
}

void ofVisualStateTable::setState(const std::vector<std::uint32_t>& ids, std::uint8_t bits) {
  writePerId(ids, bits, bits, bits);
}

void ofVisualStateTable::resetState(const std::vector<std::uint32_t>& ids, std::uint8_t bits) {
  writePerId(ids, bits, 0, bits);
}

// With mask 3, value 4 shares no bit and clears both masked bits, value 7 covers the mask and sets
// both, and value 1 is the mixed case, which leaves bit 0 set and bit 1 clear.
void ofVisualStateTable::updateState(const std::vector<std::uint32_t>& ids, std::uint8_t mask,
                                     std::uint8_t value) {
  if (ids.empty()) return;
  // Only a mixed write carries value bits outside the mask along.
  if ((mask & value) == 0)
    writePerId(ids, mask, 0, mask);
  else if ((mask & value) == mask)
    writePerId(ids, mask, mask, mask);
  else
    writePerId(ids, mask, value, mask);
}

// The updater works in whole blocks, so this also writes the padding behind the last id;
// updateTable zeroes that again before comparing.
void ofVisualStateTable::setStateForAll(std::uint8_t bits) {
  if (d->states.empty() || !d->updater) return;
  d->updater->setAll(bits);
  d->pendingBits |= bits;
}

void ofVisualStateTable::resetStateForAll(std::uint8_t bits) {
  if (d->states.empty() || !d->updater) return;
  d->updater->resetAll(bits);
  d->pendingBits |= bits;
}

void ofVisualStateTable::updateStateForAll(std::uint8_t mask, std::uint8_t value) {
  if (d->states.empty() || !d->updater) return;
  if ((mask & value) == 0)
    d->updater->resetAll(mask);
  else if ((mask & value) == mask)
    d->updater->setAll(mask);
  else
    d->updater->updateAll(mask, value);
  d->pendingBits |= mask;
}

// An id outside the table reads as 0, the same as an id with no bits set.
std::uint8_t ofVisualStateTable::getState(std::uint32_t id) const {
  if (d->states.empty() || id > d->maxGeomId) return 0;
  return d->states.getData()[id];
}

std::uint32_t ofVisualStateTable::getMaxGeomId() const { return d->maxGeomId; }
const qz::qzGPUTextureBuffer& ofVisualStateTable::getGPUBuffer() const { return d->states; }
bool ofVisualStateTable::hasTransparentItems() const { return d->hasTransparentItems; }
bool ofVisualStateTable::hasSelectedItems() const { return d->hasSelectedItems; }
const char* ofVisualStateTable::getUpdaterName() const {
  return d->updater ? d->updater->getName() : "";
}
// The pointer is stored without ownership, and null detaches. Raising the scheduling bits gives
// the next updateTable a reason to run, so that the owed copy goes out without waiting for a state
// write. Setting the same receiver again owes nothing new.
void ofVisualStateTable::setStateReceiver(ofVisualStateReceiver* receiver) {
  if (receiver && receiver != d->receiver && d->usesOpenGL) {
    d->copyOwed = true;
    d->pendingBits |= kSchedulingStateBits;
  }
  d->receiver = receiver;
}

// Reading clears the flag, so one change is reported to one caller only.
bool ofVisualStateTable::visibilityStateChanged() {
  const bool changed = d->visibilityStateChanged;
  d->visibilityStateChanged = false;
  return changed;
}

// Returns whether the scene needs a redraw. Pending bits say only that something was written; the
// comparison decides whether a byte really differs.
bool ofVisualStateTable::updateTable() {
  bool redraw = false;
  // The texture follows the states with or without a scheduler receiving
  // copies: the shaders read it either way.
  if (d->usesOpenGL && d->pendingBits != 0 && !d->states.empty()) {
    redraw = true;
    // If this is the only pending bit, the bytes are uploaded without a comparison. The shadow
    // then stays behind, and the next comparison still reports the difference.
    if (d->pendingBits != ST_HIDELOWDEF) {
      // Whole blocks are compared: stale bytes past the last id must not
      // count as changes.
      std::uint8_t* states = d->states.editData();
      const std::uint64_t first = std::uint64_t(d->maxGeomId) + 1;
      const std::uint64_t end = d->shadow->getRealCPUBufferSizeByte();
      // With 100 ids in a buffer of 128 bytes this clears bytes 100 to 127. Left alone, they could
      // also put bits into used and report a selected or transparent item that no id has.
      if (first < end) std::memset(states + first, 0, end - first);
      std::uint8_t changed = 0, used = 0;
      // Also brings the shadow up to date, so a difference shows up in this one call and has to be
      // acted on below.
      d->updater->copyAndCompare(changed, used);
      bool copied = false;
      if (d->receiver && (d->copyOwed || d->receiver->wantsStateCopy() || (changed & kSchedulingStateBits)))
        copied = d->receiver->copyStates(states, d->states.getRealCPUBufferSizeByte());
      // Cleared only once the receiver has taken the copy; after a refusal the debt stands.
      if (copied) d->copyOwed = false;
      // Only ever raised here, so a change nobody has read yet survives later updates without one.
      if (changed & kVisibilityStateBits) d->visibilityStateChanged = true;
      d->hasTransparentItems = (used & ST_TRANSPARENT_STATE_VALUE) != 0;
      d->hasSelectedItems = (used & ST_SELECTED_STATE_VALUE) != 0;
      // A bit set and reset again between two updates ends here, without upload or redraw.
      if (changed == 0 && !copied) {
        d->pendingBits = 0;
        return false;
      }
    }
    d->states.uploadBufferToGPU();
  } else if (d->pendingBits & kVisibilityStateBits) {
    // Without a comparison, a written visibility bit has to count as a change.
    d->visibilityStateChanged = true;
  }
  d->pendingBits = 0;
  return redraw;
}

void ofVisualStateTable::updateController(qz::qzGenericRenderingContext*) {
  if (updateTable() && d->engine && d->engine->getScene())
    d->engine->getScene()->setDirty(1, false, false);
}

void ofVisualStateTable::beforeDraw(qz::qzGenericRenderingContext*) {}

void ofVisualStateTable::clearController() { clearVisualStateTable(); }

} // namespace of
