#pragma once
// Works a window of another thread by its window messages, as a user would: presses buttons,
// picks combo box entries, ticks list rows, reads the list's cells and the message boxes'
// texts. Every wait polls with a bounded deadline.
#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexlor::testing {

using namespace std::chrono_literals;

// Polls `done` until it holds or `limit` passes; true when it held.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s);

class WindowDriver {
  public:
    WindowDriver(HWND window, DWORD uiThread) : m_window(window), m_thread(uiThread) {}

    HWND control(int id) const { return GetDlgItem(m_window, id); }
    std::string text(int id) const;
    // An IP address control's address, empty when a field is blank.
    std::string address(int id) const;
    bool enabled(int id) const { return IsWindowEnabled(control(id)) != 0; }
    // Posted, like a click: the driver never waits for what the click opens. False when the
    // button is disabled (nothing is pressed).
    bool press(int id) const;
    void pick(int comboId, int index) const;
    void tick(int buttonId, bool ticked) const;

    int rows(int listId) const;
    std::string cell(int listId, int row, int column) const;
    void tickRow(int listId, int row, bool ticked) const;
    bool checked(int listId, int row) const;

    // The first message box of the UI thread (a "#32770" window other than `except`).
    HWND findBox(HWND except = nullptr) const;
    // The text a message box shows; its buttons are not part of it.
    static std::string boxText(HWND box);
    // Presses `browseId` and chooses `path` in the open-file dialog it opens; empty, or what
    // went wrong.
    std::string chooseFile(int browseId, const std::string& path) const;
    // Chooses `path` in the file dialog that is open or comes; empty, or what went wrong.
    std::string fillFileDialog(const std::string& path) const;
    // Selects a row of a list view, as a click on it does.
    void selectRow(int listId, int row) const;
    // A left click on a cell of a list view (with Shift held: `shift`), as the mouse sends it.
    void clickCell(int listId, int row, int column, bool shift = false) const;
    // A left click on a column's header.
    void clickHeader(int listId, int column) const;
    struct MenuEntry {
        UINT id = 0;
        std::string text;
        bool enabled = false;
    };
    // Opens the list's context menu (as the menu key does); its popup window, null when none
    // came.
    HWND openContextMenu(int listId) const;
    // Opens the list's context menu, reads its entries and closes it with Escape; empty when
    // no menu came.
    std::vector<MenuEntry> contextMenu(int listId) const;
    // Waits for a message box and closes it with `answer`; its text, or nullopt when none came.
    std::optional<std::string> takeBox(std::chrono::milliseconds limit = 20s,
                                       int answer = IDOK) const;

  private:
    HWND m_window;
    DWORD m_thread;
};

std::string Narrow(const std::wstring& wide);

}  // namespace vexlor::testing
