/*
 * Works out how each geometry instance of the active task is displayed and writes that to two
 * places: state flags through the updater and material indices through the material manager.
 * compose resets the table, lets the visibility model or the configuration decide a base picture,
 * then lays the tab, bucket, selection, hidden and search passes over it. Later passes overwrite
 * earlier ones, so their order is the priority rule. The set of visible ids filled by the first
 * pass is handed to the others. Material ids are cached between runs and dropped when the manager
 * is replaced or cleared.
 */
#include <LumerisPlugin/VisualStateComposer.h>

#include <LumerisPlugin/ContentLookup.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KeyPressWatcher.h>
#include <LumerisPlugin/MaterialManager.h>
#include <LumerisPlugin/SearchResultController.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/VisualStateUpdater.h>

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/Container.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/ExportsModel.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/VisibilityModel.h>

#include <qzSceneGraph/qzMaterialState.h>

#include <algorithm>
#include <vector>

namespace kv::client {

namespace {

using Updater = VisualStateUpdater;

// One shared empty list, so that functions returning a reference have something lasting to refer
// to when there is no solver, selection or hidden set.
const kv::tGIIDVector& noIds() {
  static const kv::tGIIDVector empty;
  return empty;
}

/// The geometry ids a group's solver found; none without a solver.
const kv::tGIIDVector& idsOf(const ObjectGroupModel& group) {
  // Callers keep this reference, and applyVisible even stores its address until unionOf has run,
  // so the solver's result must not be rebuilt in between.
  const FilterSolver* solver = group.getFilterSolver();
  return solver ? solver->getResultsAsGIIDs() : noIds();
}

// NotCut sets the flag that exempts the group from the cut plane, while KeepCut leaves that flag
// as the pass before left it.
int cutOf(const ObjectGroupModel& group) { return group.isIgnoreCutplane() ? Updater::NotCut : Updater::KeepCut; }

/// The colour as the material manager stores it, for comparisons.
QColor readBack(const qz::qzMaterialState& state) {
  // The diffuse colour carries three channels, so alpha is filled in as 1.0.
  const Wm4::ColorRGB& diffuse = state.getDiffuse();
  return QColor::fromRgbF(diffuse[0], diffuse[1], diffuse[2], 1.0);
}

qz::qzPointer<qz::qzMaterialState> stateFor(const QColor& color) {
  qz::qzPointer<qz::qzMaterialState> state = new qz::qzMaterialState();
  state->setDiffuse(Wm4::ColorRGB(float(color.redF()), float(color.greenF()), float(color.blueF())));
  return state;
}

} // namespace

// Goes through setMaterialManager instead of an initialiser, so that the materialCleared
// connection is made here as well.
VisualStateComposer::VisualStateComposer(VisualStateUpdater* updater, MaterialManager* materials)
    : mUpdater(updater) {
  setMaterialManager(materials);
}

// The connected lambda captures this and has no receiver object that would end the connection by
// itself. Without the disconnect, a manager that outlives the composer would call into a destroyed
// object.
VisualStateComposer::~VisualStateComposer() { QObject::disconnect(mClearedConnection); }

void VisualStateComposer::setMaterialManager(MaterialManager* materials) {
  // The old manager is cut off first, otherwise its next materialCleared would wipe ids that
  // belong to the new one.
  QObject::disconnect(mClearedConnection);
  mMaterials = materials;
  // Cached ids have a meaning only in the manager that issued them, so none may be carried over.
  forgetMaterials();
  // A cleared manager restarts its ids: the display materials are gone and
  // their ids may name the next build's materials.
  if (mMaterials)
    mClearedConnection = QObject::connect(mMaterials, &kal::kalMaterialManagerInterface::materialCleared,
                                          [this] { forgetMaterials(); });
}

// Drops the ids without deleting any material in the manager. It is meant for the moment when
// those ids no longer name the composer's materials.
void VisualStateComposer::forgetMaterials() {
  mBaseColorMaterial = kal::MaterialId::null;
  mLayerMaterials.clear();
}

// Merges the lists separately for each source name, choosing a plain copy, a bitmap or pairwise
// merging by how many lists hold ids and how densely these lie. The pointers must not be null, and
// every list must be in ascending order.
kv::tGIIDVector VisualStateComposer::unionOf(const std::vector<const kv::tGIIDVector*>& lists) {
  kv::tGIIDVector result;
  for (std::uint32_t source = 0; source < kv::kListedSourceCount; ++source) {
    const auto name = static_cast<kv::SourceName>(source);
    std::vector<const kv::client::IdList::tValues*> parts;
    std::uint64_t total = 0;
    std::uint32_t largest = 0;
    for (const kv::tGIIDVector* list : lists) {
      const kv::client::IdList::tValues& values = list->getList(name);
      // Empty lists are left out because back() below needs an element, and because the
      // single-list shortcut should count lists with content.
      if (values.empty()) continue;
      parts.push_back(&values);
      total += values.size();
      // The last value stands for the maximum, which holds only for ascending lists. The bitmap is
      // sized from it, so an unsorted list would lead to writes past its end.
      largest = std::max(largest, values.back());
    }
    kv::client::IdList::tValues& out = result.editList(name);
    // Three ways from here. With a largest id of 6400, the bitmap needs 101 words: 150 ids in
    // total choose it, as 100 < 150, while 80 ids go to merging. With no parts at all, 0 < 0 is
    // false, so the merging branch runs with an empty level and leaves the list empty.
    if (parts.size() == 1) {
      out = *parts.front();
    } else if (std::uint64_t(largest) / 64 < total) {
      // Dense ids (layers of one build): one bit per id, read back in order.
      std::vector<std::uint64_t> bits(std::size_t(largest) / 64 + 1, 0);
      // Id 130 lands in word 2 as bit 2. An id found in several lists sets the same bit again,
      // which removes duplicates.
      for (const auto* values : parts)
        for (std::uint32_t id : *values) bits[id / 64] |= std::uint64_t(1) << (id % 64);
      // The total counts duplicates too, so it is an upper bound and push_back never has to
      // reallocate.
      out.reserve(std::size_t(total));
      // Each step emits the lowest set bit and w &= w - 1 clears it, so ids come out ascending.
      // Word 2 holding binary 1010 yields 129 and then 131.
      for (std::size_t word = 0; word < bits.size(); ++word)
        for (std::uint64_t w = bits[word]; w != 0; w &= w - 1)
          out.push_back(std::uint32_t(word * 64 + std::uint32_t(__builtin_ctzll(w))));
    } else {
      // Sparse ids: merged in balanced pairs, n log k rather than n k.
      std::vector<kv::client::IdList> level;
      // Each part is copied into a list of its own, because the merging changes its operands and
      // the source lists are const.
      for (const auto* values : parts) {
        level.emplace_back();
        level.back().editList(name) = *values;
      }
      // Every round halves the number of lists, rounding up: five become three, then two, then
      // one.
      while (level.size() > 1) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < level.size(); i += 2) {
          // With an odd count the last list has no partner and moves to the next round unmerged.
          if (i + 1 < level.size()) level[i].insertOptimized(level[i + 1]);
          // The target slot is i / 2, whose content has already been merged or moved away. For i =
          // 0 both slots are the same, and the test avoids moving a list onto itself.
          if (kept != i) level[kept] = std::move(level[i]);
          ++kept;
        }
        level.resize(kept);
      }
      if (!level.empty()) out = std::move(level.front().editList(name));
    }
  }
  return result;
}

