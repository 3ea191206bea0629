// The presenter on the default rig, as a host drives it: the presenter asked for with a
// behaviour request (category 2, code 14), its interaction (type 0) taken up, a playlist sent as
// member 3 of that interaction, and the projector the presenter chose showing the playlist's
// image through its correction. Stopping takes the display outputs down, a tick starts the run
// again, and the core ends while the presenter plays with no thread left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/controller_stack.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/api/http_core_access.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/requests/gui_relay_members.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/records/color_adjust_ctrl_data.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/input/desktop_grab_agent.h"
#include "core/input/file_loader_agent.h"
#include "core/input/player_test_support.h"
#include "core/network/http/http_play_control.h"
#include "core/network/http/http_play_relay.h"
#include "core/network/services/network_services.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/dx_display_requests.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/playlist/playlist_context.h"
#include "core/runtime/records/present_start_ctrl_data.h"
#include "core/sessions/compound/content_area.h"
#include "core/sessions/multi/multi_display_result.h"
#include "tests/presentation/presenter_rig_support.h"
#include "tests/single_calibration/rig_calibration_test.h"
// Last: the X headers define names the others use.
#include "core/input/x_window_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing_support::ThreadCount;
using lw::testing_support::ThreadNames;
using presenter_rig::AskPresenterToStart;
using presenter_rig::ContentPart;

constexpr uint32_t kWait = 20'000;  // ms; only reached when something is broken

bool IsProgress(const lwos::MSG& m, uint32_t kind) {
  return m.message == lw::WM_LW_PROGRESS && (m.wParam & 0xFFFF) == kind &&
         (m.wParam >> 16) != 0xFFFF;
}

// The test video's frames: grey levels 32 + 16 k in a cycle of 12. Through the players' colour
// conversion and the projector's response the rig shows frame k at about 18 + 17.1 k (green);
// the 16-bit format of the second player moves that by a few levels more.
constexpr int kCycle = 12;
constexpr int kFirstLevel = 32;
constexpr int kLevelStep = 16;
constexpr double kShownFirst = 18.0;
constexpr double kShownStep = 17.1;
// The place in the cycle of the frame a level the projector shows belongs to, -1 for a level no
// frame has (the loader's black picture before and after the video).
int FrameOf(int level) {
  const double place = (level - kShownFirst) / kShownStep;
  const int nearest = static_cast<int>(std::lround(place));
  if (nearest < 0 || nearest >= kCycle || std::abs(place - nearest) * kShownStep > 7) return -1;
  return nearest;
}

class PresenterOnTheRig : public RigCalibrationTest {
 protected:
  void SetUp() override {
    int error = 0;
    ASSERT_EQ(RegisterPresenterClass(), 1);
    RegisterFileLoaderAgent(&error);
    RegisterDesktopGrabAgent(&error);
    std::string why;
    rig_ = StartRigCore(&why, lwos::rig::DefaultRig());
    ASSERT_NE(rig_, nullptr) << why;
    char pattern[] = "/tmp/lw-presenter-rig-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    const std::string data = base_ + "/data/";
    std::filesystem::create_directories(data);
    ASSERT_NE(host_.hwnd, nullptr);
    threadsBefore_ = ThreadCount();
    namesBefore_ = ThreadNames();
    ASSERT_EQ(InitCore(host_.hwnd, data), 0);
    started_ = true;
  }

