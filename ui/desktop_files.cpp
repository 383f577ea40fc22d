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

std::function<void(const QString&, const QString&)>& TestDesktop() {
  static std::function<void(const QString&, const QString&)> desktop;
  return desktop;
}

void OpenFolderOf(const QString& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace

bool RevealInFolder(const std::string& path) {
  if (!transfer::FileExists(path)) return false;
  const QString local = QFileInfo(ToQString(path)).absoluteFilePath();
  if (TestDesktop()) {
    TestDesktop()(QStringLiteral("reveal"), local);
    return true;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    OpenFolderOf(local);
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
                   [local](QDBusPendingCallWatcher* finished) {
                     if (QDBusPendingReply<> reply = *finished; reply.isError()) {
                       OpenFolderOf(local);
                     }
                     finished->deleteLater();
                   });
  return true;
}

bool OpenLocalPath(const std::string& path) {
  if (!transfer::FileExists(path)) return false;
  const QString local = QFileInfo(ToQString(path)).absoluteFilePath();
  if (TestDesktop()) {
    TestDesktop()(QStringLiteral("open"), local);
    return true;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(local));
  return true;
}

void SetDesktopForTesting(std::function<void(const QString& action, const QString& path)> desktop) {
  TestDesktop() = std::move(desktop);
}

}  // namespace qitong::ui
