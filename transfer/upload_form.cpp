// The multipart/form-data body of an upload: fixed boundary, fixed template, adjusted names.
#include "transfer/upload_form.h"

#include "core/text.h"
#include "transfer/local_paths.h"
#include "transfer/mime_types.h"

namespace qitong::transfer {

namespace {

// One form field: delimiter line, disposition line, empty line, value, CR LF.
std::string Field(std::string_view name, std::string_view value) {
  std::string part = "--";
  part += kUploadBoundary;
  part += "\r\nContent-Disposition: form-data; name=\"";
  part += name;
  part += "\"\r\n\r\n";
  part += value;
  part += "\r\n";
  return part;
}

}  // namespace

std::string PartHeaderValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "%22";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UploadHeaderText() {
  return std::string("Content-Type: multipart/form-data; boundary=") +
         std::string(kUploadBoundary) +
         "\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like "
         "Gecko) Chrome/69.0.3497.100 Safari/537.36";
}

std::string AdjustedUploadName(std::string_view path) {
  std::string name = FileNameOfPath(path, true);
  if (core::FileExtension(name).empty()) name += ".*.ke";
  if (MimeTypeForName(name, FormMimeTable()).empty()) name += ".ke";
  return name;
}

UploadForm BuildUploadForm(std::string_view adjustedName, std::string_view folderId,
                           std::int64_t size, std::string_view dateText) {
  // Built piece by piece rather than by replacing placeholders, so that no value can be taken
  // for a placeholder of another field; the bytes are those of the filled template.
  const std::string utf8Name = core::GbkToUtf8(adjustedName);
  UploadForm form;
  form.head += Field("task", "1");
  form.head += Field("folder_id", folderId);
  form.head += Field("id", "WU_FILE_1");
  form.head += Field("name", utf8Name);
  form.head += Field("type", MimeTypeForName(adjustedName, FormMimeTable()));
  form.head += Field("lastModifiedDate", dateText);
  form.head += Field("size", std::to_string(size));
  form.head += "--";
  form.head += kUploadBoundary;
  form.head += "\r\nContent-Disposition: form-data; name=\"upload_file\"; filename=\"";
  form.head += PartHeaderValue(utf8Name);
  form.head += "\"\r\nContent-Type: ";
  form.head += MimeTypeForName(adjustedName, PartMimeTable());
  form.head += "\r\n\r\n";
  form.tail = "\r\n--";
  form.tail += kUploadBoundary;
  form.tail += "--";
  return form;
}

}  // namespace qitong::transfer
