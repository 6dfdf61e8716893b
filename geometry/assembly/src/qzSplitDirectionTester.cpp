/*
 * Runs one pool job as a block of consecutive directions, each tested by the shared builder.
 */
#include <qzInverseKinematicsLib/qzSplitDirectionTester.h>

#include <qzInverseKinematicsLib/qzDisassemblyHierarchyBuilder.h>

template class qzMiniThreadPoolThread<qzSplitDirectionTester>;
template class qzMiniThreadPool<qzSplitDirectionTester>;

void qzSplitDirectionTester::operator()(std::uint32_t job, std::uint32_t thread,
                                        void* jobsData) const {
  const tJobsData& jobs = *static_cast<const tJobsData*>(jobsData);
  const std::uint32_t first = job * jobs.mDirectionsPerJob;
  // The second bound shortens the last block: 10 directions at 4 per job leave job 2 with 8 and 9.
  for (std::uint32_t d = first; d < first + jobs.mDirectionsPerJob && d < jobs.mNoDirections; ++d)
    jobs.mBuilder->testDirection(jobs, d, thread);
}
