// The main window's services that every other window uses: toast, clipboard, tab captions,
// opening addresses in the browser, maximising and showing the main window.
#pragma once

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace qitong::ui {

// All of these run on the GUI thread. Those that need the main window do nothing while none
// exists. Texts given as std::string are code page 936.

// A toast at the screen position (x, y); with x and y both 0, 100 pixels left of the main
// window's horizontal centre and 100 pixels below its vertical centre.
void ShowToast(int x, int y, const std::string& text);
void ShowToast(int x, int y, const QString& text);

// Puts the text on the clipboard. Failures are silent.
void SetClipboardText(const std::string& text);

// The caption of page 1 or 2 of 选择夹_网盘: `word` followed by the decimal count.
void SetTabCount(int page, const std::string& word, int count);

// Opens the address in the desktop's default browser; the result is ignored.
void OpenInBrowser(const std::string& url);

// Brings the window to the foreground and maximises it.
void MaximiseWindow(QWidget* window);

// Makes the main window visible if it is hidden, then restores it if it is minimised.
void ShowMainWindow();

// Replaces what OpenInBrowser does (tests record the address instead of starting a browser);
// an empty function restores the desktop's browser.
void SetBrowserOpenerForTesting(std::function<void(const QString& url)> opener);

}  // namespace qitong::ui
