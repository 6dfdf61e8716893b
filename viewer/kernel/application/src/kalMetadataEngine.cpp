/*
 * Anchors two interface types with out-of-line destructors; an engine keeps its name and
 * application, and a QObject parent, if given, deletes it.
 */
#include <KalKernel/kalMetadataEngine.h>
#include <KalKernel/kalResizeInterface.h>

namespace kal {

kalMetadataEngine::kalMetadataEngine(const QString& name, qzDMIApplication* application, QObject* parent)
    : QObject(parent), mApplication(application), mName(name) {}

kalMetadataEngine::~kalMetadataEngine() = default;

kalResizeInterface::~kalResizeInterface() = default;

} // namespace kal
