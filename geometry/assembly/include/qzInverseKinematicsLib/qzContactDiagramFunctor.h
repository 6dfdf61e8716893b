#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>
#include <qzInverseKinematicsLib/qzMiniThreadPool.h>

#include <cstdint>

/// One job of the contact diagram: the removal-direction analysis of one
/// pair of meshes in contact, on the motion-analysis object of its thread,
/// writing only that pair's result. The jobs data is the diagram's own
/// (private) record; no other caller has one to give.
struct QZINVERSEKINEMATICSLIB_EXPORT qzContactDiagramFunctor {
  void operator()(std::uint32_t job, std::uint32_t thread, void* jobsData) const;
};

extern template class QZINVERSEKINEMATICSLIB_EXPORT qzMiniThreadPoolThread<qzContactDiagramFunctor>;
extern template class QZINVERSEKINEMATICSLIB_EXPORT qzMiniThreadPool<qzContactDiagramFunctor>;
