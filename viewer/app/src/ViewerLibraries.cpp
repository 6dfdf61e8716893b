/*
 * Starts the qz libraries and then the kernel, and ends them almost in reverse, after the loader
 * widgets are gone. The VRML drivers break the mirror: they start before the image and text
 * drivers and also end before them. A QCoreApplication must exist at the start, because the mesh
 * drivers' path is built from its program folder: a program in /opt/viewer gives
 * /opt/viewer/resources/.
 */
#include "ViewerLibraries.h"

#include <KalKernel/kalKernelInit.h>

#include <qzGlView/qzGlViewInit.h>
#include <qzGlView/qzLoaderWidget.h>
#include <qzImgDrivers/qzImgDriversInit.h>
#include <qzMeshDrivers/qzMeshDriversInit.h>
#include <qzMeshLib/qzMeshLibInit.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSimplificationLib/qzSimplificationLibInit.h>
#include <qzSystem/qzSystemInit.h>
#include <qzTxtDrivers/qzTxtDriversInit.h>
#include <qzVrmlDriver/qzVrmlDriverInit.h>

#include <QCoreApplication>
#include <QString>

namespace kal::impl {

void InitializeViewerLibraries() {
  qz::initializeQzSceneGraph();
  qz::initializeQzMeshLibrary();
  qz::initializeQzSimplificationLibrary();
  qz::initializeQzRendering();
  // The mesh drivers' resources lie beside the program.
  qz::initializeQzMeshDrivers((QCoreApplication::applicationDirPath() + QStringLiteral("/resources/")).toStdString());
  qz::initializeVrmlMeshDrivers();
  qz::initializeQzImgDrivers();
  qz::initializeQzTxtDrivers();
  qz::initializeQzGlView();
  kal::kalInitializeKernelLibrary();
  qz::qzObject::setMutexLockFunctions();
}

void TerminateViewerLibraries() {
  qz::LoaderWidget::TerminateLoaderWidgets();
  kal::kalTerminateKernelLibrary();
  qz::terminateQzGlView();
  qz::terminateVrmlMeshDrivers();
  qz::terminateQzTxtDrivers();
  qz::terminateQzImgDrivers();
  qz::terminateQzMeshDrivers();
  qz::terminateQzRendering();
  qz::terminateQzSimplificationLibrary();
  qz::terminateQzMeshLibrary();
  qz::terminateQzSceneGraph();
  // Has no partner in InitializeViewerLibraries: launchBody calls initializeQzSystem itself, twice
  // on a full run, and terminateQzSystem once.
  qz::terminateQzSystem();
}

} // namespace kal::impl
