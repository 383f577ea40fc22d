// The pictures held in the program: the 24 file-type icons of the disk list and the tray icon.
#pragma once

#include <QIcon>
#include <QPalette>
#include <QPixmap>

namespace qitong::ui {

// Number of file-type icons; valid indexes are 0 .. kFileTypeIconCount - 1 (0 is the folder,
// 20 the generic file, as the listing's icon index defines).
inline constexpr int kFileTypeIconCount = 24;

// Index of the picture used for any file no rule matches; also what an invalid index shows.
inline constexpr int kGenericFileIcon = 20;

// The 60 x 60 picture (white background) of file-type icon `index`. An index outside
// 0 .. kFileTypeIconCount - 1 gives the generic file picture, so a list never shows a hole.
// GUI thread only, after the QGuiApplication exists. Decoded pictures are shared through
// QPixmapCache, so calling this per row is cheap.
QPixmap FileTypePixmap(int index);

// FileTypePixmap as an icon (same rules).
QIcon FileTypeIcon(int index);

// The tray icon at every panel size (16 to 64 pixels: 1x and 2x panels get a picture of their
// own instead of a scaled one): a blue cloud with a down arrow, with a dark rim for a light panel
// or a white rim for a dark one. GUI thread only.
QIcon TrayIcon(bool darkPanel);

// Whether a palette is a dark one (its window colour darker than middle grey): the tray takes the
// variant with the white rim then, and takes the other again when the palette changes.
bool IsDarkPalette(const QPalette& palette);

// The program's icon, as the desktop entry names it ("cn.qitong.disk" in the icon theme, where
// the program is installed), else the same picture held in the program at 16 to 256 pixels.
// Every window of the program carries it. GUI thread only.
QIcon AppIcon();

// Registers the compiled-in resources (":/icons/...", ":/sounds/...") with Qt. The resource
// data lives in a static library, whose unreferenced objects the linker would drop; every
// reader of the resources calls this first. Idempotent and thread-safe; needs no application.
void EnsureResourcesLoaded();

}  // namespace qitong::ui
