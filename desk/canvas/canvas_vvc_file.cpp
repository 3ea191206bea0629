// The virtual-canvas file: written and read through the system's XML DOM.
#include "desk/canvas/canvas_vvc_file.h"

#include <cmath>
#include <optional>
#include <vector>

#include "platform/xml/variant.h"
#include "platform/xml/xml_dom.h"

namespace lumadesk {
namespace {

namespace xml = lwos::xml;

// A name's position here is its index in hdr.flags, so a new order would write the flags under
// other names.
constexpr const char* kFlagNames[6] = {"bKeepRatio",    "bCWOrientate",  "bDummyVC",
                                       "bAsGUIDefault", "bPrjAlignedWS", "bVolatileState"};

void SetVector(xml::Node parent, const char* name, const lw::SLWVCVector& v) {
  xml::Node e = parent.AppendElement(name);
  e.SetAttribute("X", v.X);
  e.SetAttribute("Y", v.Y);
  e.SetAttribute("Z", v.Z);
}

void SetTangent(xml::Node parent, const char* name, const lw::SLWVCTangent& t) {
  xml::Node e = parent.AppendElement(name);
  e.SetAttribute("distance", t.distance);
  e.SetAttribute("degree", t.degree);
}

// Both VvcText and SaveVvcFile build their document here, so the text form and the file hold the
// same elements and attributes. The processing instruction has to be appended before the root to
// stand first in the output.
void Build(const CanvasGrid& grid, xml::Document* doc) {
  doc->AppendProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\"");
  xml::Node root = doc->AppendElement("WarpGrid");
  root.SetAttribute("version", "1.0");
  root.SetAttribute("width", grid.nodes.columns());
  root.SetAttribute("height", grid.nodes.rows());
  root.SetAttribute("topology", grid.topology);
  root.SetAttribute("interpolate", grid.interpolate);
  root.SetAttribute("extrapolate", grid.extrapolate);
  for (int i = 0; i < 6; ++i) root.SetAttribute(kFlagNames[i], grid.hdr.flags[i]);
  root.SetAttribute("viewRatio", grid.hdr.viewRatio);
  const CanvasNode* nodes = grid.nodes.nodes();
  // An empty grid may have no node array; the null test then leaves a root element without points.
  for (int32_t i = 0; nodes != nullptr && i < grid.nodes.count(); ++i) {
    const CanvasNode& n = nodes[i];
    // Points carry no index or coordinates of their place. ReadDocument pairs the first VCPoint
    // with node 0, the second with node 1 and so on, so the writing order is part of the format.
    xml::Node p = root.AppendElement("VCPoint");
    p.SetAttribute("fUse", n.fUse);
    p.SetAttribute("fPos", n.fPos);
    SetVector(p, "Position", n.Position);
    SetVector(p, "Texture", n.Texture);
    SetTangent(p, "TangenteX", n.TangenteX);
    SetTangent(p, "TangenteY", n.TangenteY);
  }
}

// An integer attribute: absent leaves the value, text that does not convert refuses the file.
bool ReadInt(const xml::Node& e, const char* name, int32_t* out) {
  const std::optional<std::string> text = e.Attribute(name);
  if (!text) return true;
  const std::optional<int32_t> v = xml::ToInt32(*text);
  if (!v) return false;
  *out = *v;
  return true;
}

// A float attribute: the leading number of its text, 0.0 without one; a value that is not a
// finite float refuses the file.
bool ReadFloat(const xml::Node& e, const char* name, float* out) {
  const std::optional<std::string> text = e.Attribute(name);
  if (!text) return true;
  // The finite test has to follow the narrowing: 1e39 is a finite double but becomes infinity as
  // an IEEE float.
  const float v = static_cast<float>(xml::LeadingNumberToDouble(*text));
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ReadVector(const xml::Node& point, const char* name, lw::SLWVCVector* v) {
  const xml::Node e = point.SelectSingleNode(name);
  if (!e) return true;
  // When Y fails, X has already been stored. That is acceptable because ReadDocument passes fields
  // of its own working copy, which it drops on failure.
  return ReadFloat(e, "X", &v->X) && ReadFloat(e, "Y", &v->Y) && ReadFloat(e, "Z", &v->Z);
}

bool ReadTangent(const xml::Node& point, const char* name, lw::SLWVCTangent* t) {
  const xml::Node e = point.SelectSingleNode(name);
  if (!e) return true;
  return ReadFloat(e, "distance", &t->distance) && ReadFloat(e, "degree", &t->degree);
}

// Both four-corner kinds need exactly 2 by 2 nodes, a regular grid at least that, so 5 by 4 passes
// only as regular or as no grid. An unknown topology fits no size, which is how ReadDocument
// refuses it.
bool SizeFits(int32_t topology, int32_t columns, int32_t rows) {
  switch (topology) {
    case kCanvasFourCorners:
    case kCanvasFourCornersCentre:
      return columns == 2 && rows == 2;
    case kCanvasRegular:
      return columns >= 2 && rows >= 2;
    case kCanvasNoGrid:
      return true;
    default:
      return false;
  }
}

int ReadDocument(const xml::Document& doc, CanvasGrid* grid) {
  const xml::Node root = doc.DocumentElement();
  if (!root || !root.NameIs("WarpGrid")) return 0;
  int32_t columns = -1, rows = -1;
  const std::optional<std::string> w = root.Attribute("width");
  const std::optional<std::string> h = root.Attribute("height");
  // Presence is tested separately because ReadInt reports a missing attribute as success.
  if (!w || !h) return 0;
  if (!ReadInt(root, "width", &columns) || !ReadInt(root, "height", &rows)) return 0;
  if (columns < 0 || rows < 0 || columns == 1 || rows == 1 || (columns == 0) != (rows == 0))
    return 0;
  // Negative sizes are gone by now, so the unsigned casts keep the values. The product is taken in
  // 64 bits; 300 by 300 makes 90000 nodes and is refused against the limit of 65536.
  if (static_cast<uint32_t>(columns) > kCanvasMaxSide ||
      static_cast<uint32_t>(rows) > kCanvasMaxSide ||
      static_cast<int64_t>(columns) * rows > kVvcMaxNodes) {
    return 0;
  }
  // From here on only this copy is edited. The caller's grid is replaced in one step after the
  // last point has been read, so a refusal at any point leaves it as it was.
  CanvasGrid next = *grid;
  if (!ReadInt(root, "topology", &next.topology) ||
      !ReadInt(root, "interpolate", &next.interpolate) ||
      !ReadInt(root, "extrapolate", &next.extrapolate)) {
    return 0;
  }
  if (!SizeFits(next.topology, columns, rows)) return 0;
  const xml::NodeList points = root.SelectNodes("VCPoint");
  // This bound keeps nodes[i] below inside the array. For a 0 by 0 grid it refuses even one point,
  // so a null node array is not indexed. Fewer points than nodes are accepted.
  if (static_cast<int64_t>(points.size()) > static_cast<int64_t>(columns) * rows) return 0;
  if (columns != next.nodes.columns() || rows != next.nodes.rows()) {
    next.nodes.Resize(columns, rows);
    if (columns > 0 && !next.nodes.allocated()) return 0;
  }
  // Fetched after the resize, which may have replaced the array.
  CanvasNode* nodes = next.nodes.nodes();
  for (size_t i = 0; i < points.size(); ++i) {
    const xml::Node& p = points[i];
    CanvasNode& n = nodes[i];
    if (!ReadInt(p, "fUse", &n.fUse) || !ReadInt(p, "fPos", &n.fPos) ||
        !ReadVector(p, "Position", &n.Position) || !ReadVector(p, "Texture", &n.Texture) ||
        !ReadTangent(p, "TangenteX", &n.TangenteX) || !ReadTangent(p, "TangenteY", &n.TangenteY)) {
      return 0;
    }
  }
  *grid = std::move(next);
  return 1;
}

}  // namespace

std::string VvcText(const CanvasGrid& grid) {
  xml::Document doc;
  Build(grid, &doc);
  return doc.ToUtf8(false);
}

bool SaveVvcFile(const CanvasGrid& grid, const std::string& path) {
  xml::Document doc;
  Build(grid, &doc);
  return doc.Save(path, xml::Encoding::kUtf8, false);
}

int ReadVvcText(std::string_view bytes, CanvasGrid* grid) {
  if (grid == nullptr) return 0;
  // A DomError raised while parsing or reading becomes the same 0 as a refused document; other
  // exception types pass on to the caller.
  try {
    xml::Document doc;
    if (!doc.LoadBytes(bytes)) return 0;
    return ReadDocument(doc, grid);
  } catch (const xml::DomError&) {
    return 0;
  }
}

int LoadVvcFile(const std::string& path, CanvasGrid* grid) {
  if (grid == nullptr) return 0;
  try {
    xml::Document doc;
    if (!doc.Load(path)) return 0;
    return ReadDocument(doc, grid);
  } catch (const xml::DomError&) {
    return 0;
  }
}

}  // namespace lumadesk
