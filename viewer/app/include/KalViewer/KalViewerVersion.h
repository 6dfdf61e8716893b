#pragma once

#include <KalViewer/KalViewerExport.h>
#include <qzSystem/qzVersionRecord.h>

namespace KalViewer {

/// The viewer library's version: 1.1.0.237 of June 2026.
struct Version : qz::impl::VersionRecord<1, 1, 0, 237, 2026, 6> {};

} // namespace KalViewer

/// The viewer's version for the host program as "major.minor.revision.0"
/// (the revision third, unlike the description texts). The text lives in one
/// static string that the next call rewrites: copy it at once, and do not
/// call it from two threads at a time.
extern "C" KALVIEWER_EXPORT const char* Get3DAvaviVersion();
