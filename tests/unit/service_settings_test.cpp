// The service settings: defaults of missing keys, stored values, and the URLs built from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "api/service_settings.h"
#include "core/config.h"
#include "core/run_dir.h"
#include "core/text.h"
#include "net/tls_settings.h"

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;

// Points the configuration file at a fresh directory for one test.
class ServiceSettingsTest : public ::testing::Test {
 protected:
  // The old run directory is saved before it is replaced, and the override is cleared so that the
  // configuration is looked up in the new directory. The pattern is a char array because mkdtemp
  // writes the final name into it.
  void SetUp() override {
    char pattern[] = "/tmp/qitong-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    savedRunDir_ = core::RunDir();
    core::SetConfigFileOverride({});
    // The run directory is used as a prefix for file names, hence the closing "/".
    core::SetRunDir(dir_ + "/");
  }
  // Puts the run directory back first, so it does not name a deleted folder.
  void TearDown() override {
    core::SetRunDir(savedRunDir_);
    std::filesystem::remove_all(dir_);
  }
  // Converts the key to GBK but passes the value on as it is, so values here stay ASCII. A failed
  // ASSERT_TRUE leaves just this helper; the calling test is marked failed but goes on.
  static void Set(const char* key, const char* value) {
    ASSERT_TRUE(core::WriteConfigValue("服务"_gbk, core::Utf8ToGbk(key), value));
  }

  std::string dir_;
  std::string savedRunDir_;
};

// The fresh directory holds no configuration file, so each getter has to supply its own default.
TEST_F(ServiceSettingsTest, MissingKeysGiveTheProductsOwnDefaults) {
  EXPECT_EQ(AccountHost(), "pan.qitongyun.example");
  EXPECT_EQ(ShareHost(), "share.qitongyun.example");
  EXPECT_EQ(ShareDomain(), "qitongyun.example");
  EXPECT_EQ(RegisterHost(), "passport.qitongyun.example");
  EXPECT_EQ(FormHash(), "5c7e9b2d");
  EXPECT_EQ(CaFile(), "");
  EXPECT_EQ(ReleasePageUrl(), "https://share.qitongyun.example/b0release");
  EXPECT_EQ(AccountUrl("/mydisk.php"), "https://pan.qitongyun.example/mydisk.php");
  EXPECT_EQ(RegisterUrl("/account.php?action=register"),
            "https://passport.qitongyun.example/account.php?action=register");
}

TEST_F(ServiceSettingsTest, StoredValuesWinAndHostsMayCarryAPort) {
  Set("账号主机", "127.0.0.1:8443");
  Set("分享主机", "127.0.0.1:9443");
  Set("注册主机", "127.0.0.1:7443");
  Set("表单哈希", "0badf00d");
  Set("证书文件", "/tmp/ca.pem");
  Set("发布页", "https://127.0.0.1:9443/b0demo");
  EXPECT_EQ(AccountUrl("/doupload.php"), "https://127.0.0.1:8443/doupload.php");
  EXPECT_EQ(ShareBase(), "https://127.0.0.1:9443");
  EXPECT_EQ(ShareUrl("/ajaxm.php"), "https://127.0.0.1:9443/ajaxm.php");
  EXPECT_EQ(RegisterUrl("/x"), "https://127.0.0.1:7443/x");
  // Without its own key the share domain is the share host without its first label.
  EXPECT_EQ(ShareDomain(), "0.0.1:9443");
  EXPECT_EQ(FormHash(), "0badf00d");
  EXPECT_EQ(CaFile(), "/tmp/ca.pem");
  EXPECT_EQ(net::ExtraCaFile(), "/tmp/ca.pem");
  EXPECT_EQ(ReleasePageUrl(), "https://127.0.0.1:9443/b0demo");
  // A stored domain takes precedence over the one derived from the share host.
  Set("分享域名", "share.test");
  EXPECT_EQ(ShareDomain(), "share.test");
}

// A key stored with an empty value is present, so a plain lookup would return "" rather than the
// default, and URLs would have no host.
TEST_F(ServiceSettingsTest, AnEmptyHostValueCountsAsMissing) {
  Set("账号主机", "");
  EXPECT_EQ(AccountHost(), "pan.qitongyun.example");
}

}  // namespace
}  // namespace qitong::api