kv::asset::Container* VisualStateComposer::activeContainer() const {
  // A non-null result therefore also proves that the context is set, which is why applyVisible and
  // applyBucket use the context unchecked once they hold a container.
  if (!mSources.context || !mSources.session) return nullptr;
  return mSources.session->getContainer(mSources.context->getActiveTaskId());
}

bool VisualStateComposer::tabHeld() const { return mSources.keys && mSources.keys->isTabPressed(); }

// Keeps flag and material index in step: TableMaterial among the flags makes the index count,
// DefaultMaterial selects the vertex material. Without a manager only the flags are written and
// the id is ignored.
void VisualStateComposer::paint(const kv::tGIIDVector& ids, int visibility, int material, int cut,
                                kal::MaterialId id) {
  mUpdater->updateState(ids, visibility, material, cut);
  if (mMaterials) mMaterials->setMaterialIndex(ids, id);
}

// Must run as a whole, since the first pass resets the table and each later one relies on what was
// written before it.
void VisualStateComposer::compose(const DisplayState& display) {
  kv::tGIIDVector visible;
  // True means the first pass has settled on a picture of its own, a single active layer or the
  // hidden space, which bucket colours must not paint over.
  const bool shownAlone = applyVisible(visible, display);
  // Comes before the buckets, so that they stand out in the foreground material against the
  // ghosted rest.
  if (tabHeld()) applyTabGhost(visible);
  if (!shownAlone) applyBucket(visible);
  applySelection(visible, display);
  // In the hidden-space display the hidden ids are exactly what is shown, so hiding them here
  // would empty the view.
  if (!display.hiddenVisibleSpace) applyHidden(display);
  applySearch(visible);
}

