// The escape of "user" and "des", exact string members and decimal member texts.
#include "api/listing_text.h"

#include "core/json_object.h"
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

namespace {

// `type` and `text(asJson)` of one value.
template <typename Text>
std::string MemberTextOf(int type, const Text& text) {
  switch (type) {
    case core::kJsonTypeString:
    case core::kJsonTypeBoolean:
      return text(false);
    case core::kJsonTypeNumber: {
      // The number as the script engine writes it keeps every digit of an integer below 1e21;
      // the 13-digit form would turn a long ID into an exponent.
      std::string json = text(true);
      if (json.find_first_of(".eE") == std::string::npos) return json;
      return text(false);
    }
    default:
      return {};
  }
}

}  // namespace

std::string MemberText(const core::JsonObject& doc, std::string_view path) {
  return MemberTextOf(doc.TypeOf(path), [&](bool asJson) { return doc.GetText(path, asJson); });
}

std::string MemberText(const core::JsonObject& doc, core::JsonSteps steps) {
  return MemberTextOf(doc.TypeAt(steps), [&](bool asJson) { return doc.GetTextAt(steps, asJson); });
}

std::string StoredText(std::string_view text) {
  bool plain = true;
  for (const char c : text) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain) return std::string(text);
  core::JsonObject doc;
  if (!SetTextMember(doc, "v", text)) return {};
  return doc.GetText("v");
}

}  // namespace qitong::api
