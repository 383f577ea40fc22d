// CPU cost of the conversions between UTF-8 and inner text on names as listings hold them
// (Chinese with ASCII, and names in other scripts with emoji), beside glibc iconv converting the
// same bytes to GB18030 in one call (the peer: no marking of what it cannot convert, and a
// descriptor opened once).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>

#include "core/text.h"

namespace {

// 18 entries' names, as one page of a listing holds them.
std::string Names(bool otherScripts) {
  std::string text;
  for (int i = 0; i < 18; ++i) {
    text += "项目资料-" + std::to_string(2024000 + i) + "（最终版）.zip\n";
    if (otherScripts) text += "한국어 사진 😀 Ångström façade " + std::to_string(i) + ".jpg\n";
  }
  return text;
}

std::size_t IconvToGb18030(iconv_t cd, const std::string& in, std::string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.resize(in.size() * 2 + 16);
  char* inPtr = const_cast<char*>(in.data());
  char* outPtr = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  return out.size() - outLeft;
}

void NamesInAndOut(benchmark::State& state, bool otherScripts) {
  const std::string names = Names(otherScripts);
  for (auto _ : state) {
    const std::string inner = qitong::core::Utf8ToGbk(names);
    benchmark::DoNotOptimize(qitong::core::GbkToUtf8(inner).size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}

void NamesInAndOutIconv(benchmark::State& state, bool otherScripts) {
  const std::string names = Names(otherScripts);
  iconv_t in = iconv_open("GB18030", "UTF-8");
  iconv_t out = iconv_open("UTF-8", "GB18030");
  std::string inner, back;
  for (auto _ : state) {
    inner.resize(IconvToGb18030(in, names, inner));
    benchmark::DoNotOptimize(IconvToGb18030(out, inner, back));
  }
  iconv_close(in);
  iconv_close(out);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}

// One name per benchmark and no arguments: scripts/bench keys the results by name.
void BM_ChineseNamesInAndOut(benchmark::State& state) { NamesInAndOut(state, false); }
void BM_MixedNamesInAndOut(benchmark::State& state) { NamesInAndOut(state, true); }
void BM_ChineseNamesInAndOutIconv(benchmark::State& state) { NamesInAndOutIconv(state, false); }
void BM_MixedNamesInAndOutIconv(benchmark::State& state) { NamesInAndOutIconv(state, true); }

BENCHMARK(BM_ChineseNamesInAndOut);
BENCHMARK(BM_MixedNamesInAndOut);
BENCHMARK(BM_ChineseNamesInAndOutIconv);
BENCHMARK(BM_MixedNamesInAndOutIconv);

}  // namespace

BENCHMARK_MAIN();
