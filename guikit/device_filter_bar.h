#pragma once
// The bar above a device list that filters it by type, version or text and shows the counts
// (devices shown of those listed, their types and versions). The rule and the counts are the
// shared layer's (frontend/fleet_summary.h); the bar only offers and shows them.
#include <QWidget>

#include "frontend/fleet_summary.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace vexlor::gui {

class CDeviceListView;
class CDeviceTableModel;

class CDeviceFilterBar : public QWidget {
    Q_OBJECT
  public:
    CDeviceFilterBar(CDeviceListView* view, CDeviceTableModel* model, QWidget* parent = nullptr);
    void setLanguage(int language);
    const frontend::DeviceFilter& filter() const { return m_filter; }
    // Entries of the boxes from the listed devices (a chosen one stays until the user changes
    // it) and the counts; follows the model's resets by itself.
    void refresh();
    QString countsText() const;

  signals:
    void filterChanged();

  private:
    void apply();
    void fillBox(QComboBox* box, std::vector<std::string> entries, const std::string& chosen,
                 const QString& all);

    CDeviceListView* m_view;
    CDeviceTableModel* m_model;
    int m_language = 1;
    frontend::DeviceFilter m_filter;
    QLabel* m_label = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_version = nullptr;
    QLineEdit* m_text = nullptr;
    QLabel* m_counts = nullptr;
};

}  // namespace vexlor::gui
