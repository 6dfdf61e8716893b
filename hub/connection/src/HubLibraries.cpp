/*
 * Starts and ends the libraries that the hub depends on, in two hand-ordered lists. The two
 * optional libraries take part when their header is found at compile time, and both functions test
 * the same macro, so each start has its matching end. A library added to one list needs its
 * counterpart in the other.
 */
#include "HubLibraries.h"

#include <HttpKit/HttpKitInit.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <MigrationEngine/MigrationEngineInit.h>
#include <qzGlView/qzGlViewInit.h>
#include <qzImgDrivers/qzImgDriversInit.h>
#include <qzOpenCL/qzOpenCL.h>
#include <qzOpenSSL/qzOpenSSLLibrary.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

// Libraries of the order that join once they are built (their targets are
// linked only when defined).
#if __has_include(<DaemonRelayCore/DaemonRelayCoreInit.h>)
#include <DaemonRelayCore/DaemonRelayCoreInit.h>
#define LUMERISHUBTRAY_DAEMONRELAYCORE 1
#endif
#if __has_include(<PgRecordStore/PgRecordStoreInit.h>)
#include <PgRecordStore/PgRecordStoreInit.h>
#define LUMERISHUBTRAY_PGRECORDSTORE 1
#endif

namespace kv::impl {

void InitializeHubLibraries() {
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, true);
  qz::opencl::initializeOpenCLLibrary();
  qz::initializeQzSceneGraph();
  // OpenSSL must be up before HttpKit, which is started below and ended before it.
  qzOpenSSL::initializeLibrary(true);
  qz::initializeQzImgDrivers();
  // The hub starts without a proxy and with the same host name policy that HubController restores
  // at logout.
  qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
  of::initializeZeRirAro();
  qz::initializeQzRendering();
  qz::initializeQzGlView();
  kv::migration::initializeMigrationEngine();
#ifdef LUMERISHUBTRAY_DAEMONRELAYCORE
  kv::proxy::initializeDaemonRelayCoreLibrary();
#endif
#ifdef LUMERISHUBTRAY_PGRECORDSTORE
  kv::proxy::initializePgRecordStoreLibrary();
#endif
}

void TerminateHubLibraries() {
  // The one departure from strict reverse order: it was started before the two optional libraries,
  // yet ends ahead of them.
  kv::migration::terminateMigrationEngine();
#ifdef LUMERISHUBTRAY_PGRECORDSTORE
  kv::proxy::terminatePgRecordStoreLibrary();
#endif
#ifdef LUMERISHUBTRAY_DAEMONRELAYCORE
  kv::proxy::terminateDaemonRelayCoreLibrary();
#endif
  qz::terminateQzGlView();
  qz::terminateQzRendering();
  of::terminateZeRirAro();
  qz::terminateHttpKit();
  qz::terminateQzImgDrivers();
  qzOpenSSL::finalizeLibrary();
  qz::terminateQzSceneGraph();
  qz::opencl::finalizeOpenCLLibrary();
  qz::terminateQzSystem();
}

} // namespace kv::impl
