#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/BaseId.h>

#include <TaskCore/IdVectors.h>

#include <QByteArray>
#include <QColor>
#include <QMetaObject>

#include <cstring>
#include <map>
#include <vector>

namespace kal {
class qzDMIApplication;
}

namespace kv::asset {
class Container;
}

namespace kv::client {

class ColorBucketModel;
class Context;
class KeyPressWatcher;
class MaterialManager;
class SearchResultController;
class Selection;
class Session;
class VisualStateUpdater;

/// Turns the review state (active task with its visibility model, layers,
/// object group and colour and export buckets, selection, search results,
/// hidden ids) into visual-state bytes and material indices, and keeps the
/// display materials made on the way: the base-colour material and one
/// material per colour bucket.
///
/// The display owns it and calls `compose` on each requested frame. The
/// updater, the material manager (may be null: materials are then left
/// alone) and every source of `Sources` are not owned and must outlive the
/// composer, or be cleared from `Sources` first. GUI thread only.
class LUMERISPLUGIN_EXPORT VisualStateComposer {
public:
  /// Where the review state is read. Any pointer may be null: a missing
  /// context or session means no task, a missing selection, key watcher or
  /// search controller an empty selection, no Tab, no results.
  struct Sources {
    Context* context = nullptr;
    const Session* session = nullptr;
    const Selection* selection = nullptr;
    const KeyPressWatcher* keys = nullptr;
    const SearchResultController* search = nullptr;
  };
  /// The display's own state that the steps read.
  struct DisplayState {
    const kv::tGIIDVector* hiddenIds = nullptr;
    bool hiddenVisibleSpace = false;
    bool doNotCutSelection = false;
  };

  VisualStateComposer(VisualStateUpdater* updater, MaterialManager* materials);
  ~VisualStateComposer();
  VisualStateComposer(const VisualStateComposer&) = delete;
  VisualStateComposer& operator=(const VisualStateComposer&) = delete;

  void setSources(const Sources& sources) { mSources = sources; }
  /// Also forgets the display materials of the previous manager.
  void setMaterialManager(MaterialManager* materials);

  /// The whole recomputation, in order: applyVisible into a fresh V; with
  /// Tab held, V ghost with the "backgroundExport" material; applyBucket
  /// unless applyVisible answered true; applySelection; applyHidden unless
  /// the hidden visible space is shown; applySearch.
  void compose(const DisplayState& display);

  /// The steps, each on the ids V that count as visible.
  bool applyVisible(kv::tGIIDVector& visible, const DisplayState& display);
  void applyTabGhost(const kv::tGIIDVector& visible);
  void applyBucket(const kv::tGIIDVector& visible);
  void applySelection(const kv::tGIIDVector& visible, const DisplayState& display);
  void applyHidden(const DisplayState& display);
  void applySearch(const kv::tGIIDVector& visible);

  /// Makes or recolours "MaterialBaseColor"; nothing without a material manager.
  void updateBaseColorMaterial(const QColor& color);
  /// Makes, recolours or (for an invalid colour) deletes the bucket's
  /// material "MaterialLayer<content id>"; the bucket then has an entry.
  void updateLayerMaterial(const ColorBucketModel& bucket);
  void clearLayerMaterial(const QByteArray& contentId);
  /// Forgets the display materials without deleting them: done by itself
  /// when the material manager is cleared, which deletes them and restarts
  /// its ids.
  void forgetMaterials();

  /// The union of the lists, per source: through a bitmap when the ids are
  /// dense (fewer than 64 possible values per id listed), else merged in
  /// balanced pairs (n log k work for k lists of n ids, where merging them
  /// in turn costs n k).
  static kv::tGIIDVector unionOf(const std::vector<const kv::tGIIDVector*>& lists);

  kal::MaterialId getBaseColorMaterial() const { return mBaseColorMaterial; }
  /// The bucket's material; null for a bucket without an entry.
  kal::MaterialId getLayerMaterial(const QByteArray& contentId) const;

private:
  struct ByteOrder {
    bool operator()(const QByteArray& a, const QByteArray& b) const { return qstrcmp(a, b) < 0; }
  };
  kv::asset::Container* activeContainer() const;
  bool tabHeld() const;
  void paint(const kv::tGIIDVector& ids, int visibility, int material, int cut, kal::MaterialId id);
  kal::MaterialId recolor(kal::MaterialId current, const QColor& color, const QString& name);

  VisualStateUpdater* mUpdater = nullptr;
  MaterialManager* mMaterials = nullptr;
  Sources mSources;
  kal::MaterialId mBaseColorMaterial = kal::MaterialId::null;
  std::map<QByteArray, kal::MaterialId, ByteOrder> mLayerMaterials;
  QMetaObject::Connection mClearedConnection;
};

} // namespace kv::client
