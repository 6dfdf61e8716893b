/*
 * Describes the layout of an interleaved vertex: how many channels each attribute has and at which
 * byte it starts. Channel counts are the input; offsets and the total size are derived from them
 * by UpdateOffsets, which the setters run after each change. Scalar groups hold one attribute,
 * indexed groups a list of sets such as several texture coordinates. An offset of -1 marks an
 * attribute that takes no space.
 */
#include <qzSceneGraph/qzAttributes.h>

#include <algorithm>
#include <cassert>
#include <utility>

namespace qz {

qzAttributes::qzAttributes() {
  std::fill(std::begin(mScalarOffsets), std::end(mScalarOffsets), -1);
  std::fill(std::begin(mScalarChannels), std::end(mScalarChannels), 0);
}

// Empties the indexed groups instead of filling them with zeros, so their set counts return to 0
// as well. The result agrees with what UpdateOffsets computes for no channels, so no call to it is
// needed.
void qzAttributes::clear() {
  mChannelQuantityByte = 0;
  std::fill(std::begin(mScalarOffsets), std::end(mScalarOffsets), -1);
  std::fill(std::begin(mScalarChannels), std::end(mScalarChannels), 0);
  for (int group = 0; group < I_COUNT; ++group) {
    mIndexedOffsets[group].clear();
    mIndexedChannels[group].clear();
  }
}

// A count of zero or less removes the attribute from the layout, and the attributes packed after
// it move forward.
void qzAttributes::setScalar(Scalar group, int channels) {
  mScalarChannels[group] = channels;
  UpdateOffsets();
}

void qzAttributes::setIndexed(Indexed group, int index, int channels) {
  assert(index >= 0);
  if (index < 0) return;
  std::vector<std::int32_t>& sets = mIndexedChannels[group];
  // Setting index 2 in an empty group creates sets 0 and 1 with 0 channels; they take no bytes and
  // keep offset -1. The list grows here but never shrinks.
  if (std::size_t(index) >= sets.size()) sets.resize(std::size_t(index) + 1, 0);
  sets[std::size_t(index)] = channels;
  UpdateOffsets();
}

// Replaces the whole list, so sets beyond the new size disappear, and the offsets are recomputed
// once instead of once per set.
void qzAttributes::setIndexedSets(Indexed group, std::vector<std::int32_t> channels) {
  mIndexedChannels[group] = std::move(channels);
  UpdateOffsets();
}

// Rebuilds everything from the channel counts. Position 3, normal 3, one color set of 4 and one
// texture set of 2 get offsets 0, 12, 24 and 40, for a total of 48 bytes.
void qzAttributes::UpdateOffsets() {
  mChannelQuantityByte = 0;
  std::fill(std::begin(mScalarOffsets), std::end(mScalarOffsets), -1);
  // Most layouts have no sets in most groups: an empty group has nothing to
  // place, and its offsets are already as empty as its channels.
  for (int group = 0; group < I_COUNT; ++group)
    if (!mIndexedChannels[group].empty() || !mIndexedOffsets[group].empty())
      mIndexedOffsets[group].assign(mIndexedChannels[group].size(), -1);

  // The running total serves as the next free offset, so it must be stored before the attribute's
  // own size is added. Scalar channels take 4 bytes each.
  auto placeScalar = [this](Scalar group) {
    if (mScalarChannels[group] <= 0) return;
    mScalarOffsets[group] = mChannelQuantityByte;
    mChannelQuantityByte += mScalarChannels[group] * 4;
  };
  // Relies on the offset list already having the size of the channel list, which the loop above
  // ensures.
  auto placeSets = [this](Indexed group, int componentBytes) {
    const std::vector<std::int32_t>& channels = mIndexedChannels[group];
    for (std::size_t set = 0; set < channels.size(); ++set) {
      if (channels[set] <= 0) continue;
      mIndexedOffsets[group][set] = mChannelQuantityByte;
      mChannelQuantityByte += channels[set] * componentBytes;
    }
  };
  // Packed in this order without padding: after user bytes, shorts and ints
  // may start at odd offsets.
  placeScalar(S_POSITION);
  placeScalar(S_BLEND_WEIGHT);
  placeScalar(S_NORMAL);
  placeSets(I_COLOR, 4);
  placeScalar(S_FOG);
  placeScalar(S_PSIZE);
  placeScalar(S_BLEND_INDICES);
  placeSets(I_TCOORD, 4);
  placeScalar(S_TANGENT);
  placeScalar(S_BITANGENT);
  // Sizes are per channel here: 3 user bytes after 48 bytes of other data put the next short at
  // 51.
  placeSets(I_USER_BYTE, 1);
  placeSets(I_USER_UBYTE, 1);
  placeSets(I_USER_SHORT, 2);
  placeSets(I_USER_USHORT, 2);
  placeSets(I_USER_INT, 4);
  placeSets(I_USER_UINT, 4);
}

bool qzAttributes::operator==(const qzAttributes& o) const {
  if (mChannelQuantityByte != o.mChannelQuantityByte) return false;
  for (int group = 0; group < S_COUNT; ++group)
    if (mScalarOffsets[group] != o.mScalarOffsets[group]) return false;
  if (mIndexedOffsets[I_COLOR] != o.mIndexedOffsets[I_COLOR]) return false;
  if (mIndexedOffsets[I_TCOORD] != o.mIndexedOffsets[I_TCOORD]) return false;
  for (int group = 0; group < S_COUNT; ++group)
    if (mScalarChannels[group] != o.mScalarChannels[group]) return false;
  return mIndexedChannels[I_COLOR] == o.mIndexedChannels[I_COLOR] &&
         mIndexedChannels[I_TCOORD] == o.mIndexedChannels[I_TCOORD] &&
         mIndexedChannels[I_USER_BYTE] == o.mIndexedChannels[I_USER_BYTE];
}

// Compares channel counts for the flagged groups only, not offsets: normals of 3 channels match
// even if one layout has them at 0 and the other at 12. With no flag set the result is true.
bool qzAttributes::Matches(const qzAttributes& o, bool position, bool blendWeight, bool normal, bool colors,
                           bool fog, bool pSize, bool blendIndices, bool tCoords, bool tangent, bool bitangent,
                           bool userByte, bool userUByte, bool userShort, bool userUShort, bool userInt,
                           bool userUInt) const {
  const std::pair<bool, Scalar> scalars[] = {
      {position, S_POSITION}, {blendWeight, S_BLEND_WEIGHT}, {normal, S_NORMAL},
      {fog, S_FOG},           {pSize, S_PSIZE},              {blendIndices, S_BLEND_INDICES},
      {tangent, S_TANGENT},   {bitangent, S_BITANGENT}};
  for (const auto& [flag, group] : scalars)
    if (flag && mScalarChannels[group] != o.mScalarChannels[group]) return false;
  const std::pair<bool, Indexed> sequences[] = {
      {colors, I_COLOR},          {tCoords, I_TCOORD},           {userByte, I_USER_BYTE},
      {userUByte, I_USER_UBYTE},  {userShort, I_USER_SHORT},     {userUShort, I_USER_USHORT},
      {userInt, I_USER_INT},      {userUInt, I_USER_UINT}};
  // Lists must agree in length too, so {2} and {2, 0} differ although both take the same bytes.
  for (const auto& [flag, group] : sequences)
    if (flag && mIndexedChannels[group] != o.mIndexedChannels[group]) return false;
  return true;
}

// Channels and offsets move together, so both layouts stay consistent without a call to
// UpdateOffsets.
void qzAttributes::swapAttributes(qzAttributes& other) {
  if (&other == this) return;
  std::swap(mChannelQuantityByte, other.mChannelQuantityByte);
  std::swap(mScalarOffsets, other.mScalarOffsets);
  std::swap(mScalarChannels, other.mScalarChannels);
  for (int group = 0; group < I_COUNT; ++group) {
    mIndexedOffsets[group].swap(other.mIndexedOffsets[group]);
    mIndexedChannels[group].swap(other.mIndexedChannels[group]);
  }
}

} // namespace qz
