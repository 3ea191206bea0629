// A script of 10,000 tasks loaded by the script parser, next to the DOM's parse of the same text:
// what the parser adds is the selection of its defines and tasks, the header and action of each
// task and the look-up of the define it uses.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_ratio.h"
#include "core/scripting/xml_script_parser.h"
#include "platform/xml/xml_dom.h"

namespace {

// The registered benchmark names spell this number out as text, so they have to change along with
// it.
constexpr int kTasks = 10000;

// Built on the first call and never freed. Both benchmarks call this before their loops, so they
// read one identical text and its construction is not timed.
const std::string& TheScript() {
  static const std::string* text = [] {
    auto* made = new std::string("<?xml version=\"1.0\"?>\n<Orvane>\n<File version=\"1.0\"/>\n");
    *made += "<define type=\"timer\" name=\"pause\"><param duration=\"10\"/></define>\n";
    for (int k = 0; k < kTasks; ++k) {
      const std::string name = "P" + std::to_string(k % 50);
      // Each of the four kinds gets 2,500 tasks. Names repeat every 50 tasks: k = 0 and k = 100
      // both create P0.
      switch (k % 4) {
        case 0:
          *made += "<task type=\"behaviour\" subtype=\"presenter\" action=\"create\" name=\"" +
                   name + "\"/>\n";
          break;
        case 1:
          *made += "<task name=\"" + name +
                   "\" state=\"controlled\" action=\"configure\"><source tDevice=\"file\" "
                   "file=\"/v/a.mp4\"/><target tDevice=\"sd\" name=\"Display 1\"/></task>\n";
          break;
        // These tasks all refer to the one define above, whose name is written there in small
        // letters.
        case 2:
          *made += "<task type=\"timer\" subtype=\"sleep\" action=\"execute\" use=\"PAUSE\"/>\n";
          break;
        default:
          *made += "<task type=\"behaviour\" subtype=\"presenter\" action=\"stop\"/>\n";
          break;
      }
    }
    *made += "</Orvane>\n";
    return made;
  }();
  return *text;
}

void BM_XmlScript_ours(benchmark::State& state) {
  const std::string& text = TheScript();
  for (auto _ : state) {
    // A new parser each round keeps tasks from piling up, and puts its construction and
    // destruction into the measured time.
    LWRunTimeEnvironement::SLWSWS_XmlScriptParser parser;
    int32_t err = 0;
    // The count is checked too, since a load that dropped tasks would do less work and look
    // faster.
    if (parser.LoadText(text, "bench.xml", nullptr, &err) != 1 || parser.Tasks().size() != kTasks) {
      state.SkipWithError("the script did not load");
      break;
    }
    benchmark::DoNotOptimize(parser.taskNodes.get());
  }
}
BENCHMARK(BM_XmlScript_ours)->Name("XmlScript10000/ours")->Unit(benchmark::kMillisecond);

void BM_XmlScript_ref(benchmark::State& state) {
  const std::string& text = TheScript();
  for (auto _ : state) {
    // Destroyed at the end of each round, so the time includes freeing the tree.
    lwos::xml::Document document;
    if (!document.LoadXml(text)) {
      state.SkipWithError("the DOM did not parse the script");
      break;
    }
    benchmark::DoNotOptimize(document.DocumentElement());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_XmlScript_ref)->Name("XmlScript10000/ref")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN()
