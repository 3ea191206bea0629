// A calibration set end to end, as a host program drives the core: an X server of the test's own
// with one wide screen divided into four monitors, the core library loaded with dlopen and
// started with LWInit, and a set file (four single-display records, three of them members of a
// display compound inside a super compound, custom names of a display and of both compounds, and
// the reduced-calibration feature word) loaded by path (category 10) and saved by path (category
// 11) through behaviour requests. The records land on the monitors and the names reach the
// display configuration the core shows the front end; the saved set carries the compound
// numbers, membership and names it was loaded with, and loaded again it saves byte for byte the
// same. Map calibrations imported from a display-file list onto two of the monitors are saved,
// loaded back and saved again with the same records and map blocks.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/resource_records.h"
#include "core/api/frontend_messages.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/imaging/records/calib_set_list.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "platform/display/edid_test_support.h"
#include "platform/display/x_server_test_support.h"
#include "platform/os/messages.h"
#include "tests/core_library_test_support.h"

namespace {

namespace fs = std::filesystem;
using lw::testing_support::FileBytes;
using LWRunTimeEnvironement::SLWAppFrontendData;
using LWRunTimeEnvironement::SLWUMA_BehaviourRequest;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitMs = 20'000;  // only reached when something is broken
// The sections of a whole set: records, presentation list, custom resources, display splits.
constexpr uint32_t kSections = 0x8F;
constexpr int32_t kMonitorW = 1280;
constexpr int32_t kMonitorH = 800;
// The file's numbers, in their transfer form.
constexpr int32_t kCompound = 3005;
constexpr int32_t kSuper = 3007;
constexpr int32_t kFeature = 0x15;
// The custom names the set gives the lone display, the display compound and the super compound.
const std::string kSideName = "Side wall";
const std::string kHallName = "Hall & stage";
const std::string kSuperName = "Whole <\"hall\"";
// The display configuration's member that shows the custom resources.
constexpr uintptr_t kCustomMember = 2;

const std::string kMonitorClass = "\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\";
std::string MonitorId(int i) {
  return "MONITOR\\ABC1234" + kMonitorClass + "000" + std::to_string(i);
}

// A name as the set file's text carries it.
std::string Escaped(const std::string& name) {
  std::string text;
  for (char c : name) {
    text += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : std::string(1, c);
  }
  return text;
}

std::string Digits(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(value));
  return text;
}