// Fills visible with the ids shown by the base picture and returns whether that picture is to
// stand without bucket colours.
bool VisualStateComposer::applyVisible(kv::tGIIDVector& visible, const DisplayState& display) {
  visible.clearAll();
  kv::asset::Container* container = activeContainer();
  // Wipes what the last run left behind, so ids that no pass touches end up shown, uncoloured and
  // unselected.
  mUpdater->resetAllStates();
  Context* context = mSources.context;
  // Without a container there are no models to ask: everything is shown, and the configuration's
  // ids, if there are any, still serve the selection and search passes.
  if (!container) {
    mUpdater->showAll();
    if (ConfContext* conf = context ? context->editConfContext() : nullptr) visible = conf->getVisibleGiids();
    return false;
  }

  const auto* model = container->getContent<VisibilityModel>(context->getActiveVisibilityId());
  const ConfContext* conf = context->getConfContext();
  if (model && !model->getContentList().empty()) {
    // Base state 2 keeps the rest of the build as a ghost behind the layers. If the configuration
    // knows its visible ids, only those become ghosts and everything else is hidden; otherwise the
    // whole table is ghosted.
    if (model->getBaseVisualState() == 2) {
      if (conf && conf->isVisibleGiidsAvailable()) {
        mUpdater->hideAll();
        mUpdater->updateState(conf->getVisibleGiids(), Updater::Ghost, Updater::DefaultMaterial, Updater::KeepCut);
      } else {
        mUpdater->setGhostForAll(true);
      }
    } else {
      // Any other base state starts from nothing, and the layers below bring back their own ids.
      mUpdater->hideAll();
    }

    const auto* group = getContentAndDependencies<ObjectGroupModel>(*container, context->getActiveObjectGroupId());
    // When the active group is itself a layer, it is shown alone with its vertex materials and the
    // other layers are skipped.
    if (group && group->getTypeName() == LayerModel::sLayerModelTypeName) {
      visible = idsOf(*group);
      mUpdater->updateState(visible, Updater::Visible, Updater::DefaultMaterial, cutOf(*group));
      return true;
    }

    const QColor base = model->getBaseColor();
    // Has to precede the loop, because layers in state 1 are painted with the id stored here.
    updateBaseColorMaterial(base);
    // Only a fully opaque base colour replaces the model's own materials; with any transparency
    // the default material is used.
    const bool baseOpaque = base.alpha() == 255;
    std::vector<const kv::tGIIDVector*> ghostLayers;
    std::vector<const kv::tGIIDVector*> shownLayers;
    // Follows the order of the model's list, so where two painted layers share an id, the later
    // one decides its material and cut flag.
    for (const QByteArray& layerId : model->getContentList()) {
      auto* layer = getContentAndDependencies<LayerModel>(*container, layerId);
      if (!layer) continue;
      const kv::tGIIDVector& ids = idsOf(*layer);
      const int cut = cutOf(*layer);
      switch (layer->getVisualState()) {
      case 1:
        shownLayers.push_back(&ids);
        if (baseOpaque)
          paint(ids, Updater::Visible, Updater::TableMaterial, cut, mBaseColorMaterial);
        else
          paint(ids, Updater::Visible, Updater::DefaultMaterial, cut, kal::MaterialId::defaultMaterial);
        break;
      case 2:
        // Ghost layers are only gathered here; their state is written in one go after the loop.
        ghostLayers.push_back(&ids);
        break;
      case 3:
        shownLayers.push_back(&ids);
        // A layer without a valid colour of its own is shown in the model's default material.
        if (layer->getColor().isValid()) {
          updateLayerMaterial(*layer);
          paint(ids, Updater::Visible, Updater::TableMaterial, cut, getLayerMaterial(layer->getContentId()));
        } else {
          paint(ids, Updater::Visible, Updater::DefaultMaterial, cut, kal::MaterialId::defaultMaterial);
        }
        break;
      default:
        break;
      }
    }
    // Ghosts are written first and shown layers after them, so an id in both ends up visible. Take
    // id 7 in a coloured and in a ghost layer: the loop paints it, this line ghosts it, and the
    // update after the union makes it visible again. KeepMaterial preserves the colours painted in
    // the loop.
    mUpdater->updateState(unionOf(ghostLayers), Updater::Ghost, Updater::KeepMaterial, Updater::KeepCut);
    // Ghost layers stay out of this set, so the selection and search passes start from the shown
    // layers alone.
    visible = unionOf(shownLayers);
    mUpdater->updateState(visible, Updater::Visible, Updater::KeepMaterial, Updater::KeepCut);
  } else {
    // With neither layers nor a configuration, the freshly reset table stands as it is and visible
    // stays empty.
    if (!conf) return false;
    if (conf->isVisibleGiidsAvailable()) {
      mUpdater->hideAll();
      visible = conf->getVisibleGiids();
      mUpdater->updateState(visible, Updater::Visible, Updater::DefaultMaterial, Updater::KeepCut);
    } else {
      mUpdater->showAll();
      if (ConfContext* edited = context->editConfContext()) visible = edited->getVisibleGiids();
    }
    // A visibility model with no layers still contributes its base colour, applied to all visible
    // ids.
    if (model) {
      const QColor base = model->getBaseColor();
      updateBaseColorMaterial(base);
      if (base.alpha() == 255)
        paint(visible, Updater::Visible, Updater::TableMaterial, Updater::KeepCut, mBaseColorMaterial);
      else
        paint(visible, Updater::Visible, Updater::DefaultMaterial, Updater::KeepCut, kal::MaterialId::defaultMaterial);
    }
  }

  // From here on the picture is turned round: everything is hidden, then only those visible ids
  // that are also in the hidden set are shown.
  if (!display.hiddenVisibleSpace) return false;
  mUpdater->hideAll();
  // Without a hidden set the intersection is empty and nothing is shown. The narrowed set also
  // limits the later selection to hidden parts.
  visible.intersectWith(display.hiddenIds ? *display.hiddenIds : noIds());
  paint(visible, Updater::Visible, Updater::DefaultMaterial, Updater::KeepCut, kal::MaterialId::defaultMaterial);
  return true;
}

