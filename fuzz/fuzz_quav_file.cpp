// Installation files that scripts load, and the variables that resolve through them.
#include <string>

#include "core/scripting/quav_file_parser.h"
#include "core/scripting/script_params.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = lw::fuzz::InputFilePath(data, size);
  LWRunTimeEnvironement::CLWSWS_QUAV_FileParser parser;
  int32_t err = 0;
  if (parser.Load(path.c_str(), &err) == 0) return 0;
  // Runs only after a load that did not return 0, and before any variable is resolved.
  parser.Complete();
  const void* out = nullptr;
  // The results are ignored, as only the lookups matter here. The length passed leaves out the
  // terminating zero.
  for (const char* variable : {"$assigns$", "$geometry$model$", "$geometry$matrix$"}) {
    parser.ResolveVariable(&out, variable, std::char_traits<char>::length(variable));
  }
  for (const lw::SLWQUAV_View& view : parser.views) {
    // A view named "left" is asked for as "$assign$left$". Each view gets a new record, so nothing
    // carries over from the one before.
    const std::string variable = std::string("$assign$") + view.name + "$";
    lw::SLWSWS_ScriptSourceTarget record;
    lw::FillSourceTargetFromAssignment(&parser, variable.c_str(), variable.size(), &record);
  }
  return 0;
}
