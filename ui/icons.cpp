// Loading the file-type icons and the tray icon from the compiled-in resources.
#include "ui/icons.h"

#include <QString>

#include <mutex>

// Q_INIT_RESOURCE must be expanded outside any namespace.
static void InitQitongResources() { Q_INIT_RESOURCE(resources); }

namespace qitong::ui {

void EnsureResourcesLoaded() {
  static std::once_flag once;
  std::call_once(once, [] { InitQitongResources(); });
}

namespace {

QPixmap LoadPixmap(const QString& path) {
  EnsureResourcesLoaded();
  QPixmap pixmap;
  pixmap.load(path);  // QPixmap::load keeps decoded files in QPixmapCache
  return pixmap;
}

}  // namespace

QPixmap FileTypePixmap(int index) {
  if (index < 0 || index >= kFileTypeIconCount) index = kGenericFileIcon;
  return LoadPixmap(QStringLiteral(":/icons/type_%1.png").arg(index, 2, 10, QLatin1Char('0')));
}

QIcon FileTypeIcon(int index) { return QIcon(FileTypePixmap(index)); }

QPixmap TrayPixmap() { return LoadPixmap(QStringLiteral(":/icons/tray.png")); }

QIcon TrayIcon() { return QIcon(TrayPixmap()); }

}  // namespace qitong::ui