void VisualStateComposer::applyTabGhost(const kv::tGIIDVector& visible) {
  paint(visible, Updater::Ghost, Updater::TableMaterial, Updater::KeepCut,
        mMaterials ? mMaterials->getBackgroundExportMaterialId() : kal::MaterialId::null);
}

// Takes one of three routes: an active group that is not a layer, all buckets while tab is held,
// or the active colours model with a state per bucket.
void VisualStateComposer::applyBucket(const kv::tGIIDVector& visible) {
  kv::asset::Container* container = activeContainer();
  if (!container) return;
  Context* context = mSources.context;
  const kal::MaterialId foreground =
      mMaterials ? mMaterials->getForegroundExportMaterialId() : kal::MaterialId::null;
  const auto* group = getContentAndDependencies<ObjectGroupModel>(*container, context->getActiveObjectGroupId());
  if (group && group->getTypeName() != LayerModel::sLayerModelTypeName) {
    // While tab is held, applyTabGhost has already given these ids the background material as
    // ghosts, and painting them visible here would undo that.
    if (!tabHeld())
      paint(visible, Updater::Visible, Updater::TableMaterial, Updater::KeepCut,
            mMaterials ? mMaterials->getBackgroundExportMaterialId() : kal::MaterialId::null);
    // The group is painted whole and not limited to visible, so it can bring back ids that the
    // first pass left hidden.
    paint(idsOf(*group), Updater::Visible, Updater::TableMaterial, Updater::KeepCut, foreground);
    return;
  }

  const auto* colors = getContentAndDependencies<ColorsModel>(*container, context->getActiveColorsModelId());
  if (tabHeld()) {
    std::vector<const ObjectGroupModel*> selected;
    std::vector<const ObjectGroupModel*> others;
    const auto sort = [&](const ObjectGroupModel* bucket) {
      // Buckets that cannot be resolved are dropped; the rest are split by their selected flag.
      if (bucket) (bucket->isSelected() ? selected : others).push_back(bucket);
    };
    if (colors)
      for (const QByteArray& id : colors->getContentList())
        sort(getContentAndDependencies<ColorBucketModel>(*container, id));
    // Export buckets are taken from every exports model in the container, whereas colour buckets
    // come from the active colours model only.
    for (const ExportsModel* exports : container->getContentsOfType<ExportsModel>())
      for (const QByteArray& id : exports->getContentList())
        sort(getContentAndDependencies<ExportBucketModel>(*container, id));
    // Selected buckets take precedence; the others are highlighted only if none is selected.
    for (const ObjectGroupModel* bucket : selected.empty() ? others : selected)
      paint(idsOf(*bucket), Updater::Visible, Updater::TableMaterial, Updater::KeepCut, foreground);
    return;
  }

  if (!colors) return;
  // Buckets are applied in list order, so the later one wins for an id that two of them contain.
  for (const QByteArray& id : colors->getContentList()) {
    const auto* bucket = getContentAndDependencies<ColorBucketModel>(*container, id);
    if (!bucket) continue;
    const kv::tGIIDVector& ids = idsOf(*bucket);
    switch (bucket->getVisualState()) {
    case 1:
      paint(ids, Updater::Visible, Updater::DefaultMaterial, Updater::KeepCut, kal::MaterialId::defaultMaterial);
      break;
    case 2:
      mUpdater->updateState(ids, Updater::Ghost, Updater::DefaultMaterial, Updater::KeepCut);
      break;
    case 3:
      if (bucket->getColor().isValid()) {
        // Creates or recolours the material before it is looked up. It is stored under the
        // bucket's getContentId() and read back with the id from the list, so the two have to
        // match.
        updateLayerMaterial(*bucket);
        paint(ids, Updater::Visible, Updater::TableMaterial, Updater::KeepCut, getLayerMaterial(id));
      } else {
        mUpdater->updateState(ids, Updater::Visible, Updater::DefaultMaterial, Updater::KeepCut);
      }
      break;
    default:
      break;
    }
  }
}

