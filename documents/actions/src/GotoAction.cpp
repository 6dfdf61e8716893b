/*
 * Moves the view when triggered, either to fit a set of instances or to a stored camera frame. The
 * two setData overloads choose the target: instances win if there are any, and the frame overload
 * clears them so that its own values get used.
 */
#include <TaskCore/GotoAction.h>

#include <TaskCore/GuiServicesInterface.h>

#include <QCoreApplication>
#include <QIcon>

namespace kv::client {

GotoAction::GotoAction(GuiServicesInterface* guiServices, kal::kalActionManager* manager)
    : kalAction(QStringLiteral("GotoAction"), QCoreApplication::translate("GotoAction", "Goto"),
                manager),
      mGuiServices(guiServices), mLocation(Wm4::Vector3<float>::ZERO),
      mDirection(Wm4::Vector3<float>::ZERO), mUp(Wm4::Vector3<float>::ZERO),
      mRight(Wm4::Vector3<float>::ZERO), mCentreOfInterest(Wm4::Vector3<float>::ZERO) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/navigation.png")));
  connect(this, &QAction::triggered, this, &GotoAction::onTriggered);
}

GotoAction::~GotoAction() = default;

void GotoAction::setData(const Wm4::Vector3<float>& location, const Wm4::Vector3<float>& direction,
                         const Wm4::Vector3<float>& up, const Wm4::Vector3<float>& right,
                         const Wm4::Vector3<float>& centreOfInterest, int duration) {
  mLocation = location;
  mDirection = direction;
  mUp = up;
  mRight = right;
  mCentreOfInterest = centreOfInterest;
  mDuration = duration;
  // Without this, instances from an earlier call would still win over the new frame.
  mInstances = kv::tGIIDVector();
}

void GotoAction::setData(const kv::tGIIDVector& instances, int duration) {
  // The stored frame is left alone, so an instance set empty in all three sources falls back to
  // the last frame given, or to zero vectors if there was none.
  mInstances = instances;
  mDuration = duration;
}

void GotoAction::onTriggered() {
  if (!mGuiServices) return;
  const bool anyInstance = !mInstances.empty(kv::BuildSource) ||
                           !mInstances.empty(kv::SecondarySource) ||
                           !mInstances.empty(kv::TertiarySource);
  if (anyInstance) {
    mGuiServices->fitOnInstances(mInstances, mDuration);
    return;
  }
  // The centre of interest is set with duration 0; mDuration applies to the frame move alone.
  mGuiServices->moveToCenterOfInterest(mCentreOfInterest, 0);
  mGuiServices->moveToFrame(mLocation, mDirection, mUp, mRight, mDuration);
}

} // namespace kv::client
