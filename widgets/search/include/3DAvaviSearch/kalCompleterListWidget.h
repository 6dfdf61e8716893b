#pragma once

#include <3DAvaviSearch/3DAvaviSearchExport.h>

#include <QListWidget>

namespace kal {

/// The list of the completion pop-up. It keeps Control+A and the arrow keys
/// from window shortcuts, so that they always move in the list. GUI thread.
class AVAVISEARCH_EXPORT kalCompleterListWidget : public QListWidget {
  Q_OBJECT

public:
  explicit kalCompleterListWidget(QWidget* parent = nullptr);
  ~kalCompleterListWidget() override;

  bool event(QEvent* event) override;
};

} // namespace kal