  // The presenter asked for as a front end asks for it, its interaction and its first run.
  void StartPresenter(int32_t outputKind = kOutputSingle) {
    SLWUMA_BehaviourRequest request;
    request.category = 2;
    request.code = 14;
    request.params[3] = 1;  // with the presenter interaction
    int err = 0;
    ASSERT_GE(LWBehaviourRequest(request, &err, 1, kWait), 0) << err;
    lwos::MSG msg{};
    ASSERT_TRUE(lw::testing_support::WaitForMessage(
        host_.hwnd,
        [](const lwos::MSG& m) {
          return m.message == lw::WM_LW_INTERACTION_BEGIN && m.wParam == 0;
        },
        &msg, kWait))
        << "the presenter interaction did not begin";
    interaction_ = static_cast<int32_t>(msg.lParam & 0xFFFF);
    ASSERT_NE(AskPresenterToStart(kWait), nullptr) << "the presenter did not rest at step 1";
    ASSERT_TRUE(lw::testing_support::WaitForMessage(
        host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 2); }, &msg, kWait))
        << "no presentation started";
    presenterId_ = static_cast<int32_t>(msg.wParam >> 16);
    // The output's kind in the high word (a single display unless a compound is stored), showing
    // the playlist (source kind 1).
    EXPECT_EQ(msg.lParam, (outputKind << 16) | (1 << 1));
    presenter_ = static_cast<CLWSA_Presenter*>(
        lw::GlobalCoreRuntime->agentRegistry.FindById(presenterId_, kWait, nullptr));
    ASSERT_NE(presenter_, nullptr);
  }

  // A block of the playlist (control type 60) sent as member 3 of the interaction, as the
  // presenter window sends it; returns once the playlist answered with its result (0 applied).
  void SendBlock(int32_t kind, const std::string& xml, uint32_t changed = 0,
                 uint32_t attributes = 0, bool mustChange = true) {
    const std::u16string text(xml.begin(), xml.end());
    lw::SLWUMA_GUICtrlData block{};
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, lw::kGUICtrlTypePlaylist, nullptr, 0), 1);
    auto* init = reinterpret_cast<lw::SLWPlaylistCtrlInit*>(block.initBuffer);
    init->state.tKind = kind;
    init->state.fChanged = changed;
    init->state.fExtAttrib = attributes;
    init->hWndNotify = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host_.hwnd));
    if (!text.empty()) {
      init->qTextLength = static_cast<int32_t>(text.size() + 1);
      ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, (text.size() + 1) * 2, text.c_str()), 1);
    }
    int err = 0;
    EXPECT_EQ(LWSetInteractData(interaction_, 3, block, &err, kWait), 1) << err;
    lw::FreeGUICtrlData(&block);
    lwos::MSG msg{};
    ASSERT_TRUE(lw::testing_support::WaitForMessage(
        host_.hwnd,
        [](const lwos::MSG& m) {
          return m.message == lw::WM_LW_PROGRESS && m.wParam == 0xFFFF0000u;
        },
        &msg, kWait))
        << "the playlist did not answer";
    // 0 applied; 1 a state the playlist already had.
    if (mustChange) {
      EXPECT_EQ(msg.lParam, 0) << "the block was not applied";
    }
  }

  // The state that plays the playlist, then a playlist of one image. The run attribute goes
  // first: the file loader writes its own state back into the playlist as it takes a new
  // document, and a state change that meets that write-back may not reach it.
  void SendPlaylist(const std::string& image) {
    SendBlock(3, "", 0x2, 0x2, false);
    SendBlock(0,
              "<orvane><playlist><items><item id=\"1\" tClass=\"0\" tCategory=\"1\" "
              "filename=\"" +
                  image +
                  "\" customDuration=\"600000\"/></items>"
                  "</playlist></orvane>");
  }

  int StoreSideBySideCompound(int32_t compoundID, std::vector<ContentPart>* parts = nullptr) {
    return presenter_rig::StoreSideBySideCompound(compoundID, kWait, parts);
  }

  // The projector that shows mostly colour (BGR), -1 when none does within the wait.
  int WaitForColour(const cv::Vec3b& colour) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (std::chrono::steady_clock::now() < deadline) {
      for (size_t p = 0; p < 2; ++p) {
        const cv::Mat frame = rig_->LastPresented(p);
        if (frame.empty()) continue;
        const cv::Vec4b centre = frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2);
        if (std::abs(centre[0] - colour[0]) < 8 && std::abs(centre[1] - colour[1]) < 8 &&
            std::abs(centre[2] - colour[2]) < 8) {
          return static_cast<int>(p);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  // The start parameters the presenter published, read under their data set's lock: its own
  // copy is the presenter thread's, which changes it as the front end's blocks arrive.
  bool PublishedStartParams(lw::SLWResourceParam* params) {
    if (presenter_->pInOut->Lock(false, presenter_, kWait) != 1) return false;
    const bool read = presenter_->pInOut->ReadLocked(presenter_, kChannelStartParams, params) == 1;
    CLWDataSet::UnlockAndNotify(presenter_, presenter_->pInOut, nullptr, false);
    return read;
  }

  // What the run holds, for a failure's message.
  std::string Diagnosis() {
    std::string d = "step " + std::to_string(presenter_->LoadStep());
    d += ", inputs " + std::to_string(presenter_->inputSlots.size());
    if (!presenter_->inputSlots.empty() && presenter_->inputSlots[0].agent != nullptr) {
      auto* loader = static_cast<CLWIA_FileLoader*>(presenter_->inputSlots[0].agent);
      auto* image = static_cast<CLWDS_FileLoader*>(presenter_->inputSlots[0].dataSet);
      d += ", loader items " + std::to_string(loader->playlist.items.count) + " activity " +
           std::to_string(loader->LoadActivity()) + " player " +
           (loader->player != nullptr ? std::to_string(loader->player->tPlayer) + "/" +
                                            std::to_string(loader->player->state) + "/" +
                                            std::to_string(loader->player->targetIsCache)
                                      : "none") +
           " image " + std::to_string(image->image.desc.Width);
    }
    d += ", playlist kind " + std::to_string(presenter_->pFiles->playlist.state.tKind) +
         " attributes " + std::to_string(presenter_->pFiles->playlist.state.fExtAttrib);
    d += ", presented " + std::to_string(rig_->PresentCount(1));
    CLWAgent* found = nullptr;
    if (presenter_->processAgents.FindById(&found, presenter_->idCorrection) == 1 &&
        found != nullptr) {
      auto* c = static_cast<CLWPA_LWCorrection*>(found);
      d += ", correction compound output " + std::to_string(c->bCompoundOutput) + " set " +
           std::to_string(c->idCompoundSet) + " calib " + std::to_string(c->renderParam.iCalibSet) +
           " of " + std::to_string(c->compounds.count) + " kind " +
           std::to_string(c->state.tCalibSetKind) + " source " +
           std::to_string(c->state.idSourceSet) + " cache " + std::to_string(c->bCacheRegistered);
      for (int32_t i = 0; i < c->contentEntries.count; ++i) {
        const SLWPresenterLayer& l = c->contentEntries.data[i];
        d += " layer " + std::to_string(l.id) + "/" + std::to_string(l.iSource) + "/" +
             std::to_string(l.fLayerMode);
      }
    }
    if (auto* cache = static_cast<CLWDS_ContentCache*>(presenter_->dsContentCache);
        cache != nullptr && cache->store != nullptr) {
      const lw::SLWContentCache& store =
          static_cast<lw::SLWContentCacheStore*>(cache->store.get())->cache;
      for (const lw::SLWContentCacheEntry* e = store.entries.head; e != nullptr; e = e->next) {
        d += "; entry " + std::to_string(e->idSource) + "/" + std::to_string(e->iSource) +
             " content " + std::to_string(e->idContent) + " write " + std::to_string(e->iWrite);
      }
      for (const lw::SLWContentWait* w = store.waits.head; w != nullptr; w = w->next) {
        d += "; wait " + std::to_string(w->idAgent) + " arrived " + std::to_string(w->qArrived);
        for (int32_t i = 0; i < w->items.count; ++i) {
          d += " " + std::to_string(w->items.data[i].idSource) + ":" +
               std::to_string(w->items.data[i].state);
        }
      }
    }
    for (const SLWPresenterSlot& slot : presenter_->outputSlots) {
      auto* o = static_cast<CLWIA_DxDisplay*>(slot.agent);
      if (o == nullptr) continue;
      d += "; output " + std::to_string(slot.key) + " own " + std::to_string(o->ownCompound) +
           " source " + std::to_string(o->idSource) + " content " +
           std::to_string(o->windowState.view.iWords[4]) + " calib " +
           std::to_string(o->calibCopy != nullptr) + " job " + std::to_string(o->contentJob.tKind) +
           " border " + std::to_string(o->bBorder) + " aspect " + std::to_string(o->contentAspect) +
           "x" + std::to_string(o->contentAspectFactor) + " client " +
           std::to_string(o->window.wClient) + "x" + std::to_string(o->window.hClient);
    }
    return d;
  }

  size_t threadsBefore_ = 0;
  std::string namesBefore_;
  int32_t interaction_ = -1;
  int32_t presenterId_ = -1;
  CLWSA_Presenter* presenter_ = nullptr;
};

TEST_F(PresenterOnTheRig, ThePlaylistShowsThroughTheCorrectionStopsAndStartsAgain) {
  const std::string image = base_ + "/red.png";
  ASSERT_TRUE(cv::imwrite(image, cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 0, 255))));
  StartPresenter();
  ASSERT_NE(presenter_, nullptr);
  EXPECT_EQ(presenter_->LoadStep(), kStepPresenting);
  {
    // Without a core name there is no file browse: the interaction has seven members.
    lw::SLWUMA_GUICtrlData browse{};
    int err = 0;
    EXPECT_NE(LWGetInteractData(browse, interaction_, 7, &err, kWait), 1);
    lw::FreeGUICtrlData(&browse);
  }
  SendPlaylist(image);
  const int shown = WaitForColour(cv::Vec3b(0, 0, 255));
  ASSERT_GE(shown, 0) << "no projector shows the playlist's image";
  // The front end's window is on the first display, so the presenter shows on the other one.
  EXPECT_EQ(shown, 1);

  // Stopped: the presentation ends for the front end.
  ASSERT_EQ(CLWAgent::PostMessage(presenter_, kPresenterMsgStop, 0, nullptr, kWait), 1);
  lwos::MSG msg{};
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 3); }, &msg, kWait));
  EXPECT_EQ(static_cast<int32_t>(msg.wParam >> 16), presenterId_);

  // A tick starts the same run again, and the playlist plays on its new file loader.
  ASSERT_EQ(CLWAgent::PostMessage(presenter_, AM_TICK, 0, nullptr, kWait), 1);
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 2); }, &msg, kWait));
  SendPlaylist(image);
  EXPECT_EQ(WaitForColour(cv::Vec3b(0, 0, 255)), shown) << Diagnosis();
}