// The set file of the test: its XML text as UTF-16 without byte-order mark, each record's warp
// grid of four points as a raw block, the end record. Damaged, its display nodes lack the
// calibration bitmap their reader needs (its custom names are whole).
std::string SetFile(bool damaged = false) {
  const std::string node = damaged ? "<ScatterCalib><_lPrjTopo/></ScatterCalib>"
                                   : "<ScatterCalib><_lPrjTopo/><_CalibBmp/></ScatterCalib>";
  constexpr uint64_t kGrid = 4 * 52;
  uint64_t blocks = 0;
  const auto grid = [&] {
    const std::string element = "<VCDef qPoints=\"4\"><data binOffset=\"" + Digits(blocks) +
                                "\" binSize=\"" + Digits(kGrid) + "\" bCompressed=\"0\"/></VCDef>";
    blocks += kGrid;
    return element;
  };
  const auto display = [](const char* element, const std::string& id) {
    return std::string("<") + element + " uidStr=\"" + id + "\" resID=\"0\" rDimW=\"" +
           std::to_string(kMonitorW) + "\" rDimH=\"" + std::to_string(kMonitorH) + "\"/>";
  };
  // Fields the readers nudge or default when they are missing are given as a saved set holds
  // them, so that the first save already has the values every later one has.
  const std::string whole =
      "<EdgeBlend bAvailable=\"0\" plateau=\"1\" gradient=\"0\" gamma=\"2\"/>"
      "<cntSpace3DConvert cntSpaceW=\"0\" cntSpaceH=\"0\"><TransVC bUseIC=\"0\"/>"
      "</cntSpace3DConvert>";
  const auto method = [](uint32_t kind) {
    return "<MethDesc tCorrColor=\"3\" fExtCalib=\"" + std::to_string(kind) + "\"/>";
  };
  int no = 0;
  const auto head = [&](int32_t compound, int32_t super, int scatter) {
    return "<CalibSet no=\"" + std::to_string(no++) + "\" compoundID=\"" +
           std::to_string(compound) + "\" superCompoundID=\"" + std::to_string(super) +
           "\" nScatterCalibs=\"" + std::to_string(scatter) + "\">";
  };
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<orvane><lumacore>";
  text += "<settings version=\"3.3.1\" build=\"6231\"/><common reducedCalibFeature=\"" +
          std::to_string(kFeature) + "\"/><DisplayAdapter/>";
  // The lone display's name, found by its identification; the compounds' names under their
  // numbers in the file.
  const auto custom = [](int no, int32_t kind, uint32_t identify, int32_t uid,
                         const std::string& uidStr, const std::string& name) {
    return "<CostumResourceParam no=\"" + std::to_string(no) + "\" bActive=\"1\" tResource=\"" +
           std::to_string(kind) + "\" fIdentify=\"" + std::to_string(identify) +
           "\" fParam=\"1\" uid=\"" + std::to_string(uid) + "\" uidStr=\"" + uidStr +
           "\" orgDesc=\"\" tDevClass=\"-1\" strDesc=\"" + Escaped(name) + "\"/>";
  };
  text += custom(0, LWRunTimeEnvironement::kCustomKindDisplay,
                 LWRunTimeEnvironement::kCustomIdentifyUidStr, -1, MonitorId(3), kSideName);
  text += custom(1, LWRunTimeEnvironement::kCustomKindCompound,
                 LWRunTimeEnvironement::kCustomIdentifyId, kCompound, "", kHallName);
  text += custom(2, LWRunTimeEnvironement::kCustomKindCompound,
                 LWRunTimeEnvironement::kCustomIdentifyId, kSuper, "", kSuperName);
  // A display of its own on the fourth monitor, the compound's members on the first three.
  text += head(-1, -1, 0) + display("PrjInfo", MonitorId(3)) + method(0) + whole + grid() +
          "</CalibSet>";
  for (int i = 0; i < 3; ++i) {
    text += head(kCompound, -1, 0) + display("PrjInfo", MonitorId(i)) + method(0x1) + whole +
            grid() + "</CalibSet>";
  }
  // The display compound, complete as such, member of the super compound.
  text += head(kCompound, kSuper, 3) + method(0x502) + whole + "<VCDef bUseIC=\"0\"/>";
  for (int i = 0; i < 3; ++i) {
    text += "<ScatterCalibInfo bSuitable=\"1\" tScatterCorr=\"0\">" +
            display("srcPrjInfo", MonitorId(i)) + "</ScatterCalibInfo>";
  }
  for (int i = 0; i < 3; ++i) text += node;
  text += "</CalibSet>";
  // The super compound over the display compound.
  text += head(-1, kSuper, 1) + method(0x800) + whole +
          "<ScatterCalibInfo bSuitable=\"1\" tScatterCorr=\"2\" tileID=\"" +
          std::to_string(kCompound) + "\"/>" + grid() + node + "</CalibSet>";
  text += "</lumacore></orvane>\r\n";
  std::string bytes;
  for (char c : text) bytes.append({c, '\0'});
  bytes.append(static_cast<size_t>(blocks), '\0');
  bytes.append(32, '\0');
  bytes.append({'\x01', '\0', '\0', '\0'});
  return bytes;
}

// The XML text of a set file, as ASCII (the test's texts are ASCII).
std::string SetText(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(bytes[i]);
    if (text.size() >= 11 && text.compare(text.size() - 11, 11, "</orvane>\r\n") == 0) break;
  }
  return text;
}

// Each CalibSet's kind, numbers and the member compounds it names.
struct Record {
  uint32_t kind = 0;
  int32_t compoundID = -1;
  int32_t superCompoundID = -1;
  std::vector<int32_t> tiles;
  bool operator==(const Record&) const = default;
};
void PrintTo(const Record& r, std::ostream* os) {
  *os << "{kind " << r.kind << ", compound " << r.compoundID << ", super " << r.superCompoundID
      << ", tiles " << r.tiles.size() << "}";
}

