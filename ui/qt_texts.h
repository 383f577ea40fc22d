// Qt's own windows (file dialogs, message box buttons) in the program's language.
#pragma once

class QObject;

namespace qitong::ui {

// Makes Chinese (China) the default locale, so that Qt writes sizes, dates and file types in
// Chinese, and installs Qt's Chinese translations (Debian: qt6-translations-l10n), owned by
// `owner`. False when the translations are not installed (Qt's texts then stay English).
// GUI thread, after the application object exists.
bool InstallQtChineseTexts(QObject* owner);

}  // namespace qitong::ui
