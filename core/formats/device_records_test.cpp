/*
 * Fills a camera list and a display list, writes them as text and as DOM nodes, and sends each
 * form through a real file and back before comparing it with the original. The lists read from the
 * text form are also serialised, deserialised and merged into empty lists. A second test feeds one
 * section with good and bad elements to see which survive. Records are mostly compared as raw
 * bytes, so the sample data must hold only what the readers restore.
 */
#include "core/formats/device_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/formats/file_loading.h"
#include "core/runtime/files/record_xml.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

namespace xml = lwos::xml;

// Clears the whole field first because the tests compare all 72 units, not just the text. At most
// 71 units are copied, so the last one stays zero.
void SetDesc(char16_t (&desc)[72], std::u16string_view text) {
  std::memset(desc, 0, sizeof(desc));
  std::memcpy(desc, text.data(), std::min<size_t>(text.size(), 71) * sizeof(char16_t));
}

// The defaults come first and the look-at is resolved from them; the fields set afterwards keep
// exactly the values given here. 1/3, like 0.1, has no finite binary form, so a rounded decimal
// would not restore it.
SLWPoseRecord Pose(int32_t w, int32_t h, int32_t readable) {
  SLWPoseRecord p;
  SLWPoseRecord::InitDefault(&p, w, h);
  SLWPoseRecord::ResolveLookAt(&p);
  p.vEyePoint[0] = 0.1;  // only the bit pattern keeps it
  p.vCenter[1] = 1.0 / 3.0;
  p.bCalcParam = 1;
  p.vRotation[1] = 0.25;
  p.bReadable = readable;
  return p;
}

// The folder must exist already, since a pose file is created in it.
void Fill(SLWInputDeviceParamList* cameras, SLWOutputDeviceParamList* displays,
          const std::string& folder) {
  SLWIntrinsicParameter intrinsic{};
  intrinsic.width = 1280, intrinsic.height = 720;
  intrinsic.vFocalLength[0] = 1234.5f, intrinsic.vFocalLength[1] = 1200.0f;
  intrinsic.vPrincipalPoint[0] = 640.25f, intrinsic.vRadialDistorsion[0] = -0.125f;
  int error = 0;
  // The key holds quotes, angle brackets and an ampersand, so it must be escaped in the Name
  // attribute. The stores that follow use the same key and land in the same node.
  cameras->StoreIntrinsics("cam \"left\" <1> & co", intrinsic);
  cameras->StorePoseRecord("cam \"left\" <1> & co", Pose(1280, 720, 0), &error);
  SLWCameraSpaceConvertParam convert{};
  convert.tConvert = 1, convert.width = 640, convert.height = 480;
  convert.widthDst = 100, convert.heightDst = 50;
  std::strcpy(convert.szDescDst, "dst & <more>");
  std::strcpy(convert.szMapFile, "/maps/\"m\".tif");
  cameras->StoreConvertParam("cam \"left\" <1> & co", convert);
  // Only one camera is stored at this point, so the head is that camera.
  SetDesc(cameras->list.head->desc, u"the \"left\" camera <&>");
  cameras->StoreConvertParam("bare", convert);  // a camera with conversions only

  // Displays are keyed by name and core together: D1 without a core and D1 on PC2 become two
  // nodes.
  displays->StoreIntrinsics("D1", nullptr, intrinsic);
  displays->StorePoseRecord("D1", nullptr, Pose(1920, 1080, 0), &error);
  displays->StorePoseRecord("D1", "PC2", Pose(1920, 1200, 0), &error);
  SLWOutputDeviceParam* d = displays->FindDisplay("D1", "PC2");
  SetDesc(d->desc, u"projector & <lens>");
  // Bit 0 is left clear because no image centre is set here, and the reader clears that bit when
  // the centre element is absent.
  d->extended.fParam = 2;
  // Only the third component is set: the reader takes no other, so values in the first two would
  // be lost and fail the byte comparison.
  d->extended.vDevicePos[2] = 3.0;
  const std::string pose = folder + "/pose.xml";
  // An empty file is enough. The reader blanks a path it cannot open, and the record would then
  // differ from the original.
  std::FILE* f = std::fopen(pose.c_str(), "w");
  std::fclose(f);
  std::snprintf(d->externParam.strPoseFile, 260, "%s", pose.c_str());
  d->externParam.fExtParam = 7;
}

