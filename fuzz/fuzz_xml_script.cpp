// The XML scripts that installations write by hand and the script host loads, read through to
// every parameter record a task's elements fill.
#include <string>

#include "core/scripting/script_params.h"
#include "core/scripting/xml_script_parser.h"
#include "fuzz/fuzz_support.h"

namespace {

// What the host reads of a node, whatever the task's kind.
void ReadAllScriptParams(const LWRunTimeEnvironement::CLWSWS_XmlScriptNode& node) {
  lw::SLWSWS_ScriptSourceTarget sourceTarget;
  node.ReadSourceTarget(&sourceTarget);
  lw::SLWSWS_ScriptFilePair pair;
  node.ReadFilePair(&pair);
  lw::SLWSWS_ScriptModelParam model;
  node.ReadModelParam(&model);
  lw::SLWSWS_ScriptModelTreatParam treat;
  node.ReadModelTreatParam(&treat);
  lw::SLWSWS_ScriptCalibParam calib;
  node.ReadCalibParam(&calib);
  int32_t level = 0;
  node.ReadInteractLevel(&level);
  lw::SLWSWS_ScriptFileParam file;
  node.ReadFileParam(&file);
  lw::SLWSWS_ScriptExportParam exportParam;
  node.ReadExportParam(&exportParam);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = lw::fuzz::InputFilePath(data, size);
  LWRunTimeEnvironement::SLWSWS_XmlScriptParser parser;
  char16_t errorText[lw::kScriptErrorTextUnits];
  int32_t err = 0;
  if (parser.Load(path.c_str(), errorText, &err) == 0) return 0;
  for (const auto& task : parser.Tasks()) {
    const LWRunTimeEnvironement::CLWSWS_XmlScriptNode* node = parser.FindDefine(task.Use());
    if (node == nullptr) node = &task;
    ReadAllScriptParams(*node);
  }
  return 0;
}