// After a stored calibration of both displays as one compound, the presenter shows through the
// compound: a display output per member, each drawing its own share of the compound's content
// (the playlist's image has a red left half and a blue right half), and a stop and a tick set
// the same compound up again.
TEST_F(PresenterOnTheRig, AStoredTwoDisplayCompoundShowsThePlaylistOnBothDisplays) {
  ASSERT_EQ(StoreSideBySideCompound(40), 1);
  const std::string image = base_ + "/halves.png";
  cv::Mat halves(48, 64, CV_8UC3, cv::Scalar(0, 0, 255));
  halves(cv::Rect(32, 0, 32, 48)).setTo(cv::Scalar(255, 0, 0));
  ASSERT_TRUE(cv::imwrite(image, halves));
  StartPresenter(kOutputCompound);
  ASSERT_NE(presenter_, nullptr);
  EXPECT_EQ(presenter_->tOutputMode, kOutputCompound);
  ASSERT_EQ(presenter_->outputSlots.size(), 2u) << "a display output per member";

  // The rig's truth: the projector placed further left lights the left part of the screen, so
  // its display is the compound's left member; the content is both displays side by side. The
  // image keeps its aspect in that content, centred: its red half ends on the left display's
  // inner edge, its blue half begins on the right one's, and beyond the image both are black.
  // Each display is sampled along its middle row, away from the edges of those regions. What
  // they showed last, for a failure's message.
  const cv::Vec3b red{0, 0, 255}, blue{255, 0, 0}, black{0, 0, 0};
  const auto& projectors = rig_->model().projectors;
  const size_t left = projectors[0].pose.position[0] <= projectors[1].pose.position[0] ? 0 : 1;
  auto near = [](const cv::Vec4b& c, const cv::Vec3b& e) {
    return std::abs(c[0] - e[0]) < 8 && std::abs(c[1] - e[1]) < 8 && std::abs(c[2] - e[2]) < 8;
  };
  std::string seen;
  auto showsContent = [&] {
    seen.clear();
    const cv::Mat frames[2] = {rig_->LastPresented(left), rig_->LastPresented(1 - left)};
    if (frames[0].empty() || frames[1].empty() || frames[0].rows != frames[1].rows) return false;
    const double contentW = frames[0].cols + frames[1].cols, middle = contentW / 2;
    const double imageW = frames[0].rows * 64.0 / 48.0;
    const double margin = 0.02 * contentW;
    bool all = true;
    for (size_t k = 0; k < 2; ++k) {
      const cv::Mat& frame = frames[k];
      const double offset = k == 0 ? 0.0 : frames[0].cols;
      for (int step = 1; step < 20; ++step) {
        const int column = frame.cols * step / 20;
        const double x = offset + column;
        const double fromEdge = std::min({std::abs(x - (middle - imageW / 2)), std::abs(x - middle),
                                          std::abs(x - (middle + imageW / 2))});
        if (fromEdge < margin) continue;
        const cv::Vec3b& expected = std::abs(x - middle) > imageW / 2 ? black
                                    : x < middle                      ? red
                                                                      : blue;
        const cv::Vec4b c = frame.at<cv::Vec4b>(frame.rows / 2, column);
        const bool ok = near(c, expected);
        seen += std::string(" ") + (k == 0 ? "left" : "right") + "@" + std::to_string(column) +
                "=" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                std::to_string(c[2]) + (ok ? "" : "!");
        all = all && ok;
      }
    }
    return all;
  };
  auto waitForContent = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (!showsContent() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return showsContent();
  };
  SendPlaylist(image);
  EXPECT_TRUE(waitForContent()) << seen << "; " << Diagnosis();

  ASSERT_EQ(CLWAgent::PostMessage(presenter_, kPresenterMsgStop, 0, nullptr, kWait), 1);
  lwos::MSG msg{};
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 3); }, &msg, kWait));
  ASSERT_EQ(CLWAgent::PostMessage(presenter_, AM_TICK, 0, nullptr, kWait), 1);
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 2); }, &msg, kWait));
  EXPECT_EQ(msg.lParam >> 16, kOutputCompound);
  SendPlaylist(image);
  EXPECT_TRUE(waitForContent()) << seen << "; " << Diagnosis();
}

