#pragma once

// The mesh library's one pseudo-random sequence, shared by every operation
// that draws (samplers, clusters, tetrahedralisation, curvature): the
// classic linear congruential generator state * 214013 + 2531011 whose
// bits 16 to 30 are the draw, seeded with 14973945 before the first draw of
// the process and never again, so a process draws the same sequence on
// every platform (the C runtime's own rand differs between systems).
// State and seeded flag are relaxed atomics: draws from several threads
// interleave without a lock and without a data race.

namespace qz::impl {

/// The largest value a draw returns; users divide by it for [0, 1].
constexpr int kRandomDrawMax = 32767;

/// The next draw, 0 to kRandomDrawMax.
int randomDraw();

} // namespace qz::impl
