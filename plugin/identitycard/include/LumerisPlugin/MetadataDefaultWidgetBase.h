#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/MetadataValueText.h>
#include <LumerisPlugin/MetadataWidgetBase.h>

#include <QMetaObject>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <memory>

namespace Ui {
class MetadataDefaultWidget;
}

namespace kv::client {

class tIdCardItemView;

/// A key/value row: the entry's display name, a colon and its value,
/// indented by the entry's depth, elided to the row's width (a link never
/// is), with the selection strip of its card's level and, in diagnostic
/// mode, the attribute's description as tool tip. Links open in the
/// system's browser for http, https, ftp, mailto and file only. Key and
/// value become selectable (and links clickable) while the mouse is over
/// them: a label that can select paints through a text document, which a
/// scrolling list of rows cannot afford for every row.
///
/// Owns its form. The rows it reads (to find its card's header) belong to
/// the metadata list and are borrowed between `setData` and `reset`; so is
/// the connection to the id-card manager's level changes. GUI thread only.
class LUMERISPLUGIN_EXPORT MetadataDefaultWidgetBase : public MetadataWidgetBase {
  Q_OBJECT

public:
  MetadataDefaultWidgetBase(kal::qzDMIApplication* application, QWidget* parent = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());
  ~MetadataDefaultWidgetBase() override;

  /// Fills the row from an entry row of the list: the row index, the
  /// attribute key, the link, the display name, the value, the highlight
  /// level (0 to 5), the depth, and the list's rows (read while the row
  /// shows the entry; the entry's `mParentIndex` names its card's header).
  /// The row has been resized to the list's width before. Filling it again
  /// with the same entry at the same width only updates the strip.
  void setData(std::size_t id, const QString& key, const QString& url, const QString& name,
               const QVariant& value, int highlightLevel, int depth, const tIdCardItemView* rows);
  void reset() override;
  int getIndentation() const override;
  /// Shows display name and value in the labels, elided to the row's width
  /// unless `noElide`; a label's tool tip is its full text when it was cut.
  void updateElidedTexts(bool noElide);

  /// The value's display text (a link's markup for a linked value).
  const QString& getValueText() const { return mValueText; }

  /// Runs the text viewer modally over a title and an HTML body.
  using tHtmlOpener = std::function<void(const QString& title, const QString& html)>;
  /// Sets what the rows' "Open in text browser" button runs (the viewer
  /// belongs to the panel, which sets it); without one the button only
  /// logs. Process-wide, GUI thread.
  static void SetHtmlOpener(tHtmlOpener opener);

public slots:
  void on_openHtmlButton_clicked();
  void onSelectedTreeLevelChanged(int pTreeLevelIndex);

protected:
  /// Makes the labels selectable while the mouse is over them.
  bool eventFilter(QObject* watched, QEvent* event) override;
  Ui::MetadataDefaultWidget* getUi() const { return mUi.get(); }
  /// Shows or hides the browser button and sets the value label's style
  /// class: what tells the three row classes apart.
  void setValueKind(MetadataValueType kind, bool showButton);
  /// Width that the html row's button takes from the texts; 0 here.
  virtual int reservedButtonWidth() const;

private slots:
  void onLinkActivated(const QString& link);

private:
  std::unique_ptr<Ui::MetadataDefaultWidget> mUi;
  const tIdCardItemView* mList = nullptr;
  QString mValueText;
  /// The row's width when it was filled; -1 when it shows nothing.
  int mFilledWidth = -1;
  bool mNoElide = false;
  QMetaObject::Connection mLevelConnection;
};

} // namespace kv::client
