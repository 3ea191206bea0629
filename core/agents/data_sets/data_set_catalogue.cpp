/*
 * Holds two fixed tables and hands them out read-only: the data set classes with their type number
 * and name, and the channels of the front end's mailbox. Callers walk the class table through the
 * span or look one row up by its type. Nothing is built or changed at run time, so no set-up call
 * is needed, and the spans and pointers stay valid as long as the program runs.
 */
#include "core/agents/data_sets/data_set_catalogue.h"

#include <array>

namespace LWRunTimeEnvironement {

namespace {

// The third column is a name or a name pattern. A "%s" is stored as it stands and must be filled
// in by whoever makes the name: with "A" for it, "%s_UCI" gives "A_UCI". Null means that the table
// has no name for the class. The size is part of the type: a row more than 49 does not compile,
// while a row fewer would leave an empty one at the end, so change the number along with the rows.
constexpr std::array<SLWDataSetClassInfo, 49> kCatalogue = {{
    {"CLWDS_OSInfo", kDataSetTypeOSInfo, kDataSetNameOSInfo},
    {"CLWDS_AppFrontend", kDataSetTypeAppFrontend, kDataSetNameAppFrontend},
    {"CLWDS_DxDisplay", kDataSetTypeDxDisplay, nullptr},
    {"CLWDS_GUIService", kDataSetTypeGUIService, nullptr},
    {"CLWDS_NetworkController", kDataSetTypeNetworkController, nullptr},
    {"CLWDS_NetworkConfig", kDataSetTypeNetworkConfig, kDataSetNameNetworkConfig},
    {"CLWDS_UCI", kDataSetTypeUCI, "%s_UCI"},
    {"CLWDS_InternManage", kDataSetTypeInternManage, kDataSetNameInternManage},
    {"CLWDS_InternProcDesc", kDataSetTypeInternProcDesc, kDataSetNameInternProcDesc},
    {"CLWDS_ContentCache", kDataSetTypeContentCache, kDataSetNameContentCache},
    {"CLWDS_CntTimeSync", kDataSetTypeCntTimeSync, "%s_CNTTMSYNC"},
    {"CLWDS_ManageIdleSubs", kDataSetTypeManageIdleSubs, kDataSetNameManageIdleSubs},
    {"CLWDS_ImgCntBoard", kDataSetTypeImgCntBoard, kDataSetNameImgCntBoard},
    {"CLWDS_ImgDisplay", kDataSetTypeImgDisplay, nullptr},
    {"CLWDS_ImgDesktopGrab", kDataSetTypeImgDesktopGrab, nullptr},
    {"CLWDS_ImgMediaCtrl", kDataSetTypeImgMediaCtrl, "%s_IMGCTRL"},
    {"CLWDS_FileLoader", kDataSetTypeFileLoader, nullptr},
    {"CLWDS_DSHCamera", kDataSetTypeDSHCamera, nullptr},
    {"CLWDS_OutDevices", kDataSetTypeOutDevices, kDataSetNameOutDevices},
    {"CLWDS_InDevices", kDataSetTypeInDevices, kDataSetNameInDevices},
    {"CLWDS_AutoThreshold", kDataSetTypeAutoThreshold, nullptr},
    {"CLWDS_LWCorrection", kDataSetTypeLWCorrection, nullptr},
    {"CLWDS_LWNetCorrection", kDataSetTypeLWNetCorrection, nullptr},
    {"CLWDS_LWCorrBigData", kDataSetTypeLWCorrBigData, "%s_BIGDATA"},
    {"CLWDS_ManualMPAdjust", kDataSetTypeManualMPAdjust, nullptr},
    {"CLWDS_BubbleInspect", kDataSetTypeBubbleInspect, nullptr},
    {"CLWDS_3DModelMeasure", kDataSetType3DModelMeasure, nullptr},
    // Interaction data sets of the network controller are named "%s_GUIDATA_%i".
    {"CLWDS_GUIData", kDataSetTypeGUIData, nullptr},
    {"CLWDS_SingleCalib", kDataSetTypeSingleCalib, nullptr},
    {"CLWDS_ScatterCalib", kDataSetTypeScatterCalib, nullptr},
    {"CLWDS_MultiCalib", kDataSetTypeMultiCalib, nullptr},
    {"CLWDS_3DModelCalib", kDataSetType3DModelCalib, nullptr},
    {"CLWDS_RoundCaveCalib", kDataSetTypeRoundCaveCalib, nullptr},
    {"CLWDS_NetCalib", kDataSetTypeNetCalib, nullptr},
    {"CLWDS_PresenterInOut", kDataSetTypePresenterInOut, nullptr},
    {"CLWDS_PresenterFiles", kDataSetTypePresenterFiles, "%s_FILES"},
    {"CLWDS_InterfaceStorage", kDataSetTypeInterfaceStorage, nullptr},
    {"CLWDS_AbstractResources", kDataSetTypeAbstractResources, kDataSetNameAbstractResources},
    {"CLWDS_DirectRenderer", kDataSetTypeDirectRenderer, nullptr},
    {"CLWDS_CalibCommerce", kDataSetTypeCalibCommerce, nullptr},
    {"CLWDS_LimitedResources", kDataSetTypeLimitedResources, kDataSetNameLimitedResources},
    {"CLWDS_RemoteCoreFeature", kDataSetTypeRemoteCoreFeature, "%s_RCFEAT"},
    {"CLWDS_BehaviourProgressLog", kDataSetTypeBehaviourProgressLog, "%s_PROGRESSLOG"},
    {"CLWDS_CalibCommerceTask", kDataSetTypeCalibCommerceTask, nullptr},
    {"CLWDS_CalibCommerceTaskHlp", kDataSetTypeCalibCommerceTaskHlp, "%s_HLP"},
    {"CLWDS_3DModelTreatingData", kDataSetType3DModelTreatingData, nullptr},
    {"CLWDS_3DModelTreatingExchange", kDataSetType3DModelTreatingExchange, "%s_EXCHANGE"},
    {"CLWDS_IntrinsicPrjCalib", kDataSetTypeIntrinsicPrjCalib, nullptr},
    {"CLWDS_ScriptHostBase", kDataSetTypeScriptHostBase, nullptr},
}};

// Thirteen channels in ascending order and not a closed range: 117 is followed by 121, and 135 is
// left out between 134 and 136. Test for membership, not for lower and upper bounds.
constexpr std::array<LWDataSetChannel, 13> kFrontendMailboxChannels = {
    4, 78, 79, 115, 116, 117, 121, 122, 123, 133, 134, 136, 137};

}  // namespace

std::span<const SLWDataSetClassInfo> DataSetClassCatalogue() {
  return kCatalogue;
}

// Searches from the top and returns the first row of that type, so each type should appear once; a
// second row with the same type would never be reached. The result is null for an unknown type and
// otherwise points into the table, so the caller must not free it.
const SLWDataSetClassInfo* FindDataSetClass(int32_t type) {
  for (const SLWDataSetClassInfo& info : kCatalogue) {
    if (info.type == type) return &info;
  }
  return nullptr;
}

std::span<const LWDataSetChannel> FrontendMailboxChannels() {
  return kFrontendMailboxChannels;
}

}  // namespace LWRunTimeEnvironement
