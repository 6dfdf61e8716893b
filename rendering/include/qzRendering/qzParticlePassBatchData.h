/*
 * Tags a particle data pointer with a batch type number, handed to the base class.
 */
#pragma once

#include <qzRendering/qzBatchData.h>
#include <qzRendering/qzRenderingExport.h>

#include <cstdint>

namespace qz {

class qzParticlesData;

/// The particles a particle pass draws (not owned).
class QZRENDERING_EXPORT qzParticlePassBatchData : public qzBatchData {
public:
  static constexpr std::int32_t kBatchType = 2;
  explicit qzParticlePassBatchData(qzParticlesData* particles) : qzBatchData(kBatchType), mParticles(particles) {}
  ~qzParticlePassBatchData() override;
  qzParticlesData* getParticleData() const { return mParticles; }

private:
  // Stored unchecked, so it can be null; the particles must outlive their use through this record.
  qzParticlesData* mParticles;
};

} // namespace qz
