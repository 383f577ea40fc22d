// Qt's translations and the default locale.
#include "ui/qt_texts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace qitong::ui {

namespace {

// Answers only where Qt's own Chinese translation has no text. Installed before it, so asked
// after it (the translator installed last is asked first).
class MissingQtTexts final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0 &&
        qstrcmp(context, "QFileIconProvider") != 0) {
      return {};
    }
    if (qstrcmp(sourceText, "Folder") == 0) return QStringLiteral("文件夹");
    if (qstrcmp(sourceText, "Drive") == 0) return QStringLiteral("驱动器");
    if (qstrcmp(sourceText, "File") == 0) return QStringLiteral("文件");
    if (qstrcmp(sourceText, "%1 File") == 0) return QStringLiteral("%1 文件");
    return {};
  }
};

// The size and date columns of a file dialog's model in the default locale.
class DefaultLocaleColumns final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files == nullptr || role != Qt::DisplayRole) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
      case 1:  // size; a folder has none
        if (files->isDir(source)) return QString();
        return QLocale().formattedDataSize(files->size(source));
      case 3:  // date modified
        return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
      default:
        return QIdentityProxyModel::data(index, role);
    }
  }
};

}  // namespace

void UseDefaultLocaleIn(QFileDialog& dialog) {
  dialog.setProxyModel(new DefaultLocaleColumns(&dialog));
}

bool InstallQtChineseTexts(QObject* owner) {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  // The process may run under the C locale (a service, a container): the windows speak Chinese
  // whatever the environment says.
  QLocale::setDefault(chinese);
  QCoreApplication::installTranslator(new MissingQtTexts(owner));
  auto* qtTexts = new QTranslator(owner);
  if (!qtTexts->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete qtTexts;
    return false;
  }
  QCoreApplication::installTranslator(qtTexts);
  return true;
}

}  // namespace qitong::ui
