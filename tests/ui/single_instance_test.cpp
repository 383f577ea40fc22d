// Tests of the single-instance marker against hostile peers: a peer that floods the socket, and,
// without a runtime directory, another user who made the folders of the marker first.
#include <QtTest>

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QSysInfo>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "ui/single_instance.h"
#include "window_test_support.h"

using namespace qitong::ui;

namespace {

// Runs `work` in a child process as the user "nobody"; true when the child reported success.
bool AsNobody(const std::function<bool()>& work) {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    const bool ok = ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0 && work();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Environment variables set for one test and restored afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray* value) : name_(name) {
    had_ = qEnvironmentVariableIsSet(name);
    old_ = qgetenv(name);
    if (value != nullptr) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  QByteArray old_;
};

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { ReleaseSingleInstance(); }

  // A line that never ends is not buffered without bound: the peer is dropped, and the next
  // instance is still answered.
  void aPeerThatSendsMoreThanARequestIsDropped() {
    const QString name = QStringLiteral("flood-test");
    QVERIFY(EnsureSingleInstance(name));
    const QString path = InstanceSocketPath(name);
    QVERIFY(!path.isEmpty());

    QLocalSocket flood;
    flood.connectToServer(path);
    QVERIFY(flood.waitForConnected(2000));
    const QByteArray chunk(64 * 1024, 'x');
    for (int i = 0; i < 64 && flood.state() == QLocalSocket::ConnectedState; ++i) {
      flood.write(chunk);
      flood.waitForBytesWritten(50);
      QCoreApplication::processEvents();
    }
    QTRY_COMPARE(flood.state(), QLocalSocket::UnconnectedState);

    const int handled = RaiseRequestsHandled();
    QLocalSocket honest;
    honest.connectToServer(path);
    QVERIFY(honest.waitForConnected(2000));
    honest.write("raise\n");
    QVERIFY(honest.waitForBytesWritten(2000));
    QTRY_COMPARE(RaiseRequestsHandled(), handled + 1);
  }

  // Without XDG_RUNTIME_DIR, another user owns the runtime folder of this user's name and the
  // folder of this user's id, and has planted a lock of a live process in the shared temporary
  // folder: the program runs as the first instance (without a marker) rather than hand its raise
  // request to that user and end.
  void anotherUsersFoldersAreNeverTakenForTheMarker() {
    if (::geteuid() != 0) QSKIP("a second user needs a test run as root");
    QTemporaryDir shared;
    QVERIFY(shared.isValid());
    QVERIFY(::chmod(shared.path().toLocal8Bit().constData(), 01777) == 0);
    const QByteArray tmp = shared.path().toLocal8Bit();
    ScopedEnv tmpdir("TMPDIR", &tmp);
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);

    const QString name = QStringLiteral("forged-lock-test");
    const QByteArray digest =
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    const QByteArray lock = tmp + "/qitong-disk-" + digest + ".lock";
    const QByteArray lockText = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                QCoreApplication::applicationName().toUtf8() + '\n' +
                                QSysInfo::machineHostName().toUtf8() + '\n';
    const QByteArray runtimeOfRoot = tmp + "/runtime-root";
    const QByteArray ownFolder = tmp + "/qitong-disk-" + QByteArray::number(::geteuid());
    QVERIFY(AsNobody([&] {
      QFile file(QString::fromLocal8Bit(lock));
      return ::mkdir(runtimeOfRoot.constData(), 0700) == 0 &&
             ::mkdir(ownFolder.constData(), 0700) == 0 && file.open(QIODevice::WriteOnly) &&
             file.write(lockText) == lockText.size();
    }));

    QVERIFY(EnsureSingleInstance(name));
    QVERIFY(InstanceSocketPath(name).isEmpty());
  }

  // Without XDG_RUNTIME_DIR, where the runtime folder of this user's name is a link (whoever
  // made it), the marker goes to a folder of this user's own, made owner-only, where a later
  // instance finds it.
  void withoutARuntimeDirectoryTheMarkerGoesToAnOwnPrivateFolder() {
    QTemporaryDir shared;
    QVERIFY(shared.isValid());
    const QByteArray tmp = shared.path().toLocal8Bit();
    ScopedEnv tmpdir("TMPDIR", &tmp);
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    const passwd* self = ::getpwuid(::geteuid());
    QVERIFY(self != nullptr);
    const QByteArray elsewhere = tmp + "/elsewhere";
    QVERIFY(::mkdir(elsewhere.constData(), 0700) == 0);
    QVERIFY(::symlink(elsewhere.constData(), (tmp + "/runtime-" + self->pw_name).constData()) == 0);

    const QString name = QStringLiteral("own-folder-test");
    const QString path = InstanceSocketPath(name);
    const QString ownFolder =
        shared.path() + QStringLiteral("/qitong-disk-") + QString::number(::geteuid());
    QVERIFY2(path.startsWith(ownFolder + QLatin1Char('/')), qPrintable(path));
    struct stat info {};
    QVERIFY(::lstat(ownFolder.toLocal8Bit().constData(), &info) == 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    QVERIFY(EnsureSingleInstance(name));
    QLocalSocket later;
    later.connectToServer(path);
    QVERIFY(later.waitForConnected(2000));
  }
};

int main(int argc, char** argv) {
  qitong::testutil::PrepareWindowTestProcess();
  QApplication app(argc, argv);
  SingleInstanceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "single_instance_test.moc"
