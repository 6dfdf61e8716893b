/*
 * Finds a content by id as a given type and, on request, gathers the contents it aggregates and
 * the resources it references. The outputs are cleared first, so a failed look-up does not leave
 * old entries in them. The template is instantiated here for a fixed list of types.
 */
#include <LumerisPlugin/ContentLookup.h>

#include <TaskCore/ApplicableConf.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/ContainerInterface.h>
#include <TaskCore/Content.h>
#include <TaskCore/CutPlaneModel.h>
#include <TaskCore/DrawingModel.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/OrderedListModel.h>

#include <LumerisTasks/MetaAnnotationModel.h>
#include <LumerisTasks/SlideModel.h>

#include <set>

namespace kv::client {

template <class T>
T* getContentAndDependencies(const kv::asset::ContainerInterface& container, const QByteArray& id,
                             std::map<QByteArray, QByteArray>* resources, std::vector<kv::asset::Content*>* contents) {
  if (contents) contents->clear();
  if (resources) resources->clear();
  // The plain look-up (the container's own gathering descends further),
  // then a run-time cast: the list templates carry no meta-object of their
  // own for qobject_cast to tell apart.
  T* typed = dynamic_cast<T*>(container.getContent(id));
  // Null comes back both for an unknown id and for a content of another type; without outputs the
  // gathering is skipped.
  if (!typed || (!resources && !contents)) return typed;

  kv::asset::Content::tContentIdVector aggregated;
  kv::asset::tResourceIdSet referenced;
  typed->getAggregatedContentsAndReferencedResources(aggregated, referenced);
  if (resources) container.getResources(referenced, *resources);
  if (!contents) return typed;

  contents->push_back(typed);
  std::set<const kv::asset::Content*> gathered{typed};
  // Walks the list backwards and keeps the first meeting of each content: an aggregated list a, b,
  // c, b yields typed, b, c, a.
  for (auto it = aggregated.rbegin(); it != aggregated.rend(); ++it) {
    kv::asset::Content* content = container.getContent(*it);
    // One aggregated id that cannot be resolved fails the whole look-up. This is checked only when
    // the caller asks for contents.
    if (!content) {
      contents->clear();
      return nullptr;
    }
    if (gathered.insert(content).second) contents->push_back(content);
  }
  return typed;
}

// The template's body is visible only in this source, so a type used elsewhere needs a line below,
// or linking fails.
#define QZ_CONTENT_LOOKUP(T)                                                                                       \
  template LUMERISPLUGIN_EXPORT T* getContentAndDependencies<T>(                                                   \
      const kv::asset::ContainerInterface&, const QByteArray&, std::map<QByteArray, QByteArray>*,                  \
      std::vector<kv::asset::Content*>*)

QZ_CONTENT_LOOKUP(OrderedListModel<ColorBucketModel>);
QZ_CONTENT_LOOKUP(OrderedListModel<CutPlaneModel>);
QZ_CONTENT_LOOKUP(OrderedListModel<ExportBucketModel>);
QZ_CONTENT_LOOKUP(OrderedListModel<LayerModel>);
QZ_CONTENT_LOOKUP(OrderedListModel<MetaAnnotationModel>);
QZ_CONTENT_LOOKUP(OrderedListModel<SlideModel>);
QZ_CONTENT_LOOKUP(CutPlaneModel);
QZ_CONTENT_LOOKUP(ApplicableConf);
QZ_CONTENT_LOOKUP(ObjectGroupModel);
QZ_CONTENT_LOOKUP(ColorBucketModel);
QZ_CONTENT_LOOKUP(ColorsModel);
QZ_CONTENT_LOOKUP(ExportBucketModel);
QZ_CONTENT_LOOKUP(LayerModel);
QZ_CONTENT_LOOKUP(CameraModel);
QZ_CONTENT_LOOKUP(DrawingModel);

#undef QZ_CONTENT_LOOKUP

} // namespace kv::client