// The elements named tag in text, each up to its closing '>'.
std::vector<std::string> Tags(const std::string& text, const std::string& tag) {
  std::vector<std::string> tags;
  for (size_t at = text.find("<" + tag + " "); at != std::string::npos;
       at = text.find("<" + tag + " ", at + 1)) {
    tags.push_back(text.substr(at, text.find('>', at) - at));
  }
  return tags;
}

// The first integer attribute of that name in text; -1000 when there is none.
int64_t Number(const std::string& text, const std::string& name) {
  const size_t at = text.find(" " + name + "=\"");
  return at == std::string::npos ? -1000 : std::stoll(text.substr(at + name.size() + 3));
}

// The first attribute of that name in text as it stands there; empty when there is none.
std::string Attribute(const std::string& text, const std::string& name) {
  const size_t at = text.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 3;
  return text.substr(from, text.find('"', from) - from);
}

// A named custom resource: its kind, number, identification and name.
struct Custom {
  int32_t kind = -1;
  int32_t uid = -1;
  std::string uidStr;
  std::string name;
  bool operator==(const Custom&) const = default;
};
void PrintTo(const Custom& c, std::ostream* os) {
  *os << "{kind " << c.kind << ", uid " << c.uid << ", \"" << c.uidStr << "\", \"" << c.name
      << "\"}";
}

// The custom resources of a saved set's text.
std::vector<Custom> SavedCustoms(const std::string& text) {
  std::vector<Custom> customs;
  for (const std::string& tag : Tags(text, "CostumResourceParam")) {
    customs.push_back({static_cast<int32_t>(Number(tag, "tResource")),
                       static_cast<int32_t>(Number(tag, "uid")), Attribute(tag, "uidStr"),
                       Attribute(tag, "strDesc")});
  }
  return customs;
}

// The first entry of that kind and name; nullptr when there is none.
const Custom* FindCustom(const std::vector<Custom>& customs, int32_t kind,
                         const std::string& name) {
  for (const Custom& c : customs) {
    if (c.kind == kind && c.name == name) return &c;
  }
  return nullptr;
}

std::vector<Record> Records(const std::string& text) {
  std::vector<Record> records;
  for (size_t at = text.find("<CalibSet "); at != std::string::npos;
       at = text.find("<CalibSet ", at + 1)) {
    const std::string set = text.substr(at, text.find('>', at) - at);
    const std::string body = text.substr(at, text.find("</CalibSet>", at) - at);
    Record r;
    r.compoundID = static_cast<int32_t>(Number(set, "compoundID"));
    r.superCompoundID = static_cast<int32_t>(Number(set, "superCompoundID"));
    r.kind = static_cast<uint32_t>(Number(body, "fExtCalib"));
    for (const std::string& entry : Tags(body, "ScatterCalibInfo")) {
      if (Number(entry, "tScatterCorr") == 2) {
        r.tiles.push_back(static_cast<int32_t>(Number(entry, "tileID")));
      }
    }
    records.push_back(r);
  }
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return std::tie(a.kind, a.compoundID, a.superCompoundID) <
           std::tie(b.kind, b.compoundID, b.superCompoundID);
  });
  return records;
}

class CalibSetRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_.name().empty()) << "Xvfb did not start";
    ASSERT_NO_FATAL_FAILURE(DivideScreen());
    setenv("DISPLAY", server_.name().c_str(), 1);
    ASSERT_NE(core_.handle, nullptr) << dlerror();
    init_ = core_.Get<int (*)(SLWAppFrontendData*)>("LWInit");
    terminate_ = core_.Get<int (*)(uint32_t)>("LWTerminate");
    request_ =
        core_.Get<int (*)(SLWUMA_BehaviourRequest&, int*, int, uint32_t)>("LWBehaviourRequest");
    setFeature_ = core_.Get<int (*)(int32_t, int*, uint32_t)>("SetReducedCalibFeatureFlag");
    getFeature_ = core_.Get<int (*)(int32_t&, int*, uint32_t)>("GetReducedCalibFeatureFlag");
    destroy_ = core_.Get<void (*)(lw::SLWUMA_GUICtrlData&)>("LWDestroy");
    ASSERT_TRUE(init_ && terminate_ && request_ && setFeature_ && getFeature_ && destroy_);
    ASSERT_NE(host_.hwnd, nullptr);
    char pattern[] = "/tmp/lw-set-round-trip-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    const std::string data = base_ + "/data/";
    fs::create_directories(data);

    SLWAppFrontendData start = lw::testing_support::FrontendStart(host_.hwnd, data);
    ASSERT_EQ(init_(&start), 0);
    started_ = true;
    // The display configuration the core opens for the front end shows the custom resources.
    lwos::MSG begin{};
    ASSERT_TRUE(WaitForMessage(
        [](const lwos::MSG& m) {
          return m.message == lw::WM_LW_INTERACTION_BEGIN && m.wParam == 2;
        },
        &begin))
        << "no display configuration";
    // Its number is the low word (the high one names the agent that asked for it).
    interaction_ = static_cast<int32_t>(begin.lParam & 0xFFFF);
  }
  void TearDown() override {
    if (started_) {
      EXPECT_EQ(terminate_(kInfinite), 0);
    }
    if (x_ != nullptr) XCloseDisplay(x_);
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  // Four monitors side by side, the first with the output and its EDID.
  void DivideScreen() {
    x_ = XOpenDisplay(server_.name().c_str());
    ASSERT_NE(x_, nullptr);
    const Window root = DefaultRootWindow(x_);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x_, root);
    ASSERT_NE(resources, nullptr);
    ASSERT_GE(resources->noutput, 1);
    const RROutput output = resources->outputs[0];
    XRRFreeScreenResources(resources);
    const char* names[] = {"One", "Two", "Three", "Four"};
    for (int i = 0; i < 4; ++i) {
      XRRMonitorInfo* monitor = XRRAllocateMonitor(x_, i == 0 ? 1 : 0);
      monitor->name = XInternAtom(x_, names[i], False);
      monitor->primary = i == 0;
      monitor->x = kMonitorW * i;
      monitor->y = 0;
      monitor->width = kMonitorW;
      monitor->height = kMonitorH;
      monitor->mwidth = 340;
      monitor->mheight = 210;
      if (i == 0) monitor->outputs[0] = output;
      XRRSetMonitor(x_, root, monitor);
      XRRFreeMonitors(monitor);
    }
    const std::vector<uint8_t> edid =
        lwos::display::test::MakeEdid("ABC", 0x1234, "Hall Wall", "SN-7");
    XRRChangeOutputProperty(x_, output, XInternAtom(x_, "EDID", False), XA_INTEGER, 8,
                            PropModeReplace, edid.data(), static_cast<int>(edid.size()));
    XSync(x_, False);
  }

  // A waited file request by path: load (10) or save (11); a load's change states (one per
  // record the file holds) into states.
  int Transfer(int32_t category, const std::string& path, std::vector<int32_t>* states = nullptr) {
    lw::SLWUMA_GUICtrlData changes;
    const int result =
        lw::testing_support::RequestFile(request_, category, path, kSections, &changes, kWaitMs);
    const size_t count = changes.workSize / sizeof(lw::SLWCalibSetChangeInfo);
    for (size_t i = 0; states != nullptr && i < count; ++i) {
      lw::SLWCalibSetChangeInfo info;
      std::memcpy(&info, changes.workBuffer + i * sizeof info, sizeof info);
      states->push_back(info.state);
    }
    destroy_(changes);
    return result;
  }
  // Takes the front end's messages until one is wanted (into out); false when kWaitMs pass.
  bool WaitForMessage(const std::function<bool(const lwos::MSG&)>& wanted, lwos::MSG* out) {
    return lw::testing_support::WaitForMessage(host_.hwnd, wanted, out, kWaitMs);
  }
  // Drops what the front end was told so far.
  void DropQueued() {
    lwos::MSG msg{};
    while (lwos::PeekMessage(&msg, host_.hwnd, 0, 0, lwos::PM_REMOVE)) {
    }
  }
  int32_t Feature() {
    int32_t flags = -1;
    int err = 0;
    EXPECT_EQ(getFeature_(flags, &err, kWaitMs), 1);
    return flags;
  }

  lwos::display::test::OwnXServer server_{"5120x800x24"};
  Display* x_ = nullptr;
  lw::testing_support::CoreLibrary core_;
  lw::testing_support::HostWindow host_{"LWSetRoundTripFrontend"};
  int (*init_)(SLWAppFrontendData*) = nullptr;
  int (*terminate_)(uint32_t) = nullptr;
  int (*request_)(SLWUMA_BehaviourRequest&, int*, int, uint32_t) = nullptr;
  int (*setFeature_)(int32_t, int*, uint32_t) = nullptr;
  int (*getFeature_)(int32_t&, int*, uint32_t) = nullptr;
  void (*destroy_)(lw::SLWUMA_GUICtrlData&) = nullptr;
  int32_t interaction_ = -1;
  std::string base_;
  bool started_ = false;
};

