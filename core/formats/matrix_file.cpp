#include "core/formats/matrix_file.h"

#include <cstring>
#include <string>

#include "core/formats/file_loading.h"
#include "platform/xml/dom_error.h"
#include "platform/xml/variant.h"
#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

void SetIdentity(float* matrix) {
  std::memset(matrix, 0, 16 * sizeof(float));
  matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
}

// The sixteen values in row order, all or nothing.
bool ReadElements(const lwos::xml::Node& element, float* matrix) {
  float values[16];
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) {
      const char name[] = {'m', static_cast<char>('0' + r), static_cast<char>('0' + c), 0};
      const std::optional<std::string> text = element.Attribute(name);
      const std::optional<float> value = text ? lwos::xml::ToFloat(*text) : std::optional<float>();
      if (!value) return false;
      values[4 * (r - 1) + (c - 1)] = *value;
    }
  }
  std::memcpy(matrix, values, sizeof values);
  return true;
}

}  // namespace

int LoadMatrix4x4FromXmlFile(const char* xpath, float* matrix, const char* fileName) {
  if (matrix == nullptr) return 0;
  SetIdentity(matrix);
  if (xpath == nullptr || xpath[0] == 0 || fileName == nullptr || fileName[0] == 0) return 0;
  SLWWideTextArray text;
  if (LoadTextFile(fileName, &text) != 1 || text.count < 1) return 0;
  lwos::xml::Document document;
  if (!document.LoadXml(std::u16string_view(text.data, text.count - 1))) return 0;
  try {
    const lwos::xml::Node element = document.SelectSingleNode(xpath);
    if (!element || !ReadElements(element, matrix)) return 0;
  } catch (const lwos::xml::DomError&) {
    return 0;
  }
  return 1;
}

}  // namespace lw
