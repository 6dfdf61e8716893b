#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QTableWidgetItem>

namespace kv {

/// A date cell of the manage page's build table: it shows a readable date
/// and sorts by the unsigned number in its user data (Qt::UserRole), a
/// count of seconds or a day number. A cell without that number sorts after
/// every cell that has one. Owned by its table; GUI thread only.
class LUMERISHUBTRAY_EXPORT DateTableWidgetItem : public QTableWidgetItem {
public:
  DateTableWidgetItem() = default;

  bool operator<(const QTableWidgetItem& other) const override;
};

} // namespace kv
