// The application-wide watch for clicks on labels with a buddy.
#include "ui/label_focus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace qitong::ui {

namespace {

class LabelClickFocus final : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Sees the events of every object in the application's thread, so the type is tested first; that
  // test also makes the cast to QMouseEvent valid.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* label = qobject_cast<QLabel*>(watched);
      const auto* click = static_cast<QMouseEvent*>(event);
      if (label != nullptr && click->button() == Qt::LeftButton) {
        QWidget* field = label->buddy();
        // Qt sends the release to the label that was pressed even if the pointer has left it; the
        // position test ignores such a click.
        if (field != nullptr && field->isEnabled() && field->isVisible() &&
            label->rect().contains(click->position().toPoint())) {
          field->setFocus(Qt::MouseFocusReason);
        }
      }
    }
    return false;
  }
};

}  // namespace

void FocusFieldsOnLabelClicks() {
  // The application owns the filter. When it is destroyed this pointer turns null, so a later
  // application object gets its own filter.
  static QPointer<LabelClickFocus> installed;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || !installed.isNull()) return;
  installed = new LabelClickFocus(app);
  app->installEventFilter(installed);
}

}  // namespace qitong::ui