// A checkerboard through the stored two-display compound: every inner corner the projectors
// show sits where the content puts it, found in each projector's picture to a fraction of a
// pixel as the calibration finds its pattern's corners. Where the content puts it: each display
// shows its part of the content as the compound stores it (neighbours overlap by the
// arrangement's 100 pixels), the presenter draws its content inside a border of 1 % of each side
// (the content border it turns on), and the board keeps its aspect, centred in what is left.
// Corners near a display's edge are left out.
TEST_F(PresenterOnTheRig, ACheckerboardThroughTheCompoundShowsItsCornersWhereTheContentPutsThem) {
  std::vector<ContentPart> parts;
  ASSERT_EQ(StoreSideBySideCompound(41, &parts), 1);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_GT(parts[0].right, parts[1].left) << "the parts overlap";
  constexpr int kWidth = 640, kHeight = 360, kSquare = 40;
  cv::Mat board(kHeight, kWidth, CV_8UC3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool white = ((x / kSquare) + (y / kSquare)) % 2 == 0;
      board.at<cv::Vec3b>(y, x) = white ? cv::Vec3b(255, 255, 255) : cv::Vec3b(0, 0, 0);
    }
  }
  const std::string image = base_ + "/board.png";
  ASSERT_TRUE(cv::imwrite(image, board));
  StartPresenter(kOutputCompound);
  ASSERT_NE(presenter_, nullptr);
  ASSERT_EQ(presenter_->outputSlots.size(), 2u);
  const uint32_t inForce = presenter_->correction.fFeatures & presenter_->correction.fFeaturesAvail;
  EXPECT_NE(inForce & 0x10u, 0u) << "the presenter draws its content inside a border";
  const double border = (inForce & 0x10u) != 0 ? 0.01 : 0.0;
  SendPlaylist(image);

  // The rig's truth: the projector placed further left shows the left part.
  const auto& projectors = rig_->model().projectors;
  const size_t left = projectors[0].pose.position[0] <= projectors[1].pose.position[0] ? 0 : 1;
  // Where display k shows the board's point (bx, by), in its pixels (pixel centres at .5); the
  // content spans the display's width and height over the width and height of its part.
  const auto place = [&](size_t k, double bx, double by, int cols, int rows) {
    const ContentPart& p = parts[k];
    const double contentW = cols / (p.right - p.left), contentH = rows / (p.bottom - p.top);
    const double scale =
        std::min((1 - 2 * border) * contentW / kWidth, (1 - 2 * border) * contentH / kHeight);
    return cv::Point2d(contentW * (0.5 - p.left) + scale * (bx - kWidth / 2.0),
                       contentH * (0.5 - p.top) + scale * (by - kHeight / 2.0));
  };
  // The frames once both show the board: the middles of the squares at a corner of each
  // display's share lit as the board has them.
  cv::Mat frames[2];
  auto showsSquares = [&](size_t k, int column, int row) {
    const cv::Mat& f = frames[k];
    for (int dx = 0; dx < 2; ++dx) {
      for (int dy = 0; dy < 2; ++dy) {
        const cv::Point2d c =
            place(k, (column + dx + 0.5) * kSquare, (row + dy + 0.5) * kSquare, f.cols, f.rows);
        if (c.x < 0 || c.y < 0 || c.x >= f.cols || c.y >= f.rows) return false;
        const int level = f.at<cv::Vec4b>(static_cast<int>(c.y), static_cast<int>(c.x))[1];
        const bool white = (column + dx + row + dy) % 2 == 0;
        if (white ? level < 200 : level > 50) return false;
      }
    }
    return true;
  };
  auto showing = [&] {
    // Copies: the rig may draw the next picture into the one it handed out.
    frames[0] = rig_->LastPresented(left).clone();
    frames[1] = rig_->LastPresented(1 - left).clone();
    return !frames[0].empty() && !frames[1].empty() && showsSquares(0, 0, 0) &&
           showsSquares(1, kWidth / kSquare - 2, kHeight / kSquare - 2);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (!showing() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(showing()) << Diagnosis();

  // Errors in content pixels: the compound's content is its displays' widths side by side, so a
  // display shows the width of its part of that many pixels in its own width.
  const double contentPixels = frames[0].cols + frames[1].cols;
  double sum = 0.0, worst = 0.0;
  int corners = 0;
  for (size_t k = 0; k < 2; ++k) {
    cv::Mat grey;
    cv::extractChannel(frames[k], grey, 1);
    const double perPixel = (parts[k].right - parts[k].left) * contentPixels / frames[k].cols;
    for (int j = 1; j < kHeight / kSquare; ++j) {
      for (int i = 1; i < kWidth / kSquare; ++i) {
        const cv::Point2d at = place(k, i * kSquare, j * kSquare, frames[k].cols, frames[k].rows);
        const double x = at.x - 0.5, y = at.y - 0.5;
        if (x < 12 || x > frames[k].cols - 13 || y < 12 || y > frames[k].rows - 13) continue;
        std::vector<cv::Point2f> found{
            cv::Point2f(static_cast<float>(x + 1.7), static_cast<float>(y - 1.3))};
        cv::cornerSubPix(
            grey, found, cv::Size(6, 6), cv::Size(-1, -1),
            cv::TermCriteria(cv::TermCriteria::EPS | cv::TermCriteria::COUNT, 50, 0.001));
        const double error = std::hypot(found[0].x - x, found[0].y - y) * perPixel;
        sum += error * error;
        worst = std::max(worst, error);
        ++corners;
      }
    }
  }
  ASSERT_GT(corners, 100);
  const double rms = std::sqrt(sum / corners);
  std::printf("checkerboard through the compound: %d corners, %.3f content px RMS, %.3f max\n",
              corners, rms, worst);
  EXPECT_LT(worst, 0.5) << "content px";
}

// The front end browses the core's content folder through member 7 of the interaction, which
// the presenter offers while the core has a name: the presenter lists the folder's media into
// the block (the core's own files and folders left out).
TEST_F(PresenterOnTheRig, TheFileBrowseListsTheMediaOfTheContentFolder) {
  const std::string data = base_ + "/data/";
  for (const char* name : {"clip.avi", "still.png", "stored.lws"})
    std::ofstream(data + name) << "x";
  std::filesystem::create_directory(data + "takes.avi");
  int err = 0;
  const char name[] = "RIG_CORE";
  ASSERT_EQ(lw::GlobalCoreRuntime->frontend.SetNetworkInterfaceName(name, sizeof name, &err, kWait),
            1)
      << err;
  StartPresenter();
  ASSERT_NE(presenter_, nullptr);
  lw::SLWUMA_GUICtrlData block{};
  ASSERT_EQ(LWGetInteractData(block, interaction_, 7, &err, kWait), 1) << err;
  ASSERT_EQ(block.type, 28);
  ASSERT_GE(block.initSize, 88u);
  auto word = [&](int i) {
    int32_t w = 0;
    std::memcpy(&w, block.initBuffer + 4 * i, sizeof w);
    return w;
  };
  EXPECT_EQ(word(0), 25) << "prepared";
  EXPECT_STREQ(reinterpret_cast<const char*>(block.initBuffer + 4), name);
  EXPECT_EQ(word(20), 14);

  // List the folder: command 15 for this core.
  const int32_t list = 15;
  std::memcpy(block.initBuffer, &list, sizeof list);
  EXPECT_EQ(LWSetInteractData(interaction_, 7, block, &err, kWait), 1) << err;
  lw::FreeGUICtrlData(&block);
  std::set<std::string> listed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (listed.empty() && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(LWGetInteractData(block, interaction_, 7, &err, kWait), 1) << err;
    for (uint32_t at = 0; block.workBuffer != nullptr && at + 320 <= block.workSize; at += 320) {
      listed.insert(reinterpret_cast<const char*>(block.workBuffer + at + 44));
    }
    if (listed.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(listed, (std::set<std::string>{"clip.avi", "still.png"}));
  EXPECT_EQ(word(19), 0) << "status";
  EXPECT_EQ(word(21), 2) << "list count";
  lw::FreeGUICtrlData(&block);
}

TEST_F(PresenterOnTheRig, TheCoreEndsWhilePresentingAndLeavesNoThread) {
  const std::string image = base_ + "/green.png";
  ASSERT_TRUE(cv::imwrite(image, cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 255, 0))));
  StartPresenter();
  SendPlaylist(image);
  ASSERT_GE(WaitForColour(cv::Vec3b(0, 255, 0)), 0) << Diagnosis();
  LWTerminate(0xFFFFFFFFu);
  started_ = false;
  EXPECT_TRUE(lw::testing_support::WaitForThreadsAtMost(threadsBefore_, kWait))
      << "threads left behind: before " << namesBefore_ << "\nafter " << ThreadNames();
}

// The front end selects the first display's desktop while the playlist plays: the run is set up
// again with the desktop as its source, on the same output, which shows what the desktop shows
// (a window of one colour over the whole display).
TEST_F(PresenterOnTheRig, ASourceChangeWhilePlayingSetsTheRunUpAgain) {
  const std::string image = base_ + "/red.png";
  ASSERT_TRUE(cv::imwrite(image, cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 0, 255))));
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr) << "no X server";
  StartPresenter();
  ASSERT_NE(presenter_, nullptr);
  ASSERT_GE(presenter_->vDisplays.count, 1);
  const lw::SLWDeviceInfo& first = presenter_->vDisplays.data[0];
  lw::input_testing::ShowColourWindow(x, first.rDimX, first.rDimY, first.rDimW, first.rDimH,
                                      0x0000FF);  // blue
  SendPlaylist(image);
  ASSERT_EQ(WaitForColour(cv::Vec3b(0, 0, 255)), 1);
  lw::SLWUMA_GUICtrlData sources{};
  int err = 0;
  ASSERT_EQ(LWGetInteractData(sources, interaction_, 0, &err, kWait), 1) << err;
  ASSERT_NE(sources.workBuffer, nullptr);
  const uint32_t count = sources.workSize / kGuiListEntrySize;
  bool chosen = false;
  for (uint32_t i = 0; i < count && !chosen; ++i) {
    uint8_t* entry = sources.workBuffer + i * kGuiListEntrySize;
    int32_t kind = 0;
    std::memcpy(&kind, entry + 528, sizeof(kind));
    if (kind != 0) continue;  // the first desktop
    const int32_t selected = 1;
    std::memcpy(entry, &selected, sizeof(selected));
    chosen = true;
  }
  ASSERT_TRUE(chosen) << "no desktop offered";
  EXPECT_EQ(LWSetInteractData(interaction_, 0, sources, &err, kWait), 1) << err;
  lw::FreeGUICtrlData(&sources);
  lwos::MSG msg{};
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 3); }, &msg, kWait));
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 2); }, &msg, kWait));
  // A single display showing a desktop (source kind 0).
  EXPECT_EQ(msg.lParam, 0);
  ASSERT_EQ(presenter_->inputSlots.size(), 1u);
  ASSERT_NE(presenter_->inputSlots[0].agent, nullptr);
  EXPECT_EQ(presenter_->inputSlots[0].agent->type, 7) << "a desktop grabber";
  ASSERT_EQ(presenter_->outputSlots.size(), 1u);
  EXPECT_EQ(presenter_->outputSlots[0].key, 1) << "still the second display";
  EXPECT_EQ(WaitForColour(cv::Vec3b(255, 0, 0)), 1) << "the desktop's window; " << Diagnosis();
  XCloseDisplay(x);
}

