#pragma once
// Locale-free formatting of the C-style text templates that the file writers use ("%u", "%i",
// "%1.9f", "%.20I64u", ...). The templates stay in the code exactly as the file formats define
// them; the numbers come out the same whatever LC_NUMERIC or the C++ global locale is.
//
// Supported conversions: %i and %d (signed), %u (unsigned), %f (fixed point, default 6
// decimals), %s and %S (text: the stored templates write %S for the text of the other width;
// every text argument here is UTF-8, so both take the same argument), %% (a percent sign). The
// flags '-', '0', '+', ' ' and '#', a field width and a precision are honoured as printf honours
// them ("%.20I64u" pads an integer to 20 digits); the size prefixes I64, ll, l and h are accepted
// and ignored, the argument's own type decides.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace lwos::xml {

class TemplateArg {
 public:
  enum class Kind { kSigned, kUnsigned, kFloating, kText };
  TemplateArg(int32_t v) : kind_(Kind::kSigned), signed_(v) {}       // NOLINT: implicit by design
  TemplateArg(int64_t v) : kind_(Kind::kSigned), signed_(v) {}       // NOLINT
  TemplateArg(uint32_t v) : kind_(Kind::kUnsigned), unsigned_(v) {}  // NOLINT
  TemplateArg(uint64_t v) : kind_(Kind::kUnsigned), unsigned_(v) {}  // NOLINT
  TemplateArg(float v) : kind_(Kind::kFloating), floating_(v) {}   // NOLINT: widened as printf does
  TemplateArg(double v) : kind_(Kind::kFloating), floating_(v) {}  // NOLINT
  TemplateArg(std::string_view v) : kind_(Kind::kText), text_(v) {}  // NOLINT
  TemplateArg(const char* v) : kind_(Kind::kText), text_(v) {}       // NOLINT

  Kind kind() const { return kind_; }
  int64_t signed_value() const { return signed_; }
  uint64_t unsigned_value() const { return unsigned_; }
  double floating_value() const { return floating_; }
  std::string_view text_value() const { return text_; }

 private:
  Kind kind_;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
  double floating_ = 0.0;
  std::string_view text_;
};

// Appends the formatted template to out. False (out then holds the text up to the fault) when
// the template has an unsupported conversion or the arguments do not match it in number or
// kind (an integer conversion takes a signed or unsigned argument, %f a floating one, %s text).
bool AppendTemplate(std::string& out, std::string_view format,
                    std::initializer_list<TemplateArg> args);

// The text with '&', '<' and '"' written as the predefined entities and tabs and line ends as
// character references, for an attribute value between double quotes that a template writes;
// an XML reader gives the text back unchanged.
std::string EscapeXmlAttribute(std::string_view text);

}  // namespace lwos::xml
