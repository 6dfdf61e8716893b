/*
 * Gives this metadata class its run-time type record, chained to qzMetadataInterface's, so type
 * checks can recognise it as derived.
 */
#include <qzMeshDrivers/qzVectorialMetadata.h>

namespace qz {

const qzRtti qzVectorialMetadata::TYPE("qzMeshDrivers.qzVectorialMetadata", &qzMetadataInterface::TYPE);

qzVectorialMetadata::qzVectorialMetadata() : qzMetadataInterface(MetadataTypeId) {}

qzVectorialMetadata::~qzVectorialMetadata() = default;

const qzRtti& qzVectorialMetadata::GetType() const { return TYPE; }

} // namespace qz
