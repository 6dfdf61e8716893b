/*
 * Sizes the solution to n zeros, one per unknown.
 */
#include <qzMeshLib/qzLinearSystemSolver.h>

qzLinearSystemSolver::qzLinearSystemSolver(std::uint32_t n) : solution(n, 0.0f) {}

qzLinearSystemSolver::~qzLinearSystemSolver() = default;
