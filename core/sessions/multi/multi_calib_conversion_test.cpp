// The camera-space conversion the multi-projector run finds at its first display's set-up, on
// the session's real threads with stand-in steps and devices: the map built for a changed camera
// from the displays' stored records (loading the session's set once when a record is missing),
// and the conversion the devices file keeps for the camera.
#include <gtest/gtest.h>

#include <unistd.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/interface_agent_params.h"
#include "core/imaging/geometry/homography.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/map_render_request.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/sessions/compound/blend_sources.h"
#include "core/sessions/multi/camera_space_conversion.h"
#include "core/sessions/multi/multi_calib_session.h"
#include "core/sessions/multi/multi_calib_test_support.h"
#include "core/sessions/multi/multi_result_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

constexpr int32_t kEarlierW = 40, kEarlierH = 30;
constexpr int32_t AM_SET_LOADED = 92;

template <size_t N>
void SetWide(char16_t (&out)[N], std::u16string_view text) {
  std::fill(std::begin(out), std::end(out), u'\0');
  std::copy(text.begin(), text.begin() + std::min(text.size(), N - 1), out);
}

// What the session's conversion record and reference maps held during the first geometry.
struct Seen {
  bool taken = false;
  std::string camera, destination, mapFile;
  int32_t kind = 0, width = 0, height = 0, widthDst = 0, heightDst = 0;
  int32_t mapFormat = 0, mapWidth = 0, mapHeight = 0;
  bool usable = false;
  std::vector<int32_t> referenced;  // displays with an earlier map
  float firstReference = -1.0f;     // x of the first display's earlier map at its pixel (1, 1)
};

// What the store keeps of a display: its record's camera-side size, its projector map composed
// into camera positions (homography and displacement field) at one pixel, and the homography's
// own position for that pixel.
struct StoredDisplay {
  int32_t cameraW = 0, cameraH = 0;
  cv::Vec3f point{-1, -1, -1};
  cv::Vec2f coarse{-1, -1};
};

