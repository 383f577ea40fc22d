// The application-wide event filter behind the common window behaviour.
#include "ui/window_behaviour.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "ui/window_geometry.h"

namespace qitong::ui {

namespace {

// Dynamic properties kept on the widgets.
constexpr const char* kRestoredProperty = "qitongGeometryRestored";
constexpr const char* kReadOnlyLookProperty = "qitongReadOnlyLook";
constexpr const char* kLabelledProperty = "qitongFieldsLabelled";

bool KeepsGeometry(const QWidget& window) {
  if (!window.isWindow()) return false;
  const Qt::WindowType type = window.windowType();
  if (type != Qt::Window && type != Qt::Dialog) return false;
  const QString name = window.objectName();
  return name.endsWith(QStringLiteral("Window")) && name != QStringLiteral("MainWindow");
}

bool IsTextField(const QObject* object) {
  return qobject_cast<const QLineEdit*>(object) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(object) != nullptr ||
         qobject_cast<const QTextEdit*>(object) != nullptr;
}

bool IsField(const QWidget* widget) {
  return IsTextField(widget) || qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
         qobject_cast<const QComboBox*>(widget) != nullptr ||
         qobject_cast<const QAbstractItemView*>(widget) != nullptr;
}

bool IsReadOnly(const QWidget* field) {
  if (auto* line = qobject_cast<const QLineEdit*>(field)) return line->isReadOnly();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(field)) return plain->isReadOnly();
  if (auto* rich = qobject_cast<const QTextEdit*>(field)) return rich->isReadOnly();
  return false;
}

// The label that describes `field`: a sibling label with text that ends within a few pixels
// left of it and shares its line, or one that starts near its left edge just above it.
QLabel* LabelBeside(QWidget* field) {
  QWidget* parent = field->parentWidget();
  if (parent == nullptr) return nullptr;
  const QRect place = field->geometry();
  QLabel* best = nullptr;
  int bestDistance = 0;
  for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (label->text().trimmed().isEmpty() || label->buddy() != nullptr) continue;
    const QRect at = label->geometry();
    int distance = -1;
    const int sharedHeight =
        std::min(at.bottom(), place.bottom()) - std::max(at.top(), place.top());
    if (sharedHeight > 0 && at.right() < place.left() && place.left() - at.right() <= 24) {
      distance = place.left() - at.right();
    } else if (at.bottom() < place.top() && place.top() - at.bottom() <= 16 &&
               std::abs(at.left() - place.left()) <= 12) {
      distance = place.top() - at.bottom();
    }
    if (distance >= 0 && (best == nullptr || distance < bestDistance)) {
      best = label;
      bestDistance = distance;
    }
  }
  return best;
}

bool HasBuddyLabel(const QWidget* field) {
  QWidget* parent = field->parentWidget();
  if (parent == nullptr) return false;
  for (const QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (label->buddy() == field) return true;
  }
  return false;
}

// The read-only look for one field, after each change of its read-only state: the window's
// background colour for a read-only field, the normal look back once it is editable again.
void ApplyReadOnlyLook(QWidget* field) {
  const bool readOnly = IsReadOnly(field);
  const bool looksReadOnly = field->property(kReadOnlyLookProperty).toBool();
  if (readOnly) {
    // The colour behind the window's labels says "nothing to type here"; the text keeps its
    // colour, so it reads as well as before.
    const QWidget* parent = field->parentWidget();
    QPalette palette = field->palette();
    const QPalette around = parent != nullptr ? parent->palette() : QApplication::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::Base, around.color(group, QPalette::Window));
    }
    field->setPalette(palette);
    field->setProperty(kReadOnlyLookProperty, true);
    // A read-only text box can still be selected and copied from the keyboard.
    const Qt::TextInteractionFlags selectable =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
      plain->setTextInteractionFlags(plain->textInteractionFlags() | selectable);
    } else if (auto* rich = qobject_cast<QTextEdit*>(field)) {
      rich->setTextInteractionFlags(rich->textInteractionFlags() | selectable);
    }
  } else if (looksReadOnly) {
    field->setPalette(QPalette());
    field->setProperty(kReadOnlyLookProperty, false);
  }
}

// The buddy pass for one window, on its first show.
void LabelUnnamedFields(QWidget* window) {
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!IsField(widget) || !widget->accessibleName().isEmpty() || HasBuddyLabel(widget)) {
      continue;
    }
    // A list view's viewport or a spin box's line edit is part of another field.
    if (IsField(widget->parentWidget()) ||
        (widget->parentWidget() != nullptr && IsField(widget->parentWidget()->parentWidget()))) {
      continue;
    }
    if (QLabel* label = LabelBeside(widget)) label->setBuddy(widget);
  }
}

class WindowBehaviour : public QObject {
 public:
  explicit WindowBehaviour(QObject* parent) : QObject(parent) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
        if (watched->isWidgetType()) WindowShown(static_cast<QWidget*>(watched));
        break;
      case QEvent::Hide:
        if (watched->isWidgetType() && !event->spontaneous()) {
          WindowHidden(static_cast<QWidget*>(watched));
        }
        break;
      case QEvent::Polish:
      case QEvent::ReadOnlyChange:
        if (IsTextField(watched)) ApplyLook(static_cast<QWidget*>(watched));
        break;
      case QEvent::ApplicationPaletteChange:
      case QEvent::PaletteChange:
        // New colours for the desktop (another theme) or for the window: the read-only field's
        // background was copied from the window and does not follow by itself. It is copied
        // again once the window has its new palette, which may come after the field's event.
        if (!applyingLook_ && IsTextField(watched) &&
            watched->property(kReadOnlyLookProperty).toBool()) {
          auto* field = static_cast<QWidget*>(watched);
          QMetaObject::invokeMethod(
              field, [field] { ApplyLook(field); }, Qt::QueuedConnection);
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static void WindowShown(QWidget* window) {
    if (!window->isWindow()) return;
    if (!window->property(kLabelledProperty).toBool()) {
      window->setProperty(kLabelledProperty, true);
      LabelUnnamedFields(window);
    }
    if (!KeepsGeometry(*window) || window->property(kRestoredProperty).toBool()) return;
    window->setProperty(kRestoredProperty, true);
    RestoreWindowGeometry(*window);
  }

  // The read-only look, without taking the palette change it makes for one to react to.
  static void ApplyLook(QWidget* field) {
    applyingLook_ = true;
    ApplyReadOnlyLook(field);
    applyingLook_ = false;
  }

  static void WindowHidden(QWidget* window) {
    // Only a window that has been shown here: one hidden before it ever showed has no
    // geometry of the user's.
    if (!window->isWindow() || !window->property(kRestoredProperty).toBool()) return;
    if (!KeepsGeometry(*window)) return;
    StoreWindowGeometry(*window);
  }

  static inline bool applyingLook_ = false;
};

WindowBehaviour* installed = nullptr;

}  // namespace

void InstallWindowBehaviour() {
  if (installed != nullptr || QApplication::instance() == nullptr) return;
  installed = new WindowBehaviour(QApplication::instance());
  QObject::connect(installed, &QObject::destroyed, [] { installed = nullptr; });
  QApplication::instance()->installEventFilter(installed);
}

}  // namespace qitong::ui
