#pragma once

#include "tDumpedCostList.h"
#include "tPassParameters.h"

#include <cstdint>

/// The cost sorting's reader of the dump file: the cost logs of the first
/// pass, one record per mesh (8-byte entry count, then entries of a 4-byte
/// key and a count byte, or 0xFF and a 32-bit count), read back list by
/// list through small buffers. The file is outside input by the time it is
/// read (it may have been cut or changed between the passes): a list whose
/// bytes run out ends there, and nothing is read from a buffer that a
/// refill did not fill. One thread at a time, the stream shared by all lists.
namespace MultiPassSimplification {

/// Shares out read buffers among the lists, max(5 x lists, budget) bytes in
/// all: in order of increasing size, each list takes at most its fair share
/// of what is left, cut into equal pieces of its bytes. Then reads each
/// list's first entry; a list that got no buffer, or whose first entry
/// cannot be read, has no entries left.
void ShareReadBuffers(tDumpableEdgeCostMap& lists, std::uint64_t budget);

/// Whether the list still has an entry to take (its current entry).
inline bool HasEntriesLeft(const tDumpedCostList& list) { return list.mReadPosition < list.mEntryCount; }

/// Steps past the current entry and reads the next one; a list whose next
/// entry cannot be read has no entries left.
void AdvanceDumpedCostList(tDumpedCostList& list);

} // namespace MultiPassSimplification