class MultiCalibConversionTest : public MultiCalibTest {
 protected:
  void SetUp() override {
    MultiCalibTest::SetUp();
    if (HasFatalFailure()) return;
    script.afterGeometry = [this] { Look(); };
  }
  void TearDown() override {
    if (conversionKindSet) SetConversionKind(0);
    MultiCalibTest::TearDown();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  void Look() {
    if (seen.taken) return;
    seen.taken = true;
    const lw::SLWCameraSpaceConversion& c = session->cameraSpace;
    seen.camera = c.szCameraName;
    seen.destination = c.entry.szDescDst;
    seen.mapFile = c.entry.szMapFile;
    seen.kind = c.entry.tConvert;
    seen.width = c.entry.width;
    seen.height = c.entry.height;
    seen.widthDst = c.entry.widthDst;
    seen.heightDst = c.entry.heightDst;
    seen.mapFormat = c.map.desc.tImage;
    seen.mapWidth = c.map.desc.Width;
    seen.mapHeight = c.map.desc.Height;
    seen.usable = IsUsableConversion(c);
    for (const SLWReferenceTarget& t : session->vReferenceMaps) {
      if (!t.hasReference) continue;
      seen.referenced.push_back(t.displayId);
      if (seen.referenced.size() == 1 && lw::SLWImage::GetPlane(&t.referenceMap, 0) != nullptr) {
        seen.firstReference = lw::PlaneMat(&t.referenceMap, 0).at<cv::Vec3f>(1, 1)[0];
      }
    }
  }
  // The conversion kind the front end's geometric-correction defaults give every run.
  void SetConversionKind(int32_t kind) {
    lw::SLWGeometricCorrectionParam param;
    int error = 0;
    ASSERT_EQ(runtime.frontend.GetGeometricCorrectionParam(&param, &error, kWait), 1) << error;
    param.tCamSpaceConvert = kind;
    ASSERT_EQ(runtime.frontend.SetGeometricCorrectionParam(param, &error, kWait), 1) << error;
    conversionKindSet = kind != 0;
  }
  // The one camera of the resources, under the given description.
  void NameCamera(std::u16string_view name) {
    SLWDataSetHold hold(resources, true, idle, kWait);
    SLWCaptureResourceList cameras;
    auto* camera = new SLWCaptureResource();
    std::memcpy(camera->plain.devicePath, u"CAMERA", 12);
    SetWide(camera->plain.displayName, name);
    camera->plain.bPresent = 1;
    camera->plain.tDevClass = 2;
    cameras.PushBack(camera);
    ASSERT_EQ(resources->WriteLocked(idle, kChannelCaptureResources, &cameras), 1);
  }
  // A stored single-display record of the display, measured with the earlier camera: its
  // projector map's x is 0.25 + display / 10 everywhere, y 0.5; asField stores it as a camera
  // measurement does, a displacement field over a homography.
  void StoreEarlierRecord(int32_t display, std::u16string_view camera, bool onWatcher = false,
                          bool asField = false) {
    auto record = std::make_unique<lw::SLWCalibData>();
    record->PrjInfo.Reset();
    record->PrjInfo.resID = display;
    SetWide(record->PrjInfo.uidStr, display == 0 ? u"DISPLAY0" : u"DISPLAY1");
    record->PrjInfo.rDimW = kDisplayW;
    record->PrjInfo.rDimH = kDisplayH;
    record->CamInfo.Reset();
    record->CamInfo.resID = 0;
    SetWide(record->CamInfo.descStr, camera);
    SetWide(record->name, display == 0 ? u"earlier display 0" : u"earlier display 1");
    record->MethDesc.tCorrGeom = 2;
    record->colorAdjustment = lw::SLWColorFactors::Defaults();
    lw::SLWWarpGrid::InitRegular(&record->VCDef, 4.0f / 3.0f, lw::kGridTopoRegular, 1, 2, 2);
    testing::SetFloatImage(&record->PrjBmp, kDisplayW, kDisplayH, 1);
    lw::PlaneMat(&record->PrjBmp, 0).setTo(cv::Scalar(0.25 + display / 10.0, 0.5, 1.0));
    if (asField) {
      // The homography sees the display 0.0375 left of and 0.05 above where it is; the field
      // moves every pixel back by 0.0625 along (0.6, 0.8).
      const float x = 0.25f + display / 10.0f - 0.0375f;
      record->LoD0Plane =
          lw::SLWHomography{1, kDisplayW, kDisplayH, kEarlierW, kEarlierH,
                            {0.0f, 0.0f, x, 0.0f, 0.0f, 0.45f, 0.0f, 0.0f, 1.0f}};
      lw::PlaneMat(&record->PrjBmp, 0).setTo(cv::Scalar(0.6, 0.8, 0.0625));
    }
    testing::SetFloatImage(&record->CamBmp, kEarlierW, kEarlierH, 1);
    if (!onWatcher) {
      SLWDataSetHold hold(compounds, true, watcher, kWait);
      EXPECT_GE(compounds->WriteLocked(watcher, kChannelCalibEntry, record.get()), 0);
      hold.Unlock(false);
      return;
    }
    // IDLE's load on the watcher's thread writes through the watcher's own link (a hold beside
    // it would wait for the link's share on this very thread).
    if (watcher->LockLinkForWrite(storeLink) != 1) {
      ADD_FAILURE() << "the watcher could not write the calibration store";
      return;
    }
    SLWLinkHold hold;
    hold.Adopt(storeLink);
    EXPECT_GE(storeLink->Write(kChannelCalibEntry, record.get()), 0);
    storeLink->DiscardNotify();
  }
  // The stored record of the display (the run's, which replaced any earlier one) at projector
  // pixel (x, y).
  StoredDisplay StoredDisplayAt(int32_t displayId, int32_t x, int32_t y) {
    StoredDisplay out;
    SLWDataSetHold hold(compounds, false, watcher, kWait);
    for (const lw::SLWCalibData* r = compounds->calibs.head; r != nullptr; r = r->next) {
      if ((r->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0 ||
          r->PrjInfo.resID != displayId) {
        continue;
      }
      out.cameraW = r->CamBmp.desc.Width;
      out.cameraH = r->CamBmp.desc.Height;
      lw::SLWImage composed;
      lw::SLWImageDesc desc = r->PrjBmp.desc;
      desc.tDesired = 1;
      if (lw::SLWImage::Create(&composed, &desc, 1) == 1 &&
          ComposeProjectorMap(r, &composed, 1.0f) == 1) {
        out.point = lw::PlaneMat(&composed, 0).at<cv::Vec3f>(y, x);
      }
      const float in[3] = {static_cast<float>(x) / desc.Width,
                           static_cast<float>(y) / desc.Height, 1.0f};
      float mapped[3] = {};
      if (lw::SLWHomography::MapPoint(&r->LoD0Plane, in, mapped) == 1) {
        out.coarse = cv::Vec2f(mapped[0], mapped[1]);
      }
    }
    return out;
  }
  std::string Folder() {
    if (folder.empty()) {
      folder = std::filesystem::temp_directory_path() /
               ("lw_mp_conversion_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
      std::filesystem::create_directories(folder);
    }
    return folder.string();
  }
  Seen seen;
  std::filesystem::path folder;
  bool conversionKindSet = false;
};

// A changed camera: the display's stored record names the earlier camera and its image size;
// the conversion map is laid out in the current camera's image under a name the current
// camera gives, and every display measured with it carries its earlier map. A camera name with
// path separators cannot lead the map file out of the data folder it is saved in.
TEST_F(MultiCalibConversionTest, ACameraChangeLaysOutTheConversionMapFromTheDisplaysEarlierMaps) {
  struct Row {
    std::u16string_view camera;
    const char* name;
    const char* mapFile;
    bool asField;  // the earlier records keep a displacement field over a homography
  };
  const Row kRows[] = {
      {u"LAB CAMERA", "LAB CAMERA", "CSC_LAB CAMERA_80x60.map", false},
      {u"../cams\\LAB", "../cams\\LAB", "CSC_.._cams_LAB_80x60.map", false},
      {u"LAB CAMERA", "LAB CAMERA", "CSC_LAB CAMERA_80x60.map", true},
  };
  ASSERT_EQ(kCameraW, 80);
  ASSERT_EQ(kCameraH, 60);
  ASSERT_NO_FATAL_FAILURE(SetConversionKind(1));
  ASSERT_NO_FATAL_FAILURE(AddAppDataSet());
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.name) + (row.asField ? ", a displacement field" : ""));
    ClearRecords();
    ASSERT_NO_FATAL_FAILURE(NameCamera(row.camera));
    ASSERT_NO_FATAL_FAILURE(StoreEarlierRecord(0, u"OLD CAMERA", false, row.asField));
    ASSERT_NO_FATAL_FAILURE(StoreEarlierRecord(1, u"OLD CAMERA", false, row.asField));
    seen = Seen{};
    std::snprintf(runtime.frontend.dataFolder, sizeof runtime.frontend.dataFolder, "%s/",
                  Folder().c_str());
    SetOutcomes({});
    StartSession({});
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
    // The post-process saved the finished map into the data folder and gave it to the camera.
    // The earlier camera saw the displays at x 0.25 and 0.35; the scripted measurement sees
    // both at the same pixels now, so the map there averages the two.
    lw::SLWImage saved;
    ASSERT_EQ(lw::ReadImageFile((Folder() + "/" + row.mapFile).c_str(), &saved), 1);
    std::set<int> earlierX, earlierY;
    const cv::Mat cells = lw::PlaneMat(&saved, 0);
    for (auto cell = cells.begin<cv::Vec4f>(); cell != cells.end<cv::Vec4f>(); ++cell) {
      if ((*cell)[3] > 0.5f) {
        earlierX.insert(static_cast<int>(std::lround((*cell)[0] * 100)));
        earlierY.insert(static_cast<int>(std::lround((*cell)[1] * 100)));
      }
    }
    EXPECT_EQ(earlierX, (std::set<int>{30}));
    EXPECT_EQ(earlierY, (std::set<int>{50}));
    lw::SLWCameraSpaceConvertParam registered{};
    ASSERT_EQ(runtime.frontend.GetInputDeviceMode(row.name, kCameraW, kCameraH, &registered, kWait),
              lw::kStatusDone);
    EXPECT_STREQ(registered.szMapFile, row.mapFile);
    EXPECT_STREQ(registered.szDescDst, "OLD CAMERA");
    runtime.frontend.dataFolder[0] = '\0';
    ASSERT_TRUE(seen.taken);
    EXPECT_EQ(seen.kind, 1);
    EXPECT_EQ(seen.camera, row.name);
    EXPECT_EQ(seen.mapFile, row.mapFile);
    EXPECT_EQ(seen.destination, "OLD CAMERA") << "the earlier camera's space";
    EXPECT_EQ(seen.width, kCameraW);
    EXPECT_EQ(seen.height, kCameraH);
    EXPECT_EQ(seen.widthDst, kEarlierW);
    EXPECT_EQ(seen.heightDst, kEarlierH);
    EXPECT_EQ(seen.mapFormat, lw::LW_PF_FLOAT_RGBA);
    EXPECT_EQ(seen.mapWidth, kCameraW);
    EXPECT_EQ(seen.mapHeight, kCameraH);
    EXPECT_TRUE(seen.usable);
    EXPECT_EQ(seen.referenced, (std::vector<int32_t>{0, 1}));
    EXPECT_FLOAT_EQ(seen.firstReference, 0.25f);
    for (const SLWUMA_BehaviourRequest& r : Requests()) {
      EXPECT_NE(r.category, 23) << "nothing to load";
    }
    RemoveSession();
  }
}

