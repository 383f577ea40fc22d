// Window geometry: the configuration values and the clamping to the screen.
#include "ui/window_geometry.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <optional>

#include "core/config.h"
#include "core/text.h"
#include "ui/text_codec.h"

namespace qitong::ui {

namespace {

std::string SectionName() { return core::Utf8ToGbk(kWindowGeometrySection); }

// Keeps [start, start + length) inside [low, high); a length beyond the range starts at `low`.
int Inside(int start, int length, int low, int high) {
  if (start + length > high) start = high - length;
  return std::max(start, low);
}

// The geometry stored for the window named `objectName`; nullopt when none is stored or the
// value is not four numbers with a positive size.
std::optional<QRect> StoredWindowGeometry(const QString& objectName) {
  if (objectName.isEmpty()) return std::nullopt;
  const QString value =
      ToQString(core::ReadConfigValue(SectionName(), FromQString(objectName), ""));
  const QStringList parts = value.split(QLatin1Char(','));
  if (parts.size() != 4) return std::nullopt;
  int numbers[4] = {};
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    numbers[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
  }
  if (numbers[2] <= 0 || numbers[3] <= 0) return std::nullopt;
  return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

}  // namespace

QRect FitIntoArea(const QRect& rect, const QRect& available, QSize minimum, QSize maximum) {
  const QSize largest = maximum.boundedTo(available.size()).expandedTo(minimum);
  const QSize size = rect.size().expandedTo(minimum).boundedTo(largest);
  return QRect(Inside(rect.x(), size.width(), available.left(), available.right() + 1),
               Inside(rect.y(), size.height(), available.top(), available.bottom() + 1),
               size.width(), size.height());
}

void StoreWindowGeometry(const QWidget& window) {
  if (window.objectName().isEmpty() || window.isMinimized() || window.isMaximized() ||
      window.isFullScreen()) {
    return;
  }
  const QString value = QStringLiteral("%1,%2,%3,%4")
                            .arg(window.x())
                            .arg(window.y())
                            .arg(window.width())
                            .arg(window.height());
  const std::string key = FromQString(window.objectName());
  // The configuration file is rewritten only when the window moved or changed its size.
  if (core::ReadConfigValue(SectionName(), key, {}) == FromQString(value)) return;
  core::WriteConfigValue(SectionName(), key, FromQString(value));
}

bool RestoreWindowGeometry(QWidget& window) {
  const std::optional<QRect> stored = StoredWindowGeometry(window.objectName());
  if (!stored) return false;
  QScreen* screen = QGuiApplication::screenAt(stored->center());
  if (screen == nullptr) screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect available = screen != nullptr ? screen->availableGeometry() : *stored;
  const QRect placed =
      FitIntoArea(*stored, available, window.minimumSize(), window.maximumSize());
  window.move(placed.topLeft());
  window.resize(placed.size());
  return true;
}

}  // namespace qitong::ui