// Walks both lists in step, so the order of the nodes has to match too. The counts are asserted
// first, which keeps y from running out before x.
void ExpectSameInputs(const SLWInputDeviceParamList& a, const SLWInputDeviceParamList& b) {
  ASSERT_EQ(a.list.count, b.list.count);
  for (const SLWInputDeviceParam *x = a.list.head, *y = b.list.head; x != nullptr;
       x = x->next, y = y->next) {
    EXPECT_EQ(std::memcmp(x->name, y->name, sizeof(x->name)), 0) << x->name;
    EXPECT_EQ(std::memcmp(x->desc, y->desc, sizeof(x->desc)), 0) << x->name;
    ASSERT_EQ(x->intrinsics.count, y->intrinsics.count);
    ASSERT_EQ(x->poses.count, y->poses.count);
    ASSERT_EQ(x->conversions.count, y->conversions.count);
    for (int i = 0; i < x->intrinsics.count; ++i) {
      EXPECT_EQ(std::memcmp(&x->intrinsics.data[i], &y->intrinsics.data[i], 44), 0);
    }
    for (int i = 0; i < x->poses.count; ++i) {
      EXPECT_EQ(std::memcmp(&x->poses.data[i], &y->poses.data[i], 432), 0);
    }
    for (int i = 0; i < x->conversions.count; ++i) {
      EXPECT_EQ(std::memcmp(&x->conversions.data[i], &y->conversions.data[i], 352), 0);
    }
  }
}

void ExpectSameOutputs(const SLWOutputDeviceParamList& a, const SLWOutputDeviceParamList& b) {
  ASSERT_EQ(a.list.count, b.list.count);
  for (const SLWOutputDeviceParam *x = a.list.head, *y = b.list.head; x != nullptr;
       x = x->next, y = y->next) {
    EXPECT_STREQ(x->name, y->name);
    EXPECT_STREQ(x->coreName, y->coreName);
    EXPECT_EQ(std::memcmp(x->desc, y->desc, sizeof(x->desc)), 0);
    EXPECT_EQ(std::memcmp(&x->extended, &y->extended, sizeof(x->extended)), 0);
    EXPECT_EQ(std::memcmp(&x->externParam, &y->externParam, sizeof(x->externParam)), 0);
    ASSERT_EQ(x->intrinsics.count, y->intrinsics.count);
    ASSERT_EQ(x->poses.count, y->poses.count);
    for (int i = 0; i < x->poses.count; ++i) {
      EXPECT_EQ(std::memcmp(&x->poses.data[i], &y->poses.data[i], 432), 0);
    }
  }
}

class DevicesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    folder_ =
        (std::filesystem::temp_directory_path() / ("lw_devices_" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Saves the text, loads it back as the core loads its XML files and reads both sections.
  void RoundTrip(const std::string& text, SLWInputDeviceParamList* cameras,
                 SLWOutputDeviceParamList* displays) {
    // The name is fixed, so a second call in one test overwrites the first file. A failed
    // assertion here only leaves this helper; the lists then stay empty and the caller's count
    // check fails.
    const std::string path = folder_ + "/LWDevices.ini";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    SLWWideTextArray loaded;
    ASSERT_EQ(LoadTextFile(path.c_str(), &loaded), 1);
    // The loaded array counts one unit more than the XML text, so the view drops it.
    xml::Document document;
    ASSERT_TRUE(document.LoadXml(std::u16string_view(loaded.data, loaded.count - 1)))
        << document.LoadError();
    const xml::Node root = document.DocumentElement();
    // The readers return 0 without a section, so 1 also shows that the section was found by name.
    EXPECT_EQ(ReadCameras(FindRecordChild(root, "InputDevices"), cameras), 1);
    EXPECT_EQ(ReadDisplays(FindRecordChild(root, "OutputDevices"), displays), 1);
  }

  std::string folder_;
};

// With a comma as the decimal sign, a number written or read through the locale would break, for
// example -0.125 turning into -0,125.
TEST_F(DevicesFile, TextAndDomFormsReadBackUnderACommaLocale) {
  testing::ScopedCommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale can be had";
  SLWInputDeviceParamList cameras;
  SLWOutputDeviceParamList displays;
  Fill(&cameras, &displays, folder_);

  XmlTextBuffer text;
  ASSERT_EQ(xml::InitXmlText(&text, 0), 1);
  ASSERT_EQ(xml::AppendXmlText(&text, "<lumacore>\n    <InputDevices>\n"), 1);
  ASSERT_EQ(WriteCameras(&cameras, &text), 1);
  ASSERT_EQ(xml::AppendXmlText(&text, "    </InputDevices>\n    <OutputDevices>\n"), 1);
  ASSERT_EQ(WriteDisplays(&displays, &text), 1);
  ASSERT_EQ(xml::AppendXmlText(&text, "    </OutputDevices>\n</lumacore>\n"), 1);
  const std::string written(xml::XmlTextView(text));
  // The bare camera has neither intrinsics nor poses, so its conversions must follow the start tag
  // directly, and its empty Desc is still written.
  EXPECT_NE(written.find("      <Camera   Name=\"bare\" Desc=\"\" >\n\n        "
                         "<CameraSpaceConvertParameter>"),
            std::string::npos);
  SLWInputDeviceParamList readCameras;
  SLWOutputDeviceParamList readDisplays;
  RoundTrip(written, &readCameras, &readDisplays);
  ExpectSameInputs(cameras, readCameras);
  ExpectSameOutputs(displays, readDisplays);

  xml::Document document;
  const xml::Node root = document.AppendElement("lumacore");
  ASSERT_EQ(AppendCameras(AppendRecordElement(root, "InputDevices"), &cameras), 1);
  ASSERT_EQ(AppendDisplays(AppendRecordElement(root, "OutputDevices"), &displays), 1);
  SLWInputDeviceParamList domCameras;
  SLWOutputDeviceParamList domDisplays;
  RoundTrip(document.ToUtf8(), &domCameras, &domDisplays);
  ExpectSameInputs(cameras, domCameras);
  ExpectSameOutputs(displays, domDisplays);

  // Serialised, deserialised and merged into an empty list: the same nodes.
  std::vector<uint8_t> bytes(readCameras.GetSerializedSize());
  // The call moves the cursor, so a copy of the start pointer is passed. The end pointer bounds
  // the write to the measured size.
  uint8_t* cursor = bytes.data();
  ASSERT_EQ(readCameras.Serialize(&cursor, bytes.data() + bytes.size()), 1);
  SLWInputDeviceParamList received, merged;
  const uint8_t* in = bytes.data();
  ASSERT_EQ(received.Deserialize(&in, bytes.data() + bytes.size()), 1);
  int error = -1;
  ASSERT_EQ(SLWInputDeviceParamList::Merge(&received, &merged, &error), 1);
  // Compared with the first list, not the one just serialised, so a loss at any step since then
  // shows up.
  ExpectSameInputs(cameras, merged);
  std::vector<uint8_t> out(readDisplays.GetSerializedSize(0));
  cursor = out.data();
  ASSERT_EQ(readDisplays.Serialize(&cursor, out.data() + out.size(), 0), 1);
  SLWOutputDeviceParamList receivedDisplays, mergedDisplays;
  in = out.data();
  ASSERT_EQ(receivedDisplays.Deserialize(&in, out.data() + out.size()), 1);
  ASSERT_EQ(SLWOutputDeviceParamList::Merge(&receivedDisplays, &mergedDisplays, &error), 1);
  ExpectSameOutputs(displays, mergedDisplays);
}

TEST_F(DevicesFile, RefusedElementsLoseOnlyThemselves) {
  // 71 bytes and a terminator just fill the 72-byte name field; 72 bytes are one too many.
  const std::string name71(71, 'n'), name72(72, 'n');
  xml::Document document;
  ASSERT_TRUE(
      document.LoadXml("<s><Camera Name=''/><Camera Name='" + name72 +
                       "'/><Camera/>"
                       "<Camera Name='" +
                       name71 + "' Desc='" + std::string(200, 'd') +
                       "'/>"
                       "<Camera Name='twice' Desc='first'/><Camera Name='twice' Desc='second'/>"
                       "<Camera Name='Twice'/>"
                       "<Display Name=''/><Display Name='D' Core='PC1'/><Display Name='D'/>"
                       "<Display Name='E'><ExtendedParameter fParam='x'/></Display></s>"));
  // Cameras and displays share this section, so the counts below also show that each reader adds
  // only its own elements.
  const xml::Node section = document.DocumentElement();
  SLWInputDeviceParamList cameras;
  EXPECT_EQ(ReadCameras(section, &cameras), -1);
  // Of seven cameras, the empty, the overlong and the missing name are refused. Four remain, and
  // the two called twice share one node, which leaves three.
  ASSERT_EQ(cameras.list.count, 3);
  EXPECT_EQ(std::string(cameras.list.head->name), name71);
  EXPECT_EQ(std::u16string(cameras.list.head->desc), std::u16string(71, u'd'));
  EXPECT_EQ(std::u16string(cameras.Find("twice")->desc), u"second");
  // Keys differ by case, so Twice did not replace twice.
  EXPECT_NE(cameras.Find("Twice"), nullptr);
  SLWOutputDeviceParamList displays;
  // Display E is refused because its fParam is not a number.
  EXPECT_EQ(ReadDisplays(section, &displays), -1);
  ASSERT_EQ(displays.list.count, 3);  // the unnamed one, D on PC1 and D without a core
  // Unlike a camera, a display may have an empty name.
  EXPECT_EQ(displays.list.head->name[0], 0);
  EXPECT_NE(displays.FindDisplay("D", nullptr), nullptr);
  EXPECT_NE(displays.FindDisplay("D", "PC1"), displays.FindDisplay("D", nullptr));
  // An empty node yields 0, yet the list is cleared all the same.
  EXPECT_EQ(ReadCameras(xml::Node(), &cameras), 0);
  EXPECT_EQ(cameras.list.count, 0);
}

}  // namespace
}  // namespace lw
