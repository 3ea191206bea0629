/*
 * Builds a pose or intrinsics file as one string in memory and passes it on to AtomicFile only
 * when all pieces have been formatted, and reads such files back into records. For a pose, writing
 * runs from the validity check through AppendPoseText, which fills the templates from the view
 * matrix, to WriteWhole. Reading settles the resolution, takes the matrix, inverts it for the eye
 * point and axes, and last derives the view size and centre, which need the resolution already
 * stored.
 */
#include "core/formats/projector_pose_file.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "core/formats/text_document.h"
#include "core/imaging/geometry/pose_view_matrices.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/record_xml.h"
#include "platform/xml/text_template.h"
#include "platform/xml/variant.h"

namespace lw {

namespace xml = lwos::xml;
using xml::Node;

namespace {

constexpr char kDefaultRoot[] = "Orvane";
constexpr double kEpsilon = 1e-7;
constexpr int32_t kDefaultWidth = 1920;
constexpr int32_t kDefaultHeight = 1200;

constexpr std::string_view kPosePiece =
    "  <Pose>\r\n"
    "    <Matrix4x4 m11=\"%1.9f\" m12=\"%1.9f\" m13=\"%1.9f\" m14=\"%1.9f\"\r\n"
    "               m21=\"%1.9f\" m22=\"%1.9f\" m23=\"%1.9f\" m24=\"%1.9f\"\r\n"
    "               m31=\"%1.9f\" m32=\"%1.9f\" m33=\"%1.9f\" m34=\"%1.9f\"\r\n"
    "               m41=\"%1.9f\" m42=\"%1.9f\" m43=\"%1.9f\" m44=\"%1.9f\"\r\n"
    "               typ=\"%i\"\r\n"
    "    />\r\n"
    "  </Pose>\r\n";
// Leaves the Projector element open: one of the two distortion pieces must follow, as they hold
// its closing tag. The values go in as fx, cx, fy, cy.
constexpr std::string_view kIntrinsicsPiece =
    "  <Projector>\r\n"
    "    <Intrinsics m11=\"%1.9f\" m12=\"0.0\" m13=\"%1.9f\"\r\n"
    "                m21=\"0.0\" m22=\"%1.9f\" m23=\"%1.9f\"\r\n"
    "                m31=\"0.0\" m32=\"0.0\" m33=\"1.0\"\r\n"
    "    />\r\n";
constexpr std::string_view kDistortionPiece =
    "    <Distortion a=\"%1.9f\" b=\"%1.9f\" c=\"%1.9f\" d=\"%1.9f\" />\r\n"
    "    <Image Width=\"%i\" Height=\"%i\" />\r\n"
    "  </Projector>\r\n";
constexpr std::string_view kZeroDistortionPiece =
    "    <Distortion a=\"0.0\" b=\"0.0\" c=\"0.0\" d=\"0.0\" />\r\n"
    "    <Image Width=\"%i\" Height=\"%i\" />\r\n"
    "  </Projector>\r\n";
// Here Projector is the root, and the distortion has a fifth value, e, which
// ReadProjectorPoseFileIntrinsics requires.
constexpr std::string_view kIntrinsicsFile =
    "<?xml version=\"1.0\" ?>\r\n<Projector>\r\n"
    "  <Intrinsics m11=\"%1.9f\" m12=\"0.0\" m13=\"%1.9f\" m21=\"0.0\" m22=\"%1.9f\" "
    "m23=\"%1.9f\" m31=\"0.0\" m32=\"0.0\" m33=\"1.0\" />\r\n"
    "  <Distortion a=\"%1.9f\" b=\"%1.9f\" c=\"%1.9f\" d=\"%1.9f\" e=\"%1.9f\" />\r\n"
    "  <Image Width=\"%i\" Height=\"%i\" />\r\n"
    "</Projector>\r\n";

// The pinhole intrinsics a pose file states for a pose, with the image size they belong to.
struct FileIntrinsics {
  double fx, fy, cx, cy;
  int32_t width, height;
};

// An image side in whole pixels; false for one that is not finite or does not fit the file's
// integers (a pose from another core may hold anything).
bool ImageSide(double value, int32_t* side) {
  // The range is tested before the cast because converting a double outside int32_t is undefined
  // behaviour; isfinite stops NaN, for which both comparisons are false. A fraction is cut off, so
  // 750.9 becomes 750.
  if (!std::isfinite(value) || value < 0.0 ||
      value > static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return false;
  }
  *side = static_cast<int32_t>(value);
  return true;
}

// The pose's own intrinsics; with symmetric the smallest symmetric frustum that holds the view:
// both focal lengths the larger one, the image grown on its short side until the principal
// point is in its middle. Nothing for a pose whose image does not fit whole pixels.
std::optional<FileIntrinsics> IntrinsicsOfPose(const SLWPoseRecord& pose, bool symmetric) {
  // vViewSize is the extent of the view at distance 1, so pixels divided by it give the focal
  // length: 800 pixels over 2.0 is 400. The centre is a fraction of the image, so 0.25 of 800 is
  // 200.
  const double w = pose.width, h = pose.height;
  const double vx = pose.vViewSize[0], vy = pose.vViewSize[1];
  const double cx = pose.vCenter[0], cy = pose.vCenter[1];
  int32_t width = 0, height = 0;
  if (!symmetric) {
    if (!ImageSide(w, &width) || !ImageSide(h, &height)) return std::nullopt;
    return FileIntrinsics{w / vx, h / vy, cx * w, cy * h, width, height};
  }
  // The symmetric extent is twice the distance from the centre to the farther edge. With vx 1.0
  // and cx 0.25 that edge is 0.75 away, so dx is 1.5.
  const double dx = vx * (cx >= 0.5 ? 2.0 * cx : 2.0 * (1.0 - cx));
  const double dy = vy * (cy >= 0.5 ? 2.0 * cy : 2.0 * (1.0 - cy));
  double fx = w / dx, fy = h / dy;
  bool fits = false;
  // The side with the larger focal length keeps its pixels and the other grows. A 1000 x 500 image
  // with view 1.0 x 1.0 and centre (0.5, 0.25) has dx 1.0 and dy 1.5, so fx is 1000 and fy 333.3;
  // both become 1000 and the height 1500.
  if (fx >= fy) {
    fy = fx;
    fits = ImageSide(w, &width) && ImageSide(fx * dy, &height);
  } else {
    fx = fy;
    fits = ImageSide(fy * dx, &width) && ImageSide(h, &height);
  }
  if (!fits) return std::nullopt;
  // Half of the whole-pixel size, not of the untruncated product, so the centre is exactly the
  // middle of the image the file states.
  return FileIntrinsics{fx, fy, width * 0.5, height * 0.5, width, height};
}

bool AppendPoseText(std::string& text, const SLWPoseRecord& pose,
                    const SLWPoseFileWriteRequest& request,
                    const SLWIntrinsicParameter* intrinsics) {
  float view[16], projection[16];
  if (PoseToViewAndProjection(nullptr, &pose, projection, view, nullptr) != 1) return false;
  double m[16];
  // Transposing swaps rows and columns: view[12] lands in m[3], written as m14. ReadMatrix takes
  // the translation from m14, m24 and m34, so the transposed layout is the one that reads back to
  // the same pose.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c)
      m[r * 4 + c] = request.bTransposed != 0 ? view[c * 4 + r] : view[r * 4 + c];
  }
  bool ok = xml::AppendTemplate(text, "<?xml version=\"1.0\" ?>\r\n<%s>\r\n", {request.rootName});
  ok = ok && xml::AppendTemplate(text, kPosePiece,
                                 {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10],
                                  m[11], m[12], m[13], m[14], m[15], int32_t{0}});
  if (ok && request.bWithIntrinsic != 0) {
    const std::optional<FileIntrinsics> fitted =
        IntrinsicsOfPose(pose, request.bSymmetricFrustrum != 0);
    if (!fitted) return false;
    const FileIntrinsics& in = *fitted;
    ok = xml::AppendTemplate(text, kIntrinsicsPiece, {in.fx, in.cx, in.fy, in.cy});
    // Distortion terms belong to one image size, hence the exact match; a record of another size
    // does not fail the write but gives zeros. The pose's own size is compared, even when a
    // symmetric frustum has widened the Image size.
    const bool withDistortion = request.bClearedDistorsion == 0 && intrinsics != nullptr &&
                                static_cast<double>(intrinsics->width) == pose.width &&
                                static_cast<double>(intrinsics->height) == pose.height;
    if (withDistortion) {
      ok = ok &&
           xml::AppendTemplate(text, kDistortionPiece,
                               {intrinsics->vRadialDistorsion[0], intrinsics->vRadialDistorsion[1],
                                intrinsics->vTangentialDistorsion[0],
                                intrinsics->vTangentialDistorsion[1], in.width, in.height});
    } else {
      ok = ok && xml::AppendTemplate(text, kZeroDistortionPiece, {in.width, in.height});
    }
  }
  return ok && xml::AppendTemplate(text, "</%s>\r\n", {request.rootName});
}