// Without an earlier record of the display the session asks for its set once; a load that
// brings the record lets the set-up go on, one that does not fails it (error category 4: the
// run ends without a record).
TEST_F(MultiCalibConversionTest, AMissingEarlierRecordLoadsTheSetOnceBeforeTheSetUpFails) {
  ASSERT_NO_FATAL_FAILURE(AddAppDataSet());
  ASSERT_NO_FATAL_FAILURE(NameCamera(u"LAB CAMERA"));
  ASSERT_NO_FATAL_FAILURE(SetConversionKind(1));
  for (const bool bringsRecords : {true, false}) {
    SCOPED_TRACE(bringsRecords ? "the load brings the records" : "the load brings nothing");
    ClearRecords();
    {
      std::lock_guard<std::mutex> lock(requestsMutex);
      requests.clear();
    }
    onLoad = [this, bringsRecords](const SLWUMA_BehaviourRequest&) {
      if (bringsRecords) {
        StoreEarlierRecord(0, u"OLD CAMERA", true);
        StoreEarlierRecord(1, u"OLD CAMERA", true);
      }
      CLWAgent::PostMessage(session, AM_SET_LOADED, 1, nullptr, kWait);
    };
    seen = Seen{};
    SetOutcomes({});
    StartSession({});
    const int ended = WaitForEnd();
    std::vector<SLWUMA_BehaviourRequest> loads;
    for (const SLWUMA_BehaviourRequest& r : Requests()) {
      if (r.category == 23) loads.push_back(r);
    }
    ASSERT_EQ(loads.size(), 1u) << "asked once; " << session->exitCode << " " << Visits();
    EXPECT_EQ(loads[0].code, 15);
    EXPECT_EQ(loads[0].params[0], 1);
    EXPECT_EQ(loads[0].target, session->entityId);
    const std::string path = loads[0].path;
    EXPECT_EQ(path, std::string(session->fileInfo.secondPath) + session->fileInfo.path);
    if (bringsRecords) {
      ASSERT_EQ(ended, kReportSchedulerEnded) << session->exitCode << " " << Visits();
      EXPECT_TRUE(seen.usable);
      EXPECT_EQ(seen.referenced, (std::vector<int32_t>{0, 1}));
    } else {
      EXPECT_EQ(ended, kReportSchedulerFailed) << session->exitCode << " " << Visits();
      EXPECT_FALSE(seen.taken) << "nothing was measured";
      EXPECT_EQ(session->stepCounters[10], 0);
      EXPECT_TRUE(StoredDisplays().empty());
    }
    onLoad = nullptr;
    RemoveSession();
  }
}