// Two sources composed through the content cache: the playlist's picture and the first
// display's desktop (a window of one colour the test shows there; the test's X screen covers
// that display only), selected together in the front end once the start parameters use the
// content cache. The content cache places them side by side in their z order (their order among
// the selected sources), the first source's on the left; the output, the other display, shows
// the composite with its aspect kept, centred. A change of the z order in the start parameters
// swaps them at the next run. The playlist's picture is a single frame in its cache entry.
TEST_F(PresenterOnTheRig, TwoSourcesAreComposedSideBySideInTheirZOrder) {
  StartPresenter();
  ASSERT_NE(presenter_, nullptr);
  // The desktop of the display that is not the output, the front end's.
  const int32_t shownOn = presenter_->outputSlots.at(0).key;
  const lw::SLWDeviceInfo* desktop = nullptr;
  for (int32_t i = 0; i < presenter_->vDisplays.count; ++i) {
    if (presenter_->vDisplays.data[i].resID != shownOn) desktop = &presenter_->vDisplays.data[i];
  }
  ASSERT_NE(desktop, nullptr);
  ASSERT_EQ(desktop->rDimX, 0) << "the desktop outside the test's X screen";
  const int32_t desktopId = desktop->resID;
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr) << "no X server";
  lw::input_testing::ShowColourWindow(x, desktop->rDimX, desktop->rDimY, desktop->rDimW,
                                      desktop->rDimH, 0x00FF00);
  // The playlist's picture as large as the desktop, with the desktop's four channels (the cache
  // composes pictures of one pixel format only).
  const std::string image = base_ + "/red.png";
  ASSERT_TRUE(cv::imwrite(
      image, cv::Mat(desktop->rDimH, desktop->rDimW, CV_8UC4, cv::Scalar(0, 0, 255, 255))));

  // The start parameters take the content cache, and the playlist's cache size (its mode
  // entry's content-cache group): four frames, taken up to 1.5 periods late.
  lw::SLWUMA_PresentStartInit start{};
  start.useContentCache = {1, 1, 1};
  start.itemCount = 1;
  lw::SLWUMA_PresentStartItem size{};
  size.tResource = lw::kResourceInput;
  size.tDevice = kSourcePlaylist;
  size.uid = 0;
  size.qCntCacheFramesMin = 4;
  size.fCntCacheFrameDelayGet = 1.5f;
  size.fChanged = lw::kParamGroupContentCache;
  lw::SLWUMA_GUICtrlData block{};
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, lw::kGUICtrlTypePresentStart, &start, sizeof start),
            1);
  ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, sizeof size, &size), 1);
  int err = 0;
  EXPECT_EQ(LWSetInteractData(interaction_, 6, block, &err, kWait), 1) << err;
  lw::FreeGUICtrlData(&block);

  // The front end selects the desktop beside the playlist.
  lw::SLWUMA_GUICtrlData sources{};
  ASSERT_EQ(LWGetInteractData(sources, interaction_, 0, &err, kWait), 1) << err;
  ASSERT_NE(sources.workBuffer, nullptr);
  const uint32_t count = sources.workSize / kGuiListEntrySize;
  ASSERT_EQ(count, presenter_->vSources.size());
  bool chosen = false;
  for (uint32_t i = 0; i < count; ++i) {
    const SLWPresenterSource& s = presenter_->vSources[i];
    if (s.tKind != kSourceDesktop || s.resID != desktopId) continue;
    const int32_t selected = 1;
    std::memcpy(sources.workBuffer + i * kGuiListEntrySize, &selected, sizeof(selected));
    chosen = true;
  }
  ASSERT_TRUE(chosen) << "the desktop is not offered";
  // The relay hands the start parameters on before the sources: both are in by then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  auto usesContentCache = [&] {
    lw::SLWResourceParam params;
    return PublishedStartParams(&params) && params.fixed.InOutDev_UseContentCache != 0;
  };
  while (!usesContentCache() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(LWSetInteractData(interaction_, 0, sources, &err, kWait), 1) << err;
  lw::FreeGUICtrlData(&sources);
  lwos::MSG msg{};
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 3); }, &msg, kWait));
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 2); }, &msg, kWait));
  // A single display showing the playlist (source kind 1) with more than one source.
  EXPECT_EQ(msg.lParam, (1 << 1) | 1);
  EXPECT_TRUE(presenter_->InCompositionMode()) << Diagnosis();
  ASSERT_EQ(presenter_->inputSlots.size(), 2u);
  ASSERT_EQ(presenter_->outputSlots.size(), 1u);
  EXPECT_EQ(presenter_->outputSlots[0].key, shownOn);
  const size_t projector = static_cast<size_t>(shownOn);

  // The composite along the middle row of the output: left and right halves of the content,
  // which keeps its aspect (two pictures wide, one high) and so fills the output's width.
  const cv::Vec3b red{0, 0, 255}, green{0, 255, 0};
  std::string seen;
  auto shows = [&](const cv::Vec3b& left, const cv::Vec3b& right) {
    seen.clear();
    const cv::Mat frame = rig_->LastPresented(projector);
    if (frame.empty()) return false;
    bool all = true;
    for (int step = 1; step < 20; ++step) {
      if (step == 10) continue;  // the seam
      const int column = frame.cols * step / 20;
      const cv::Vec3b& expected = step < 10 ? left : right;
      const cv::Vec4b c = frame.at<cv::Vec4b>(frame.rows / 2, column);
      const bool ok = std::abs(c[0] - expected[0]) < 8 && std::abs(c[1] - expected[1]) < 8 &&
                      std::abs(c[2] - expected[2]) < 8;
      seen += " @" + std::to_string(column) + "=" + std::to_string(c[0]) + "," +
              std::to_string(c[1]) + "," + std::to_string(c[2]) + (ok ? "" : "!");
      all = all && ok;
    }
    // Above and below the composite the output is black.
    const cv::Vec4b top = frame.at<cv::Vec4b>(frame.rows / 8, frame.cols / 4);
    return all && top[0] < 8 && top[1] < 8 && top[2] < 8;
  };
  auto waitFor = [&](const cv::Vec3b& left, const cv::Vec3b& right) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (!shows(left, right) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return shows(left, right);
  };
  SendPlaylist(image);
  EXPECT_TRUE(waitFor(red, green)) << seen << "; " << Diagnosis();
  // Each source's cache entry (there, since the composite shows) as its mode entry sizes it: the
  // playlist's as set above, the desktop's at the defaults.
  auto* cache = static_cast<CLWDS_ContentCache*>(presenter_->dsContentCache);
  ASSERT_NE(cache, nullptr);
  ASSERT_NE(cache->store, nullptr);
  auto entryOf = [&](int32_t agentId) -> const lw::SLWContentCacheEntry* {
    return static_cast<lw::SLWContentCacheStore*>(cache->store.get())->cache.FindEntry(agentId, 0);
  };
  const lw::SLWContentCacheEntry* playlistEntry = entryOf(presenter_->inputSlots[0].id);
  const lw::SLWContentCacheEntry* desktopEntry = entryOf(presenter_->inputSlots[1].id);
  ASSERT_NE(playlistEntry, nullptr) << Diagnosis();
  ASSERT_NE(desktopEntry, nullptr) << Diagnosis();
  EXPECT_EQ(playlistEntry->qRing, 4u);
  EXPECT_DOUBLE_EQ(playlistEntry->fLateFactor, 1.5);
  EXPECT_EQ(desktopEntry->qRing,
            static_cast<uint32_t>(lw::CurrentContentCacheOptions().qFramesMin));

  // The playlist goes behind the desktop: its z order 1, which the desktop's 0 makes room for.
  lw::SLWUMA_PresentStartInit order{};
  order.itemCount = 1;
  lw::SLWUMA_PresentStartItem item{};
  item.tResource = lw::kResourceInput;
  item.tDevice = kSourcePlaylist;
  item.uid = 0;
  item.iOrderEnum = 1;
  item.fChanged = lw::kParamGroupOrder;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, lw::kGUICtrlTypePresentStart, &order, sizeof order),
            1);
  ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, sizeof item, &item), 1);
  EXPECT_EQ(LWSetInteractData(interaction_, 6, block, &err, kWait), 1) << err;
  lw::FreeGUICtrlData(&block);
  const auto ordered = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  auto playlistOrder = [&] {
    lw::SLWResourceParam params;
    if (!PublishedStartParams(&params)) return -1;
    for (int32_t i = 0; i < params.entries.count; ++i) {
      const lw::ResourceParam& e = params.entries.data[i];
      if (e.tResource == lw::kResourceInput && e.tDevice == kSourcePlaylist) return e.iOrderEnum;
    }
    return -1;
  };
  while (playlistOrder() != 1 && std::chrono::steady_clock::now() < ordered) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(playlistOrder(), 1);
  ASSERT_EQ(CLWAgent::PostMessage(presenter_, kPresenterMsgStop, 0, nullptr, kWait), 1);
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 3); }, &msg, kWait));
  ASSERT_EQ(CLWAgent::PostMessage(presenter_, AM_TICK, 0, nullptr, kWait), 1);
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 2); }, &msg, kWait));
  SendPlaylist(image);
  EXPECT_TRUE(waitFor(green, red)) << seen << "; " << Diagnosis();
  XCloseDisplay(x);
}