bool WriteWhole(const char* path, const std::string& text) {
  AtomicFile file(path);
  if (file.stream() == nullptr) return false;
  if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size()) return false;
  return file.Commit();
}

// The attribute as the locale-free conversion reads it; text that is no number reads as 0 (the
// conversion's own result), an absent attribute as nothing.
template <typename T>
std::optional<T> NumberAttribute(const Node& element, std::string_view name) {
  const std::optional<std::string> text = element.Attribute(name);
  if (!text) return std::nullopt;
  if constexpr (std::is_same_v<T, float>) return xml::ToFloat(*text).value_or(0.0f);
  if constexpr (std::is_same_v<T, double>) return xml::ToDouble(*text).value_or(0.0);
  if constexpr (std::is_same_v<T, int32_t>) return xml::ToInt32(*text).value_or(0);
}

// Width and Height of an Image element, both present and positive.
bool ImageSize(const Node& image, int32_t* width, int32_t* height) {
  const std::optional<int32_t> w = NumberAttribute<int32_t>(image, "Width");
  const std::optional<int32_t> h = NumberAttribute<int32_t>(image, "Height");
  // Junk text arrives here as 0 and is refused like a real zero. The outputs are written only past
  // this point, so a failed call leaves them alone.
  if (!w || !h || *w <= 0 || *h <= 0) return false;
  *width = *w;
  *height = *h;
  return true;
}

