/*
 * Packs the occluder flag into bit 31 beside the source model id and keeps the material id's low
 * 16 bits.
 */
#include <LiveGenCore/DynamicLowDefClientConnexityData.h>

namespace of::DynamicLowDef {

ClientConnexityData::ClientConnexityData(const Box& box, std::uint32_t sourceModelId, std::uint32_t materialId,
                                         bool occluder)
    : mBox(box), mSourceModelIdAndOccluder(sourceModelId | (occluder ? 0x80000000u : 0u)),
      mMaterialId(std::uint16_t(materialId)) {}

} // namespace of::DynamicLowDef
