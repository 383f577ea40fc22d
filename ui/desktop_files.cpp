// RevealInFolder and OpenLocalPath on the freedesktop file-manager interface and Qt's URL opener.
#include "ui/desktop_files.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "transfer/local_paths.h"
#include "ui/text_codec.h"

namespace qitong::ui {

namespace {

std::function<bool(const QString&, const QString&)>& TestDesktop() {
  static std::function<bool(const QString&, const QString&)> desktop;
  return desktop;
}

// Qt's opener answers false when the desktop has no application for the address.
void OpenUrl(const QString& local, const std::function<void()>& refused) {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(local)) && refused) refused();
}

}  // namespace

bool RevealInFolder(const std::string& path, std::function<void()> refused) {
  if (!transfer::FileExists(path)) return false;
  const QString local = QFileInfo(ToQString(path)).absoluteFilePath();
  if (TestDesktop()) {
    if (!TestDesktop()(QStringLiteral("reveal"), local) && refused) refused();
    return true;
  }
  const QString folder = QFileInfo(local).absolutePath();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    OpenUrl(folder, refused);
    return true;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(local).toString()} << QString();
  // Asynchronous: a file manager started on demand may take a while to answer. Without one on
  // the bus the call fails and the folder is opened instead.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [folder, refused](QDBusPendingCallWatcher* finished) {
                     if (QDBusPendingReply<> reply = *finished; reply.isError()) {
                       OpenUrl(folder, refused);
                     }
                     finished->deleteLater();
                   });
  return true;
}

bool OpenLocalPath(const std::string& path, std::function<void()> refused) {
  if (!transfer::FileExists(path)) return false;
  const QString local = QFileInfo(ToQString(path)).absoluteFilePath();
  if (TestDesktop()) {
    if (!TestDesktop()(QStringLiteral("open"), local) && refused) refused();
    return true;
  }
  OpenUrl(local, refused);
  return true;
}

void SetDesktopForTesting(std::function<bool(const QString& action, const QString& path)> desktop) {
  TestDesktop() = std::move(desktop);
}

}  // namespace qitong::ui
