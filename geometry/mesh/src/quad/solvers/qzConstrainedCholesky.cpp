/*
 * Sets up the base factorization for n unknowns, remembering n.
 */
#include <qzMeshLib/qzConstrainedCholesky.h>

qzConstrainedCholesky::qzConstrainedCholesky(std::uint32_t n) : qzSparseCholesky<float>(n, true), size(n) {}

qzConstrainedCholesky::~qzConstrainedCholesky() = default;
