#pragma once

// The smallest concrete filter editor: it counts its readings of the
// context and is 300 x 200.

#include <LumerisPlugin/CommonEditorWidget.h>

namespace editortest {

class CountingEditor : public kv::client::CommonEditorWidget {
public:
  CountingEditor(kv::client::FilterEditorEnvironment environment, QWidget* parent, Qt::WindowFlags flags)
      : CommonEditorWidget(std::move(environment), parent, flags) {
    resize(300, 200);
  }
  int readings = 0;

protected:
  void initializeEditor() override { ++readings; }
};

} // namespace editortest
