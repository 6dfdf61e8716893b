#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <set>

namespace kv {
class KevranePlugin;
}

namespace kv::client {

class OverlayWidget;

/// The annotations of the opened build as the user sees them: which are
/// selected (the build's annotations and the application's own annotations
/// apart), for the display and the tools. Owned by the plug-in; the plug-in
/// and the overlay are not owned. GUI thread.
class LUMERISPLUGIN_EXPORT AnnotationViewManager : public QObject {
  Q_OBJECT

public:
  /// Ids are the low 30 bits of an annotation's geometry id.
  using tAnnotationId = std::uint32_t;

  /// The plug-in is not owned.
  explicit AnnotationViewManager(KevranePlugin* plugin);
  ~AnnotationViewManager() override;

  /// At each build opening: starts empty and shows its state on the
  /// overlay (may be null).
  void initializeForBuild(OverlayWidget* overlay);
  /// At each build closing: selection and overlay forgotten.
  void clear();
  OverlayWidget* getOverlay() const;

  KevranePlugin* getPlugin() const { return mPlugin; }

  bool isSelected(tAnnotationId id, bool applicationAnnotation = false) const;
  /// Deselects the build's annotations, and the application's when asked.
  void clearSelection(bool withApplicationAnnotations);
  /// Selects the annotation when it was not selected, deselects it otherwise.
  void toggleSelection(tAnnotationId id, bool applicationAnnotation = false);
  /// True when annotations or application annotations are selected.
  bool hasSelection() const;

signals:
  void selectionChanged();
  /// The set of annotations that are hidden changed.
  void hiddenAnnotationChanged();

private:
  KevranePlugin* mPlugin;
  QPointer<OverlayWidget> mOverlay;
  std::set<tAnnotationId> mSelected;
  std::set<tAnnotationId> mSelectedApplication;
};

} // namespace kv::client
