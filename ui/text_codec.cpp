// QString <-> code-page-936 text through the core's UTF-8 converters.
#include "ui/text_codec.h"

#include <QByteArray>

#include "core/text.h"

namespace qitong::ui {

QString ToQString(std::string_view gbk) {
  const std::string utf8 = core::GbkToUtf8(gbk);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return core::Utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace qitong::ui
