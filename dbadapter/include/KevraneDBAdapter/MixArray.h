#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <cstdint>
#include <vector>

namespace kv::kvimpl {

/// Writes the mix array of ascending part-instance ids, the form in which
/// sets of ids travel to the build database (an int4[] read with the
/// conversion marker 'm'): element 0 the number of ids, then the runs of
/// consecutive ids, a run of one as the id itself, a longer run as its
/// first id with bit 31 set followed by its last id. Duplicates merge into
/// their run while still counting in element 0 (5, 5, 6 gives 3,
/// 5 | 0x80000000, 6). No id gives an empty array.
///
/// False, the output left as written so far, when an id is smaller than
/// its predecessor, or has bit 31 set (it would read as a range start).
/// Stateless; any thread.
KEVRANEDBADAPTER_EXPORT bool EncodeMixArray(std::vector<std::uint32_t>::const_iterator begin,
                                            std::vector<std::uint32_t>::const_iterator end,
                                            std::vector<std::int32_t>& out);

/// The mix array of a set of part-instance ids given in any order: the ids
/// are encoded sorted, and those with bit 31 set, which name no instance,
/// are left out. No id left gives an empty array. Stateless; any thread.
KEVRANEDBADAPTER_EXPORT void EncodeIdSet(std::vector<std::uint32_t> ids, std::vector<std::int32_t>& out);

} // namespace kv::kvimpl