void Normalise(double* v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > kEpsilon) {
    for (int i = 0; i < 3; ++i) v[i] /= length;
  }
}

// out (x, y, z, 1) = inverse * (x, y, z).
void Transform(const cv::Matx33d& inverse, double x, double y, double z, double* out) {
  const cv::Vec3d v = inverse * cv::Vec3d(x, y, z);
  out[0] = v[0];
  out[1] = v[1];
  out[2] = v[2];
  out[3] = 1.0;
}

// The view size and centre from the file's own Projector block when its image has the pose's
// size and its intrinsics are complete.
bool ViewFromFile(const Node& root, SLWPoseRecord* pose) {
  const Node projector = FindRecordChild(root, "Projector");
  const Node image = projector ? FindRecordChild(projector, "Image") : Node();
  int32_t w = 0, h = 0;
  // The pose must already hold its width and height. ImageSize accepts positive sides only, so
  // after a match the divisions by width and height below are not by zero.
  if (!image || !ImageSize(image, &w, &h) || w != pose->width || h != pose->height) return false;
  const Node in = FindRecordChild(projector, "Intrinsics");
  if (!in) return false;
  const auto fx = NumberAttribute<double>(in, "m11"), fy = NumberAttribute<double>(in, "m22");
  const auto cx = NumberAttribute<double>(in, "m13"), cy = NumberAttribute<double>(in, "m23");
  if (!fx || !fy || !cx || !cy) return false;
  pose->vViewSize[0] = pose->width / *fx;
  pose->vViewSize[1] = pose->height / *fy;
  pose->vCenter[0] = *cx / pose->width;
  pose->vCenter[1] = *cy / pose->height;
  return true;
}

void SetViewSizeAndCenter(const Node& root, const SLWIntrinsicParameter* intrinsics,
                          SLWPoseRecord* pose) {
  const double w = pose->width, h = pose->height;
  if (intrinsics != nullptr && intrinsics->width == w && intrinsics->height == h) {
    pose->vViewSize[0] = w / intrinsics->vFocalLength[0];
    pose->vViewSize[1] = h / intrinsics->vFocalLength[1];
    pose->vCenter[0] = intrinsics->vPrincipalPoint[0] / w;
    pose->vCenter[1] = intrinsics->vPrincipalPoint[1] / h;
    return;
  }
  if (ViewFromFile(root, pose)) return;
  // The default view gives the longer side 1.0 and the other its proportion: 600 x 800 gives 0.75
  // x 1.0. A square image gets 1.0 both ways.
  pose->vViewSize[0] = w > h ? 1.0 : w / h;
  pose->vViewSize[1] = w > h ? h / w : 1.0;
  pose->vCenter[0] = 0.5;
  pose->vCenter[1] = 0.5;
}