// Another conversion kind: the conversion the devices file keeps for this camera at the
// camera's size is taken with its map; one whose map has another size, or none kept for this
// size, leaves the record cleared. A camera without a name has no conversion at all.
TEST_F(MultiCalibConversionTest, TheDevicesFilesConversionOfTheCameraIsTakenWithItsMap) {
  struct Row {
    const char* what;
    std::u16string_view camera;
    int32_t keptWidth;  // the size the kept conversion is for
    int32_t mapWidth;   // the width of its map file
    bool usable;
  };
  const Row kRows[] = {
      {"kept for another size", u"LAB CAMERA", kCameraW * 2, kCameraW * 2, false},
      {"kept for this size", u"LAB CAMERA", kCameraW, kCameraW, true},
      {"its map of another size", u"LAB CAMERA", kCameraW, kCameraW / 2, false},
      {"a camera without a name", u"", kCameraW, kCameraW, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    ASSERT_NO_FATAL_FAILURE(NameCamera(row.camera));
    lw::SLWImage map;
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, row.mapWidth, kCameraH, lw::LW_PF_FLOAT_RGBA, 1,
                                    0, 0, 0),
              1);
    ASSERT_EQ(lw::SLWImage::Create(&map, &desc, 1), 1);
    // Every cell of the camera reaches the earlier camera's image where it is.
    lw::PlaneMat(&map, 0).forEach<cv::Vec4f>([&](cv::Vec4f& cell, const int* at) {
      cell = {static_cast<float>(at[1]) / row.mapWidth, static_cast<float>(at[0]) / kCameraH, 0, 1};
    });
    const std::string file = Folder() + "/map_" + std::to_string(row.mapWidth) + ".map";
    ASSERT_EQ(lw::SaveImageFile(file.c_str(), &map), 1);
    lw::SLWImage::Reset(&map);
    lw::SLWCameraSpaceConvertParam entry{};
    entry.tConvert = 1;
    entry.width = row.keptWidth;
    entry.height = kCameraH;
    entry.widthDst = 100;
    entry.heightDst = 50;
    std::snprintf(entry.szDescDst, sizeof entry.szDescDst, "%s", "OLD CAMERA");
    std::snprintf(entry.szMapFile, sizeof entry.szMapFile, "%s", file.c_str());
    ASSERT_EQ(runtime.frontend.SetCameraSpaceConvert(entry, "LAB CAMERA", kWait), 1);
    seen = Seen{};
    SetOutcomes({});
    StartSession({});
    if (row.usable) {
      // The displays' maps go through it: the stand-in output draws no destination map, so the
      // conversion reaches none of the first display and its result fails.
      ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed) << Visits();
      EXPECT_EQ(session->exitCode, 21);
    } else {
      ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
    }
    ASSERT_TRUE(seen.taken);
    EXPECT_EQ(seen.usable, row.usable);
    if (row.usable) {
      EXPECT_EQ(seen.camera, "LAB CAMERA");
      EXPECT_EQ(seen.mapFile, file);
      EXPECT_EQ(seen.widthDst, 100);
      EXPECT_EQ(seen.mapWidth, kCameraW);
    } else {
      EXPECT_EQ(seen.kind, 0) << "the record stays cleared";
      EXPECT_EQ(seen.mapWidth, 0);
    }
    EXPECT_TRUE(seen.referenced.empty());
    RemoveSession();
  }
}

