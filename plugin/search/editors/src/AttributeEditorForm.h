#pragma once

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace qz {
class qzFlowLayout;
}

namespace kv::client {

/// The widgets of the attribute values editor and of its legend pop-up,
/// built in code; every widget belongs to the widget it is built on. The
/// object names are those the editor's slots are connected by.
class AttributeEditorForm {
public:
  /// Builds the editor's widgets on `central`.
  void setupUi(QWidget* central);
  /// Builds the legend's widgets on `popup` (260 x 160).
  void setupLegend(QWidget* popup);

  QFrame* mainFrame = nullptr;
  QLabel* attributeLabel = nullptr;
  QLabel* helperLabel = nullptr;
  QWidget* searchFrame = nullptr;
  QLineEdit* searchEdit = nullptr;
  QPushButton* searchButton = nullptr;
  QScrollArea* scrollArea = nullptr;
  QWidget* tagFrame = nullptr;
  qz::qzFlowLayout* tagLayout = nullptr;
  QFrame* headerFrame = nullptr;
  QPushButton* cancelButton = nullptr;
  QPushButton* validButton = nullptr;
  /// The legend's explanation, above its three state rows.
  QLabel* legendText = nullptr;
};

} // namespace kv::client