// The pose's resolution: the caller's when both are positive, else the file's Image (1920 x
// 1200 without one).
bool Resolution(const Node& root, int32_t* width, int32_t* height) {
  // One positive side is not enough: with 1920 x 0 both values are replaced from the file.
  if (*width > 0 && *height > 0) return true;
  const Node projector = FindRecordChild(root, "Projector");
  const Node image = projector ? FindRecordChild(projector, "Image") : Node();
  if (!image) {
    *width = kDefaultWidth;
    *height = kDefaultHeight;
    return true;
  }
  return ImageSize(image, width, height);
}

bool ReadMatrix(const Node& root, cv::Matx33d* rotation, cv::Vec3d* translation, int32_t* typ) {
  const Node poseElement = FindRecordChild(root, "Pose");
  Node matrix = poseElement ? FindRecordChild(poseElement, "Matrix4x4") : Node();
  if (!matrix) matrix = FindRecordChild(root, "Matrix4x4");
  if (!matrix) return false;
  // The two digits are patched in place, so r 1 and c 3 give m24. Row four of the matrix is not
  // read.
  char name[4] = "m11";
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      name[1] = static_cast<char>('1' + r);
      name[2] = static_cast<char>('1' + c);
      const std::optional<float> value = NumberAttribute<float>(matrix, name);
      if (!value) return false;
      if (c < 3) {
        (*rotation)(r, c) = *value;
      } else {
        (*translation)[r] = *value;
      }
    }
  }
  const std::optional<std::string> typText = matrix.Attribute("typ");
  const std::optional<int32_t> value = typText ? xml::ToInt32(*typText) : std::nullopt;
  *typ = value && *value == 1 ? 1 : 0;
  return true;
}

}  // namespace

int WriteProjectorPoseFile(const SLWPoseRecord* pose, SLWPoseFileWriteRequest* request,
                           const SLWIntrinsicParameter* intrinsics) {
  if (request == nullptr || request->path[0] == '\0' || SLWPoseRecord::IsValid(pose) == 0) return 0;
  // The caller may have filled the array to its last byte; the terminator bounds the %s insertion.
  request->rootName[sizeof(request->rootName) - 1] = '\0';
  if (request->rootName[0] == '\0')
    std::memcpy(request->rootName, kDefaultRoot, sizeof(kDefaultRoot));
  std::string text;
  if (!AppendPoseText(text, *pose, *request, intrinsics)) return 0;
  // One byte longer than the request's array and zeroed, so a path that fills the array still ends
  // in a null character.
  char path[sizeof(request->path) + 1] = {};
  std::memcpy(path, request->path, sizeof(request->path));
  return WriteWhole(path, text) ? 1 : 0;
}

int WriteProjectorIntrinsicsFile(const SLWIntrinsicParameter* intrinsics, const char* path) {
  if (intrinsics == nullptr || path == nullptr || path[0] == '\0' || intrinsics->width < 1 ||
      intrinsics->height < 1)
    return 0;
  const SLWIntrinsicParameter& in = *intrinsics;
  std::string text;
  if (!xml::AppendTemplate(
          text, kIntrinsicsFile,
          {in.vFocalLength[0], in.vPrincipalPoint[0], in.vFocalLength[1], in.vPrincipalPoint[1],
           in.vRadialDistorsion[0], in.vRadialDistorsion[1], in.vTangentialDistorsion[0],
           in.vTangentialDistorsion[1], in.vRadialDistorsion[2], in.width, in.height}))
    return 0;
  return WriteWhole(path, text) ? 1 : 0;
}

