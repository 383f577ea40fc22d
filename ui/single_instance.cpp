// Single instance: a lock file held for the process's life and a local socket for raise requests.
#include "ui/single_instance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <memory>

#include "platform/file_system.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/text_codec.h"

namespace qitong::ui {

namespace {

// "raise\n", or "raise <token>\n" with the activation token the desktop gave the second instance.
const QByteArray kRaiseRequest = QByteArrayLiteral("raise");

// The token with which a program the desktop started may take the focus under Wayland
// (xdg-activation): the launcher puts it in XDG_ACTIVATION_TOKEN. Only the first instance has a
// window, so the second one hands its token over with the request.
QByteArray OwnActivationToken() { return qgetenv("XDG_ACTIVATION_TOKEN"); }

// A token as a request may carry it: printable ASCII without spaces, at most 256 bytes.
bool UsableToken(const QByteArray& token) {
  if (token.isEmpty() || token.size() > 256) return false;
  for (const char c : token) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// The longest request, line end included: "raise", a space and a token of at most 256 bytes fit
// well within it.
constexpr qint64 kMaxRequestBytes = 4096;

int raiseRequestsHandled = 0;

// What the first instance holds.
struct InstanceMarker {
  std::unique_ptr<QLockFile> lock;
  std::unique_ptr<QLocalServer> server;
};

std::unique_ptr<InstanceMarker>& HeldMarker() {
  static std::unique_ptr<InstanceMarker> marker;
  return marker;
}

// The folder of the lock and the socket: the runtime directory is private to the user and lives
// as long as the user's session, as a session-wide marker should. Without one (su, cron, some
// ssh sessions and containers), or when it is not the user's own private folder, a folder of the
// user's own named with the user id (platform::PrivateMarkerDirectory), never a folder that other
// users share: there another user could plant a lock and a socket of their own and receive the
// raise requests. Empty when there is no such folder. A lock file and a local socket need no
// display server: the check works the same under Wayland, X11 or none.
QString MarkerDirectory() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return ToQString(platform::PrivateMarkerDirectory(FromQString(runtime)));
}

// The lock or socket path in `dir`. The name is hashed so that any text makes a valid file name.
QString MarkerPath(const QString& dir, const QString& name, const QString& suffix) {
  const QByteArray digest =
      QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
  return dir + QStringLiteral("/qitong-disk-") + QString::fromLatin1(digest) + suffix;
}

void AnswerRequests(QLocalServer& server) {
  QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
    while (QLocalSocket* peer = server.nextPendingConnection()) {
      QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      // Qt reads no more than this from the socket until the bytes are taken.
      peer->setReadBufferSize(kMaxRequestBytes);
      const auto handle = [peer] {
        if (!peer->canReadLine()) {
          // A request without its line end in the bytes a request may have is none: the peer
          // is dropped rather than kept waiting while it fills the memory.
          if (peer->bytesAvailable() >= kMaxRequestBytes) {
            peer->abort();
            peer->deleteLater();
          }
          return;
        }
        QByteArray line = peer->readLine(kMaxRequestBytes);
        if (line.endsWith('\n')) line.chop(1);
        if (line == kRaiseRequest || line.startsWith(kRaiseRequest + ' ')) {
          // Qt's Wayland plugin takes the token from the environment for the next activation
          // request: a compositor with focus-stealing prevention then lets the window come
          // forward, as it would for the program the user just started.
          const QByteArray token = line.mid(kRaiseRequest.size() + 1);
          if (UsableToken(token)) qputenv("XDG_ACTIVATION_TOKEN", token);
          RaiseWindow(WindowToRaise(), false);
          ++raiseRequestsHandled;
        }
        peer->disconnectFromServer();
      };
      QObject::connect(peer, &QLocalSocket::readyRead, peer, handle);
      handle();
    }
  });
}

// Second instance: tells the first one to raise its window. The first instance may hold the
// lock a moment before it listens, so connecting is tried for up to a second.
void AskFirstInstanceToRaise(const QString& socketPath) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(250)) {
      const QByteArray token = OwnActivationToken();
      socket.write(UsableToken(token) ? kRaiseRequest + ' ' + token + '\n' : kRaiseRequest + '\n');
      socket.waitForBytesWritten(1000);
      socket.disconnectFromServer();
      return;
    }
    QThread::msleep(50);
  }
}

}  // namespace

bool EnsureSingleInstance(const QString& name) {
  if (HeldMarker()) return true;
  auto marker = std::make_unique<InstanceMarker>();
  const QString dir = MarkerDirectory();
  if (dir.isEmpty()) {
    // No private place for the marker: run without one.
    HeldMarker() = std::move(marker);
    return true;
  }
  marker->lock = std::make_unique<QLockFile>(MarkerPath(dir, name, QStringLiteral(".lock")));
  // Only a live owner keeps the lock: a lock left by a process that died is taken over.
  marker->lock->setStaleLockTime(0);
  const QString socketPath = MarkerPath(dir, name, QStringLiteral(".sock"));
  if (!marker->lock->tryLock(0)) {
    if (marker->lock->error() == QLockFile::LockFailedError) {
      AskFirstInstanceToRaise(socketPath);
      return false;
    }
    // No place for the marker: run without one.
    HeldMarker() = std::move(marker);
    return true;
  }
  QLocalServer::removeServer(socketPath);
  marker->server = std::make_unique<QLocalServer>();
  marker->server->setSocketOptions(QLocalServer::UserAccessOption);
  if (marker->server->listen(socketPath)) AnswerRequests(*marker->server);
  HeldMarker() = std::move(marker);
  return true;
}

QString InstanceSocketPath(const QString& name) {
  const QString dir = MarkerDirectory();
  return dir.isEmpty() ? QString() : MarkerPath(dir, name, QStringLiteral(".sock"));
}

int RaiseRequestsHandled() { return raiseRequestsHandled; }

void ReleaseSingleInstance() { HeldMarker().reset(); }

QWidget* FindVisibleWindow() {
  const auto usable = [](QWidget* window) {
    return window != nullptr && window->isWindow() && window->isVisible() &&
           window->windowType() != Qt::ToolTip && window->windowType() != Qt::Popup;
  };
  if (QWidget* modal = QApplication::activeModalWidget(); usable(modal)) return modal;
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows) {
    if ((qobject_cast<LoginWindow*>(window) != nullptr ||
         qobject_cast<MainWindow*>(window) != nullptr) &&
        usable(window)) {
      return window;
    }
  }
  for (QWidget* window : windows) {
    if (usable(window)) return window;
  }
  return nullptr;
}

QWidget* WindowToRaise() {
  if (QWidget* visible = FindVisibleWindow()) return visible;
  // The main window closed to the tray: a second start is the user asking for it, as a click
  // on the tray icon would be.
  return MainWindow::Instance();
}

void RaiseWindow(QWidget* window, bool topmost) {
  if (window == nullptr) return;
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
  const bool onTop = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  if (onTop != topmost) {
    window->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    window->show();  // changing the flags hides a window
  }
}

}  // namespace qitong::ui
