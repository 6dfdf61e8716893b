#pragma once

#include <qzSystem/qzConcurrentPool.h>

#include <vector>

namespace qz::concurrentImpl {

/// One job of a map: its input and the slot of its result.
template <class tInput, class tResult> struct MapFunctorJob {
  const tInput* mInput;
  tResult* mResult;
};

/// A result slot that drops what is stored in it, for maps run for their
/// side effects.
struct IgnoreResultFunctor {
  template <class T> IgnoreResultFunctor& operator=(const T&) { return *this; }
};

/// The solver of a map: calls functor(input, result) for each job, on a
/// copy of the functor per worker. tFunctor must be copyable.
template <class tInput, class tResult, class tFunctor>
class MapFunctor
    : public ConcurrentPool::RecursiveSolverInterface<MapFunctorJob<tInput, tResult>, ReduceDummy,
                                                      MapFunctor<tInput, tResult, tFunctor>> {
public:
  using tJob = MapFunctorJob<tInput, tResult>;

  explicit MapFunctor(const tFunctor& functor) : mFunctor(functor) {}

  void processJob(tJob* job, std::vector<tJob*>&) { mFunctor(*job->mInput, *job->mResult); }

  tFunctor& editFunctor() { return mFunctor; }

private:
  tFunctor mFunctor;
};

} // namespace qz::concurrentImpl
