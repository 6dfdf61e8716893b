/*
 * Links a solver backend to its owner, which it hands back as a UseCaseSolver.
 */
#include <TaskCore/UseCaseSolver.h>
#include <TaskCore/UseCaseSolverImplementationInterface.h>

namespace kv::client {

UseCaseSolverImplementationInterface::UseCaseSolverImplementationInterface(
    ImplementableObject<UseCaseSolverImplementationInterface>* owner)
    : ImplementationInterface(owner) {}

UseCaseSolverImplementationInterface::~UseCaseSolverImplementationInterface() = default;

UseCaseSolver* UseCaseSolverImplementationInterface::getUseCaseSolver() const {
  // The cast is unchecked: the owner given at construction must be a UseCaseSolver.
  return static_cast<UseCaseSolver*>(mImplementableObject);
}

} // namespace kv::client