// A file that does not decode: the presentation goes on, showing the loader's default picture
// (black) instead of the file, and a good file after it shows.
TEST_F(PresenterOnTheRig, AFileThatDoesNotDecodeLeavesThePresentationRunning) {
  const std::string broken = base_ + "/broken.png";
  std::ofstream(broken) << "not an image";
  StartPresenter();
  SendPlaylist(broken);
  EXPECT_GE(WaitForColour(cv::Vec3b(0, 0, 0)), 0);
  EXPECT_EQ(presenter_->LoadStep(), kStepPresenting);
  const std::string image = base_ + "/blue.png";
  ASSERT_TRUE(cv::imwrite(image, cv::Mat(48, 64, CV_8UC3, cv::Scalar(255, 0, 0))));
  SendPlaylist(image);
  EXPECT_EQ(WaitForColour(cv::Vec3b(255, 0, 0)), 1);
}

// The display output that leaves is set up again by itself, at most twice in a row.
TEST_F(PresenterOnTheRig, ADisplayThatLeavesIsSetUpAgainAtMostTwice) {
  const std::string image = base_ + "/red.png";
  ASSERT_TRUE(cv::imwrite(image, cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 0, 255))));
  StartPresenter();
  SendPlaylist(image);
  ASSERT_EQ(WaitForColour(cv::Vec3b(0, 0, 255)), 1);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(presenter_->outputSlots.size(), 1u);
    CLWAgent* display = presenter_->outputSlots[0].agent;
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(CLWAgent::PostMessage(display, kAgentMsgEndRequest, 0, nullptr, kWait), 1);
    lwos::MSG msg{};
    ASSERT_TRUE(lw::testing_support::WaitForMessage(
        host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 3); }, &msg, kWait))
        << "the run was not taken down";
    const bool again = lw::testing_support::WaitForMessage(
        host_.hwnd, [](const lwos::MSG& m) { return IsProgress(m, 2); }, &msg,
        round <= 2 ? kWait : 2000);
    EXPECT_EQ(again, round <= 2);
    if (!again) break;
    // The run's new file loader takes the playlist as the front end sends it again (one that
    // starts on the playlist left by the one before does not always play it).
    SendPlaylist(image);
    EXPECT_EQ(WaitForColour(cv::Vec3b(0, 0, 255)), 1) << Diagnosis();
  }
  EXPECT_EQ(presenter_->LoadStep(), kStepEvaluate);
}

// The front end closes the channel window with "next": the presenter ends, without an error.
// The play-control page's requests, written into the presenter's GUI relay as the page writes
// them, reach the presenter's playlist: a flag is set in its state and a save writes the file.
TEST_F(PresenterOnTheRig, ThePlayControlRequestsReachThePresentersPlaylist) {
  const std::string image = base_ + "/red.png";
  ASSERT_TRUE(cv::imwrite(image, cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 0, 255))));
  StartPresenter();
  ASSERT_NE(presenter_, nullptr);
  SendPlaylist(image);
  ASSERT_GE(WaitForColour(cv::Vec3b(0, 0, 255)), 0);

  lw::CoreHttpAccess core(lw::GlobalCoreRuntime);
  int32_t relay = -1;
  ASSERT_EQ(lw::FindPresenterRelay(&core, presenterId_, &relay, kWait), 1);
  lw::SLWNetworkServices* services = core.Services();
  ASSERT_EQ(services->SetPlaylistFlag(&core, relay, "1", 1, lw::kPlaylistMute, kWait), 1);
  auto playlistFlags = [&] {
    uint32_t flags = 0;
    if (presenter_->pFiles->Lock(false, presenter_, kWait) == 1) {
      lw::SLWPlaylistContext* context = nullptr;
      if (presenter_->pFiles->ReadLocked(presenter_, 198, &context) == 1 && context != nullptr) {
        flags = context->state.fExtAttrib;
      }
      CLWDataSet::UnlockAndNotify(presenter_, presenter_->pFiles, nullptr, false);
    }
    return flags;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while ((playlistFlags() & lw::kPlaylistMute) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(playlistFlags() & lw::kPlaylistMute, 0u) << "the presenter did not take the flag";

  char path[lw::kPlaylistPathSize];
  ASSERT_EQ(services->RequestPlaylistFile(&core, relay, "shown", 5, false, path, kWait), 1);
  EXPECT_EQ(std::string(path), base_ + "/data/shown.xml");
  deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "the presenter did not save its playlist";
}

// The play-control page (its text form, as a show-control script reads it) edits the playing
// presenter's playlist: an image added at the top and selected shows on the projector, moved and
// deleted again the listing follows, and the image left shows once selected.
TEST_F(PresenterOnTheRig, ThePlayControlPageEditsThePlayingPlaylist) {
  const std::string red = base_ + "/red.png";
  const std::string green = base_ + "/green.png";
  ASSERT_TRUE(cv::imwrite(red, cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 0, 255))));
  ASSERT_TRUE(cv::imwrite(green, cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 255, 0))));
  StartPresenter();
  ASSERT_NE(presenter_, nullptr);
  SendPlaylist(red);
  const int shown = WaitForColour(cv::Vec3b(0, 0, 255));
  ASSERT_GE(shown, 0) << Diagnosis();

  lw::CoreHttpAccess core(lw::GlobalCoreRuntime);
  auto page = [&](const std::string& query) {
    lw::SLWArray<uint8_t> out;
    EXPECT_EQ(out.Init(), 1);
    lw::SLWHttpPageCall call;
    call.page = &out;
    call.core = &core;
    call.query = query.data();
    call.queryEnd = query.data() + query.size();
    call.timeout = kWait;
    int err = 0;
    if (lw::WritePlayerText(call, &err) != 1) return "error " + std::to_string(err);
    // The page ends with the terminator the server sends no further.
    const std::string text(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.count));
    return text.substr(0, text.find('\0'));
  };
  // The file names of the listing, in order.
  auto files = [&] {
    std::string names;
    std::istringstream lines(page("list"));
    for (std::string line; std::getline(lines, line);) {
      const size_t kind = line.find(';');
      const size_t name = line.find(';', kind + 1);
      const size_t end = line.find(';', name + 1);
      names += (names.empty() ? "" : " ") +
               std::filesystem::path(line.substr(name + 1, end - name - 1)).stem().string();
    }
    return names;
  };
  ASSERT_EQ(files(), "red");
  EXPECT_EQ(page("add=" + green + "&pos=1"), "") << "the text form has no answer lines";
  EXPECT_EQ(files(), "green red");
  EXPECT_EQ(page("status=index"), "2\r\n") << "red stays selected";
  EXPECT_EQ(page("select=1"), "");
  EXPECT_EQ(WaitForColour(cv::Vec3b(0, 255, 0)), shown) << Diagnosis();

  EXPECT_EQ(page("select=2&order=first"), "1");
  EXPECT_EQ(files(), "red green");
  EXPECT_EQ(page("status=index"), "2\r\n") << "green moved with its entry";
  EXPECT_EQ(page("delete=1"), "");
  EXPECT_EQ(files(), "green");
  EXPECT_EQ(page("add=" + red), "");
  EXPECT_EQ(page("select=2"), "");
  EXPECT_EQ(WaitForColour(cv::Vec3b(0, 0, 255)), shown) << Diagnosis();
  EXPECT_EQ(presenter_->LoadStep(), kStepPresenting);
}