int ReadProjectorPoseFilePose(SLWPoseRecord* pose, const char* path, int32_t width, int32_t height,
                              const SLWIntrinsicParameter* intrinsics) {
  if (pose == nullptr) return 0;
  // Zeroed before anything can fail, and the matrix is checked in locals, so each later return of
  // 0 leaves a zero record.
  std::memset(pose, 0, sizeof(*pose));
  xml::Document document;
  if (!LoadTextDocument(path, &document)) return 0;
  const Node root = document.DocumentElement();
  if (!root || !Resolution(root, &width, &height)) return 0;
  cv::Matx33d rotation;
  cv::Vec3d t;
  int32_t typ = 0;
  if (!ReadMatrix(root, &rotation, &t, &typ)) return 0;
  bool invertible = false;
  // A general inverse rather than a transpose, so a matrix that is not a pure rotation, through
  // rounding or scale, still gives a matching eye point.
  const cv::Matx33d inverse = rotation.inv(cv::DECOMP_LU, &invertible);
  if (!invertible) return 0;
  for (int i = 0; i < 9; ++i) {
    pose->rotMatrix[i] = rotation.val[i];
    pose->rotMatrixInv[i] = inverse.val[i];
  }
  for (int i = 0; i < 3; ++i) pose->vTranslation[i] = t[i];
  pose->bRotMatrix = 1;
  // typ picks the side of the z axis the view faces. Both the view direction and vDevY take their
  // sign from s, so they turn over together.
  const double s = typ == 1 ? 1.0 : -1.0;
  // A world point p maps to rotation * p + t, and the eye is the point that maps to zero, hence
  // inverse * -t. With an identity rotation and m34 at -5 the eye lies at z 5.
  Transform(inverse, -t[0], -t[1], -t[2], pose->vEyePoint);
  Transform(inverse, 0.0, 0.0, s, pose->vViewDir);
  Transform(inverse, 1.0, 0.0, 0.0, pose->vDevX);
  Transform(inverse, 0.0, -s, 0.0, pose->vDevY);
  Normalise(pose->vViewDir);
  Normalise(pose->vDevX);
  Normalise(pose->vDevY);
  // Stored before SetViewSizeAndCenter, which reads both from the record.
  pose->width = width;
  pose->height = height;
  SetViewSizeAndCenter(root, intrinsics, pose);
  // Set once the other fields are filled. bFixLookAt 0 marks vViewDir as a direction, not a point
  // to look at.
  pose->bValid = 1;
  pose->bFixLookAt = 0;
  return 1;
}

int ReadProjectorPoseFileIntrinsics(SLWIntrinsicParameter* intrinsics, const char* path,
                                    int32_t width, int32_t height) {
  if (intrinsics == nullptr) return 0;
  std::memset(intrinsics, 0, sizeof(*intrinsics));
  if (width <= 0 || height <= 0 || path == nullptr || path[0] == '\0') return 0;
  xml::Document document;
  if (!LoadTextDocument(path, &document)) return 0;
  // Searched from the document's root node, so Projector has to be the top element; the Projector
  // block of a pose file lies one level deeper and is not found.
  const Node projector = FindRecordChild(document.Root(), "Projector");
  if (!projector) return 0;
  if (const Node image = FindRecordChild(projector, "Image")) {
    int32_t w = 0, h = 0;
    if (!ImageSize(image, &w, &h) || w != width || h != height) return 0;
  }
  // Stored before the values are read, so the size stays in the record when a value below is
  // missing.
  intrinsics->width = width;
  intrinsics->height = height;
  // Pairs names with fields by position, so both lists must be equally long: a longer name list
  // would step past the last field. Stops at the first missing attribute.
  const auto read = [&projector](const char* child, std::initializer_list<const char*> names,
                                 std::initializer_list<float*> fields) {
    const Node element = FindRecordChild(projector, child);
    if (!element) return false;
    auto field = fields.begin();
    for (const char* name : names) {
      const std::optional<float> value = NumberAttribute<float>(element, name);
      if (!value) return false;
      **field++ = *value;
    }
    return true;
  };
  SLWIntrinsicParameter& in = *intrinsics;
  if (!read("Intrinsics", {"m11", "m22", "m13", "m23"},
            {&in.vFocalLength[0], &in.vFocalLength[1], &in.vPrincipalPoint[0],
             &in.vPrincipalPoint[1]}))
    return 0;
  if (!read("Distortion", {"a", "b", "c", "d", "e"},
            {&in.vRadialDistorsion[0], &in.vRadialDistorsion[1], &in.vTangentialDistorsion[0],
             &in.vTangentialDistorsion[1], &in.vRadialDistorsion[2]}))
    return 0;
  return 1;
}

}  // namespace lw
