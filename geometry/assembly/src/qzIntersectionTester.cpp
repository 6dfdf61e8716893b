/*
 * Runs one pool job by passing it to testGroup of the contacts object in jobsData, and
 * instantiates the pool templates for this functor.
 */
#include <qzInverseKinematicsLib/qzIntersectionTester.h>

#include <qzInverseKinematicsLib/qzDistantContacts.h>

void qzIntersectionTester::operator()(std::uint32_t job, std::uint32_t thread, void* jobsData) const {
  // The cast is unchecked: jobsData must point to a tJobsData.
  auto& jobs = *static_cast<qzDistantContacts::tJobsData*>(jobsData);
  jobs.mContacts->testGroup(job, thread, jobs);
}

template class qzMiniThreadPoolThread<qzIntersectionTester>;
template class qzMiniThreadPool<qzIntersectionTester>;
