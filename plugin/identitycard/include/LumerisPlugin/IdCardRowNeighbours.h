#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <functional>

namespace kal {
class qzDMIApplication;
}
namespace of {
class ofDMUInfo;
}

namespace kv::client {

class AnnotationViewManager;
class AttachedDocumentManager;
class AttributesDictionnaryInterface;
class IdCardManager;
class SessionSettingsModel;

/// The plug-in objects that the identity-card rows work with, asked for
/// anew by every row call because the session and the dictionary change
/// while rows wait in their pool. Any pointer may be null, which skips what
/// needs it; none is owned. GUI thread only.
struct LUMERISPLUGIN_EXPORT IdCardRowNeighbours {
  IdCardManager* manager = nullptr;
  const AttributesDictionnaryInterface* dictionary = nullptr;
  /// The current session's settings (favourite keys, automatic annotations).
  SessionSettingsModel* settings = nullptr;
  AnnotationViewManager* annotationViews = nullptr;
  /// The opened build (its length unit).
  const of::ofDMUInfo* build = nullptr;
  AttachedDocumentManager* attachedDocuments = nullptr;

  using tSource = std::function<IdCardRowNeighbours(kal::qzDMIApplication*)>;

  /// The neighbours of the application's plug-in, or those of the source
  /// set by `SetSource`.
  static IdCardRowNeighbours Of(kal::qzDMIApplication* application);
  /// Replaces where every row finds its neighbours (an empty source goes
  /// back to the plug-in's): for a host without the plug-in's main widget.
  static void SetSource(tSource source);
};

} // namespace kv::client