// A camera command the front end sends as member 5 reaches the input: a stop on the playing
// image shows the file loader's idle picture (black) on the projector.
TEST_F(PresenterOnTheRig, ACameraCommandFromTheFrontEndReachesTheInput) {
  const std::string image = base_ + "/red.png";
  ASSERT_TRUE(cv::imwrite(image, cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 0, 255))));
  StartPresenter();
  SendPlaylist(image);
  ASSERT_EQ(WaitForColour(cv::Vec3b(0, 0, 255)), 1);
  const int32_t stop[3] = {1, 1, 0};  // command 1 (stop) for item 1
  lw::SLWUMA_GUICtrlData block{};
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 12, stop, sizeof stop), 1);
  int err = 0;
  EXPECT_EQ(LWSetInteractData(interaction_, 5, block, &err, kWait), 1) << err;
  lw::FreeGUICtrlData(&block);
  EXPECT_EQ(WaitForColour(cv::Vec3b(0, 0, 0)), 1) << Diagnosis();
}

// The start parameters (member 6) and the correction settings (member 2) the front end edits
// reach the presenter's in/out data set, where the run's agents read them.
TEST_F(PresenterOnTheRig, TheFrontEndsStartParametersAndCorrectionSettingsAreApplied) {
  StartPresenter();
  auto readInOut = [&](auto read) {
    bool done = false;
    if (presenter_->pInOut->Lock(false, presenter_, kWait) == 1) {
      done = read();
      CLWDataSet::UnlockAndNotify(presenter_, presenter_->pInOut, nullptr, false);
    }
    return done;
  };
  auto waitFor = [&](auto read) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (!readInOut(read) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return readInOut(read);
  };

  // From the run's beginning the published start parameters hold its selection: the playlist
  // the only used source, first in the z order, and the chosen display the used output.
  lw::SLWResourceParam begun;
  ASSERT_TRUE(readInOut([&] {
    return presenter_->pInOut->ReadLocked(presenter_, kChannelStartParams, &begun) == 1;
  }));
  ASSERT_EQ(presenter_->outputSlots.size(), 1u);
  int sources = 0, outputs = 0;
  for (const lw::ResourceParam& e : begun.entries) {
    if (e.bUsed == 0) continue;
    if (e.tResource == lw::kResourceInput) {
      ++sources;
      EXPECT_EQ(e.tDevice, kSourcePlaylist);
      EXPECT_EQ(e.iOrderEnum, 0);
    } else if (e.tResource == lw::kResourceOutput) {
      ++outputs;
      EXPECT_EQ(e.tDevice, kOutputSingle);
      EXPECT_EQ(e.uid, presenter_->outputSlots[0].key);
    }
  }
  EXPECT_EQ(sources, 1);
  EXPECT_EQ(outputs, 1);

  lw::SLWUMA_PresentStartInit start{};
  start.compVSync = {1, 1, 1};
  lw::SLWUMA_GUICtrlData block{};
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, lw::kGUICtrlTypePresentStart, &start, sizeof start),
            1);
  int err = 0;
  EXPECT_EQ(LWSetInteractData(interaction_, 6, block, &err, kWait), 1) << err;
  lw::FreeGUICtrlData(&block);
  EXPECT_TRUE(waitFor([&] {
    lw::SLWResourceParam params;
    return presenter_->pInOut->ReadLocked(presenter_, kChannelStartParams, &params) == 1 &&
           params.fixed.OutDev_bCompVSync == 1;
  })) << "the start parameters were not applied";

  // The correction's switches as the relay gives them, with switch 6 turned on.
  lw::SLWUMA_GUICtrlData switches{};
  ASSERT_EQ(LWGetInteractData(switches, interaction_, 2, &err, kWait), 1) << err;
  ASSERT_EQ(switches.type, lw::kColorSwitchCtrlType);
  ASSERT_GE(switches.workSize, 7u * lw::kColorSwitchItemSize);
  const int32_t on = 1;
  std::memcpy(switches.workBuffer + 6 * lw::kColorSwitchItemSize, &on, sizeof on);
  lw::SLWCorrectionRenderParam expected;
  ASSERT_TRUE(readInOut([&] {
    return presenter_->pInOut->ReadLocked(presenter_, kChannelRenderParam, &expected) == 1;
  }));
  ASSERT_EQ(lw::ApplyColorAdjustCtrlData(&switches, &expected), 1) << "a change";
  EXPECT_EQ(LWSetInteractData(interaction_, 2, switches, &err, kWait), 1) << err;
  lw::FreeGUICtrlData(&switches);
  EXPECT_TRUE(waitFor([&] {
    lw::SLWCorrectionRenderParam params;
    return presenter_->pInOut->ReadLocked(presenter_, kChannelRenderParam, &params) == 1 &&
           params.iModeValue == expected.iModeValue &&
           params.fFeaturesAvail == expected.fFeaturesAvail;
  })) << "the correction settings were not applied";
}

// A folder of numbered pictures as an image-sequence item: the projector shows them in their
// order, each once, then the loader's default picture when the sequence has ended the playlist.
TEST_F(PresenterOnTheRig, AnImageSequenceShowsItsPicturesInOrder) {
  const std::string folder = base_ + "/sequence";
  std::filesystem::create_directories(folder);
  const cv::Vec3b colours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
  for (int i = 0; i < 4; ++i) {
    const cv::Scalar colour(colours[i][0], colours[i][1], colours[i][2]);
    ASSERT_TRUE(cv::imwrite(folder + "/shot" + std::to_string(i) + ".png",
                            cv::Mat(48, 64, CV_8UC3, colour)));
  }
  StartPresenter();
  SendBlock(3, "", 0x2, 0x2, false);
  // A second per picture (in 100 ns units), so that a loaded machine still shows each.
  SendBlock(0, "<orvane><playlist><items><item id=\"1\" tClass=\"1\" searchMask=\"" + folder +
                   "/shot*.png\" tmPerImg=\"10000000\" sortOrder=\"1\"/></items>"
                   "</playlist></orvane>");
  // The colours projector 1 shows, each change once: the pictures' indices, 4 for black.
  std::vector<int> shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (std::chrono::steady_clock::now() < deadline && (shown.size() < 2 || shown.back() != 4)) {
    const cv::Mat frame = rig_->LastPresented(1);
    if (!frame.empty()) {
      const cv::Vec4b centre = frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2);
      int seen = -1;
      for (int i = 0; i < 5; ++i) {
        const cv::Vec3b c = i < 4 ? colours[i] : cv::Vec3b(0, 0, 0);
        if (std::abs(centre[0] - c[0]) < 8 && std::abs(centre[1] - c[1]) < 8 &&
            std::abs(centre[2] - c[2]) < 8) {
          seen = i;
        }
      }
      if (seen >= 0 && (shown.empty() || shown.back() != seen)) shown.push_back(seen);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Black before the playlist arrives may or may not be seen first.
  if (!shown.empty() && shown.front() == 4) shown.erase(shown.begin());
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4})) << Diagnosis();
}

