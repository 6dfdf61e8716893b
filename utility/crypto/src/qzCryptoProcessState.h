#pragma once

// Process-wide facts that the library's initialisation sets once and the
// rest of the library only reads.

namespace qz::crypto {

/// The processor has the SSE4.2 CRC32 instructions.
bool HasSse42();
void SetHasSse42(bool available);

} // namespace qz::crypto
