/*
 * Turns the XML text of a rig into a RigModel, or into one message that says what is wrong and
 * where. LoadRigFile reads the file and hands its text and folder to ParseRigText, which loads the
 * document, runs Reader over it and then has ValidateRig check the result as a whole. Reader's
 * methods report a fault by throwing Fault, which ParseRigText turns into the error string. An
 * absent optional attribute leaves the value the model already holds. The caller's model is
 * assigned as the last step.
 */
#include "platform/rig/rig_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "platform/rig/rig_screen.h"
#include "platform/xml/xml_dom.h"

namespace lwos::rig {
namespace {

// Tested before the text buffer is sized, so it also bounds that allocation.
constexpr off_t kMaxRigFileBytes = 4 * 1024 * 1024;

// A fault of one element: thrown inside the reader, caught at its top.
struct Fault {
  std::string message;
};

// Walks the loaded document once, from the root down. The pattern for an element is to refuse
// unknown names first, then read its attributes over the model's defaults.
class Reader {
 public:
  Reader(const std::string& text, std::string folder) : text_(text), folder_(std::move(folder)) {}

  int32_t Line(const xml::Node& node) const {
    const int64_t offset = node.SourceOffset();
    if (offset < 0) return 0;
    const auto end = text_.begin() + std::min<int64_t>(offset, static_cast<int64_t>(text_.size()));
    return static_cast<int32_t>(std::count(text_.begin(), end, '\n')) + 1;
  }
  [[noreturn]] void Fail(const xml::Node& node, const std::string& what) const {
    throw Fault{"<" + node.Name() + "> at line " + Decimal(Line(node)) + ": " + what};
  }
  static bool Listed(std::initializer_list<const char*> names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
  }
  // Call it with the full list of attributes an element may have: a new attribute must be added to
  // the list as well as read, or files that use it are refused.
  void Allow(const xml::Node& node, std::initializer_list<const char*> names) const {
    for (const std::string& name : node.AttributeNames()) {
      if (!Listed(names, name)) Fail(node, "unknown attribute \"" + name + "\"");
    }
  }
  // An empty result means the attribute is absent. One that is present but blank holds 0 numbers,
  // which is not count, and fails, so callers can take empty() as "keep the default".
  std::vector<double> Numbers(const xml::Node& node, const char* name, size_t count) const {
    const std::optional<std::string> text = node.Attribute(name);
    std::vector<double> values;
    if (!text) return values;
    const char* at = text->data();
    const char* end = at + text->size();
    while (at < end) {
      while (at < end && (*at == ' ' || *at == ',' || *at == '\t' || *at == '\n')) ++at;
      if (at == end) break;
      double v = 0;
      const auto [next, ec] = std::from_chars(at, end, v);
      // from_chars reads "nan" and "inf" as numbers, so finiteness is tested separately. A NaN let
      // through here would pass later range tests, as its comparisons are false.
      if (ec != std::errc() || !std::isfinite(v)) {
        Fail(node, std::string("\"") + name + "\" is not a list of numbers");
      }
      values.push_back(v);
      at = next;
    }
    if (values.size() != count) {
      Fail(node, std::string("\"") + name + "\" needs " + Decimal(count) + " numbers");
    }
    return values;
  }
  void Number(const xml::Node& node, const char* name, double* value) const {
    const std::vector<double> v = Numbers(node, name, 1);
    if (!v.empty()) *value = v[0];
  }
  // Starts from the current value, so an absent attribute puts the default through the same range
  // test. Whole numbers are read as doubles: "25" and "25.0" both give 25, while 29.97 is refused.
  // The cast comes after the test, so it sees only values within low and high.
  template <typename Int>
  void Integer(const xml::Node& node, const char* name, Int* value, int64_t low,
               int64_t high) const {
    double v = static_cast<double>(*value);
    Number(node, name, &v);
    if (v != std::floor(v) || v < static_cast<double>(low) || v > static_cast<double>(high)) {
      Fail(node, std::string("\"") + name + "\" must be a whole number from " + Decimal(low) +
                     " to " + Decimal(high));
    }
    *value = static_cast<Int>(v);
  }
  void Vector(const xml::Node& node, const char* name, cv::Vec3d* value) const {
    const std::vector<double> v = Numbers(node, name, 3);
    if (!v.empty()) *value = {v[0], v[1], v[2]};
  }