void VisualStateComposer::applySelection(const kv::tGIIDVector& visible, const DisplayState& display) {
  // A copy, because the intersection below changes it and the user's selection must stay whole.
  kv::tGIIDVector selected = mSources.selection ? mSources.selection->getSelection() : noIds();
  selected.intersectWith(visible);
  const int flags = mSources.selection ? mSources.selection->getMode() : 0;
  // Ghosts the selected ids as well; the next update makes them visible again, so these two may
  // not be swapped.
  if (flags & Selection::GhostOthers)
    mUpdater->updateState(visible, Updater::Ghost, Updater::DefaultMaterial, Updater::KeepCut);
  mUpdater->updateState(selected, Updater::Visible, Updater::TableMaterial, Updater::KeepCut);
  // Mode 2 also exempts the selection from the cut plane, while mode 0 sets the selected bit and
  // leaves the cut flag alone.
  if (!(flags & Selection::NoSelectedBit)) mUpdater->setSelectedState(selected, display.doNotCutSelection ? 2 : 0);
  // Takes effect because the update above chose TableMaterial for the same ids.
  if (mMaterials) mMaterials->setMaterialIndex(selected, mMaterials->getPickMaterialId());
}

// Runs after the selection, so a selected id that is also hidden disappears. Its material is kept.
void VisualStateComposer::applyHidden(const DisplayState& display) {
  if (display.hiddenIds && !display.hiddenIds->isAllEmpty())
    mUpdater->updateState(*display.hiddenIds, Updater::Hidden, Updater::KeepMaterial, Updater::KeepCut);
}