TEST_F(CalibSetRoundTrip, ASetLoadedOnTheMonitorsSavesItsCompoundsAndSavesAgainByteForByte) {
  const std::string fixture = base_ + "/hall.lws";
  const std::string damaged = base_ + "/damaged.lws";
  const std::string first = base_ + "/first.lws";
  const std::string second = base_ + "/second.lws";
  for (const auto& [path, broken] : {std::pair{fixture, false}, std::pair{damaged, true}}) {
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = SetFile(broken);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  int err = 0;
  ASSERT_EQ(setFeature_(0, &err, kWaitMs), 1);
  // A damaged set is refused with none of its records stored, and the core goes on serving
  // requests.
  const std::string empty = base_ + "/empty.lws";
  EXPECT_EQ(Transfer(10, damaged), -1);
  ASSERT_EQ(Transfer(11, empty), 1);
  const std::string emptyText = SetText(FileBytes(empty));
  EXPECT_TRUE(Records(emptyText).empty());
  for (const std::string& name : {kSideName, kHallName, kSuperName}) {
    EXPECT_EQ(emptyText.find(Escaped(name)), std::string::npos) << name << " applied from it";
  }
  ASSERT_EQ(setFeature_(0, &err, kWaitMs), 1);
  DropQueued();
  std::vector<int32_t> states;
  EXPECT_EQ(Transfer(10, fixture, &states), 1) << "the set loads onto the monitors";
  EXPECT_EQ(states, std::vector<int32_t>(6, 0)) << "every record placed as it was saved";
  EXPECT_EQ(Feature(), kFeature);
  // The names reach the display configuration the core shows the front end.
  lwos::MSG changed{};
  EXPECT_TRUE(WaitForMessage(
      [this](const lwos::MSG& m) {
        return m.message == lw::WM_LW_INTERACTION_DATA && m.lParam == interaction_ &&
               (m.wParam & 0xFFFF) == kCustomMember;
      },
      &changed))
      << "the display configuration's custom resources did not change";
  ASSERT_EQ(Transfer(11, first), 1);

  // Every record came onto a monitor and went back into the file with its numbers.
  const std::vector<Record> expected{
      {0x0, -1, -1, {}},        {0x1, kCompound, -1, {}},       {0x1, kCompound, -1, {}},
      {0x1, kCompound, -1, {}}, {0x502, kCompound, kSuper, {}}, {0x800, -1, kSuper, {kCompound}},
  };
  const std::string firstBytes = FileBytes(first);
  const std::string text = SetText(firstBytes);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n", 0), 0u);
  EXPECT_EQ(Records(text), expected);
  for (int i = 0; i < 4; ++i) {
    std::string id = MonitorId(i);
    EXPECT_NE(text.find("uidStr=\"" + id + "\""), std::string::npos) << id;
  }
  // The save takes the custom resources from the core's display settings: the names were
  // applied there, the display's to its monitor, the compounds' to the loaded compounds, which
  // the file names by the numbers their records carry.
  using LWRunTimeEnvironement::kCustomKindCompound;
  using LWRunTimeEnvironement::kCustomKindDisplay;
  const std::vector<Custom> saved = SavedCustoms(text);
  const Custom* side = FindCustom(saved, kCustomKindDisplay, kSideName);
  ASSERT_NE(side, nullptr) << ::testing::PrintToString(saved);
  EXPECT_EQ(side->uidStr, MonitorId(3));
  const Custom* hallSaved = FindCustom(saved, kCustomKindCompound, Escaped(kHallName));
  ASSERT_NE(hallSaved, nullptr);
  EXPECT_EQ(hallSaved->uid, kCompound);
  const Custom* wholeSaved = FindCustom(saved, kCustomKindCompound, Escaped(kSuperName));
  ASSERT_NE(wholeSaved, nullptr) << ::testing::PrintToString(saved);
  EXPECT_EQ(wholeSaved->uid, kSuper);
  ASSERT_GE(firstBytes.size(), 36u);
  EXPECT_EQ(firstBytes.substr(firstBytes.size() - 4), std::string("\x01\0\0\0", 4));

  // Loaded over itself and saved again: the same bytes.
  ASSERT_EQ(setFeature_(0, &err, kWaitMs), 1);
  ASSERT_EQ(Transfer(10, first), 1);
  EXPECT_EQ(Feature(), kFeature);
  ASSERT_EQ(Transfer(11, second), 1);
  const std::string secondBytes = FileBytes(second);
  EXPECT_EQ(secondBytes.size(), firstBytes.size());
  const auto differ =
      std::mismatch(firstBytes.begin(), firstBytes.end(), secondBytes.begin(), secondBytes.end());
  const size_t at = static_cast<size_t>(differ.first - firstBytes.begin()) & ~size_t{1};
  const size_t from = at > 160 ? at - 160 : 0;
  EXPECT_TRUE(differ.first == firstBytes.end())
      << "first difference at byte " << at << ": " << SetText(firstBytes.substr(from, 240));
  EXPECT_EQ(Records(SetText(secondBytes)), expected);

  // Nothing is left beside the saved files.
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(base_)) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 5u);
}

