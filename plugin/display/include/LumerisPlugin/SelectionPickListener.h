#pragma once

#include <LumerisPlugin/BehaviorPickListener.h>

#include <QObject>

namespace kv::client {

class Selection;

/// Selection by click: picked instances replace, extend or toggle the
/// selection (by the request's mode) and clear the annotation selection; a
/// single picked annotation is toggled (Control), unselected when it was
/// the selected one, or selected alone; a pick of nothing clears both,
/// except with Control. The object is the requester of its selection
/// changes. The selection and the plug-in's annotation selection are not
/// owned. GUI thread only.
class LUMERISPLUGIN_EXPORT SelectionPickListener : public QObject, public BehaviorPickListener {
  Q_OBJECT
public:
  SelectionPickListener(kal::qzDMIApplication* application, Selection* selection);
  ~SelectionPickListener() override;

  void onPick(const std::vector<ScreenPicker::PickResult>& results, const PickRequest& request) override;

private:
  Selection* mSelection;
};

} // namespace kv::client
