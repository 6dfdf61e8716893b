#pragma once

#include <TaskCore/SourceName.h>

#include <KalKernel/BaseId.h>

#include <QMetaType>

#include <cstdint>
#include <type_traits>

namespace kv {

/// An id of one kind of build object: one 32-bit word, the source in bits 31
/// and 30 and the value in bits 29 to 0. Each kind is its own type (the tag)
/// so that a part id never passes for a part-instance id; all kinds share
/// this layout and these operations.
///
/// Equality looks at the whole word, order at the value alone, so that ids
/// of different sources with one value are neither equal nor ordered; sorted
/// containers of ids order by value. A plain value, usable from any thread.
template <class Tag> class TypedId {
public:
  /// Word 0: source 0, value 0.
  constexpr TypedId() = default;
  /// Bits of the value above bit 29 are dropped.
  constexpr TypedId(std::uint32_t value, SourceName source)
      : mWord((static_cast<std::uint32_t>(source) & 3u) << 30 | (value & kal::BaseId::kValueMask)) {
  }

  constexpr std::uint32_t value() const { return mWord.getValue(); }
  constexpr SourceName type() const { return static_cast<SourceName>(mWord.getKind()); }
  constexpr std::uint32_t rawData() const { return mWord.mId; }
  /// A value of 0 is null whatever the source.
  constexpr bool isNull() const { return value() == 0; }
  constexpr bool isValid() const { return value() != 0; }

  constexpr bool operator==(const TypedId& other) const { return mWord == other.mWord; }
  constexpr bool operator<(const TypedId& other) const { return mWord < other.mWord; }

private:
  kal::BaseId mWord;
};

using tGeometryInstanceId = TypedId<struct GeometryInstanceIdTag>;
using tPartInstanceId = TypedId<struct PartInstanceIdTag>;
using tPartId = TypedId<struct PartIdTag>;
using tInstanceMetadataId = TypedId<struct InstanceMetadataIdTag>;
using tPartInstanceClassId = TypedId<struct PartInstanceClassIdTag>;
/// The link from a parent part to one of its instances.
using tLinkId = TypedId<struct LinkIdTag>;

static_assert(sizeof(tPartId) == 4 && std::is_trivially_copyable_v<tPartId>);

} // namespace kv

Q_DECLARE_METATYPE(kv::tPartId)
Q_DECLARE_METATYPE(kv::tPartInstanceId)
Q_DECLARE_METATYPE(kv::tGeometryInstanceId)
