// The image-generator view template interpreter.
#include "core/api/exports/ig_view_template.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numbers>

#include "platform/xml/text_template.h"

namespace lw {
namespace {

constexpr size_t kMaxNumberParameter = 17;
constexpr size_t kMaxFieldDigits = 3;
constexpr size_t kMaxDateFormat = 99;
constexpr size_t kMaxDateText = 999;

constexpr const char* kSettingsNames[] = {"!header", "!angles", "!rotationOrder", "!channel"};
constexpr const char* kHeaderNames[] = {"date", "!channel"};
constexpr const char* kChannelNames[] = {
    "date", "!footer", "name",  "aX",    "aY",      "aZ",      "fovL",    "fovR",    "fovT",
    "fovB", "fovH",    "fovV",  "fovHC", "fovVC",   "dirX",    "dirY",    "dirZ",    "upX",
    "upY",  "upZ",     "sizeH", "sizeV", "centerH", "centerV", "offsetH", "offsetV", "aspect"};
constexpr const char* kFooterNames[] = {"date"};
constexpr const char* kOrderNames[] = {"XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX"};

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r';
}

bool LeadingPart(const std::string& part, const char* whole) {
  return std::strncmp(whole, part.c_str(), part.size()) == 0 && part.size() <= std::strlen(whole);
}

// The first name the key matches (it equals the name or is a leading part of it); null for none.
template <size_t N>
const char* Match(const std::string& key, const char* const (&names)[N]) {
  for (const char* name : names) {
    if (LeadingPart(key, name)) return name;
  }
  return nullptr;
}

std::string DateText(const std::string& parameter) {
  const std::string format =
      !parameter.empty() && parameter.size() <= kMaxDateFormat ? parameter : "%Y%m%d%H%M%S";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[kMaxDateText + 1] = {};
  const size_t n = std::strftime(text, sizeof text, format.c_str(), &local);
  return std::string(text, n);
}

std::string Number(double value, const std::string& parameter) {
  std::string text;
  // A zero angle reached through a sign change prints as 0, not -0. The point is '.' in any
  // locale.
  lwos::xml::AppendTemplate(text, NumberFormat(parameter), {value + 0.0});
  return text;
}

// The numeric value of a channel name; false for a name that is not numeric.
bool ChannelNumber(const std::string& name, const SLWIGChannelValues& v, double* out) {
  const struct {
    const char* name;
    double value;
  } table[] = {
      {"aX", v.aX},
      {"aY", v.aY},
      {"aZ", v.aZ},
      {"fovL", v.fovL},
      {"fovR", v.fovR},
      {"fovT", v.fovT},
      {"fovB", v.fovB},
      {"fovH", v.fovL + v.fovR},
      {"fovV", v.fovT + v.fovB},
      {"fovHC", v.fovR - v.fovL},
      {"fovVC", v.fovB - v.fovT},
      {"dirX", v.dir[0]},
      {"dirY", v.dir[1]},
      {"dirZ", v.dir[2]},
      {"upX", v.up[0]},
      {"upY", v.up[1]},
      {"upZ", v.up[2]},
      {"sizeH", v.sizeH},
      {"sizeV", v.sizeV},
      {"centerH", v.centerH},
      {"centerV", v.centerV},
      {"offsetH", (0.5 - v.centerH) * 2.0},
      {"offsetV", (0.5 - v.centerV) * 2.0},
      {"aspect", v.sizeH / v.sizeV},
  };
  for (const auto& row : table) {
    if (name == row.name) {
      *out = row.value;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string NumberFormat(const std::string& parameter) {
  if (parameter.empty() || parameter.size() > kMaxNumberParameter) return "%.5f";
  size_t i = 0;
  while (i < parameter.size() && std::strchr("-+ #0", parameter[i]) != nullptr) ++i;
  // Width and precision of at most three digits each: a wider field is no number format.
  const auto digits = [&] {
    const size_t start = i;
    while (i < parameter.size() && parameter[i] >= '0' && parameter[i] <= '9') ++i;
    return i - start <= kMaxFieldDigits;
  };
  bool usable = digits();
  if (i < parameter.size() && parameter[i] == '.') {
    ++i;
    usable = digits() && usable;
  }
  if (!usable || i != parameter.size()) return "%.5f";
  return "%" + parameter + "f";
}

struct IGViewTemplate::Segment {
  enum Kind { kToken, kComment, kEnd } kind = kEnd;
  size_t literalBegin = 0;
  size_t literalEnd = 0;
  std::string key;
  std::string parameter;
  size_t next = 0;  // after the token; the '#' of a comment
};

IGViewTemplate::IGViewTemplate(std::string text)
    : text_(std::move(text)), angleFactor_(180.0 / std::numbers::pi) {
  const size_t zero = text_.find('\0');
  if (zero != std::string::npos) text_.resize(zero);
}

IGViewTemplate::Segment IGViewTemplate::Read(size_t position) const {
  Segment s;
  s.literalBegin = position;
  const size_t n = text_.size();
  size_t i = position;
  while (i < n) {
    if (text_[i] == '#') {
      s.kind = Segment::kComment;
      s.literalEnd = s.next = i;
      return s;
    }
    if (text_[i] == '$' && i + 1 < n && text_[i + 1] == '{') {
      size_t j = i + 2;
      while (j < n && text_[j] != '}' && text_[j] != '#') ++j;
      s.kind = Segment::kToken;
      s.literalEnd = i;
      if (j < n && text_[j] == '}') {
        const std::string content = text_.substr(i + 2, j - i - 2);
        const size_t comma = content.find(',');
        s.key = content.substr(0, comma);
        if (comma != std::string::npos) s.parameter = content.substr(comma + 1);
        s.next = j + 1;
      } else {
        // An unclosed token counts as one with an empty key; the comment or end follows it.
        s.next = j;
      }
      return s;
    }
    // A '$' without '{' is text, and so is the character after it.
    i += text_[i] == '$' ? 2 : 1;
  }
  s.kind = Segment::kEnd;
  s.literalEnd = s.next = n;
  return s;
}

size_t IGViewTemplate::SkipRestOfLine(size_t position, bool withLineEnd) const {
  const size_t n = text_.size();
  while (position < n && !IsLineEnd(text_[position])) ++position;
  if (!withLineEnd || position >= n) return position;
  if (text_[position] == '\r' && position + 1 < n && text_[position + 1] == '\n')
    return position + 2;
  return position + 1;
}

bool IGViewTemplate::Token(const Segment& s, Part* part, size_t* position,
                           const SLWIGChannelValues* values, std::string* out) {
  *position = s.next;
  switch (*part) {
    case Part::Settings: {
      const char* name = Match(s.key, kSettingsNames);
      if (name == nullptr) return false;
      if (std::strcmp(name, "!header") == 0) {
        *part = Part::Header;
        *position = SkipRestOfLine(s.next, true);
      } else if (std::strcmp(name, "!angles") == 0) {
        if (LeadingPart(s.parameter, "degree")) {
          angleFactor_ = 180.0 / std::numbers::pi;
        } else if (LeadingPart(s.parameter, "radian")) {
          angleFactor_ = 1.0;
        }
      } else if (std::strcmp(name, "!rotationOrder") == 0) {
        for (size_t i = 0; s.parameter.size() >= 3 && i < 6; ++i) {
          if (s.parameter.compare(0, 3, kOrderNames[i]) == 0) {
            order_ = static_cast<ELWRotationOrder>(i);
            break;
          }
        }
      } else {
        channelStart_ = SkipRestOfLine(s.next, false);
        return true;
      }
      return false;
    }
    case Part::Header: {
      const char* name = Match(s.key, kHeaderNames);
      if (name == nullptr) return false;
      if (std::strcmp(name, "date") == 0) {
        *out += DateText(s.parameter);
        return false;
      }
      channelStart_ = SkipRestOfLine(s.next, true);
      return true;
    }
    case Part::Channel: {
      const char* name = Match(s.key, kChannelNames);
      if (name == nullptr) return false;
      double number = 0.0;
      if (std::strcmp(name, "date") == 0) {
        *out += DateText(s.parameter);
      } else if (std::strcmp(name, "!footer") == 0) {
        footerStart_ = SkipRestOfLine(s.next, true);
        return true;
      } else if (std::strcmp(name, "name") == 0) {
        *out += values->name;
      } else if (ChannelNumber(name, *values, &number)) {
        *out += Number(number, s.parameter);
      }
      return false;
    }
    case Part::Footer:
      if (Match(s.key, kFooterNames) != nullptr) *out += DateText(s.parameter);
      return false;
  }
  return false;
}

void IGViewTemplate::Run(size_t position, Part part, const SLWIGChannelValues* values,
                         std::string* out) {
  while (position <= text_.size()) {
    const Segment s = Read(position);
    const std::string_view literal(text_.data() + s.literalBegin, s.literalEnd - s.literalBegin);
    if (s.kind == Segment::kEnd) {
      out->append(literal);
      return;
    }
    if (s.kind == Segment::kComment) {
      out->append(literal);
      const size_t lineEnd = SkipRestOfLine(s.next, false);
      if (lineEnd >= text_.size()) return;
      // A comment that opens its segment takes its line end with it.
      position = literal.empty() ? SkipRestOfLine(s.next, true) : lineEnd;
      continue;
    }
    if (part != Part::Settings) out->append(literal);
    if (Token(s, &part, &position, values, out)) return;
  }
}

void IGViewTemplate::Begin(std::string* out) {
  channelStart_ = footerStart_ = std::string::npos;
  Run(0, Part::Settings, nullptr, out);
}

void IGViewTemplate::Channel(const SLWIGChannelValues& values, std::string* out) {
  if (channelStart_ == std::string::npos) return;
  Run(channelStart_, Part::Channel, &values, out);
}

void IGViewTemplate::Footer(std::string* out) {
  if (footerStart_ == std::string::npos) return;
  Run(footerStart_, Part::Footer, nullptr, out);
}

const char* IGViewTemplate::BuiltIn() {
  return "${!rotationOrder,YXZ}#comment\n${!angles,degree}\n${!header}\n//Export Orvane Duskmere "
         "views ${date,%Y%m%d%H%M%S}.\n${!channel}\n#${!channel}\n[${name}]#comment\nyaw=${aY,0."
         "5}\npitch=${aX,0.5}\nroll=${aZ,0.5}\nFoVLeft=${fovL,0.5}\nFoVRight=${fovR,0.5}\nFoVTop=${"
         "fovT,0.5}\nFoVBottom=${fovB,0.5}\n";
}

}  // namespace lw
