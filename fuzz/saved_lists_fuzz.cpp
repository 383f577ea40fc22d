// Fuzz target for the saved transfer lists: LoadList on a configuration file holding any value,
// and the list text form (EncodeListText / DecodeListText).
//
// Input: option byte (bit 0: field 0 is the stored value itself, else the list text that is
// stored as its Base64), then field 0; the whole input also drives a generator of rows with
// cells of any bytes. Properties checked:
// - LoadList appends exactly the rows the value decodes to, with name, links, password and
//   folder as the cells hold them, and every item saved again reads back to the same cells;
// - rows of any cells come back from their list text as they went in, except that a broken
//   last character of a cell reads "?" and a row loses one empty last cell;
// - the list text of decoded rows decodes to the same rows.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/run_dir.h"
#include "core/text.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_scratch.h"
#include "transfer/item_list.h"
#include "transfer/saved_lists.h"

namespace {

using qitong::fuzz::FieldInput;
using Rows = std::vector<std::vector<std::string>>;
namespace core = qitong::core;
namespace transfer = qitong::transfer;
using core::literals::operator""_gbk;

constexpr std::size_t kColumns = 8;

// A cell as the list text carries it: a lone lead byte at its end becomes "?".
std::string StoredCell(std::string cell) {
  std::size_t i = 0;
  while (i < cell.size()) {
    if (static_cast<unsigned char>(cell[i]) >= 0x80) {
      if (i + 1 == cell.size()) {
        cell[i] = '?';
        break;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  return cell;
}

Rows AsLoaded(Rows rows) {
  for (auto& cells : rows) {
    for (auto& cell : cells) cell = StoredCell(std::move(cell));
    if (cells.size() > 1 && cells.back().empty()) cells.pop_back();
    if (cells.empty()) cells.emplace_back();
  }
  return rows;
}

Rows GeneratedRows(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  Rows rows(provider.ConsumeIntegralInRange<std::size_t>(0, 6));
  for (auto& cells : rows) {
    cells.resize(provider.ConsumeIntegralInRange<std::size_t>(0, 9));
    for (auto& cell : cells) cell = provider.ConsumeRandomLengthString(64);
  }
  return rows;
}

void CheckLoad(std::string_view value) {
  static const bool ready = [] {
    core::SetRunDir(qitong::fuzz::ScratchDir());
    return true;
  }();
  (void)ready;
  // One line of the file: a value ends at its line break.
  value = value.substr(0, value.find_first_of("\r\n"));
  const std::string name = "超级列表框_下载列表"_gbk;
  qitong::fuzz::WriteScratchFile(
      core::RunDir() + "config",
      "[" + "超级列表框"_gbk + "]\r\n" + name + "=" + std::string(value) + "\r\n");
  // The profile reader trims blanks around the value.
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  const Rows expected = transfer::DecodeListText(core::Base64Decode(value));

  transfer::DownloadList list(name);
  const int added = transfer::LoadList(list);
  QITONG_FUZZ_CHECK(added == static_cast<int>(value.empty() ? 0 : expected.size()), value);
  QITONG_FUZZ_CHECK(list.Count() == added, value);
  const std::vector<transfer::DownloadItem> items = list.Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& cells = expected[i];
    const std::vector<std::string> saved = transfer::DownloadCells(items[i]);
    QITONG_FUZZ_CHECK(saved.size() == kColumns, value);
    for (std::size_t column : {1u, 4u, 5u, 6u, 7u}) {
      const std::string want = column < cells.size() ? cells[column] : "";
      QITONG_FUZZ_CHECK(saved[column] == want, value);
    }
    QITONG_FUZZ_CHECK(transfer::DownloadCells(transfer::DownloadItemOfCells(saved)) == saved,
                      value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FieldInput input(data, size);
  const std::string_view field = input.Field(0);

  CheckLoad(input.Bit(0) ? std::string(field) : core::Base64Encode(field));

  const Rows decoded = transfer::DecodeListText(field);
  QITONG_FUZZ_CHECK(
      transfer::DecodeListText(transfer::EncodeListText(decoded)) == AsLoaded(decoded), field);

  const Rows generated = GeneratedRows(data, size);
  QITONG_FUZZ_CHECK(
      transfer::DecodeListText(transfer::EncodeListText(generated)) == AsLoaded(generated),
      transfer::EncodeListText(generated));
  return 0;
}