// A display output for the conversions: its map renders fail while gFailMapRenders is set;
// otherwise a mesh (kind 9) lights its whole target (texture coordinates (0.5, 0.5)) and the
// other requests are answered without drawing.
std::atomic<bool> gFailMapRenders{false};

void LightTarget(const lw::SLWMapRenderRequest& request) {
  for (const int32_t plane : {request.plane, request.secondPlane}) {
    if (plane < 0 || request.image == nullptr ||
        lw::SLWImage::GetPlane(request.image, plane) == nullptr) {
      continue;
    }
    lw::PlaneMat(request.image, plane)
        .setTo(plane == request.plane ? cv::Scalar(0, 0, 0, 1) : cv::Scalar(0.5, 0.5, 1, 1));
    lw::SLWImage::GetPlane(request.image, plane)->state = 1;
  }
}

class ConversionDisplay : public DisplayStandIn {
 public:
  ConversionDisplay() {
    Handler own = handler;
    handler = [own](int* error, int32_t* result, int32_t code, intptr_t parameter) {
      if (code == lw::kAgentMsgMapRender) {
        if (gFailMapRenders.load()) {
          *result = 0;
          return 1;
        }
        const auto* completion = reinterpret_cast<const lw::SLWCompletion*>(parameter);
        const auto* request = completion != nullptr
                                  ? static_cast<const lw::SLWMapRenderRequest*>(completion->payload)
                                  : nullptr;
        if (request != nullptr && request->kind == lw::kImageJobModelMaps) LightTarget(*request);
      }
      return own(error, result, code, parameter);
    };
  }
  static CLWAgent* Make() { return new ConversionDisplay; }
};

