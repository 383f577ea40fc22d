// QString <-> inner text through the platform's converters.
#include "ui/text_codec.h"


#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace qitong::ui {

QString ToQString(std::string_view gbk) {
  // Straight to UTF-16 (QString::fromUtf8 would drop a leading byte-order mark).
  const std::u16string units = platform::Cp936ToUtf16(gbk.substr(0, gbk.find('\0')));
  return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

std::string FromQString(const QString& text) {
  // Straight from UTF-16, so that an unpaired surrogate is "?" and not a replacement character.
  const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                  static_cast<std::size_t>(text.size()));
  return platform::Utf16ToCp936(units.substr(0, units.find(u'\0')));
}

}  // namespace qitong::ui
