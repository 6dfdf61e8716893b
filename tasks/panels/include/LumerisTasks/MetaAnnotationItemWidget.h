#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace Ui {
class MetaAnnotationItemWidget;
}

namespace kv::client {

/// One key/value row of a meta annotation card. A value holding an HTML
/// link ("<a href=\"target\">text</a>") shows as a link button with the
/// text; only http, https and mailto targets are handed to the desktop.
/// Both labels show plain text, elided to the row's width. GUI thread only.
class LUMERISTASKS_EXPORT MetaAnnotationItemWidget : public QWidget {
  Q_OBJECT

public:
  explicit MetaAnnotationItemWidget(QWidget* parent = nullptr);
  ~MetaAnnotationItemWidget() override;

  void setData(const QString& key, const QString& value);
  const QUrl& getLink() const { return mLink; }

protected:
  void resizeEvent(QResizeEvent* event) override;

protected slots:
  void on_urlButton_clicked();

private:
  void updateTexts(int width);

  std::unique_ptr<Ui::MetaAnnotationItemWidget> mUi;
  QString mKey;
  QString mValue;
  QUrl mLink;
  /// The link's target as written, shown when it is refused.
  QString mLinkTarget;
};

} // namespace kv::client