// A run that continues a stored compound whose method merges the previous result (0x100000)
// converts each display's maps into the compound's content space: with its 3D image (here the
// second plane mirrors the camera image) the display-side map takes the content positions and
// the mask-side map, of the dot grid's space, goes; when the conversion fails (the output
// cannot resample through the compound's grid, even when the 3D image converted the map) or
// has nothing to convert with, the display's maps are read again as measured, mask-side map
// and all. The display's stored record is in the space of its result.
TEST_F(MultiCalibConversionTest, AMergeWithThePreviousResultKeepsTheContentSpaceOrTheMeasuredMaps) {
  struct Row {
    const char* what;
    bool image;        // the compound's 3D image, its second plane the content positions
    bool grid;         // the compound's conversion grid (4 points)
    bool failRenders;  // the output fails its map renders
    bool merged;
  };
  const Row kRows[] = {
      {"through the 3D image", true, false, false, true},
      {"the resampling fails", false, true, true, false},
      {"the resampling fails, the 3D image converts", true, true, true, false},
      {"nothing to convert with", false, false, false, false},
  };
  UnregisterAgentClass("CLWIA_DxDisplay");
  int error = 0;
  ASSERT_EQ(
      RegisterAgentConstructor("CLWIA_DxDisplay", &ConversionDisplay::Make, nullptr, &error), 1);
  constexpr int32_t kSpaceW = 40, kSpaceH = 30;
  // Projector pixel (8, 6) is measured at camera (0.2, 0.2).
  constexpr int32_t kX = 8, kY = 6;
  constexpr float kMeasured = 0.2f;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    ClearRecords();
    SetOutcomes({});
    StartSession({.methodClass = 3});
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
    RemoveSession();
    {
      SLWDataSetHold hold(compounds, true, watcher, kWait);
      lw::SLWCalibData* compound = compounds->calibs.head;
      while (compound != nullptr &&
             (compound->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0) {
        compound = compound->next;
      }
      ASSERT_NE(compound, nullptr);
      compound->MethDesc.fExtCalib |= 0x100000;
      lw::SLWContentSpace3DConvert& convert = compound->cntSpace3DConvert;
      convert.cntSpaceW = kSpaceW;
      convert.cntSpaceH = kSpaceH;
      if (row.grid) {
        lw::SLWWarpGrid::InitRegular(&convert.TransVC, 4.0f / 3.0f, lw::kGridTopoRegular, 1, 2, 2);
      }
      if (row.image) {
        lw::SLWImageDesc desc;
        ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, kSpaceW, kSpaceH, lw::LW_PF_FLOAT_RGBA, 2,
                                        0, 0, 0),
                  1);
        ASSERT_EQ(lw::SLWImage::Create(&convert.CamBm, &desc, 1), 1);
        for (int32_t plane = 0; plane < 2; ++plane) {
          lw::PlaneMat(&convert.CamBm, plane).forEach<cv::Vec4f>([&](cv::Vec4f& cell,
                                                                    const int* at) {
            const float u = static_cast<float>(at[1]) / kSpaceW;
            const float v = static_cast<float>(at[0]) / kSpaceH;
            cell = plane == 0 ? cv::Vec4f(u, v, 2.0f, 1.0f) : cv::Vec4f(1 - u, 1 - v, 0.0f, 1.0f);
          });
          lw::SLWImage::GetPlane(&convert.CamBm, plane)->state = 1;
        }
      }
    }
    // The first display's result as the second display is measured.
    int geometries = 0;
    uint32_t parts = 0;
    cv::Vec3f point(-1, -1, -1);
    script.afterGeometry = [&] {
      if (++geometries != 2 || !session->vTargets[0].result) return;
      gFailMapRenders = false;
      const lw::SLWDisplayCalibTemp& result = *session->vTargets[0].result;
      parts = result.partBits;
      if (lw::SLWImage::GetPlane(&result.images[1], 0) != nullptr) {
        point = lw::PlaneMat(&result.images[1], 0).at<cv::Vec3f>(kY, kX);
      }
    };
    gFailMapRenders = row.failRenders;
    SetOutcomes({});
    StartSession({.methodClass = 3});
    const int ended = WaitForEnd();
    gFailMapRenders = false;
    script.afterGeometry = nullptr;
    ASSERT_TRUE(session->previousCalibration.Adopted()) << session->exitCode << " " << Visits();
    // A failed display beside one that merged (the output renders again after the first)
    // leaves the compound maps of two spaces, which it does not blend.
    if (!row.failRenders) {
      EXPECT_EQ(ended, kReportSchedulerEnded) << session->exitCode << " " << Visits();
    } else {
      EXPECT_TRUE(ended == kReportSchedulerEnded || ended == kReportSchedulerFailed) << ended;
    }
    EXPECT_TRUE(session->MergesPreviousResult());
    ASSERT_EQ(geometries, 2) << session->exitCode << " " << Visits();
    EXPECT_EQ((parts & lw::kCalibTempImage4) != 0, !row.merged) << "the mask-side map";
    EXPECT_GT(point[2], 0.5f);
    const float expected = row.merged ? 1.0f - kMeasured : kMeasured;
    EXPECT_NEAR(point[0], expected, 0.03f);
    EXPECT_NEAR(point[1], expected, 0.03f);
    // The display's stored record is in the same space as its result.
    const StoredDisplay stored = StoredDisplayAt(session->vTargets[0].display.resID, kX, kY);
    EXPECT_EQ(stored.cameraW, row.merged ? kSpaceW : kCameraW);
    EXPECT_EQ(stored.cameraH, row.merged ? kSpaceH : kCameraH);
    EXPECT_GT(stored.point[2], 0.5f);
    EXPECT_NEAR(stored.point[0], expected, 0.03f);
    EXPECT_NEAR(stored.point[1], expected, 0.03f);
    RemoveSession();
  }
}

