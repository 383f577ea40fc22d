// Qt's own windows (file dialogs, message box buttons) in the program's language.
#pragma once

class QFileDialog;
class QObject;

namespace qitong::ui {

// Makes Chinese (China) the default locale, so that Qt writes sizes, dates and file types in
// Chinese, and installs Qt's Chinese translations (Debian: qt6-translations-l10n), owned by
// `owner`. False when the translations are not installed (Qt's texts then stay English).
// GUI thread, after the application object exists.
// Texts that Qt's translations leave in English (the type "Folder" of the file dialogs) are
// supplied in Chinese too.
bool InstallQtChineseTexts(QObject* owner);

// Qt's own file dialog (where the desktop offers none of its own) writes the sizes and dates of
// its files in the system locale, which may be C whatever the default locale says: after this
// call `dialog` writes them as the default locale does ("0 字节", "2027/1/3 20:18"). Call before
// the dialog is shown.
void UseDefaultLocaleIn(QFileDialog& dialog);

}  // namespace qitong::ui
