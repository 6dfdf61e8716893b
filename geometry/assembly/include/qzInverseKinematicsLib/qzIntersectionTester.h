#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>
#include <qzInverseKinematicsLib/qzMiniThreadPool.h>

#include <cstdint>

/// One job of the distant-contact search: job g on thread t runs the
/// group test of group g (qzDistantContacts), writing only thread t's
/// scratch words and result list and group g's direction list.
struct QZINVERSEKINEMATICSLIB_EXPORT qzIntersectionTester {
  void operator()(std::uint32_t job, std::uint32_t thread, void* jobsData) const;
};

extern template class QZINVERSEKINEMATICSLIB_EXPORT qzMiniThreadPoolThread<qzIntersectionTester>;
extern template class QZINVERSEKINEMATICSLIB_EXPORT qzMiniThreadPool<qzIntersectionTester>;
