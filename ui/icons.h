// The pictures held in the program: the 24 file-type icons of the disk list and the tray icon.
#pragma once

#include <QIcon>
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

// The 16 x 16 tray icon with transparency. GUI thread only.
QPixmap TrayPixmap();
QIcon TrayIcon();

// Registers the compiled-in resources (":/icons/...", ":/sounds/...") with Qt. The resource
// data lives in a static library, whose unreferenced objects the linker would drop; every
// reader of the resources calls this first. Idempotent and thread-safe; needs no application.
void EnsureResourcesLoaded();

}  // namespace qitong::ui