// A video of grey frames, each a level of its own (16 apart, so that the players' 16-bit format
// does not merge two), at 25 per second: on projector 1 through the correction,
// for either player, its frames change at the file's rate. The centre's changes are counted while
// they come; a loaded machine may show fewer (the presenter draws the newest it has), never more,
// and never the whole video in less than its length.
TEST_F(PresenterOnTheRig, AVideoShowsThroughTheCorrectionAtItsFrameRate) {
  constexpr int kFrames = 100;  // 4 s
  constexpr double kRate = 25.0;
  const std::string video = base_ + "/grey.avi";
  ASSERT_TRUE(input_testing::WriteTestVideo(
      video, input_testing::TestVideo{
                 .frames = kFrames, .first = kFirstLevel, .step = kLevelStep, .cycle = kCycle}));
  StartPresenter();
  for (const int engine : {1, 2}) {
    SendBlock(3, "", 0x2, 0x2, false);
    SendBlock(0,
              "<orvane><playlist><items><item id=\"1\" tClass=\"0\" tCategory=\"2\" "
              "filename=\"" +
                  video + "\" tPreferedVideoEngine=\"" + std::to_string(engine) +
                  "\"/></items></playlist></orvane>");
    // Every change of the centre's level: the frame's number (its place in the cycle unwrapped,
    // since a change never skips a whole cycle at this rate) and when it was seen, until the
    // video has ended (a level no frame has follows it) or the wait is over.
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> changes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    int place = -1;
    while (std::chrono::steady_clock::now() < deadline) {
      const cv::Mat frame = rig_->LastPresented(1);
      if (!frame.empty()) {
        const int index = FrameOf(frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2)[1]);
        if (index < 0 && changes.size() >= 10) break;
        if (index >= 0 && index != place) {
          const int number =
              changes.empty() ? index : changes.back().first + (index - place + kCycle) % kCycle;
          changes.emplace_back(number, std::chrono::steady_clock::now());
          place = index;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    ASSERT_GE(changes.size(), 10u) << "player " << engine << ": " << Diagnosis();
    const double seconds =
        std::chrono::duration<double>(changes.back().second - changes.front().second).count();
    const int advanced = changes.back().first - changes.front().first;
    const double rate = (changes.size() - 1) / seconds;
    std::printf("player %d: %zu frames shown, %d played, in %.2f s: %.1f shown per second\n",
                engine, changes.size(), advanced, seconds, rate);
    EXPECT_GE(advanced, kFrames / 2) << "player " << engine;
    // A player that starts late catches up on the stream's clock, so the span from the first
    // frame seen to the last may be a little shorter than the file's; a player that runs ahead
    // of its clock is far shorter.
    EXPECT_GE(seconds, 0.8 * advanced / kRate) << "player " << engine << " ran ahead of the file";
    EXPECT_LE(seconds, 2 * advanced / kRate) << "player " << engine << " fell behind the file";
    // How many of the frames are drawn depends on the processor time the machine has to spare
    // (the benches measure that); that the player keeps to the file's clock does not.
  }
}

// The presenter's standard relay ends while the presentation runs (the presenter, its
// controller, gives it back and no one waits for it): the presenter ends with it, cleanly, and
// the core goes on.
TEST_F(PresenterOnTheRig, TheEndOfItsStandardRelayEndsThePresenterCleanly) {
  StartPresenter();
  ASSERT_NE(presenter_, nullptr);
  CLWAgent* relay = presenter_->agentGuiStd;
  ASSERT_NE(relay, nullptr);
  const int32_t relayId = relay->entityId;
  SLWClientLinkRequest giveBack;  // to no controller
  EXPECT_EQ(SendClientLinkRequest(presenter_, relay, &giveBack), 1) << giveBack.error;
  lw::SLWCoreRuntime* runtime = lw::GlobalCoreRuntime;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while ((runtime->agentRegistry.FindById(presenterId_, 100, nullptr) != nullptr ||
          runtime->deviceAgentRegistry.FindById(relayId, 100, nullptr) != nullptr) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(runtime->deviceAgentRegistry.FindById(relayId, 100, nullptr), nullptr);
  EXPECT_EQ(runtime->agentRegistry.FindById(presenterId_, 100, nullptr), nullptr)
      << "the presenter outlived its relay";
  presenter_ = nullptr;
  // The core serves the next presenter as it served the first.
  StartPresenter();
  EXPECT_NE(presenter_, nullptr);
}

// A host asks for snapshots of the inputs (category 28, code 36 for the presenter) while the
// playlist's picture shows: the input's current picture is saved as a bitmap in the core's data
// folder, the process's first snapshot without a counter in its name and the next with one, and
// each reads back with the picture's pixels.
// With many runs at once the output is often busy when the picture arrives: the picture waits in
// the correction's pending frame, and the input keeps it for the snapshot.
TEST_F(PresenterOnTheRig, ASnapshotRequestSavesTheInputsCurrentPicture) {
  // Rows and columns differ, so that a flipped or mirrored bitmap shows.
  cv::Mat picture(48, 64, CV_8UC3);
  for (int y = 0; y < picture.rows; ++y) {
    for (int x = 0; x < picture.cols; ++x) {
      picture.at<cv::Vec3b>(y, x) =
          cv::Vec3b(static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), 200);
    }
  }
  const std::string image = base_ + "/gradient.png";
  ASSERT_TRUE(cv::imwrite(image, picture));
  StartPresenter();
  SendPlaylist(image);
  // The loader holds the picture once its image has the picture's size.
  const auto loaded = [&] {
    if (presenter_->inputSlots.empty() || presenter_->inputSlots[0].dataSet == nullptr) {
      return false;
    }
    auto* images = static_cast<CLWDS_FileLoader*>(presenter_->inputSlots[0].dataSet);
    SLWDataSetHold hold(images, false, presenter_, kWait);
    return hold.IsHeld() && images->image.desc.Width == picture.cols &&
           lw::SLWImage::GetPlane(&images->image, 0) != nullptr;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (!loaded() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(loaded()) << Diagnosis();

  const std::string data = base_ + "/data/";
  for (const char* name : {"Current_Input_No0.bmp", "Current_Input_No0_001.bmp"}) {
    SLWUMA_BehaviourRequest request;
    request.category = 28;
    request.code = 36;
    request.target = presenterId_;
    int err = 0;
    ASSERT_GE(LWBehaviourRequest(request, &err, 1, kWait), 0) << err;
    const std::string path = data + name;
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << name;
    lw::SLWImage saved;
    ASSERT_EQ(lw::ReadBmpFile(path.c_str(), &saved), 1) << name;
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&saved, 0);
    ASSERT_NE(plane, nullptr);
    ASSERT_EQ(saved.desc.Width, picture.cols);
    ASSERT_EQ(saved.desc.Height, picture.rows);
    ASSERT_GE(saved.desc.ChnPerPx, 3);
    int wrong = 0;
    for (int y = 0; y < picture.rows; ++y) {
      const uint8_t* row = plane->data + static_cast<size_t>(y) * saved.desc.BytPerLn;
      for (int x = 0; x < picture.cols; ++x) {
        const uint8_t* px = row + static_cast<size_t>(x) * saved.desc.ChnPerPx;
        const cv::Vec3b& want = picture.at<cv::Vec3b>(y, x);
        if (px[0] != want[0] || px[1] != want[1] || px[2] != want[2]) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << name << ": pixels other than the picture's";
  }
  int snapshots = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    if (entry.path().filename().string().starts_with("Current_Input_No")) ++snapshots;
  }
  EXPECT_EQ(snapshots, 2) << "one file per snapshot of the one input";
}

TEST_F(PresenterOnTheRig, ClosingTheChannelWindowEndsThePresenter) {
  StartPresenter();
  // The presenter's record in the GUI service (kind 3, its id) is marked used while it is
  // active; the first word of the record, -1 without one.
  CLWDataSet* service = nullptr;
  ASSERT_EQ(
      lw::GlobalCoreRuntime->dataSetRegistry.FindByName("SA_GUIService", &service, kWait, nullptr),
      1);
  auto used = [&] {
    int32_t mark = -1;
    if (service->Lock(false, presenter_, kWait) == 1) {
      SLWCustomResourceList list;
      int32_t index = -1;
      if (service->ReadLocked(presenter_, kChannelCustomResources, &list) == 1 &&
          list.FindByUid(&index, presenterId_, kCustomKindAgent) == 1) {
        mark = list.vEntries.data[index].bActive;
      }
      CLWDataSet::UnlockAndNotify(presenter_, service, nullptr, false);
    }
    return mark;
  };
  EXPECT_EQ(used(), 1);
  int err = 0;
  ASSERT_EQ(LWSetInteractNotify(interaction_, LW_NOTIFY_NEXT, &err, kWait), 1) << err;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (lw::GlobalCoreRuntime->agentRegistry.FindById(presenterId_, 100, nullptr) != nullptr &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(lw::GlobalCoreRuntime->agentRegistry.FindById(presenterId_, 100, nullptr), nullptr);
  EXPECT_EQ(used(), 0) << "the record stays, no longer used";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
