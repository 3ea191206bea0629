#include "core/calibset_xml/meth_desc_record.h"

#include <cstddef>
#include <cstring>

#include "core/runtime/files/record_xml.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

namespace {

// The render feature bit that never survives a load.
constexpr uint32_t kRenderFeatureCleared = 0x80;

enum class Kind { kInt, kI4, kUI4, kUI1, kFloat };

struct Field {
  const char* name;
  Kind kind;
  size_t offset;
};

#define LW_METH_FIELD(name, kind) \
  { #name, Kind::kind, offsetof(SLWMethDesc, name) }

// Memory order; iReserved0 and iReserved1 are not stored.
constexpr Field kFields[] = {
    LW_METH_FIELD(tCorrGeom, kInt),         LW_METH_FIELD(tCorrColor, kInt),
    LW_METH_FIELD(tCorrAmb, kInt),          LW_METH_FIELD(tTexMapping, kInt),
    LW_METH_FIELD(tCamSpaceConvert, kInt),  LW_METH_FIELD(fExtCorrColor, kInt),
    LW_METH_FIELD(fExtCalib, kInt),         LW_METH_FIELD(qImgToB, kUI4),
    LW_METH_FIELD(brightDlt, kFloat),       LW_METH_FIELD(defCntRatio, kFloat),
    LW_METH_FIELD(bOrthogonalCnt, kInt),    LW_METH_FIELD(minCamCtrlDiff, kUI1),
    LW_METH_FIELD(fCamColorCut, kFloat),    LW_METH_FIELD(fCamKell, kFloat),
    LW_METH_FIELD(fPrjKell, kFloat),        LW_METH_FIELD(bUseVignetteEffectFilter, kInt),
    LW_METH_FIELD(fDefRenderFeature, kInt), LW_METH_FIELD(bKeepCntRatio, kInt),
    LW_METH_FIELD(bExtCamOptions, kInt),    LW_METH_FIELD(bAWBCamUsed, kInt),
    LW_METH_FIELD(bSkipMPCamAdjust, kInt),  LW_METH_FIELD(vDefBgColor0, kFloat),
    LW_METH_FIELD(vDefBgColor1, kFloat),    LW_METH_FIELD(vDefBgColor2, kFloat),
    LW_METH_FIELD(vDefBgColor3, kFloat),    LW_METH_FIELD(vP2CMapBoundL, kFloat),
    LW_METH_FIELD(vP2CMapBoundT, kFloat),   LW_METH_FIELD(vP2CMapBoundR, kFloat),
    LW_METH_FIELD(vP2CMapBoundB, kFloat),   LW_METH_FIELD(fGeomCorrAreaSz, kFloat),
    LW_METH_FIELD(patternPadding, kI4),     LW_METH_FIELD(vPatternCropL, kI4),
    LW_METH_FIELD(vPatternCropT, kI4),      LW_METH_FIELD(vPatternCropR, kI4),
    LW_METH_FIELD(vPatternCropB, kI4),      LW_METH_FIELD(fEdgeBlendLinearize, kFloat),
    LW_METH_FIELD(fFixParam, kInt),         LW_METH_FIELD(tDisplayArrangement, kInt),
};
static_assert(std::size(kFields) == 38);

#undef LW_METH_FIELD

template <typename T>
T Load(const SLWMethDesc* desc, size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(desc) + offset, sizeof(T));
  return value;
}

template <typename T>
void ReadInto(SLWMethDesc* desc, size_t offset, const Node& element, const char* name) {
  T value = Load<T>(desc, offset);
  if (ReadRecordAttribute(element, name, &value)) {
    std::memcpy(reinterpret_cast<uint8_t*>(desc) + offset, &value, sizeof(T));
  }
}

}  // namespace

int WriteMethDescRecord(const SLWMethDesc* desc, Node element) {
  if (desc == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  for (const Field& f : kFields) {
    switch (f.kind) {
      case Kind::kInt:
        SetRecordAttribute(element, f.name, RecordValue::Int(Load<int32_t>(desc, f.offset)));
        break;
      case Kind::kI4:
        SetRecordAttribute(element, f.name, RecordValue::I4(Load<int32_t>(desc, f.offset)));
        break;
      case Kind::kUI4:
        SetRecordAttribute(element, f.name, RecordValue::UI4(Load<uint32_t>(desc, f.offset)));
        break;
      case Kind::kUI1:
        SetRecordAttribute(element, f.name, RecordValue::UI1(Load<uint8_t>(desc, f.offset)));
        break;
      case Kind::kFloat:
        SetRecordAttribute(element, f.name, RecordValue::Float(Load<float>(desc, f.offset)));
        break;
    }
  }
  return 1;
}

int ReadMethDescRecord(SLWMethDesc* desc, const Node& element) {
  if (desc == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  desc->SetDefaults();
  for (const Field& f : kFields) {
    switch (f.kind) {
      case Kind::kInt:
      case Kind::kI4:
        ReadInto<int32_t>(desc, f.offset, element, f.name);
        break;
      case Kind::kUI4:  // the unsigned range it is written in, so that every value reads back
        ReadInto<uint32_t>(desc, f.offset, element, f.name);
        break;
      case Kind::kUI1:
        ReadInto<uint8_t>(desc, f.offset, element, f.name);
        break;
      case Kind::kFloat:
        ReadInto<float>(desc, f.offset, element, f.name);
        break;
    }
  }
  desc->fDefRenderFeature &= ~kRenderFeatureCleared;
  return 1;
}

}  // namespace lw
