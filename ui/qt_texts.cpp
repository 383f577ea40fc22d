// Qt's translations and the default locale.
#include "ui/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace qitong::ui {

bool InstallQtChineseTexts(QObject* owner) {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  // The process may run under the C locale (a service, a container): the windows speak Chinese
  // whatever the environment says.
  QLocale::setDefault(chinese);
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
