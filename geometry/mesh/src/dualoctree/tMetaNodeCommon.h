#pragma once

// The key of a dual-octree cell (integer coordinates at its level, and the
// level) and the level-independent keys of the grid points: per axis the
// dyadic position code of the coordinate in [0, 1] along the root cube,
// code 0 for 0, 1 for 1 and c >= 2 for (2c - f - 1) / f, f the least power
// of two not below c. The same point has the same key from every cell.
// Plain values.

#include "core/qzHashMixing.h"

#include <qzMeshLib/qzDefaultHash.h>

#include <cstdint>
#include <cstring>

struct tMetaNodeCommon {
  /// Word 0: x code (bits 0-15), y code (16-31); word 1: z code, then 0.
  struct tVertexKey {
    std::uint32_t words[2] = {0, 0};

    static tVertexKey make(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
      tVertexKey key;
      key.words[0] = (x & 0xFFFFu) | (y << 16);
      key.words[1] = z & 0xFFFFu;
      return key;
    }
    std::uint32_t code(unsigned axis) const {
      return axis == 0 ? words[0] & 0xFFFFu : axis == 1 ? words[0] >> 16 : words[1] & 0xFFFFu;
    }
    bool operator==(const tVertexKey& other) const {
      return words[0] == other.words[0] && words[1] == other.words[1];
    }
    bool operator!=(const tVertexKey& other) const { return !(*this == other); }
  };

  std::uint16_t x = 0, y = 0, z = 0, level = 0;

  std::uint16_t coordinate(unsigned axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
  /// Child i: each coordinate doubled plus its bit of i, one level deeper.
  tMetaNodeCommon childKey(unsigned i) const;

  static tVertexKey getCornerKey(const tMetaNodeCommon& cell, unsigned corner);
  static tVertexKey getEdgeCentreKey(const tMetaNodeCommon& cell, unsigned edge);
  static tVertexKey getFaceCentreKey(const tMetaNodeCommon& cell, unsigned face);

  /// The code of j / 2^level, 0 <= j <= 2^level (the upper end has code 1).
  static std::uint32_t positionCode(std::uint32_t j, unsigned level);
  /// The coordinate in [0, 1] that a code stands for.
  static float codePosition(std::uint32_t code);
};

static_assert(sizeof(tMetaNodeCommon) == 8, "a cell key is two 32-bit words");
static_assert(sizeof(tMetaNodeCommon::tVertexKey) == 8, "a vertex key is two 32-bit words");

/// The first and second other axes of axis k, in increasing order.
inline unsigned firstOtherAxis(unsigned k) { return k == 0 ? 1 : 0; }
inline unsigned secondOtherAxis(unsigned k) { return k == 2 ? 1 : 2; }

/// Hash of the key's eight bytes in memory order, as one group. Inline:
/// the vertex table hashes on every set and find.
template <> struct tDefaultHash<tMetaNodeCommon::tVertexKey> {
  static unsigned int hash(const tMetaNodeCommon::tVertexKey& key) {
    unsigned char bytes[sizeof(key)];
    std::memcpy(bytes, &key, sizeof(bytes));
    return qz::meshlib::hashByteGroups(bytes, sizeof(bytes), sizeof(bytes));
  }
  /// hash(key) modulo n (n > 0).
  static unsigned int hash(const tMetaNodeCommon::tVertexKey& key, std::uint64_t n) {
    return qz::meshlib::reduceHash(hash(key), n);
  }
};
