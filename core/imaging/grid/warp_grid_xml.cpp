/*
 * Converts a warp grid to and from XML text. Writing renders the start tag and each point into one
 * reused string, appends these pieces to a growing buffer and sends the finished buffer to disk in
 * one go. Reading loads a DOM from a path or from memory, and both ways end in ReadDocument, which
 * fills a local grid through small typed attribute readers. Those readers leave a field as it was
 * when its attribute is absent, so each target must hold its defaults beforehand.
 */
#include "core/imaging/grid/warp_grid_xml.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/record_xml.h"
#include "platform/xml/text_template.h"
#include "platform/xml/variant.h"
#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

namespace xml = lwos::xml;

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\"?>\n";
constexpr std::string_view kRootEnd = "</WarpGrid>";

// Each value widened to double as the template's %f expects.
double D(float value) {
  return static_cast<double>(value);
}

// An integer attribute that is present but does not convert stops the whole read.
struct BadInteger {};

// Keeps two cases apart: an absent attribute comes back as nullopt, while text that is there but
// does not convert throws. An empty result therefore means only that the caller's default stands.
std::optional<int32_t> IntAttribute(const xml::Node& element, const char* name) {
  const std::optional<std::string> text = element.Attribute(name);
  if (!text) return std::nullopt;
  const std::optional<int32_t> value = xml::ToInt32(*text);
  if (!value) throw BadInteger{};
  return value;
}

void ReadInt(const xml::Node& element, const char* name, int32_t* field) {
  if (const auto value = IntAttribute(element, name)) *field = *value;
}

// Folds any nonzero number to 1, so "5" and "-3" both store 1 and "0" stores 0.
void ReadFlag(const xml::Node& element, const char* name, int32_t* field) {
  if (const auto value = IntAttribute(element, name)) *field = *value != 0 ? 1 : 0;
}

// Has its own conversion because a size may use the full unsigned range: 4294967295 is accepted
// here, and -1 throws.
void ReadUnsigned(const xml::Node& element, const char* name, uint32_t* field) {
  const std::optional<std::string> text = element.Attribute(name);
  if (!text) return;
  const std::optional<uint32_t> value = xml::ToUInt32(*text);
  if (!value) throw BadInteger{};
  *field = *value;
}

// Decimal values never fail: text that is no number reads as 0.0.
void ReadDecimal(const xml::Node& element, const char* name, float* field) {
  if (const auto text = element.Attribute(name)) {
    *field = static_cast<float>(xml::LeadingNumberToDouble(*text));
  }
}

// Overwrites just what the element holds, so entry must be initialised first. A VCPoint with
// nothing but fUse leaves fPos, both vectors and both tangents at their defaults.
void ReadPoint(const xml::Node& element, SLWGridEntry* entry) {
  ReadInt(element, "fUse", &entry->fUse);
  ReadInt(element, "fPos", &entry->fPos);
  struct Vector {
    const char* name;
    SLWVCVector* field;
  };
  for (const Vector& v :
       {Vector{"Position", &entry->Position}, Vector{"Texture", &entry->Texture}}) {
    if (const xml::Node child = FindRecordChild(element, v.name)) {
      ReadDecimal(child, "X", &v.field->X);
      ReadDecimal(child, "Y", &v.field->Y);
      ReadDecimal(child, "Z", &v.field->Z);
    }
  }
  struct Tangent {
    const char* name;
    SLWVCTangent* field;
  };
  for (const Tangent& t :
       {Tangent{"TangenteX", &entry->TangenteX}, Tangent{"TangenteY", &entry->TangenteY}}) {
    if (const xml::Node child = FindRecordChild(element, t.name)) {
      ReadDecimal(child, "distance", &t.field->distance);
      ReadDecimal(child, "degree", &t.field->degree);
    }
  }
}

