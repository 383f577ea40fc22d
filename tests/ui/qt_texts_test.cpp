// Qt's own windows speak Chinese, whatever locale the process was started under.
#include <QtTest>

#include <QDate>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QAbstractProxyModel>
#include <QTemporaryDir>
#include <QLocale>
#include <QPushButton>

#include "ui/qt_texts.h"

class QtTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void qtsButtonsSizesAndDatesReadInChinese() {
    QVERIFY(qitong::ui::InstallQtChineseTexts(this));
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    const QString size = QLocale().formattedDataSize(0);
    QVERIFY2(!size.contains(QStringLiteral("bytes")), qPrintable(size));
    const QString date = QLocale().toString(QDate(2027, 1, 3), QLocale::LongFormat);
    QVERIFY2(date.contains(QStringLiteral("2027年")), qPrintable(date));
  }

  // Qt's own file dialog, under the C locale of this process: a folder's type, a file's size and
  // its date read in Chinese.
  void qtsFileDialogReadsInChinese() {
    QVERIFY(qitong::ui::InstallQtChineseTexts(this));
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("子文件夹")));
    QFile empty(dir.filePath(QStringLiteral("空.txt")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFileDialog dialog(nullptr, QStringLiteral("选择"), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    qitong::ui::UseDefaultLocaleIn(dialog);
    QAbstractProxyModel* shown = dialog.proxyModel();
    QVERIFY(shown != nullptr);
    auto* files = qobject_cast<QFileSystemModel*>(shown->sourceModel());
    QVERIFY(files != nullptr);
    const QModelIndex root = files->index(dir.path());
    QTRY_COMPARE(files->rowCount(root), 2);
    const auto cell = [&](const QString& name, int column) {
      const QModelIndex source = files->index(dir.filePath(name));
      return shown->mapFromSource(source.siblingAtColumn(column)).data().toString();
    };
    QCOMPARE(cell(QStringLiteral("子文件夹"), 2), QStringLiteral("文件夹"));
    QCOMPARE(cell(QStringLiteral("空.txt"), 1), QStringLiteral("0 字节"));
    const QString date = cell(QStringLiteral("空.txt"), 3);
    const QDateTime modified = QFileInfo(empty).lastModified();
    QVERIFY2(date != QLocale::c().toString(modified, QLocale::ShortFormat), qPrintable(date));
    QVERIFY2(date.startsWith(QString::number(modified.date().year())), qPrintable(date));
  }
};

int main(int argc, char** argv) {
  // The locale of a session that sets none.
  qputenv("LANG", "C.UTF-8");
  qputenv("LC_ALL", "C.UTF-8");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QtTextsTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "qt_texts_test.moc"