  // The element is required, but its attributes are not: a pose without "up" keeps the default
  // one.
  void ReadPose(const xml::Node& device, Pose* pose) const {
    const xml::Node node = device.SelectSingleNode("pose");
    if (!node) Fail(device, "has no <pose>");
    Allow(node, {"position", "target", "up"});
    Vector(node, "position", &pose->position);
    Vector(node, "target", &pose->target);
    Vector(node, "up", &pose->up);
    // The matrix is thrown away. It is computed here only so that a singular pose is reported at
    // the line of its <pose>.
    cv::Matx33d r;
    if (!PoseRotation(*pose, &r))
      Fail(node, "pose is singular (target at the position or up along the view)");
  }
  void ReadIntrinsics(const xml::Node& node, Intrinsics* in) const {
    Integer(node, "width", &in->width, 1, kMaxImageSide);
    Integer(node, "height", &in->height, 1, kMaxImageSide);
    // Each side can be within its limit while the product is not. The product is taken in 64 bits.
    if (static_cast<int64_t>(in->width) * in->height > kMaxImagePixels) {
      Fail(node, "image of " + Decimal(in->width) + " x " + Decimal(in->height) +
                     " pixels is above the limit");
    }
    Number(node, "fx", &in->fx);
    // Square pixels unless the file says otherwise: fx="2880" alone gives fy 2880 too. This has to
    // stand between the two reads, or a given fy would be lost.
    in->fy = in->fx;
    Number(node, "fy", &in->fy);
    if (in->fx <= 0 || in->fy <= 0) Fail(node, "focal length must be positive");
    Number(node, "shiftX", &in->shiftX);
    Number(node, "shiftY", &in->shiftY);
    if (node.Attribute("distortion")) {
      const std::vector<double> k = Numbers(node, "distortion", 5);
      std::copy(k.begin(), k.end(), in->distortion.begin());
    }
  }
  void Children(const xml::Node& node, std::initializer_list<const char*> names) const {
    for (const xml::Node& child : node.SelectNodes("*")) {
      if (!Listed(names, child.Name())) Fail(child, "unknown element");
    }
  }

  // The index serves only the default name, which counts from 1. The line is kept in the model so
  // that checks made after the XML is gone can still point into the file.
  ProjectorModel ReadProjector(const xml::Node& node, size_t index) const {
    Allow(node, {"name", "width", "height", "refresh", "fx", "fy", "shiftX", "shiftY", "distortion",
                 "vignetting"});
    Children(node, {"pose", "response", "mixing"});
    ProjectorModel p;
    p.line = Line(node);
    p.name = node.Attribute("name").value_or("Virtual projector " + Decimal(index + 1));
    ReadIntrinsics(node, &p.intrinsics);
    Integer(node, "refresh", &p.refreshHz, 1, 1000);
    Number(node, "vignetting", &p.vignetting);
    ReadPose(node, &p.pose);
    // Responses apply in document order, each over the one before: "all" with gamma 2.2 followed
    // by "red" with 2.4 leaves red at 2.4 and the others at 2.2. In the other order "all" would
    // overwrite red.
    for (const xml::Node& r : node.SelectNodes("response")) {
      Allow(r, {"channel", "gamma", "peak", "black"});
      const std::string channel = r.Attribute("channel").value_or("all");
      const std::vector<std::string> names = {"red", "green", "blue"};
      for (size_t k = 0; k < 3; ++k) {
        if (channel != "all" && channel != names[k]) continue;
        Number(r, "gamma", &p.response[k].gamma);
        Number(r, "peak", &p.response[k].peak);
        Number(r, "black", &p.response[k].black);
      }
      // An unknown channel has matched nothing in the loop above, so no response was changed by
      // the time it is refused.
      if (channel != "all" && std::find(names.begin(), names.end(), channel) == names.end()) {
        Fail(r, "channel must be all, red, green or blue");
      }
    }
    if (const xml::Node m = node.SelectSingleNode("mixing")) {
      Allow(m, {"matrix"});
      const std::vector<double> v = Numbers(m, "matrix", 9);
      if (v.empty()) Fail(m, "has no matrix");
      // The nine numbers go row by row, as cv::Matx stores them: the sixth, v[5], is mixing(1, 2).
      for (int i = 0; i < 9; ++i) p.mixing.val[i] = v[static_cast<size_t>(i)];
    }
    return p;
  }