// The devices file keeps a conversion for the camera that mirrors its image: each display's
// result and stored record are in the destination space (the record's camera side at the
// destination's size), and the dot grid the record's homography comes from was converted with
// the maps.
TEST_F(MultiCalibConversionTest, AConvertedDisplaysRecordAndItsHomographyAreInTheDestinationSpace) {
  UnregisterAgentClass("CLWIA_DxDisplay");
  int error = 0;
  ASSERT_EQ(
      RegisterAgentConstructor("CLWIA_DxDisplay", &ConversionDisplay::Make, nullptr, &error), 1);
  ASSERT_NO_FATAL_FAILURE(NameCamera(u"LAB CAMERA"));
  lw::SLWImage map;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, kCameraW, kCameraH, lw::LW_PF_FLOAT_RGBA, 1, 0,
                                  0, 0),
            1);
  ASSERT_EQ(lw::SLWImage::Create(&map, &desc, 1), 1);
  lw::PlaneMat(&map, 0).forEach<cv::Vec4f>([](cv::Vec4f& cell, const int* at) {
    cell = {1.0f - static_cast<float>(at[1]) / kCameraW,
            1.0f - static_cast<float>(at[0]) / kCameraH, 0, 1};
  });
  const std::string file = Folder() + "/mirror.map";
  ASSERT_EQ(lw::SaveImageFile(file.c_str(), &map), 1);
  lw::SLWCameraSpaceConvertParam entry{};
  entry.tConvert = 1;
  entry.width = kCameraW;
  entry.height = kCameraH;
  entry.widthDst = 100;
  entry.heightDst = 50;
  std::snprintf(entry.szDescDst, sizeof entry.szDescDst, "%s", "OLD CAMERA");
  std::snprintf(entry.szMapFile, sizeof entry.szMapFile, "%s", file.c_str());
  ASSERT_EQ(runtime.frontend.SetCameraSpaceConvert(entry, "LAB CAMERA", kWait), 1);
  SetOutcomes({});
  StartSession({.methodClass = 3});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  ASSERT_TRUE(seen.usable);
  // Projector pixel (8, 6) is measured at camera (0.2, 0.2), which the conversion mirrors.
  for (const SLWCalibTargetNode& node : session->vTargets) {
    SCOPED_TRACE(node.display.resID);
    const StoredDisplay stored = StoredDisplayAt(node.display.resID, 8, 6);
    EXPECT_EQ(stored.cameraW, 100);
    EXPECT_EQ(stored.cameraH, 50);
    EXPECT_GT(stored.point[2], 0.5f);
    EXPECT_NEAR(stored.point[0], 0.8f, 0.02f);
    EXPECT_NEAR(stored.point[1], 0.8f, 0.02f);
    EXPECT_NEAR(stored.coarse[0], 0.8f, 0.02f) << "the dot grid converted";
    EXPECT_NEAR(stored.coarse[1], 0.8f, 0.02f);
  }
}

