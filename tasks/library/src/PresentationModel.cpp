/*
 * Defines the ordered list of slides in a presentation and turns change notices into the signals
 * moved, deleted and added.
 */
#include <LumerisTasks/PresentationModel.h>

namespace kv::client {

template class OrderedListModel<SlideModel>;

const QByteArray PresentationModel::sPresentationTypeName = QByteArrayLiteral("presentation");

PresentationModel::PresentationModel(QObject* parent)
    : OrderedListModel<SlideModel>(sPresentationTypeName, parent) {}

PresentationModel::~PresentationModel() = default;

kv::asset::Content* PresentationModel::CreateInstance() { return new PresentationModel(); }

// Passes on the id it was given; a type other than these three emits nothing.
void PresentationModel::sendSignal(SIGNAL_TYPE type, const QByteArray& id) {
  if (type == SIGNAL_MOVED)
    emit moved(id);
  else if (type == SIGNAL_DELETED)
    emit deleted(id);
  else if (type == SIGNAL_ADDED)
    emit added(id);
}

} // namespace kv::client
