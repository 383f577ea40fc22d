// The escape of "user" and "des", exact string members and decimal member texts.
#include "api/listing_text.h"

#include "core/json_writer.h"
#include "platform/codepage.h"

namespace qitong::api {

std::string ListingEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::u16string_view kKept = u"@*_+-./";
  std::u16string out;
  for (const char16_t unit : platform::Cp936ToUtf16(text)) {
    if (unit == u'\'') {
      out += u'\u2019';
    } else if (unit >= 0x100 || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
               (unit >= u'0' && unit <= u'9') || kKept.find(unit) != std::u16string_view::npos) {
      out += unit;
    } else {
      out += u'%';
      out += static_cast<char16_t>(kHex[unit >> 4]);
      out += static_cast<char16_t>(kHex[unit & 0x0F]);
    }
  }
  return platform::Utf16ToCp936(out);
}

bool SetTextMember(core::JsonObject& doc, std::string_view path, std::string_view text) {
  std::u16string quoted;
  core::AppendJsonQuoted(platform::Cp936ToUtf16(text), quoted);
  return doc.SetMember(path, platform::Utf16ToCp936(quoted), true);
}

std::string MemberText(const core::JsonObject& doc, std::string_view path) {
  switch (doc.TypeOf(path)) {
    case core::kJsonTypeString:
    case core::kJsonTypeBoolean:
      return doc.GetText(path);
    case core::kJsonTypeNumber: {
      // The number as the script engine writes it keeps every digit of an integer below 1e21;
      // the 13-digit form would turn a long ID into an exponent.
      std::string json = doc.GetMemberJson(path);
      if (json.find_first_of(".eE") == std::string::npos) return json;
      return doc.GetText(path);
    }
    default:
      return {};
  }
}

}  // namespace qitong::api
