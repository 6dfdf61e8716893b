/*
 * Binds a solver implementation to its owner and returns that owner as a FilterSolver; the static
 * cast needs the owner to be one.
 */
#include <TaskCore/FilterSolverImplementation.h>

#include <TaskCore/FilterSolver.h>

namespace kv::client {

FilterSolverImplementation::FilterSolverImplementation(
    ImplementableObject<FilterSolverImplementation>* owner)
    : ImplementationInterface(owner) {}

FilterSolverImplementation::~FilterSolverImplementation() = default;

FilterSolver* FilterSolverImplementation::getSolver() const {
  return static_cast<FilterSolver*>(mImplementableObject);
}

} // namespace kv::client
