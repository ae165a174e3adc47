// The device list's context menu: copy the selected rows, export the list to CSV (the rows
// of `vexlor-cli search --csv`, from the shared layer), tick exactly the devices of the last batch
// that failed, so that the batch can be repeated on them (also a button above the list).
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMenu>

#include "app/batch_controller.h"
#include "app/vexlor_dlg.h"
#include "app/window_texts.h"
#include "frontend/device_lookup.h"
#include "frontend/device_rows.h"
#include "frontend/list_actions.h"
#include "guikit/device_list_view.h"
#include "guikit/device_table_model.h"
#include "guikit/file_dialog.h"
#include "maintenance/update_info.h"

namespace vexlor::app {

void CVexlorDlg::showListMenu(const QPoint& pos) {
    QMenu menu(this);
    menu.setObjectName("deviceListMenu");
    QAction* copy = menu.addAction(GetWindowText(WindowText::MenuCopy, m_nUiLanguage));
    copy->setEnabled(m_list->selectionModel()->hasSelection());
    QAction* csv = menu.addAction(GetWindowText(WindowText::MenuExportCsv, m_nUiLanguage));
    csv->setEnabled(m_model->rowCount() > 0);
    QAction* failed = menu.addAction(GetWindowText(WindowText::MenuTickFailed, m_nUiLanguage));
    failed->setEnabled(canTickFailed());
    connect(copy, &QAction::triggered, this, &CVexlorDlg::copySelectedRows);
    connect(csv, &QAction::triggered, this, &CVexlorDlg::exportCsv);
    connect(failed, &QAction::triggered, this, &CVexlorDlg::tickFailed);
    menu.exec(m_list->viewport()->mapToGlobal(pos));
}

void CVexlorDlg::copySelectedRows() {
    std::vector<frontend::Row> rows;
    for (int r : m_list->selectedSourceRows()) {  // in the order shown
        frontend::Row& cells = rows.emplace_back();
        for (int c = 0; c < m_model->columnCount(); ++c)
            cells.push_back(
                m_model->data(m_model->index(r, c), Qt::DisplayRole).toString().toStdString());
    }
    QApplication::clipboard()->setText(QString::fromStdString(frontend::RowsAsText(rows)));
}

void CVexlorDlg::exportCsv() {
    const QString path = gui::CFileDialog::getSaveFileName(this, {}, "CSV (*.csv)");
    if (path.isEmpty()) return;
    if (!frontend::SaveListCsv(path.toStdString(), m_model->devices()))
        showMessage(GetWindowText(WindowText::ExportFailed, m_nUiLanguage).arg(path));
}

bool CVexlorDlg::canTickFailed() const {
    if (m_batch->busy()) return false;
    for (const std::string& mac : m_statuses.failedMacs())
        if (!m_rowsByMac.rowsWith(mac).empty()) return true;
    return false;
}

void CVexlorDlg::tickFailed() {
    if (m_batch->busy()) return;
    {
        const QSignalBlocker block(m_selectAll);
        m_selectAll->setChecked(false);
    }
    m_model->setAllTicked(false);
    // By MAC: the list may have been searched again since the batch.
    std::vector<int> rows;
    for (size_t row : m_statuses.failedRows(m_model->devices())) rows.push_back(int(row));
    m_model->setTickedRows(rows, true);
}

}  // namespace vexlor::app
