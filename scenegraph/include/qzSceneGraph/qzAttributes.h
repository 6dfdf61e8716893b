#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace qz {

/// The layout of one vertex record of a vertex buffer: which channel groups it
/// carries, each group's channel count and byte offset, and the record size
/// (the stride). Only the channel counts are state: every setter recomputes
/// the offsets and the stride from scratch, packing the groups in a fixed
/// order without padding (see UpdateOffsets). Standard groups have 4-byte
/// components; user groups the width their name says.
///
/// Indexed groups (colours, texture coordinates, user data) are sequences of
/// sets; a set of 0 channels is a hole that counts as a set but takes no
/// room. Getters out of range give 0 channels and offset -1. A plain value.
class QZSCENEGRAPH_EXPORT qzAttributes {
public:
  qzAttributes();

  int GetChannelQuantityByte() const { return mChannelQuantityByte; }

#define QZ_ATTRIBUTES_SCALAR(Name, group)                                                              \
  void Set##Name##Channels(int channels) { setScalar(group, channels); }                               \
  int Get##Name##Channels() const { return mScalarChannels[group]; }                                   \
  int Get##Name##OffsetByte() const { return mScalarOffsets[group]; }                                  \
  bool Has##Name() const { return mScalarChannels[group] > 0; }

  QZ_ATTRIBUTES_SCALAR(Position, S_POSITION)
  QZ_ATTRIBUTES_SCALAR(BlendWeight, S_BLEND_WEIGHT)
  QZ_ATTRIBUTES_SCALAR(Normal, S_NORMAL)
  QZ_ATTRIBUTES_SCALAR(Fog, S_FOG)
  QZ_ATTRIBUTES_SCALAR(PSize, S_PSIZE)
  QZ_ATTRIBUTES_SCALAR(BlendIndices, S_BLEND_INDICES)
  QZ_ATTRIBUTES_SCALAR(Tangent, S_TANGENT)
  QZ_ATTRIBUTES_SCALAR(Bitangent, S_BITANGENT)
#undef QZ_ATTRIBUTES_SCALAR

  /// The setter grows the sequence to index + 1 sets (new ones empty); the
  /// index must not be negative. The sets setter replaces the whole sequence
  /// at once, for a reader with very many sets.
#define QZ_ATTRIBUTES_INDEXED(Name, MaxName, group)                                                    \
  void Set##Name##Channels(int index, int channels) { setIndexed(group, index, channels); }            \
  void Set##Name##ChannelSets(std::vector<std::int32_t> channels) {                                    \
    setIndexedSets(group, std::move(channels));                                                        \
  }                                                                                                    \
  int Get##Name##Channels(int index) const { return indexedChannels(group, index); }                   \
  int Get##Name##OffsetByte(int index) const { return indexedOffset(group, index); }                   \
  bool Has##Name(int index) const { return indexedChannels(group, index) > 0; }                        \
  int GetMax##MaxName() const { return int(mIndexedChannels[group].size()); }

  QZ_ATTRIBUTES_INDEXED(Color, Colors, I_COLOR)
  QZ_ATTRIBUTES_INDEXED(TCoord, TCoords, I_TCOORD)
  QZ_ATTRIBUTES_INDEXED(UserByte, UserByte, I_USER_BYTE)
  QZ_ATTRIBUTES_INDEXED(UserUByte, UserUByte, I_USER_UBYTE)
  QZ_ATTRIBUTES_INDEXED(UserShort, UserShort, I_USER_SHORT)
  QZ_ATTRIBUTES_INDEXED(UserUShort, UserUShort, I_USER_USHORT)
  QZ_ATTRIBUTES_INDEXED(UserInt, UserInt, I_USER_INT)
  QZ_ATTRIBUTES_INDEXED(UserUInt, UserUInt, I_USER_UINT)
#undef QZ_ATTRIBUTES_INDEXED

  /// The stride, the standard offsets, then the standard channel counts and
  /// the user signed-byte counts. The other user groups take no part, so two
  /// layouts that differ only there compare equal: use Matches to tell them
  /// apart.
  bool operator==(const qzAttributes& other) const;
  bool operator!=(const qzAttributes& other) const { return !(*this == other); }

  /// True when every flagged group has the same channel counts in both
  /// layouts (a sequence: the same number of sets, equal counts). Offsets are
  /// not compared.
  bool Matches(const qzAttributes& other, bool position, bool blendWeight, bool normal, bool colors, bool fog,
               bool pSize, bool blendIndices, bool tCoords, bool tangent, bool bitangent, bool userByte,
               bool userUByte, bool userShort, bool userUShort, bool userInt, bool userUInt) const;

  void swapAttributes(qzAttributes& other);
  /// Back to a new layout's state, keeping the memory of the sequences: a
  /// reader fills one layout per vertex buffer.
  void clear();

private:
  enum Scalar { S_POSITION, S_BLEND_WEIGHT, S_NORMAL, S_FOG, S_PSIZE, S_BLEND_INDICES, S_TANGENT, S_BITANGENT, S_COUNT };
  enum Indexed {
    I_COLOR,
    I_TCOORD,
    I_USER_BYTE,
    I_USER_UBYTE,
    I_USER_SHORT,
    I_USER_USHORT,
    I_USER_INT,
    I_USER_UINT,
    I_COUNT
  };

  void setScalar(Scalar group, int channels);
  void setIndexed(Indexed group, int index, int channels);
  void setIndexedSets(Indexed group, std::vector<std::int32_t> channels);
  int indexedChannels(Indexed group, int index) const {
    const std::vector<std::int32_t>& channels = mIndexedChannels[group];
    return index >= 0 && std::size_t(index) < channels.size() ? channels[std::size_t(index)] : 0;
  }
  int indexedOffset(Indexed group, int index) const {
    const std::vector<std::int32_t>& offsets = mIndexedOffsets[group];
    return index >= 0 && std::size_t(index) < offsets.size() ? offsets[std::size_t(index)] : -1;
  }
  /// The layout rule.
  void UpdateOffsets();

  std::int32_t mChannelQuantityByte = 0;
  std::int32_t mScalarOffsets[S_COUNT];
  std::int32_t mScalarChannels[S_COUNT];
  std::vector<std::int32_t> mIndexedOffsets[I_COUNT];
  std::vector<std::int32_t> mIndexedChannels[I_COUNT];
};

} // namespace qz
