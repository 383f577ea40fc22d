// Loading the file-type icons and the tray icon from the compiled-in resources.
#include "ui/icons.h"

#include <QString>

#include <mutex>

// Q_INIT_RESOURCE must be expanded outside any namespace.
static void InitQitongResources() { Q_INIT_RESOURCE(resources); }

namespace qitong::ui {

void EnsureResourcesLoaded() {
  static std::once_flag once;
  // A second thread arriving here waits until the first has finished registering, so no caller
  // goes on to open a resource path too early.
  std::call_once(once, [] { InitQitongResources(); });
}

namespace {

QPixmap LoadPixmap(const QString& path) {
  EnsureResourcesLoaded();
  QPixmap pixmap;
  // A path that cannot be loaded leaves the pixmap null, and it is returned that way without an
  // error.
  pixmap.load(path);  // QPixmap::load keeps decoded files in QPixmapCache
  return pixmap;
}

}  // namespace

QPixmap FileTypePixmap(int index) {
  if (index < 0 || index >= kFileTypeIconCount) index = kGenericFileIcon;
  // The index is padded to two digits: 3 gives ":/icons/type_03.png" and 20 gives
  // ":/icons/type_20.png".
  return LoadPixmap(QStringLiteral(":/icons/type_%1.png").arg(index, 2, 10, QLatin1Char('0')));
}

QIcon FileTypeIcon(int index) { return QIcon(FileTypePixmap(index)); }

QIcon TrayIcon(bool darkPanel) {
  QIcon icon;
  const QString variant = darkPanel ? QStringLiteral("dark") : QStringLiteral("light");
  for (const int size : {16, 22, 24, 32, 44, 48, 64}) {
    icon.addPixmap(LoadPixmap(QStringLiteral(":/icons/tray_%1_%2.png").arg(variant).arg(size)));
  }
  return icon;
}

bool IsDarkPalette(const QPalette& palette) {
  // Lightness runs from 0 to 255, so 127 counts as dark and 128 does not.
  return palette.color(QPalette::Window).lightness() < 128;
}

QIcon AppIcon() {
  // Built on the first call, not at static initialisation, because a QPixmap needs the
  // QGuiApplication to exist.
  static const QIcon held = [] {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      icon.addPixmap(LoadPixmap(QStringLiteral(":/icons/app_%1.png").arg(size)));
    }
    return icon;
  }();
  return QIcon::fromTheme(QStringLiteral("cn.qitong.disk"), held);
}

}  // namespace qitong::ui
