// Queueing a tree of 100,000 files (1,000 folders of 100) and emptying the queue as the download
// worker does, without the network: the local folders are made, every file is checked on disk,
// given its row (the file information comes from a function in process) and found again by its
// link; then every row is taken from the top, finished and moved to the completed list.
//
//   bench_tree_queue [--benchmark_...] --work=DIR [--files=N]
//
// Both steps must grow linearly with the files: the figures are the wall time of each.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "api/client.h"
#include "transfer/folder_tree.h"
#include "transfer/item_list.h"

namespace {

using namespace qitong;

std::string work = "/tmp/bench-tree-queue";
int files = 100000;
constexpr int kFilesPerFolder = 100;

transfer::DiskTree MakeTree(int count) {
  transfer::DiskTree tree;
  tree.SubDirs.push_back("tree/");
  for (int i = 0; i < count; ++i) {
    const std::string subDir = "tree/f" + std::to_string(i / kFilesPerFolder) + "/";
    if (i % kFilesPerFolder == 0) tree.SubDirs.push_back(subDir);
    tree.Files.push_back({std::to_string(40000000 + i), "file" + std::to_string(i) + ".bin",
                          "1.0 K", subDir});
  }
  return tree;
}

api::Result<api::FileDetails> InfoOf(const std::string& fileId) {
  api::FileDetails details;
  details.PasswordSwitch = "0";
  details.ShareBase = "https://s.example";
  details.ShareCode = "i" + fileId;
  return details;
}

void BM_QueueTree(benchmark::State& state) {
  const transfer::DiskTree listed = MakeTree(files);
  api::Client client;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(work + "/save");
    std::filesystem::create_directories(work + "/save");
    transfer::DiskTree tree = listed;
    transfer::DownloadList downloads(transfer::DownloadListName());
    state.ResumeTiming();
    const transfer::TreeQueueOutcome outcome =
        transfer::QueueDiskTree(client, tree, work + "/save/", downloads, {}, {}, InfoOf);
    if (outcome.Added != files) state.SkipWithError("not every file was queued");
    // A second queueing of the same tree finds every row by its link.
    const transfer::TreeQueueOutcome again =
        transfer::QueueDiskTree(client, tree, work + "/save/", downloads, {}, {}, InfoOf);
    if (again.AlreadyQueued != files) state.SkipWithError("a queued file was queued again");
  }
  state.counters["files"] = files;
}

void BM_EmptyQueue(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    transfer::DownloadList downloads(transfer::DownloadListName());
    transfer::DownloadList completed(transfer::CompletedListName());
    std::vector<transfer::DownloadItem> items;
    for (int i = 0; i < files; ++i) {
      items.push_back(transfer::WaitingDownload("file" + std::to_string(i) + ".bin", "1.0 K",
                                                "https://s.example/i" + std::to_string(i), "",
                                                work + "/save/", ""));
    }
    downloads.AppendAll(std::move(items));
    const std::set<std::uint64_t> failed;
    state.ResumeTiming();
    // The worker's steps per item: the next one, its state, finished, moved to the top of the
    // completed list unless it holds the link already, removed.
    while (std::optional<transfer::DownloadItem> item =
               downloads.FirstMatching([&failed](const transfer::DownloadItem& candidate) {
                 return !candidate.Held && failed.count(candidate.Id) == 0;
               })) {
      downloads.Update(item->Id, [](transfer::DownloadItem& stored) {
        stored.State = transfer::ItemState::kRunning;
      });
      if (downloads.IndexOf(item->Id) < 0) break;
      std::optional<transfer::DownloadItem> finished = downloads.ById(item->Id);
      finished->State = transfer::ItemState::kDone;
      completed.InsertUnlessHeld(0, finished->ShareLink, *finished);
      downloads.RemoveById(item->Id);
    }
    if (completed.Count() != files) state.SkipWithError("not every item was finished");
  }
  state.counters["files"] = files;
}

BENCHMARK(BM_QueueTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--work=", 7) == 0) work = argv[i] + 7;
    if (std::strncmp(argv[i], "--files=", 8) == 0) files = std::stoi(argv[i] + 8);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(work + "/save");
  return 0;
}
