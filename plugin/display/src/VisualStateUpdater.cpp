/*
 * Turns choices of visibility, material and cutting into bit changes on the table of instance
 * states. Each change is a mask naming the bits to touch and a value with their new content, so
 * unrelated flags survive. Methods that take id lists read only the BuildSource list, and the
 * methods for all instances work on the whole table. The occlusion flag is handled apart from the
 * rest and outlives resetAllStates.
 */
#include <LumerisPlugin/VisualStateUpdater.h>

#include <LiveGenGraphics/ofVisualStateTable.h>

#include <TaskCore/IdVectors.h>

namespace kv::client {

namespace {
// Hiding also asks for the geometry to be unloaded, so both bits are set and cleared together.
constexpr std::uint8_t kHidden = of::ST_HIDE_STATE_VALUE | of::ST_FORCE_UNLOAD;
// Hidden, ghost and visible replace these bits as a group, so nothing of the previous state is
// left over.
constexpr std::uint8_t kVisibilityBits = kHidden | of::ST_TRANSPARENT_STATE_VALUE;
} // namespace

VisualStateUpdater::VisualStateUpdater(of::ofVisualStateTable* table, kal::qzDMIApplication* application)
    : mTable(table), mApplication(application) {}

VisualStateUpdater::~VisualStateUpdater() = default;

// Builds mask and value from three independent choices; a choice it does not recognise adds
// nothing to the mask. Ghost with TableMaterial and NotCut masks the visibility, vertex-material
// and cut bits, and its value holds only the transparent and ignore-cut bits.
void VisualStateUpdater::stateBits(int visibility, int material, int cut, std::uint8_t& mask, std::uint8_t& value) {
  mask = 0;
  value = 0;
  switch (visibility) {
  case Hidden:
    mask = kVisibilityBits;
    value = kHidden;
    break;
  case Ghost:
    mask = kVisibilityBits;
    value = of::ST_TRANSPARENT_STATE_VALUE;
    break;
  // Touches the transparent bit alone, so a hidden instance stays hidden, whereas Ghost would
  // bring it back.
  case AddGhost:
    mask = of::ST_TRANSPARENT_STATE_VALUE;
    value = of::ST_TRANSPARENT_STATE_VALUE;
    break;
  // The value stays zero, which clears the hide, unload and transparent bits.
  case Visible:
    mask = kVisibilityBits;
    break;
  default:
    break;
  }
  // The bit means vertex material: DefaultMaterial sets it, TableMaterial clears it.
  if (material == DefaultMaterial || material == TableMaterial) {
    mask |= of::ST_USE_VERTEX_MATERIAL;
    if (material == DefaultMaterial) value |= of::ST_USE_VERTEX_MATERIAL;
  }
  if (cut == Cut || cut == NotCut) {
    mask |= of::ST_IGNORE_CUT_PLANE;
    if (cut == NotCut) value |= of::ST_IGNORE_CUT_PLANE;
  }
}

void VisualStateUpdater::updateState(const kv::tGIIDVector& ids, int visibility, int material, int cut) {
  std::uint8_t mask = 0;
  std::uint8_t value = 0;
  stateBits(visibility, material, cut, mask, value);
  // Every choice was to keep things as they are, so the table need not be touched.
  if (mask == 0) return;
  mTable->updateState(ids.getList(kv::BuildSource), mask, value);
}

// Mode 1 puts the selection back under the cut plane, mode 2 exempts it, and other modes leave the
// cut bit alone. Instances not listed keep their selected bit until resetAllStates.
void VisualStateUpdater::setSelectedState(const kv::tGIIDVector& ids, int mode) {
  const std::uint8_t selected = of::ST_SELECTED_STATE_VALUE;
  if (mode == 1)
    mTable->updateState(ids.getList(kv::BuildSource), selected | of::ST_IGNORE_CUT_PLANE, selected);
  else if (mode == 2)
    mTable->updateState(ids.getList(kv::BuildSource), selected | of::ST_IGNORE_CUT_PLANE,
                        selected | of::ST_IGNORE_CUT_PLANE);
  else
    mTable->updateState(ids.getList(kv::BuildSource), selected, selected);
}

void VisualStateUpdater::setGhostForAll(bool ghost) {
  if (ghost)
    mTable->setStateForAll(of::ST_TRANSPARENT_STATE_VALUE);
  else
    mTable->resetStateForAll(of::ST_TRANSPARENT_STATE_VALUE);
}

void VisualStateUpdater::hideAll() { mTable->setStateForAll(kHidden); }

// Clears the hide and unload bits only; ghosted instances remain ghosts.
void VisualStateUpdater::showAll() { mTable->resetStateForAll(kHidden); }

// Leaves shown, unselected instances with vertex material and normal cutting. The force-load bit
// is not in the mask, so occlusion results are kept.
void VisualStateUpdater::resetAllStates() {
  mTable->updateStateForAll(kVisibilityBits | of::ST_SELECTED_STATE_VALUE | of::ST_USE_VERTEX_MATERIAL |
                                of::ST_IGNORE_CUT_PLANE,
                            of::ST_USE_VERTEX_MATERIAL);
}

void VisualStateUpdater::resetOcclusionState() { mTable->resetStateForAll(of::ST_FORCE_LOAD); }

void VisualStateUpdater::setOcclusionState(std::uint32_t id, bool needed) {
  // A member reused for each call, so passing a single id needs no new list every time.
  mSingleId.assign(1, id);
  if (needed)
    mTable->setState(mSingleId, of::ST_FORCE_LOAD);
  else
    mTable->resetState(mSingleId, of::ST_FORCE_LOAD);
}

} // namespace kv::client