// The display outputs as the session asks for them: each made with the session's capture
// words; a manual adjustment's outputs keep the cursor and show the compound's content.
std::mutex gViewsMutex;
std::vector<SLWInitialView> gViews;

class ViewRecordingDisplay : public DisplayStandIn {
 public:
  static CLWAgent* Make() { return new ViewRecordingDisplay; }
  int Create(CLWParam* param) override {
    if (auto* dx = dynamic_cast<CLWIAP_DxDisplay*>(param); dx != nullptr) {
      std::lock_guard<std::mutex> lock(gViewsMutex);
      gViews.push_back(dx->view);
    }
    return DisplayStandIn::Create(param);
  }
};

// The selection of a manual adjustment: every listed display, measured without a camera.
void ChooseDisplaysWithoutCamera(CLWDataSet* session, CLWAgent* step) {
  SLWDataSetHold hold(session, true, step, kWait);
  lw::SLWSessionDeviceArray* displays = nullptr;
  session->ReadLocked(step, kChannelDeviceEntriesAddress, &displays);
  if (displays == nullptr) return;
  lw::SLWSessionEntryArray selection;
  for (int32_t i = 0; i < displays->count; ++i) {
    if ((*displays)[i].iWord1 == 0) continue;
    selection.PushBack(
        lw::SLWSessionEntry{{(*displays)[i].device.resID, CLWSA_MultiCalib::kNoCamera, -1, 0}});
  }
  session->WriteLocked(step, kChannelSessionEntries, &selection);
}

TEST_F(MultiCalibTest, TheDisplayOutputsAreMadeWithTheCaptureWordsAManualRunKeepsTheCursor) {
  struct Row {
    const char* what;
    int32_t methodClass;
    int32_t mode;
    int32_t content;
  };
  const Row kRows[] = {
      {"camera geometry", 3, 11, 0},
      {"manual adjustment", 7, 3, 3},
  };
  UnregisterAgentClass("CLWIA_DxDisplay");
  int error = 0;
  ASSERT_EQ(
      RegisterAgentConstructor("CLWIA_DxDisplay", &ViewRecordingDisplay::Make, nullptr, &error), 1);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    {
      std::lock_guard<std::mutex> lock(gViewsMutex);
      gViews.clear();
    }
    if (row.methodClass == 7) script.chooseMulti = &ChooseDisplaysWithoutCamera;
    SetOutcomes({});
    StartSession({.methodClass = row.methodClass});
    WaitForEnd();
    std::lock_guard<std::mutex> lock(gViewsMutex);
    ASSERT_EQ(gViews.size(), 2u) << session->exitCode << " " << Visits();
    for (const SLWInitialView& view : gViews) {
      EXPECT_EQ(view.fFlags, 3u);
      EXPECT_EQ(view.tMode, row.mode);
      EXPECT_EQ(view.iWords[2], 640);
      EXPECT_EQ(view.iWords[3], 480);
      EXPECT_EQ(view.iWords[4], row.content);
    }
    EXPECT_EQ(gViews[0].iDisplay, 0);
    EXPECT_EQ(gViews[1].iDisplay, 1);
    RemoveSession();
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
