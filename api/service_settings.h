// The addresses of the service: host names and fixed values read from section "服务" of the
// configuration file, and the one place where the system builds the service's URLs.
#pragma once

#include <string>
#include <string_view>

namespace qitong::api {

// Defaults used when a key is missing (hosts of this product's own service).
inline constexpr const char* kDefaultAccountHost = "pan.qitongyun.example";
inline constexpr const char* kDefaultShareHost = "share.qitongyun.example";
inline constexpr const char* kDefaultRegisterHost = "passport.qitongyun.example";
inline constexpr const char* kDefaultFormHash = "5c7e9b2d";

// Every routine reads the configuration file at each call (a changed file takes effect at
// once), returns code-936 text and is thread-safe. A host may carry a port ("127.0.0.1:8443").

// "账号主机": host of the account and disk pages, the form interface and the upload endpoint.
std::string AccountHost();
// "分享主机": host of the share pages and their script requests.
std::string ShareHost();
// "分享域名": the text that marks a share link; when missing, ShareHost() without its first
// label ("share.qitongyun.example" gives "qitongyun.example"; a host without "." stays whole).
std::string ShareDomain();
// "注册主机": host of the register page.
std::string RegisterHost();
// "发布页": the release page address; when missing, ShareBase() + "/b0release".
std::string ReleasePageUrl();
// "表单哈希": the login form hash; "5c7e9b2d" when missing.
std::string FormHash();
// "证书文件": an extra CA certificate file to trust (code-936 path); empty when none.
std::string CaFile();

// "https://" + AccountHost() + path, for a path starting with "/".
std::string AccountUrl(std::string_view path);
// "https://" + ShareHost() + path.
std::string ShareUrl(std::string_view path);
// "https://" + RegisterHost() + path.
std::string RegisterUrl(std::string_view path);
// "https://" + ShareHost(): the share base that every request after a share page goes to.
std::string ShareBase();

}  // namespace qitong::api
