#pragma once
// The index of the data-set classes: each class's type number (the entity type word its
// constructor sets) and the name its instances are registered under, and the channel numbers of
// the one numbering that every class shares. A class serves a subset of the channels and answers
// -1 for every other number.
#include <cstdint>
#include <span>

#include "core/agents/data_set.h"

namespace LWRunTimeEnvironement {

// Channels named by the front-end and mailbox data sets; the other classes add theirs.
inline constexpr LWDataSetChannel kChannelFrontendWindow = 4;
inline constexpr LWDataSetChannel kChannelFrontendDisplays = 78;
inline constexpr LWDataSetChannel kChannelFrontendOutputs = 79;
inline constexpr LWDataSetChannel kChannelBehaviourRequest = 115;
inline constexpr LWDataSetChannel kChannelBehaviourQueue = 116;
// The status word of change bits, one 32-bit word of bits in every class that keeps it.
inline constexpr SLWTypedChannel<uint32_t> kChannelStatus{117};
inline constexpr LWDataSetChannel kChannelDropAgent = 121;
inline constexpr LWDataSetChannel kChannelHandOverRequest = 122;
inline constexpr LWDataSetChannel kChannelHandOverQueue = 123;
inline constexpr LWDataSetChannel kChannelContentSelection = 133;
inline constexpr LWDataSetChannel kChannelContentSelectionList = 134;
inline constexpr LWDataSetChannel kChannelChangeCode = 136;
inline constexpr LWDataSetChannel kChannelChangeCodeQueue = 137;

// Channels whose content is of one kind in every class that serves them (each class gives the
// exact rules).
inline constexpr LWDataSetChannel kChannelCommandCode = 1;  // {code, kind}; {-1, 7} is empty
inline constexpr LWDataSetChannel kChannelCommandKind = 2;
inline constexpr LWDataSetChannel kChannelOutputEntries = 8;
inline constexpr LWDataSetChannel kChannelOutputEntriesAddress = 9;
inline constexpr LWDataSetChannel kChannelDeviceEntries = 10;
inline constexpr LWDataSetChannel kChannelDeviceEntriesAddress = 11;
inline constexpr LWDataSetChannel kChannelRenderParam = 22;
inline constexpr LWDataSetChannel kChannelImageState = 35;
inline constexpr LWDataSetChannel kChannelImagePlane = 42;
inline constexpr LWDataSetChannel kChannelImageDescriptor = 44;
inline constexpr LWDataSetChannel kChannelImagePlaneIndex = 45;
inline constexpr LWDataSetChannel kChannelImageSlotsFirst = 46;  // 46-77: eight slots of four
inline constexpr LWDataSetChannel kChannelAutoBrightParam = 85;
inline constexpr LWDataSetChannel kChannelMethod = 95;
inline constexpr LWDataSetChannel kChannelProgress = 98;
inline constexpr LWDataSetChannel kChannelWarpGrid = 99;
inline constexpr LWDataSetChannel kChannelCorrectionEntries = 142;
inline constexpr LWDataSetChannel kChannelCorrectionEntriesAddress = 143;
inline constexpr LWDataSetChannel kChannelManualMPState = 157;
inline constexpr LWDataSetChannel kChannelManualMPPreset = 160;
inline constexpr LWDataSetChannel kChannelManualMPPresetAddress = 161;
inline constexpr LWDataSetChannel kChannelValueList = 179;
inline constexpr LWDataSetChannel kChannelSessionStart = 180;
inline constexpr LWDataSetChannel kChannelDisplayCorrection = 181;
inline constexpr LWDataSetChannel kChannelDisplayCorrectionAddress = 182;
inline constexpr LWDataSetChannel kChannelContentSpaceList = 195;
inline constexpr LWDataSetChannel kChannelContentSpaceListAddress = 196;

// The media-control record of an image input and the command for it, in every class that
// carries them.
inline constexpr LWDataSetChannel kChannelImgMediaCtrl = 37;
inline constexpr LWDataSetChannel kChannelImgMediaCtrlAddress = 38;
inline constexpr LWDataSetChannel kChannelCameraCtrl = 39;

// Class type numbers.
inline constexpr int32_t kDataSetTypeOSInfo = 0;
inline constexpr int32_t kDataSetTypeAppFrontend = 1;
inline constexpr int32_t kDataSetTypeDxDisplay = 4;
inline constexpr int32_t kDataSetTypeGUIService = 5;
inline constexpr int32_t kDataSetTypeNetworkController = 6;
inline constexpr int32_t kDataSetTypeNetworkConfig = 7;
inline constexpr int32_t kDataSetTypeUCI = 8;
inline constexpr int32_t kDataSetTypeInternManage = 9;
inline constexpr int32_t kDataSetTypeInternProcDesc = 10;
inline constexpr int32_t kDataSetTypeContentCache = 11;
inline constexpr int32_t kDataSetTypeCntTimeSync = 12;
inline constexpr int32_t kDataSetTypeManageIdleSubs = 13;
inline constexpr int32_t kDataSetTypeImgCntBoard = 14;
inline constexpr int32_t kDataSetTypeImgDisplay = 15;
inline constexpr int32_t kDataSetTypeImgDesktopGrab = 16;
inline constexpr int32_t kDataSetTypeImgMediaCtrl = 17;
inline constexpr int32_t kDataSetTypeFileLoader = 18;
inline constexpr int32_t kDataSetTypeDSHCamera = 19;
inline constexpr int32_t kDataSetTypeOutDevices = 20;
inline constexpr int32_t kDataSetTypeInDevices = 21;
inline constexpr int32_t kDataSetTypeAutoThreshold = 22;
inline constexpr int32_t kDataSetTypeLWCorrection = 23;
inline constexpr int32_t kDataSetTypeLWNetCorrection = 24;
inline constexpr int32_t kDataSetTypeLWCorrBigData = 25;
inline constexpr int32_t kDataSetTypeManualMPAdjust = 27;
inline constexpr int32_t kDataSetTypeBubbleInspect = 28;
inline constexpr int32_t kDataSetType3DModelMeasure = 29;
inline constexpr int32_t kDataSetTypeGUIData = 30;
inline constexpr int32_t kDataSetTypeSingleCalib = 31;
inline constexpr int32_t kDataSetTypeScatterCalib = 32;
inline constexpr int32_t kDataSetTypeMultiCalib = 33;
inline constexpr int32_t kDataSetType3DModelCalib = 34;
inline constexpr int32_t kDataSetTypeRoundCaveCalib = 35;
inline constexpr int32_t kDataSetTypeNetCalib = 36;
inline constexpr int32_t kDataSetTypePresenterInOut = 37;
inline constexpr int32_t kDataSetTypePresenterFiles = 38;
inline constexpr int32_t kDataSetTypeInterfaceStorage = 39;
inline constexpr int32_t kDataSetTypeAbstractResources = 40;
inline constexpr int32_t kDataSetTypeDirectRenderer = 41;
inline constexpr int32_t kDataSetTypeCalibCommerce = 42;
inline constexpr int32_t kDataSetTypeLimitedResources = 43;
inline constexpr int32_t kDataSetTypeRemoteCoreFeature = 44;
inline constexpr int32_t kDataSetTypeBehaviourProgressLog = 47;
inline constexpr int32_t kDataSetTypeCalibCommerceTask = 48;
inline constexpr int32_t kDataSetTypeCalibCommerceTaskHlp = 49;
inline constexpr int32_t kDataSetType3DModelTreatingData = 50;
inline constexpr int32_t kDataSetType3DModelTreatingExchange = 51;
inline constexpr int32_t kDataSetTypeIntrinsicPrjCalib = 52;
inline constexpr int32_t kDataSetTypeScriptHostBase = 53;

// Registered names of the data sets that have a fixed one (the others take their agent's name,
// or a pattern built from it).
inline constexpr const char* kDataSetNameAppFrontend = "APP";
inline constexpr const char* kDataSetNameManageIdleSubs = "IDLE_ACTIVESUBS";
inline constexpr const char* kDataSetNameInternManage = "MANAGE_INTERN";
inline constexpr const char* kDataSetNameInternProcDesc = "MANAGE_INTERN_PROCDESC";
inline constexpr const char* kDataSetNameLimitedResources = "MANAGE_RESOURCE";
inline constexpr const char* kDataSetNameAbstractResources = "MANAGE_ABSRESOURCE";
inline constexpr const char* kDataSetNameImgCntBoard = "CURRENT_IMGCNTBOARD";
inline constexpr const char* kDataSetNameContentCache = "CURRENT_CONTENTCACHE";
inline constexpr const char* kDataSetNameOSInfo = "INFO_OS";
inline constexpr const char* kDataSetNameOutDevices = "DEVINFO_OUT";
inline constexpr const char* kDataSetNameInDevices = "DEVINFO_IN";
inline constexpr const char* kDataSetNameNetworkConfig = "NETWORK_CONFIG";

// One catalogue line: the class, its type number and its registered name (a fixed name, a
// printf pattern over the owning agent's name, or null for the owning agent's own name).
struct SLWDataSetClassInfo {
  const char* className;
  int32_t type;
  const char* registeredName;
};

// Every data-set class of the core, in type order.
std::span<const SLWDataSetClassInfo> DataSetClassCatalogue();
// The catalogue line of a type number; null for a number no class has.
const SLWDataSetClassInfo* FindDataSetClass(int32_t type);

// The channels the front-end and mailbox data sets serve between them.
std::span<const LWDataSetChannel> FrontendMailboxChannels();

}  // namespace LWRunTimeEnvironement
