/*
 * Brings the libraries up in one fixed sequence and takes them down in the mirrored one, so that
 * each is terminated while those initialised before it are still up.
 */
#include <Screenshot/ScreenshotLibraries.h>

#include <KalKernel/kalKernelInit.h>
#include <qzFBX/qzFBXInit.h>
#include <qzGlView/qzGlViewInit.h>
#include <qzGltf/qzGltfInit.h>
#include <qzImgDrivers/qzImgDriversInit.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSimplificationLib/qzSimplificationLibInit.h>
#include <qzSystem/qzSystemInit.h>
#include <qzVrmlDriver/qzVrmlDriverInit.h>

ScreenshotLibraries::ScreenshotLibraries() {
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qz::initializeQzSceneGraph();
  qz::initializeFBXLibrary();
  qz::initializeGltfLibrary();
  qz::initializeVrmlMeshDrivers();
  qz::initializeQzSimplificationLibrary();
  qz::initializeQzGlView();
  qz::initializeQzImgDrivers();
  qz::initializeQzRendering();
  kal::kalInitializeKernelLibrary();
}

ScreenshotLibraries::~ScreenshotLibraries() {
  // Initialised last, so terminated first. A library added to the constructor needs its terminate
  // call at the mirrored place here, or the pairing breaks.
  kal::kalTerminateKernelLibrary();
  qz::terminateQzRendering();
  qz::terminateQzImgDrivers();
  qz::terminateQzGlView();
  qz::terminateQzSimplificationLibrary();
  qz::terminateVrmlMeshDrivers();
  qz::terminateGltfLibrary();
  qz::terminateFBXLibrary();
  qz::terminateQzSceneGraph();
  qz::terminateQzSystem();
}
