#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AttributesDictionnaryInterface.h>

#include <QWidget>

class QLabel;
class QPushButton;

namespace kv::client {

/// One attribute of the dictionary as a row of the create-filter menu: a
/// wide button with the attribute's name, and a has-field button shown
/// while the pointer is over the row. Each button announces the kind of
/// filter to create for the attribute: 6 attribute values when the
/// attribute lists its values, else by its value type 8 range (integer,
/// real, date-time), 9 boolean, 7 dynamic attribute values (any other);
/// the has-field button 10.
///
/// Keeps its own copy of the attribute's record, so a dictionary replaced
/// by another build's leaves it valid. Owns its widgets. GUI thread only.
class LUMERISPLUGIN_EXPORT AttributeItem : public QWidget {
  Q_OBJECT

public:
  AttributeItem(const AttributesDictionnaryInterface::AttributeInfo& info, QWidget* parent = nullptr,
                Qt::WindowFlags flags = Qt::WindowFlags());
  ~AttributeItem() override;

  const AttributesDictionnaryInterface::AttributeInfo& getAttributeInfo() const { return mInfo; }
  /// The attribute's value type code (1 integer, 2 real, 4 boolean,
  /// 14 date-time, ...).
  std::int32_t getAttributeType() const { return mInfo.mType; }
  /// The kind the main button announces.
  int getFilterKind() const { return mFilterKind; }
  QPushButton* getMainButton() const { return mMainButton; }
  QPushButton* getHasFieldButton() const { return mHasFieldButton; }

  /// Shows the has-field button while the pointer is over the main button.
  bool eventFilter(QObject* watched, QEvent* event) override;

signals:
  void clicked(AttributeItem* item, int filterKind);

public slots:
  void on_mainButton_clicked();
  void on_hasFieldButton_clicked();

private:
  QPushButton* mMainButton = nullptr;
  QLabel* mNameLabel = nullptr;
  QPushButton* mHasFieldButton = nullptr;
  AttributesDictionnaryInterface::AttributeInfo mInfo;
  int mFilterKind = 0;
};

} // namespace kv::client
