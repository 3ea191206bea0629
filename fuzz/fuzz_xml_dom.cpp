// The XML DOM every XML reader stands on: a document from text (UTF-8 and UTF-16), its tree
// walked as the readers walk it, and the text it saves, which must load again.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/xml/xml_dom.h"

namespace {

void Walk(const lwos::xml::Node& node, int depth) {
  if (depth > 64) return;
  for (const std::string& name : node.AttributeNames()) (void)node.Attribute16(name);
  (void)node.Text();
  for (const lwos::xml::Node& child : node.SelectNodes("node()")) Walk(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lwos::xml::Document document;
  if (document.LoadXml(text)) {
    Walk(document.Root(), 0);
    (void)document.SelectNodes("//*[@_Width]");
    lwos::xml::Document again;
    if (!again.LoadXml(document.ToUtf8())) std::abort();  // what was saved must load again
  }
  lwos::xml::Document wide;
  (void)wide.LoadXml(std::u16string_view(reinterpret_cast<const char16_t*>(data), size / 2));
  return 0;
}
