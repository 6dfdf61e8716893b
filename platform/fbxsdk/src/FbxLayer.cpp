/*
 * Maps texture channels to UV sets in a vector sorted by channel, with one entry per channel and
 * no null sets.
 */
#include <fbxsdk/FbxLayer.h>

#include <algorithm>

FbxLayerElementUV* FbxLayer::GetUVs(FbxLayerElement::EType channel) const {
  for (const auto& [type, uvs] : mUVs)
    if (type == channel) return uvs;
  return nullptr;
}

// Null removes the channel's entry, an existing channel is overwritten, and a new one goes in at
// its sorted place. GetUVSets and GetUVSetChannels walk the same vector, so their results match
// index by index.
void FbxLayer::SetUVs(FbxLayerElementUV* uvs, FbxLayerElement::EType channel) {
  const auto at = std::lower_bound(mUVs.begin(), mUVs.end(), channel,
                                   [](const auto& entry, FbxLayerElement::EType type) { return entry.first < type; });
  const bool present = at != mUVs.end() && at->first == channel;
  if (!uvs) {
    if (present) mUVs.erase(at);
  } else if (present) {
    at->second = uvs;
  } else {
    mUVs.insert(at, {channel, uvs});
  }
}

std::vector<const FbxLayerElementUV*> FbxLayer::GetUVSets() const {
  std::vector<const FbxLayerElementUV*> sets;
  for (const auto& entry : mUVs) sets.push_back(entry.second);
  return sets;
}

std::vector<FbxLayerElement::EType> FbxLayer::GetUVSetChannels() const {
  std::vector<FbxLayerElement::EType> channels;
  for (const auto& entry : mUVs) channels.push_back(entry.first);
  return channels;
}
