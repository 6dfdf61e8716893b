/*
 * Defines the ordered list of annotation models: its type name, its factory and the step that
 * turns the list's changes into Qt signals.
 */
#include <LumerisTasks/MetaAnnotationList.h>

namespace kv::client {

template class OrderedListModel<MetaAnnotationModel>;

const QByteArray MetaAnnotationList::sMetaAnnotationListTypeName =
    QByteArrayLiteral("metaAnnotationList");

MetaAnnotationList::MetaAnnotationList(QObject* parent)
    : OrderedListModel<MetaAnnotationModel>(sMetaAnnotationListTypeName, parent) {}
MetaAnnotationList::~MetaAnnotationList() = default;

kv::asset::Content* MetaAnnotationList::CreateInstance() { return new MetaAnnotationList(); }

// A type other than these three is dropped without a signal.
void MetaAnnotationList::sendSignal(SIGNAL_TYPE type, const QByteArray& id) {
  if (type == SIGNAL_MOVED)
    emit moved(id);
  else if (type == SIGNAL_DELETED)
    emit deleted(id);
  else if (type == SIGNAL_ADDED)
    emit added(id);
}

} // namespace kv::client
