// The one pair of conversions between the GUI's QString and the system's code-page-936 text.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace qitong::ui {

// Code-page-936 text to QString. Bytes that are not valid code-936 characters become "?"; the
// text ends at its first zero byte. Thread-safe.
QString ToQString(std::string_view gbk);

// QString to code-page-936 text. Each character without a code-936 form (emoji, a byte-order
// mark, an unpaired surrogate, ...) becomes "?"; the text ends at its first zero character.
// Thread-safe.
std::string FromQString(const QString& text);

}  // namespace qitong::ui
