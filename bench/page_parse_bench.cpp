// CPU cost of reading one page of the file listing (18 entries, as the service writes it), with
// nlohmann::json reading the same page as the peer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/disk_answer.h"
#include "api/disk_types.h"
#include "api/file_listing.h"
#include "api/listing_text.h"
#include "core/json_object.h"
#include "core/text.h"
#include "devserver/text_util.h"

namespace {

constexpr int kPageEntries = 18;

// Page 1 of a folder of many files exactly as the service answers task 5: PHP-style JSON with
// every non-ASCII character escaped, Chinese names, 64-bit ids.
std::string ServicePage() {
  nlohmann::ordered_json text = nlohmann::ordered_json::array();
  for (int i = 0; i < kPageEntries; ++i) {
    const std::string name = "项目资料-" + std::to_string(2024000 + i) + "（最终版）.zip";
    nlohmann::ordered_json entry;
    entry["icon"] = "zip";
    entry["id"] = std::to_string(90000001000LL - i);
    entry["name_all"] = name;
    entry["name"] = name.substr(0, name.size() - 4);
    entry["size"] = std::to_string(100 + i) + ".5 M";
    entry["time"] = "2024-02-14 21:30:00";
    entry["downs"] = std::to_string(i * 3);
    entry["onof"] = i % 3 == 0 ? "1" : "0";
    entry["is_des"] = i % 2;
    text.push_back(entry);
  }
  nlohmann::ordered_json answer;
  answer["zt"] = 1;
  answer["info"] = "获取成功";
  answer["text"] = text;
  return qitong::devserver::PhpJson(answer);
}

const std::string& Page() {
  static const std::string page = ServicePage();
  return page;
}

// What the client does with each page of the listing: the answer converted to code page 936 and
// read into its entries (the five members of every entry as texts).
std::size_t ReadPageAsClient(const std::string& utf8Page) {
  const std::string answer = qitong::core::Utf8ToGbk(utf8Page);
  std::vector<qitong::api::FileEntry> entries;
  if (!qitong::api::ReadFilePage(answer, entries)) return 0;
  std::size_t bytes = 0;
  for (const qitong::api::FileEntry& entry : entries) {
    bytes += entry.Id.size() + entry.Name.size() + entry.Size.size() + entry.Time.size() +
             entry.HasDescription.size();
  }
  return entries.size() == kPageEntries ? bytes : 0;
}

// The page read through the document tree and member paths, as every answer that is not ASCII
// is read.
std::size_t ReadPageAsTree(const std::string& utf8Page) {
  using qitong::api::MemberText;
  const std::string answer = qitong::core::Utf8ToGbk(utf8Page);
  const qitong::core::JsonObject doc = qitong::api::ParseAnswer(answer);
  const int count = doc.Count("text");
  std::size_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    const std::string from = "text[" + std::to_string(i) + "]";
    bytes += MemberText(doc, from + ".id").size();
    bytes += MemberText(doc, from + "['name_all']").size();
    bytes += MemberText(doc, from + ".size").size();
    bytes += MemberText(doc, from + ".time").size();
    bytes += MemberText(doc, from + "['is_des']").size();
  }
  return count == kPageEntries ? bytes : 0;
}

// The peer: the same page read with nlohmann::json (UTF-8 kept, no conversion).
std::size_t ReadPageWithNlohmann(const std::string& utf8Page) {
  const nlohmann::json doc = nlohmann::json::parse(utf8Page, nullptr, false);
  if (doc.is_discarded() || !doc.contains("text")) return 0;
  std::size_t bytes = 0;
  for (const auto& entry : doc["text"]) {
    bytes += entry["id"].get_ref<const std::string&>().size();
    bytes += entry["name_all"].get_ref<const std::string&>().size();
    bytes += entry["size"].get_ref<const std::string&>().size();
    bytes += entry["time"].get_ref<const std::string&>().size();
    bytes += std::to_string(entry["is_des"].get<int>()).size();
  }
  return doc["text"].size() == kPageEntries ? bytes : 0;
}

void BM_ParseFilePage(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) benchmark::DoNotOptimize(ReadPageAsClient(page));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.counters["entries"] = kPageEntries;
}

void BM_ParseFilePageTree(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) benchmark::DoNotOptimize(ReadPageAsTree(page));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.counters["entries"] = kPageEntries;
}

void BM_ParseFilePageNlohmann(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) benchmark::DoNotOptimize(ReadPageWithNlohmann(page));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.counters["entries"] = kPageEntries;
}

BENCHMARK(BM_ParseFilePage);
BENCHMARK(BM_ParseFilePageTree);
BENCHMARK(BM_ParseFilePageNlohmann);

}  // namespace

int main(int argc, char** argv) {
  // A page that reads wrong would make the figures meaningless: check both readers first.
  const std::size_t ours = ReadPageAsClient(Page()) == ReadPageAsTree(Page()) ? ReadPageAsClient(Page()) : 0;
  const std::size_t peer = ReadPageWithNlohmann(Page());
  if (ours == 0 || peer == 0) {
    std::fprintf(stderr, "bench_page_parse: the page did not read as 18 entries\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