  void ReadScreen(const xml::Node& node, ScreenModel* s) const {
    Allow(node, {"kind", "centre", "right", "up", "width", "height", "radius", "begin", "end",
                 "elevationBegin", "elevationEnd", "file", "scale"});
    s->line = Line(node);
    const std::string kind = node.Attribute("kind").value_or("plane");
    if (kind == "plane") {
      s->kind = ScreenKind::kPlane;
    } else if (kind == "cylinder") {
      s->kind = ScreenKind::kCylinder;
    } else if (kind == "sphere") {
      s->kind = ScreenKind::kSphere;
    } else if (kind == "mesh") {
      s->kind = ScreenKind::kMesh;
    } else {
      Fail(node, "kind must be plane, cylinder, sphere or mesh");
    }
    Vector(node, "centre", &s->centre);
    Vector(node, "right", &s->right);
    Vector(node, "up", &s->up);
    // Every kind accepts all of these, whether or not it uses them. The first entry spells out
    // std::pair so that the braced ones after it take its type.
    for (auto [name, value] : {std::pair{"width", &s->width},
                               {"height", &s->height},
                               {"radius", &s->radius},
                               {"begin", &s->begin},
                               {"end", &s->end},
                               {"elevationBegin", &s->elevationBegin},
                               {"elevationEnd", &s->elevationEnd},
                               {"scale", &s->scale}}) {
      Number(node, name, value);
    }
    if (s->kind == ScreenKind::kMesh) {
      const std::optional<std::string> file = node.Attribute("file");
      if (!file || file->empty()) Fail(node, "a mesh screen names its model file");
      // With folder "/tmp/a", "wall.obj" becomes "/tmp/a/wall.obj". A name that starts with a
      // slash, or any name when the folder is empty, is used as written. The loader gets the
      // screen with its scale and centre already read.
      s->modelFile = (*file)[0] == '/' || folder_.empty() ? *file : folder_ + "/" + *file;
      std::string why;
      if (!LoadMeshFile(s->modelFile, s, &why)) Fail(node, why);
    }
  }

  void ReadCamera(const xml::Node& node, CameraModel* c) const {
    Allow(node, {"name", "width", "height", "fps", "fx", "fy", "shiftX", "shiftY", "distortion",
                 "exposure", "gain", "sensitivity", "gamma", "readNoise", "shotNoise", "seed",
                 "latency"});
    Children(node, {"pose"});
    c->line = Line(node);
    c->name = node.Attribute("name").value_or(c->name);
    ReadIntrinsics(node, &c->intrinsics);
    Integer(node, "fps", &c->fps, 1, 240);
    Integer(node, "latency", &c->latencyFrames, 0, 16);
    // Up to 2^53 a double holds every whole number exactly, so a seed passes through Number
    // unchanged.
    Integer(node, "seed", &c->seed, 0, int64_t{1} << 53);
    for (auto [name, value] : {std::pair{"exposure", &c->exposureMs},
                               {"gain", &c->gain},
                               {"sensitivity", &c->sensitivity},
                               {"gamma", &c->gamma},
                               {"readNoise", &c->readNoise},
                               {"shotNoise", &c->shotNoise}}) {
      Number(node, name, value);
    }
    ReadPose(node, &c->pose);
  }

