// The one pair of conversions between the GUI's QString and the system's inner text (code page
// 936 with GB18030's four-byte forms).
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace qitong::ui {

// Code-page-936 text to QString. Bytes that are not valid code-936 characters become "?"; the
// text ends at its first zero byte. Thread-safe.
QString ToQString(std::string_view gbk);

// QString to inner text, without loss: a character without a code-936 form (an emoji, Hangul, a
// byte-order mark) gets its four-byte form; only an unpaired surrogate becomes "?". The text ends
// at its first zero character.
// Thread-safe.
std::string FromQString(const QString& text);

}  // namespace qitong::ui
