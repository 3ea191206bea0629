#pragma once
// The template language of the image-generator view export: settings (angle unit, rotation
// order), a header, one channel part written per view and a footer, with ${key} and
// ${key,parameter} tokens and # comments.
#include <cstddef>
#include <string>

namespace lw {

// The values one channel prints.
struct SLWIGChannelValues {
  std::string name;
  double aX = 0, aY = 0, aZ = 0;
  double fovL = 0, fovR = 0, fovT = 0, fovB = 0;
  double dir[3] = {0, 0, 0};
  double up[3] = {0, 0, 0};
  double sizeH = 0, sizeV = 0, centerH = 0, centerV = 0;
};

// The six rotation orders, in the order the settings compare them.
enum class ELWRotationOrder { XYZ, XZY, YXZ, YZX, ZXY, ZYX };

class IGViewTemplate {
 public:
  // The template text; a zero byte ends it early.
  explicit IGViewTemplate(std::string text);

  // Interprets the settings and header parts into out; afterwards the rotation order and the
  // angle factor are those the settings chose.
  void Begin(std::string* out);
  // One channel into out (nothing without a channel part).
  void Channel(const SLWIGChannelValues& values, std::string* out);
  // The footer into out when a channel reached one.
  void Footer(std::string* out);

  ELWRotationOrder RotationOrder() const { return order_; }
  double AngleFactor() const { return angleFactor_; }

  // The template used when the caller gives none.
  static const char* BuiltIn();

 private:
  enum class Part { Settings, Header, Channel, Footer };
  struct Segment;

  Segment Read(size_t position) const;
  size_t SkipRestOfLine(size_t position, bool withLineEnd) const;
  // Interprets from position in part until the part ends; values only in the channel part.
  void Run(size_t position, Part part, const SLWIGChannelValues* values, std::string* out);
  // Handles one token; true when the part ends here (position then where the next one starts).
  bool Token(const Segment& segment, Part* part, size_t* position, const SLWIGChannelValues* values,
             std::string* out);

  std::string text_;
  ELWRotationOrder order_ = ELWRotationOrder::YXZ;
  double angleFactor_;
  size_t channelStart_ = std::string::npos;
  size_t footerStart_ = std::string::npos;
};

// The printf conversion of a numeric token: "%" + parameter + "f", the parameter taken only when
// it holds only flags, a width and a precision of at most three digits each, and no more than 17
// characters, else ".5".
std::string NumberFormat(const std::string& parameter);

}  // namespace lw
