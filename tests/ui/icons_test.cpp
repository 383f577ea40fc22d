// Tests of the compiled-in file-type icons and the tray icon.
#include <QtTest>

#include <QImage>
#include <QPixmap>

#include "ui/icons.h"

using namespace qitong::ui;

class IconsTest : public QObject {
  Q_OBJECT

 private slots:
  void allFileTypeIconsAreSixtyPixelsOnWhite() {
    for (int index = 0; index < kFileTypeIconCount; ++index) {
      const QImage image = FileTypePixmap(index).toImage();
      QVERIFY2(!image.isNull(), qPrintable(QStringLiteral("icon %1 missing").arg(index)));
      QCOMPARE(image.size(), QSize(60, 60));
      for (const QPoint corner : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 59), QPoint(59, 59)}) {
        QCOMPARE(image.pixelColor(corner), QColor(Qt::white));
      }
      QVERIFY(!FileTypeIcon(index).isNull());
    }
  }

  void fileTypeIconsDifferFromEachOther() {
    QList<QImage> images;
    for (int index = 0; index < kFileTypeIconCount; ++index) {
      images.append(FileTypePixmap(index).toImage().convertToFormat(QImage::Format_RGB32));
    }
    for (int a = 0; a < images.size(); ++a) {
      for (int b = a + 1; b < images.size(); ++b) {
        QVERIFY2(images[a] != images[b], qPrintable(QStringLiteral("%1 == %2").arg(a).arg(b)));
      }
    }
  }

  void indexOutsideTheTableShowsTheGenericFileIcon() {
    const QImage generic = FileTypePixmap(kGenericFileIcon).toImage();
    for (int index : {-1, kFileTypeIconCount, 1000}) {
      QCOMPARE(FileTypePixmap(index).toImage(), generic);
    }
  }

  void trayIconIsSixteenPixelsWithTransparency() {
    const QImage image = TrayPixmap().toImage();
    QCOMPARE(image.size(), QSize(16, 16));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(8, 9).alpha(), 255);
    QVERIFY(!TrayIcon().isNull());
  }
};

QTEST_MAIN(IconsTest)
#include "icons_test.moc"
