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

    // The first message box of the UI thread (a "#32770" window other than `except`).
    HWND findBox(HWND except = nullptr) const;
    // The text a message box shows; its buttons are not part of it.
    static std::string boxText(HWND box);
    // Presses `browseId` and chooses `path` in the open-file dialog it opens; empty, or what
    // went wrong.
    std::string chooseFile(int browseId, const std::string& path) const;
    // Selects a row of a list view, as a click on it does.
    void selectRow(int listId, int row) const;
    // Waits for a message box and closes it with OK; its text, or nullopt when none came.
    std::optional<std::string> takeBox(std::chrono::milliseconds limit = 20s) const;

  private:
    HWND m_window;
    DWORD m_thread;
};

std::string Narrow(const std::wstring& wide);

}  // namespace vexlor::testing