// A map file of the monitor's size: x = column / 2 (y: row / 2), the pixels of the first column
// left without content.
std::string MapFile(const std::string& path, int32_t width, int32_t height, bool columns) {
  std::string text = std::to_string(width) + "\r\n" + std::to_string(height) + "\r\n";
  text.reserve(static_cast<size_t>(width) * height * 6);
  char value[16];
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      if (column == 0) {
        text += "-1 ";
        continue;
      }
      std::snprintf(value, sizeof value, "%.1f ", (columns ? column : row) * 0.5);
      text += value;
    }
    text += "\r\n";
  }
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Two set texts alike, attribute values that are numbers within 1e-6 of each other.
bool SameWithinNudge(const std::string& a, const std::string& b) {
  const auto pieces = [](const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', from)) {
      out.push_back(text.substr(from, at - from));
      from = at + 1;
    }
    out.push_back(text.substr(from));
    return out;
  };
  const std::vector<std::string> x = pieces(a), y = pieces(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i] == y[i]) continue;
    char* endX = nullptr;
    char* endY = nullptr;
    const double u = std::strtod(x[i].c_str(), &endX), v = std::strtod(y[i].c_str(), &endY);
    if (i % 2 == 0 || *endX != '\0' || *endY != '\0' || std::fabs(u - v) > 1e-6) {
      ADD_FAILURE() << "\"" << x[i] << "\" against \"" << y[i] << "\" after " << x[i - 1];
      return false;
    }
  }
  return true;
}

