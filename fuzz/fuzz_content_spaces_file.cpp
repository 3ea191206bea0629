// The content-spaces file: its text read into a content-space list, which is written again.
#include <cstring>
#include <string>

#include "core/api/calibset/content_spaces_file.h"
#include "core/calibset_xml/content_space_record.h"
#include "fuzz/fuzz_support.h"
#include "platform/xml/xml_dom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  lwos::xml::Document document;
  if (!document.LoadXml(std::string_view(text, strnlen(text, size)))) return 0;
  const lwos::xml::Node root = document.SelectSingleNode("/Orvane");
  if (!root) return 0;
  lw::SLWContentSpaceList list;
  lw::ReadContentSpaceList(&list, root);
  const std::string written = lw::BuildContentSpacesFile(list);
  // What the writer makes reads back into as many spaces.
  lwos::xml::Document again;
  if (!again.LoadXml(std::string_view(written.data(), written.size() - 1))) __builtin_trap();
  lw::SLWContentSpaceList back;
  lw::ReadContentSpaceList(&back, again.SelectSingleNode("/Orvane"));
  if (back.spaces.count != list.spaces.count) __builtin_trap();
  return 0;
}
