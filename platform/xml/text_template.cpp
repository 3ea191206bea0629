/*
 * Expands a printf-like template into text in a single pass over the format, with no locale
 * involved. AppendTemplate copies plain characters; for a conversion other than %% it reads flags,
 * width, precision and size prefix in that fixed order, then takes the next argument and checks
 * its kind. The number or text is first built as a body without padding, and AppendPadded then
 * brings it to the width. No state outlives a call, and text appended before a fault stays in out.
 */
#include "platform/xml/text_template.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "platform/xml/variant.h"

namespace lwos::xml {
namespace {

// Width is a minimum: a longer body goes out uncut. Left alignment wins over zero padding, and
// zeros go between sign and digits, so "-42" at width 5 gives "-0042".
void AppendPadded(std::string& out, std::string_view body, size_t width, bool left, bool zeros) {
  if (body.size() >= width) {
    out.append(body);
    return;
  }
  const size_t pad = width - body.size();
  if (left) {
    out.append(body);
    out.append(pad, ' ');
  } else if (zeros && !body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) {
    out.push_back(body[0]);
    out.append(pad, '0');
    out.append(body.substr(1));
  } else {
    out.append(pad, zeros ? '0' : ' ');
    out.append(body);
  }
}

std::string IntegerBody(bool negative, uint64_t magnitude, int precision) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), magnitude);
  std::string body = negative ? "-" : "";
  const size_t count = static_cast<size_t>(result.ptr - digits);
  if (precision > 0 && static_cast<size_t>(precision) > count) {
    body.append(static_cast<size_t>(precision) - count, '0');
  }
  // As in printf, zero with precision 0 gives no digits at all.
  if (!(precision == 0 && magnitude == 0)) body.append(digits, result.ptr);
  return body;
}

}  // namespace

bool AppendTemplate(std::string& out, std::string_view format,
                    std::initializer_list<TemplateArg> args) {
  const TemplateArg* arg = args.begin();
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i++];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (i < format.size() && format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    bool left = false;
    bool zeros = false;
    char sign = 0;       // '+' or ' ': what a number without minus sign starts with
    bool point = false;  // '#': a fixed-point number always has its decimal point
    for (; i < format.size() && std::strchr("-0+ #", format[i]) != nullptr; ++i) {
      switch (format[i]) {
        case '-':
          left = true;
          break;
        case '0':
          zeros = true;
          break;
        case '#':
          point = true;
          break;
        default:
          // A plus beats a blank in either order: once sign is '+', a later ' ' leaves it alone.
          if (sign != '+') sign = format[i];
      }
    }
    const auto signed_body = [sign](std::string body) {
      return sign != 0 && !body.starts_with('-') ? sign + body : body;
    };
    size_t width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      width = width * 10 + static_cast<size_t>(format[i++] - '0');
    }
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
      ++i;
      precision = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        precision = precision * 10 + (format[i++] - '0');
      }
    }
    // The order matters: "ll" must come before "l", or the second 'l' of "%llu" would be taken for
    // the conversion.
    for (std::string_view prefix : {"I64", "ll", "l", "h"}) {
      if (format.substr(i, prefix.size()) == prefix) {
        i += prefix.size();
        break;
      }
    }
    if (i >= format.size() || arg == args.end()) return false;
    const char conversion = format[i++];
    const TemplateArg& value = *arg++;
    using Kind = TemplateArg::Kind;
    switch (conversion) {
      case 'i':
      case 'd':
      case 'u': {
        bool negative = false;
        uint64_t magnitude = 0;
        if (value.kind() == Kind::kSigned) {
          const int64_t v = value.signed_value();
          negative = v < 0;
          // Negating as unsigned avoids an overflow for the smallest int64_t, whose magnitude no
          // int64_t can hold.
          magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        } else if (value.kind() == Kind::kUnsigned) {
          magnitude = value.unsigned_value();
        } else {
          return false;
        }
        std::string body = IntegerBody(negative, magnitude, precision);
        if (conversion != 'u') body = signed_body(std::move(body));
        // A precision switches the '0' flag off for integers, as in printf; %f below keeps it.
        AppendPadded(out, body, width, left, zeros && precision < 0);
        break;
      }
      case 'f': {
        if (value.kind() != Kind::kFloating) return false;
        std::string body;
        AppendFixed(body, value.floating_value(), precision < 0 ? 6 : precision);
        // The search for a digit keeps "inf" and "nan" free of the added point.
        if (point && precision == 0 && body.find_first_of("0123456789") != std::string::npos) {
          body += '.';
        }
        AppendPadded(out, signed_body(std::move(body)), width, left, zeros);
        break;
      }
      case 's':
      case 'S': {
        if (value.kind() != Kind::kText) return false;
        std::string_view text = value.text_value();
        // Precision counts bytes and only shortens: "%.2S" with "xyz" gives "xy".
        if (precision >= 0 && text.size() > static_cast<size_t>(precision)) {
          text = text.substr(0, static_cast<size_t>(precision));
        }
        AppendPadded(out, text, width, left, false);
        break;
      }
      default:
        return false;
    }
  }
  // Arguments left over count as a mismatch, though out then holds the whole text.
  return arg == args.end();
}

// Each input character is looked at once, so the '&' of an entity just written is not escaped
// again; text that already holds "&amp;" does become "&amp;amp;".
std::string EscapeXmlAttribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // A reader folds raw line ends and tabs in an attribute into blanks.
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace lwos::xml
