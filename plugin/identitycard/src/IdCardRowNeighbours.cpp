/*
 * Gathers the plugin objects that a card row works with, looked up anew at each call from the
 * application. A source set through SetSource replaces that lookup entirely, and while none is set
 * the plugin itself is asked.
 */
#include <LumerisPlugin/IdCardRowNeighbours.h>

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/Session.h>

#include <utility>

namespace kv::client {

namespace {

// A function-local static is built on first use, so a source can be set even during static
// initialisation.
IdCardRowNeighbours::tSource& Source() {
  static IdCardRowNeighbours::tSource source;
  return source;
}

IdCardRowNeighbours PluginNeighbours(kal::qzDMIApplication* application) {
  IdCardRowNeighbours neighbours;
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  // Without a plugin, or without one of the objects tested below, the fields concerned keep their
  // defaults, so callers must check before use.
  if (!plugin) return neighbours;
  if (KevraneWidget* widget = plugin->editKevraneWidget()) neighbours.manager = widget->getIdCardManager();
  if (CommonServices* services = plugin->editCommonServices())
    neighbours.dictionary = services->getAttributesDictionnary();
  if (Session* session = plugin->editSession()) neighbours.settings = session->getSessionSettingsModel();
  neighbours.annotationViews = plugin->editAnnotationViewManager();
  neighbours.build = plugin->getDMUInfo();
  neighbours.attachedDocuments = plugin->editAttachedDocumentManager();
  return neighbours;
}

} // namespace

IdCardRowNeighbours IdCardRowNeighbours::Of(kal::qzDMIApplication* application) {
  return Source() ? Source()(application) : PluginNeighbours(application);
}

// Passing an empty source brings the plugin lookup back.
void IdCardRowNeighbours::SetSource(tSource source) { Source() = std::move(source); }

} // namespace kv::client
