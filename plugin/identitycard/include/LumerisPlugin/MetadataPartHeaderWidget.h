#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/MetadataIdWidget.h>

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ui {
class MetadataPartHeaderWidget;
}

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

struct ServicesInterface;

/// The row that opens a card: the part's name (elided, full name as tool
/// tip when cut; clicking selects the card's level), a button that shows
/// or hides the annotation views up to this level, and an information
/// button whose tool tip lists the part's geometry problems.
///
/// Owns its form; the application is not owned. It stays connected to the
/// id-card manager's level changes and to the annotation view manager
/// while pooled, where it shows no row (level -1). GUI thread only.
class LUMERISPLUGIN_EXPORT MetadataPartHeaderWidget : public MetadataIdWidget {
  Q_OBJECT

public:
  explicit MetadataPartHeaderWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr);
  ~MetadataPartHeaderWidget() override;

  /// The widget builder's creator; the user data is the application.
  static QWidget* WidgetFactory(ServicesInterface* services, void* userData);

  /// Fills the header from a header row (the instance id is not shown).
  /// With automatic annotations, shows the views up to this level unless
  /// the views it would show are the ones it showed last.
  void setPart(std::size_t rowIndex, const QString& name, unsigned partInstanceId,
               std::uint32_t statusBits, int level, bool hasAnnotationViews);
  void reset() override;

  /// The problems that the status bits say, one text each, in display
  /// order; the sub-tree ones only when `selected`.
  static QStringList statusTexts(std::uint32_t statusBits, bool selected);

  int getLevel() const { return mLevel; }
  std::uint32_t getStatusBits() const { return mStatusBits; }

public slots:
  void onSelectedTreeLevelChanged(int pTreeLevelIndex);
  void on_partNameButton_clicked();
  void on_mPushButtonAnnot_clicked();
  void onAnnotationViewsChanged();

private:
  void updateStatusToolTip(bool selected);
  /// With automatic annotations: the views up to this level, unless those
  /// are the ones shown already (a header is filled on every layout).
  void showAutomaticAnnotations();

  std::unique_ptr<Ui::MetadataPartHeaderWidget> mUi;
  kal::qzDMIApplication* mApplication = nullptr;
  std::uint32_t mStatusBits = 0;
  int mLevel = -1;
};

} // namespace kv::client