// Reads the root into a fresh grid and hands it over only when the whole read succeeded.
int ReadDocument(const xml::Document& document, SLWWarpGrid* grid) {
  const xml::Node root = FindRecordChild(document.Root(), "WarpGrid");
  // A loaded document with some other root counts as success, so a result of 1 does not prove that
  // grid was changed.
  if (!root) return 1;
  SLWWarpGrid read;
  try {
    ReadUnsigned(root, "width", &read.qPtCols);
    ReadUnsigned(root, "height", &read.qPtRows);
    ReadInt(root, "topology", &read.tPtTopo);
    ReadInt(root, "interpolate", &read.tPtInterpolate);
    ReadInt(root, "extrapolate", &read.tPtExtrapolate);
    ReadFlag(root, "bKeepRatio", &read.bKeepRatio);
    ReadFlag(root, "bCWOrientate", &read.bCWOrientate);
    ReadFlag(root, "bDummyVC", &read.bDummyVC);
    ReadFlag(root, "bAsGUIDefault", &read.bAsGUIDefault);
    ReadFlag(root, "bPrjAlignedWS", &read.bPrjAlignedWS);
    ReadFlag(root, "bVolatileState", &read.bVolatileState);
    ReadDecimal(root, "viewRatio", &read.viewRatio);
    ReadDecimal(root, "prjRatio", &read.prjRatio);

    const xml::NodeList points = FindRecordChildren(root, "VCPoint");
    // The product is taken in 64 bits. In 32 bits 4294967295 x 4294967295 would wrap to 1 and then
    // match a document with a single point.
    const uint64_t expected = uint64_t{read.qPtCols} * read.qPtRows;
    // A mismatch is not an error: 3 x 2 with five points keeps the header values and skips the
    // point list.
    if (!points.empty() && expected != 0 && expected == points.size()) {
      bool extended = false;
      // Caught here because neither outer handler takes bad_alloc, and it would otherwise leave
      // the function.
      try {
        extended = read.points.Extend(static_cast<int32_t>(points.size())) == 1;
      } catch (const std::bad_alloc&) {
        extended = false;  // the header stands, the grid has no points
      }
      if (extended) {
        for (size_t i = 0; i < points.size(); ++i) {
          // Defaults go in before the element is read, because ReadPoint skips whatever the
          // element omits.
          SLWGridEntry* entry = InitGridEntry(&read.points.data[i]);
          ReadPoint(points[i], entry);
        }
      }
    }
  } catch (const BadInteger&) {
    return -1;
  } catch (const xml::DomError&) {
    return -1;
  }
  // All conversions are done by now, so no BadInteger can leave grid half updated. The header goes
  // over as raw bytes, while the points change hands through Swap.
  std::memcpy(static_cast<void*>(grid), static_cast<const void*>(&read), kWarpGridHeaderBytes);
  grid->points.Swap(read.points);
  return 1;
}

}  // namespace

int WarpGridToXmlText(const SLWWarpGrid* grid, XmlTextBuffer* text) {
  if (grid == nullptr || text == nullptr) return -1;
  // Must come first, as AppendXmlText refuses a buffer whose data is null.
  if (xml::InitXmlText(text, static_cast<uint32_t>(kDeclaration.size())) != 1) return -1;
  std::string piece;
  piece.reserve(xml::kXmlTextPieceBytes);
  if (xml::AppendXmlText(text, kDeclaration) != 1) return -1;
  // Values are matched to the placeholders by position, thirteen here and twelve per point, so a
  // change to either template needs the same change in its list.
  xml::AppendTemplate(
      piece, kWarpGridXmlRootStart,
      {grid->qPtCols, grid->qPtRows, grid->tPtTopo, grid->tPtInterpolate, grid->tPtExtrapolate,
       grid->bKeepRatio, grid->bCWOrientate, grid->bDummyVC, grid->bAsGUIDefault,
       grid->bPrjAlignedWS, grid->bVolatileState, D(grid->viewRatio), D(grid->prjRatio)});
  if (xml::AppendXmlText(text, piece) != 1) return -1;
  for (const SLWGridEntry& p : grid->points) {
    piece.clear();
    xml::AppendTemplate(piece, kWarpGridXmlPoint,
                        {p.fUse, p.fPos, D(p.Position.X), D(p.Position.Y), D(p.Position.Z),
                         D(p.Texture.X), D(p.Texture.Y), D(p.Texture.Z), D(p.TangenteX.distance),
                         D(p.TangenteX.degree), D(p.TangenteY.distance), D(p.TangenteY.degree)});
    if (xml::AppendXmlText(text, piece) != 1) return -1;
  }
  return xml::AppendXmlText(text, kRootEnd);
}

int WriteWarpGridXml(const SLWWarpGrid* grid, const char* path) {
  if (grid == nullptr || path == nullptr || path[0] == '\0') return 0;
  XmlTextBuffer text;
  // The text is complete before the file is opened, so a failed conversion leaves the path alone.
  if (WarpGridToXmlText(grid, &text) != 1) return 0;
  lw::AtomicFile file(path);
  if (file.stream() == nullptr) return 0;
  const std::string_view content = xml::XmlTextView(text);
  // After a short write Commit is not reached, because the && below stops at its false left side.
  const bool written =
      std::fwrite(content.data(), 1, content.size(), file.stream()) == content.size();
  // Only a text written whole and flushed replaces the old file.
  return written && file.Commit() ? 1 : 0;
}

int ReadWarpGridXml(const char* path, SLWWarpGrid* grid) {
  if (path == nullptr || path[0] == '\0' || grid == nullptr) return 0;
  xml::Document document;
  if (!document.Load(path)) return -1;
  return ReadDocument(document, grid);
}

int ReadWarpGridXmlText(std::string_view text, SLWWarpGrid* grid) {
  if (grid == nullptr) return 0;
  xml::Document document;
  if (!document.LoadXml(text)) return -1;
  return ReadDocument(document, grid);
}

}  // namespace lw
