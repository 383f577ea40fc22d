// ShareLink's texts (api/disk_types.h): the link texts of files and folders, built here, once.
#include "api/disk_types.h"

#include "core/text.h"

namespace qitong::api {

using core::literals::operator""_gbk;

std::string ShareLink::FileText() const {
  return PasswordOn ? Address + "\r\n密码:"_gbk + Password : Address;
}

std::string ShareLink::FolderText() const {
  return PasswordOn ? WithPassword(Address, Password) : Address;
}

std::string ShareLink::WithPassword(std::string_view link, std::string_view password) {
  return "外链:"_gbk + std::string(link) + "\r\n密码:"_gbk + std::string(password);
}

}  // namespace qitong::api