TEST_F(CalibSetRoundTrip, ImportedDisplayMapsAreSavedAndLoadBackTheSame) {
  const std::string maps = base_ + "/maps/";
  fs::create_directories(maps);
  std::string list = "[3]\n";
  for (int display : {0, 1}) {
    const std::string name = maps + "d" + std::to_string(display);
    list += "[" + std::to_string(display) + ", 2, 255, 0, 51]\n[" +
            MapFile(name + "x.txt", kMonitorW, kMonitorH, true) + "]\n[" +
            MapFile(name + "y.txt", kMonitorW, kMonitorH, false) + "]\n";
  }
  // A map of another size than its display: not stored.
  list += "[2, 2, 0, 0, 0]\n[" + MapFile(maps + "sx.txt", 64, 40, true) + "]\n[" +
          MapFile(maps + "sy.txt", 64, 40, false) + "]\n[0]\n";
  const std::string listPath = base_ + "/displays.txt";
  std::ofstream(listPath, std::ios::binary) << list;

  lw::SLWUMA_GUICtrlData changes;
  SLWUMA_BehaviourRequest request;
  request.category = 12;
  request.code = 15;
  request.fFlags = 1;
  request.origin = 0;
  request.pData = &changes;
  std::snprintf(request.path, sizeof request.path, "%s", listPath.c_str());
  int err = 0;
  EXPECT_EQ(request_(request, &err, 1, kWaitMs), 1) << "entry failures do not fail the import";
  std::vector<int32_t> states;
  for (size_t i = 0; i < changes.workSize / sizeof(lw::SLWCalibSetChangeInfo); ++i) {
    lw::SLWCalibSetChangeInfo info;
    std::memcpy(&info, changes.workBuffer + i * sizeof info, sizeof info);
    states.push_back(info.state);
  }
  destroy_(changes);
  EXPECT_EQ(states, (std::vector<int32_t>{0, 0, 0x20}));

  const std::string first = base_ + "/maps-first.lws";
  const std::string second = base_ + "/maps-second.lws";
  ASSERT_EQ(Transfer(11, first), 1);
  const std::string firstBytes = FileBytes(first);
  const std::string text = SetText(firstBytes);
  size_t mapRecords = 0;
  for (const std::string& tag : Tags(text, "MethDesc")) mapRecords += Number(tag, "tCorrGeom") == 3;
  EXPECT_EQ(mapRecords, 2u) << text.substr(0, 2000);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(text.find("uidStr=\"" + MonitorId(i) + "\""), std::string::npos) << i;
  }
  // Loaded back and saved again: the same records and blocks. The camera of a map calibration,
  // which has none (0x7FFFFFFF), is read back as "no camera" (-1), as the set reader places every
  // camera number outside the devices, and the grid's camera model without polar radius takes
  // the radius 1; fractional values come back nudged by the readers' 1e-7.
  ASSERT_EQ(Transfer(10, first), 1);
  ASSERT_EQ(Transfer(11, second), 1);
  const std::string secondBytes = FileBytes(second);
  std::string expected = text;
  const auto replace = [&](const std::string& from, const std::string& to) {
    for (size_t at = expected.find(from); at != std::string::npos; at = expected.find(from, at)) {
      expected.replace(at, from.size(), to);
    }
  };
  replace("interfaceName=\"\" resID=\"2147483647\"", "interfaceName=\"\" resID=\"-1\"");
  // A grid's camera model without polar radius reads back with the radius 1.
  replace(" ICPolarRadius=\"0\"", " ICPolarRadius=\"1\"");
  const std::string secondText = SetText(secondBytes);
  EXPECT_TRUE(SameWithinNudge(expected, secondText));
  EXPECT_TRUE(firstBytes.substr(2 * text.size()) == secondBytes.substr(2 * secondText.size()))
      << "the binary blocks differ";
}

}  // namespace

int main(int argc, char** argv) {
  // LWInit installs the crash handlers; a crash in a test must not restart it.
  setenv("LUMACORE_TEST_NO_RESTART", "1", 1);
  // A runtime folder of this process only: the core's broadcasts reach no other host.
  return lw::testing_support::RunTestsInPrivateRuntime(argc, argv,
                                                       "/tmp/lw-set-round-trip-runtime-XXXXXX");
}
