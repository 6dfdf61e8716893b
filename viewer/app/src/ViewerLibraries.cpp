#include "ViewerLibraries.h"

#include <KalKernel/kalKernelInit.h>

#include <qzGlView/qzGlViewInit.h>
#include <qzGlView/qzLoaderWidget.h>

#include <qzMeshLib/qzMeshLibInit.h>

#include <qzRendering/qzRenderingInit.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

// Libraries that join the order once they exist (their targets are linked
// from the build only when defined).
#if __has_include(<qzSimplificationLib/qzSimplificationLibInit.h>)
#include <qzSimplificationLib/qzSimplificationLibInit.h>
#define KALVIEWER_SIMPLIFICATION 1
#endif
#if __has_include(<qzMeshDrivers/qzMeshDriversInit.h>)
#include <qzMeshDrivers/qzMeshDriversInit.h>
#define KALVIEWER_MESHDRIVERS 1
#endif
#if __has_include(<qzVrmlDriver/qzVrmlDriverInit.h>)
#include <qzVrmlDriver/qzVrmlDriverInit.h>
#define KALVIEWER_VRML 1
#endif
#if __has_include(<qzImgDrivers/qzImgDriversInit.h>)
#include <qzImgDrivers/qzImgDriversInit.h>
#define KALVIEWER_IMGDRIVERS 1
#endif
#if __has_include(<qzTxtDrivers/qzTxtDriversInit.h>)
#include <qzTxtDrivers/qzTxtDriversInit.h>
#define KALVIEWER_TXTDRIVERS 1
#endif

#include <QCoreApplication>
#include <QString>

namespace kal::impl {

void InitializeViewerLibraries() {
  qz::initializeQzSceneGraph();
  qz::initializeQzMeshLibrary();
#ifdef KALVIEWER_SIMPLIFICATION
  qz::initializeQzSimplificationLibrary();
#endif
  qz::initializeQzRendering();
#ifdef KALVIEWER_MESHDRIVERS
  // The mesh drivers' resources lie beside the program.
  qz::initializeQzMeshDrivers((QCoreApplication::applicationDirPath() + QStringLiteral("/resources/")).toStdString());
#endif
#ifdef KALVIEWER_VRML
  qz::initializeVrmlMeshDrivers();
#endif
#ifdef KALVIEWER_IMGDRIVERS
  qz::initializeQzImgDrivers();
#endif
#ifdef KALVIEWER_TXTDRIVERS
  qz::initializeQzTxtDrivers();
#endif
  qz::initializeQzGlView();
  kal::kalInitializeKernelLibrary();
  qz::qzObject::setMutexLockFunctions();
}

void TerminateViewerLibraries() {
  qz::LoaderWidget::TerminateLoaderWidgets();
  kal::kalTerminateKernelLibrary();
  qz::terminateQzGlView();
#ifdef KALVIEWER_VRML
  qz::terminateVrmlMeshDrivers();
#endif
#ifdef KALVIEWER_TXTDRIVERS
  qz::terminateQzTxtDrivers();
#endif
#ifdef KALVIEWER_IMGDRIVERS
  qz::terminateQzImgDrivers();
#endif
#ifdef KALVIEWER_MESHDRIVERS
  qz::terminateQzMeshDrivers();
#endif
  qz::terminateQzRendering();
#ifdef KALVIEWER_SIMPLIFICATION
  qz::terminateQzSimplificationLibrary();
#endif
  qz::terminateQzMeshLibrary();
  qz::terminateQzSceneGraph();
  qz::terminateQzSystem();
}

} // namespace kal::impl
