// A presenter's playlist of 10,000 entries: an edit document of 1,000 operations applied to it
// (moves, removals, parameter changes and inserts) next to the same changes on a std::vector of
// the entries, and a playlist file loaded next to the DOM's parse of the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/presentation/playlist_document.h"
#include "platform/os/utf_text.h"

namespace {

constexpr int32_t kEntries = 10000;
constexpr int32_t kOperations = 1000;

// Entry i gets the id i, so ids run from 0 to 9999 in playlist order. The edit text and the
// reference's vector rely on the same numbering.
std::string PlaylistText() {
  std::string text = "<?xml version=\"1.0\"?><orvane><playlist><settings/><items>";
  for (int32_t i = 0; i < kEntries; ++i) {
    text += "<item tClass=\"0\" filename=\"/media/clip" + std::to_string(i) +
            ".mkv\" tCategory=\"2\" typ=\"4\" name=\"clip" + std::to_string(i) +
            "\" tPreferedVideoEngine=\"2\" id=\"" + std::to_string(i) + "\"/>";
  }
  return text + "</items><common SelectID=\"3\"/></playlist></orvane>";
}

// Operation i of the edit: a move, a removal, a parameter change or a pause inserted.
std::string EditText() {
  std::string text = "<orvane><playlist><settings/>";
  for (int32_t i = 0; i < kOperations; ++i) {
    // 7919 shares no factor with 10000, so the 1000 operations name 1000 different ids, spread
    // over the list: i = 1 gives 7919, i = 2 gives 5838. No operation therefore looks for an entry
    // that an earlier one removed. The largest product, 999 * 7919, fits in 32 bits.
    const std::string id = std::to_string((i * 7919) % kEntries);
    // Each kind comes 250 times. Removals and inserts balance, so the list ends as long as it
    // began.
    switch (i % 4) {
      case 0:
        text += "<item tOperation=\"2\" id=\"" + id + "\" tMove=\"-2\" dltPos=\"-5\"/>";
        break;
      case 1:
        text += "<item tOperation=\"1\" id=\"" + id + "\"/>";
        break;
      case 2:
        text += "<item tOperation=\"3\" id=\"" + id + "\" fParamChange=\"32\" name=\"n\"/>";
        break;
      default:
        text += "<item tOperation=\"0\" tClass=\"2\" tCategory=\"1\" iBefore=\"" +
                std::to_string(i * 9) + "\"/>";
        break;
    }
  }
  return text + "</playlist></orvane>";
}

void BM_PlaylistEdit_ours(benchmark::State& state) {
  const std::string playlist = PlaylistText();
  const std::string edit = EditText();
  int32_t changes = 0;
  for (auto _ : state) {
    // The edit changes the playlist, so every iteration needs a fresh one. Building it and parsing
    // both documents stays off the clock.
    state.PauseTiming();
    lw::SLWPlaylistContext context;
    context.Open(1);
    context.docPlaylist->LoadXml(playlist);
    context.docEdit->LoadXml(edit);
    // The playlist is loaded straight into its document, so the highest id in use, 9999, is set by
    // hand. The reference likewise numbers its inserts from 10000.
    context.iLastItemId = kEntries - 1;
    // The context is destroyed at the end of the iteration with the clock running, as the
    // reference's vector is.
    state.ResumeTiming();
    if (context.ApplyEditDocument(&changes, nullptr, nullptr) != 1) {
      state.SkipWithError("ApplyEditDocument failed");
      break;
    }
  }
  // The count from the last edit applied, not a sum over the iterations.
  state.counters["changes"] = changes;
}
BENCHMARK(BM_PlaylistEdit_ours)->Name("PlaylistEdit/ours")->Unit(benchmark::kMillisecond);

struct Entry {
  int32_t id;
  std::string name;
};

// The same changes on a vector: found by id, moved, erased, renamed, inserted.
void BM_PlaylistEdit_ref(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Entry> entries;
    for (int32_t i = 0; i < kEntries; ++i) entries.push_back({i, "clip" + std::to_string(i)});
    int32_t next = kEntries;
    state.ResumeTiming();
    for (int32_t i = 0; i < kOperations; ++i) {
      const int32_t id = (i * 7919) % kEntries;
      auto at =
          std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
      switch (i % 4) {
        case 0:
          // An entry with fewer than five others before it stays where it is, since at - 5 would
          // lie before the start of the vector. Operation 0 is such a case: id 0 is at index 0.
          if (at != entries.end() && at - entries.begin() >= 5) {
            // Moves one entry five places towards the front: from index 10 it goes to 5, and the
            // entries at 5 to 9 shift to 6 to 10.
            std::rotate(at - 5, at, at + 1);
          }
          break;
        case 1:
          if (at != entries.end()) entries.erase(at);
          break;
        case 2:
          if (at != entries.end()) at->name = "n";
          break;
        default: {
          // The positions run from 27 for i = 3 to 8991 for i = 999. The minimum keeps the
          // iterator within the vector should the constants change.
          const size_t position = std::min<size_t>(static_cast<size_t>(i) * 9, entries.size());
          entries.insert(entries.begin() + static_cast<ptrdiff_t>(position), Entry{next++, ""});
          break;
        }
      }
    }
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_PlaylistEdit_ref)->Name("PlaylistEdit/ref")->Unit(benchmark::kMillisecond);

// Writes the file on the first call and returns the same path afterwards. Both load benchmarks
// call it before their timed loops, so writing is not measured. The process id in the name keeps
// parallel runs apart.
const std::string& PlaylistFile() {
  // The string is deliberately not freed, because the exit handler still needs the path to remove
  // the file.
  static const std::string* path = [] {
    auto* made = new std::string(std::filesystem::temp_directory_path() /
                                 ("lw_bench_playlist_" + std::to_string(getpid()) + ".xml"));
    FILE* file = std::fopen(made->c_str(), "wb");
    const std::string text = PlaylistText();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::atexit([] { std::remove(PlaylistFile().c_str()); });
    return made;
  }();
  return *path;
}

void BM_PlaylistLoad_ours(benchmark::State& state) {
  const std::u16string path = lwos::Utf8ToUtf16(PlaylistFile());
  lw::SLWPlaylistContext context;
  context.Open(1);
  for (auto _ : state) {
    if (context.LoadFile(path.c_str(), nullptr) != 1) {
      state.SkipWithError("LoadFile failed");
      break;
    }
  }
}
BENCHMARK(BM_PlaylistLoad_ours)->Name("PlaylistLoad/ours")->Unit(benchmark::kMillisecond);

// The file read whole and parsed by the DOM.
void BM_PlaylistLoad_ref(benchmark::State& state) {
  const std::string& path = PlaylistFile();
  for (auto _ : state) {
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
    std::fclose(file);
    // Made anew for each pass, so building and destroying the tree are both part of the measured
    // time.
    lwos::xml::Document document;
    if (!document.LoadBytes(bytes)) {
      state.SkipWithError("LoadBytes failed");
      break;
    }
    benchmark::DoNotOptimize(document.DocumentElement());
  }
}
BENCHMARK(BM_PlaylistLoad_ref)->Name("PlaylistLoad/ref")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN()
