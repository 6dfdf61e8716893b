#pragma once

class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kv::client {

/// The widgets of the box filter editor, built in code; every widget
/// belongs to the widget it is built on. The object names are those the
/// editor's slots are connected by.
class BoxFilterEditorForm {
public:
  /// Builds the editor's widgets on `central`.
  void setupUi(QWidget* central);

  QFrame* mainFrame = nullptr;
  QFrame* headerFrame = nullptr;
  QLabel* attributeLabel = nullptr;
  QPushButton* sizeButton = nullptr;
  QFrame* centerFrame = nullptr;
  QDoubleSpinBox* xSpinBox = nullptr;
  QDoubleSpinBox* ySpinBox = nullptr;
  QDoubleSpinBox* zSpinBox = nullptr;
  QFrame* ExtentFrame = nullptr;
  QDoubleSpinBox* lSpinBox = nullptr;
  QDoubleSpinBox* wSpinBox = nullptr;
  QDoubleSpinBox* hSpinBox = nullptr;
  QWidget* mainContent = nullptr;
  QCheckBox* strictCheckBox = nullptr;
  QRadioButton* location = nullptr;
  QRadioButton* scale = nullptr;
  QFrame* footerFrame = nullptr;
  QPushButton* cancelButton = nullptr;
  QPushButton* validButton = nullptr;
};

} // namespace kv::client
