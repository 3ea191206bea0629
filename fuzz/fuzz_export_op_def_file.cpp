// The export operation definitions file, which users edit by hand.
#include <string>

#include "core/calibset_xml/export_op_def_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = lw::fuzz::InputFilePath(data, size);
  lw::SLWCalibCommerceTaskDef def;
  int32_t error = 0;
  lw::LoadExportOpDefFile(&error, &def, path.c_str());
  return 0;
}
