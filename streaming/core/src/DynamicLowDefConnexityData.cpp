/*
 * Converts one group to a byte array and back: a leading byte of 1, then the packed record.
 */
#include <LiveGenCore/DynamicLowDefConnexityData.h>
#include <LiveGenCore/DynamicLowDefFileStreaming.h>

#include "DynamicLowDefRecord.h"

namespace of::DynamicLowDef {

ConnexityData::ConnexityData(const std::vector<char>& bytes) { fromByteArray(bytes); }

void ConnexityData::toByteArray(std::vector<char>& out) const {
  out.resize(1 + FileStreaming::sRecordSize);
  out[0] = 1;
  packRecord(mBox, mSourceModelIdAndOccluder, mMaterialId, out.data() + 1);
}

bool ConnexityData::fromByteArray(const std::vector<char>& bytes) {
  // Clearing comes first so that rejected bytes leave zeros; the constructor ignores the result
  // and relies on this.
  clearData();
  if (bytes.size() != 1 + FileStreaming::sRecordSize || bytes[0] != 1) return false;
  unpackRecord(bytes.data() + 1, mBox, mSourceModelIdAndOccluder, mMaterialId);
  return true;
}

void ConnexityData::clearData() {
  mBox.clearData();
  mSourceModelIdAndOccluder = 0;
  mMaterialId = 0;
}

} // namespace of::DynamicLowDef