// Ghosts the visible ids for any non-zero state and then lifts out the hits; state 0, or no
// controller, changes nothing.
void VisualStateComposer::applySearch(const kv::tGIIDVector& visible) {
  const SearchResultController* search = mSources.search;
  const int mode = search ? search->getDisplayState() : 0;
  if (mode == 0) return;
  mUpdater->updateState(visible, Updater::Ghost, Updater::KeepMaterial, Updater::KeepCut);
  if (mode == 1) {
    mUpdater->updateState(search->getResultGeometryInstances(), Updater::Visible, Updater::KeepMaterial,
                          Updater::KeepCut);
  } else if (mode == 2) {
    // Results may lie outside visible, so they are ghosted explicitly. The located ones follow, as
    // they would otherwise be turned back into ghosts.
    mUpdater->updateState(search->getResultGeometryInstances(), Updater::Ghost, Updater::KeepMaterial,
                          Updater::KeepCut);
    mUpdater->updateState(search->getLocatedGeometryInstances(), Updater::Visible, Updater::KeepMaterial,
                          Updater::KeepCut);
  }
}

// Returns the id the caller has to store: the same one if the material still exists, a new one if
// current is null or unknown to the manager. Callers check mMaterials beforehand.
kal::MaterialId VisualStateComposer::recolor(kal::MaterialId current, const QColor& color, const QString& name) {
  const qz::qzMaterialState* existing =
      current == kal::MaterialId::null ? nullptr : mMaterials->findMaterialState(current);
  if (!existing)
    return mMaterials->instanciateMaterial(stateFor(color).get(), nullptr, name, -1, kal::MaterialId::null);
  // Changes the material in place, so geometry that already refers to this id takes on the new
  // colour without being reassigned.
  if (readBack(*existing) != color.toRgb())
    mMaterials->changeMaterialFromMaterialLibrary(current, stateFor(color).get(), nullptr, -1);
  return current;
}

void VisualStateComposer::updateBaseColorMaterial(const QColor& color) {
  if (!mMaterials) return;
  mBaseColorMaterial = recolor(mBaseColorMaterial, color, QStringLiteral("MaterialBaseColor"));
}

void VisualStateComposer::updateLayerMaterial(const ColorBucketModel& bucket) {
  if (!mMaterials) return;
  const QByteArray id = bucket.getContentId();
  // Held by reference, so that the id from recolor, or the null after a deletion, goes straight
  // into the map.
  kal::MaterialId& entry = mLayerMaterials[id];
  if (!bucket.getColor().isValid()) {
    if (entry != kal::MaterialId::null) mMaterials->_deleteMaterial(entry);
    entry = kal::MaterialId::null;
    return;
  }
  entry = recolor(entry, bucket.getColor(), QStringLiteral("MaterialLayer") + QString::fromUtf8(id));
}

// Unlike updateLayerMaterial, which keeps a null entry for a bucket without colour, this removes
// the entry altogether.
void VisualStateComposer::clearLayerMaterial(const QByteArray& contentId) {
  if (!mMaterials) return;
  const auto found = mLayerMaterials.find(contentId);
  if (found == mLayerMaterials.end()) return;
  if (found->second != kal::MaterialId::null) mMaterials->_deleteMaterial(found->second);
  mLayerMaterials.erase(found);
}

kal::MaterialId VisualStateComposer::getLayerMaterial(const QByteArray& contentId) const {
  // Uses find because operator[] would insert an entry for every unknown id. An unknown id yields
  // null.
  const auto found = mLayerMaterials.find(contentId);
  return found == mLayerMaterials.end() ? kal::MaterialId::null : found->second;
}

} // namespace kv::client
