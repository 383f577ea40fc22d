// DropTarget: 拖放对象1, which takes files dropped from the desktop onto a widget.
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

class QWidget;

namespace qitong::ui {

// Watches `target` (which it makes accept drops) and reports the local files dropped on it.
// Drags that carry no local file are refused. GUI thread only.
class DropTarget : public QObject {
  Q_OBJECT
 public:
  explicit DropTarget(QWidget* target);

  // Watches `widget` too (which it makes accept drops); what is dropped there is reported the
  // same way.
  void Watch(QWidget* widget);

 signals:
  // The dropped addresses, local files only, in the order of the drop.
  void FilesDropped(const QList<QUrl>& files);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qitong::ui
