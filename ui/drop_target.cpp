// DropTarget: drag-and-drop events of the watched widget turned into a list of local files.
#include "ui/drop_target.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace qitong::ui {

namespace {

// Decides whether a drag over a watched widget is welcome and reports the files once they are
// dropped. The event filter runs each drag and drop payload through LocalFiles, so a drag is
// accepted by the same test that later fills the signal. Two local files and a web link, for
// example, yield two entries.
QList<QUrl> LocalFiles(const QMimeData* data) {
  QList<QUrl> files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files.push_back(url);
  }
  return files;
}

}  // namespace

DropTarget::DropTarget(QWidget* target) : QObject(target) {
  setObjectName(QStringLiteral("拖放对象1"));
  Watch(target);
}

void DropTarget::Watch(QWidget* widget) {
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so this one cast serves both cases.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (LocalFiles(drag->mimeData()).isEmpty()) {
        drag->ignore();
      } else {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QList<QUrl> files = LocalFiles(drop->mimeData());
      if (files.isEmpty()) {
        drop->ignore();
        return true;
      }
      // Copy is forced so that the drag source does not treat the drop as a move and remove its
      // originals.
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      emit FilesDropped(files);
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace qitong::ui