  RigModel Read(const xml::Document& document) const {
    const xml::Node root = document.DocumentElement();
    if (!root || root.Name() != "rig") throw Fault{"the root element is not <rig>"};
    Allow(root, {"lengthUnit", "imageUnit", "ambient"});
    Children(root, {"content", "screen", "projector", "camera"});
    if (root.Attribute("lengthUnit").value_or("") != "mm") {
      Fail(root, "lengthUnit must be given as \"mm\"");
    }
    if (root.Attribute("imageUnit").value_or("") != "px") {
      Fail(root, "imageUnit must be given as \"px\"");
    }
    RigModel model;
    // A RigModel can start out with projectors of its own; without this the file's would be added
    // behind them.
    model.projectors.clear();
    // 0 x 0 stands for a file without <content>. As 0 is below the lower limit of 1, a <content>
    // that leaves out either side is refused.
    model.contentWidth = model.contentHeight = 0;
    Number(root, "ambient", &model.ambient);
    if (const xml::Node c = root.SelectSingleNode("content")) {
      Allow(c, {"width", "height"});
      Integer(c, "width", &model.contentWidth, 1, kMaxImageSide);
      Integer(c, "height", &model.contentHeight, 1, kMaxImageSide);
    }
    const xml::Node screen = root.SelectSingleNode("screen");
    if (!screen) Fail(root, "has no <screen>");
    ReadScreen(screen, &model.screen);
    const xml::NodeList projectors = root.SelectNodes("projector");
    if (projectors.empty()) Fail(root, "has no <projector>");
    if (projectors.size() > kMaxProjectors) {
      // Names the first projector above the limit, not the root, so the message points at the line
      // where the excess begins.
      Fail(projectors[kMaxProjectors], "more than " + Decimal(kMaxProjectors) + " projectors");
    }
    for (size_t i = 0; i < projectors.size(); ++i) {
      model.projectors.push_back(ReadProjector(projectors[i], i));
    }
    const xml::Node camera = root.SelectSingleNode("camera");
    if (!camera) Fail(root, "has no <camera>");
    ReadCamera(camera, &model.camera);
    return model;
  }

 private:
  // A reference, not a copy: the text must outlive the Reader, and must be the one the document
  // was loaded from, or Line counts in the wrong text.
  const std::string& text_;
  std::string folder_;
};

bool ReadBoundedFile(const std::string& path, std::string* text, std::string* error) {
  // O_NONBLOCK keeps the open from waiting when the path is a FIFO without a writer; the fstat
  // below then refuses it. Checking the descriptor, not the path, makes sure that the file tested
  // is the file read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open rig file \"" + path + "\"";
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxRigFileBytes;
  if (!ok) *error = "rig file \"" + path + "\" is not a regular file of at most 4 MiB";
  if (ok) {
    text->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // A read may return less than asked, so it goes on from where it stopped. It never goes past
    // the size found by fstat, even if the file grows meanwhile.
    while (done < text->size()) {
      const ssize_t n = ::read(fd, text->data() + done, text->size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    text->resize(done);
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool ParseRigText(const std::string& text, const std::string& folder, RigModel* model,
                  std::string* error) {
  xml::Document document;
  if (!document.LoadXml(std::string_view(text))) {
    *error = "rig file is malformed at line " + Decimal(document.LoadErrorLine()) + ": " +
             document.LoadError();
    return false;
  }
  try {
    RigModel read = Reader(text, folder).Read(document);
    if (std::string fault = ValidateRig(read); !fault.empty()) {
      *error = fault;
      return false;
    }
    *model = std::move(read);
    return true;
  } catch (const Fault& fault) {
    *error = fault.message;
  } catch (const xml::DomError& e) {
    *error = std::string("rig file: ") + e.what();
  }
  return false;
}

bool LoadRigFile(const std::string& path, RigModel* model, std::string* error) {
  std::string text;
  if (!ReadBoundedFile(path, &text, error)) return false;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  if (!ParseRigText(text, folder, model, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace lwos::rig
