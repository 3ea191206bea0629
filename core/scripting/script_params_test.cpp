/*
 * Loads small scripts through the parser and checks what the parameter readers make of them: the
 * return value, the corrected fields and the bits that tell which values were given. The fixture
 * picks the node to read, from a define or from the task itself, and the test calls one reader on
 * it; device references are read straight from a DOM element. Records are reused between reads, so
 * several checks also show that values of an earlier read do not linger.
 */
#include "core/scripting/script_params.h"

#include <gtest/gtest.h>

#include <string>

namespace LWRunTimeEnvironement {
namespace {

// Parses a script of one task (and any defines) and gives the node the host reads the task's
// parameters from: the define the task uses, or the task itself.
class ScriptParams : public ::testing::Test {
 protected:
  // Returns a reference into the parser or to the empty node, so the tests read from it at once,
  // before parsing again. The error starts at -1, which makes the check for 0 prove that loading
  // wrote it.
  const CLWSWS_XmlScriptNode& Parse(const std::string& task, const std::string& defines = "") {
    int32_t err = -1;
    const std::string text = "<Orvane>" + defines + task + "</Orvane>";
    EXPECT_EQ(parser_.LoadText(text, "s.xml", nullptr, &err), 1) << text;
    EXPECT_EQ(err, 0);
    // The expectations above do not end the function, so a script that failed to load can get
    // here. The empty node then stands in for a task that cannot be indexed.
    if (parser_.Tasks().empty()) return empty_;
    const CLWSWS_XmlScriptTask& first = parser_.Tasks()[0];
    const CLWSWS_XmlScriptDefine* define = parser_.FindDefine(first.Use());
    // The cast gives both branches the common base type, so the result refers to the parser's own
    // object and no copy is made.
    return define != nullptr ? static_cast<const CLWSWS_XmlScriptNode&>(*define) : first;
  }
  static std::string Configure(const std::string& children) {
    return R"(<task name="x" state="controlled" action="configure">)" + children + "</task>";
  }

  SLWSWS_XmlScriptParser parser_;
  // Has no element behind it, and also serves as the input a reader must refuse.
  CLWSWS_XmlScriptNode empty_;
};

TEST_F(ScriptParams, DeviceReferences) {
  struct Case {
    const char* attributes;
    int valid;
    int32_t tDevice;
  };
  // The device type is checked for refused records too, since it is read before the record is
  // judged. A missing or unknown type gives 5. The text "$x$" has three characters and is a
  // variable, while "$$" has only two and is not.
  const Case cases[] = {
      {R"(tDevice="file" name="a")", 0, 1},
      {R"(tDevice="file" file="/c/a.cal")", 1, 1},
      {R"(extern="$x$")", 1, 5},
      {R"(extern="$$")", 0, 5},
      {R"(tDevice="SD" name="Display 1")", 1, 0},
      {R"(tDevice="sd")", 0, 0},
      {R"(tDevice="monitor" name="a")", 0, 5},
      {R"(name="a")", 0, 5},
      {R"(tDevice="camera" name="cam")", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    lwos::xml::Document document;
    ASSERT_TRUE(document.LoadXml(std::string("<display ") + c.attributes + "/>"));
    lw::SLWSWS_ScriptDeviceRef ref;
    EXPECT_EQ(lw::ReadDeviceRef(&ref, document.DocumentElement()), c.valid);
    EXPECT_EQ(ref.tDevice, c.tDevice);
  }
  lw::SLWSWS_ScriptDeviceRef ref;
  EXPECT_EQ(lw::ReadDeviceRef(&ref, lwos::xml::Node()), 0);
  // A name of 72 characters does not fit and names nothing.
  lwos::xml::Document document;
  // The field holds 71 characters and the terminator. An overlong 16-bit name is dropped whole,
  // unlike the 8-bit model text further down, which keeps its first 71 characters.
  ASSERT_TRUE(document.LoadXml("<display tDevice=\"sd\" name=\"" + std::string(72, 'n') + "\"/>"));
  EXPECT_EQ(lw::ReadDeviceRef(&ref, document.DocumentElement()), 0);
  EXPECT_EQ(ref.name[0], 0);
}

TEST_F(ScriptParams, SourcesAndTargets) {
  // A dc cannot be a source and a camera cannot be a target. The variable makes the sixth case
  // valid although its source has no type and its target is absent.
  const std::pair<const char*, int> cases[] = {
      {R"(<source tDevice="camera" name="c"/><target tDevice="sd" name="d"/>)", 1},
      {R"(<source tDevice="file" file="/v/a.mp4"/><target tDevice="dc" name="d"/>)", 1},
      {R"(<source tDevice="dc" name="c"/><target tDevice="sd" name="d"/>)", 0},
      {R"(<source tDevice="sd" name="c"/><target tDevice="camera" name="d"/>)", 0},
      {R"(<source name="c"/><target tDevice="sd" name="d"/>)", 0},
      {R"(<source name="c"/><param extern="$hall$assign$left$"/>)", 1},
      {R"(<source tDevice="sd" name="c"/><target tDevice="sc"/>)", 0},
  };
  for (const auto& [children, valid] : cases) {
    SCOPED_TRACE(children);
    lw::SLWSWS_ScriptSourceTarget record;
    EXPECT_EQ(Parse(Configure(children)).ReadSourceTarget(&record), valid);
  }
  lw::SLWSWS_ScriptSourceTarget record;
  ASSERT_EQ(Parse(Configure(R"(<source tDevice="file" file="/v/a.mp4"/>
      <target tDevice="sd" name="Display 2" ip="10.0.0.2"/>)"))
                .ReadSourceTarget(&record),
            1);
  EXPECT_STREQ(record.sourceFile, "/v/a.mp4");
  EXPECT_EQ(std::u16string(record.targetName), u"Display 2");
  EXPECT_STREQ(record.targetIp, "10.0.0.2");
  EXPECT_EQ(empty_.ReadSourceTarget(&record), 0);
}

TEST_F(ScriptParams, FileTransfersNeedBothFiles) {
  lw::SLWSWS_ScriptFilePair pair;
  const char* transfer = R"(<task type="transfer" action="transfer">%s</task>)";
  auto task = [transfer](const std::string& children) {
    std::string text = transfer;
    // The text is a fresh copy for each call, so the placeholder is still there for the next one.
    // The 2 is the length of "%s".
    return text.replace(text.find("%s"), 2, children);
  };
  EXPECT_EQ(Parse(task(R"(<from file="/a"/><to file="/b"/>)")).ReadFilePair(&pair), 1);
  EXPECT_STREQ(pair.fromFile, "/a");
  EXPECT_STREQ(pair.toFile, "/b");
  EXPECT_EQ(Parse(task(R"(<from file="/a"/><to file=""/>)")).ReadFilePair(&pair), 0);
  EXPECT_EQ(Parse(task(R"(<from file="/a"/>)")).ReadFilePair(&pair), 0);
}

TEST_F(ScriptParams, ModelParameters) {
  lw::SLWSWS_ScriptModelParam model;
  const std::string create = R"(<task type="cntspace" subtype="3dmodel" action="create">)";
  // A bare param element is enough for a model, and the defaults stay. Without the element, as in
  // the last model case, the read fails.
  ASSERT_EQ(Parse(create + "<param/></task>").ReadModelParam(&model), 1);
  EXPECT_FLOAT_EQ(model.posScale[1], 1.0f);
  EXPECT_EQ(model.cullMode, 0);
  ASSERT_EQ(Parse(create + R"(<param modelFile="/m/dome.obj" cntSpaceW="-5" cntSpaceH="1080"
      cullMode="CCW" posScaleX="2.5" translateZ="-1.25" rotateY="90" bVolatileModel="3"/></task>)")
                .ReadModelParam(&model),
            1);
  EXPECT_STREQ(model.modelFile, "/m/dome.obj");
  // A negative width becomes 0, and the read still succeeds.
  EXPECT_EQ(model.cntSpaceW, 0);
  EXPECT_EQ(model.cntSpaceH, 1080);
  EXPECT_EQ(model.cullMode, 3);
  EXPECT_FLOAT_EQ(model.posScale[0], 2.5f);
  EXPECT_FLOAT_EQ(model.posScale[1], 1.0f);
  EXPECT_FLOAT_EQ(model.translate[1], 0.0f);
  EXPECT_FLOAT_EQ(model.translate[2], -1.25f);
  EXPECT_FLOAT_EQ(model.rotate[1], 90.0f);
  // The number is kept as written, whereas bAWBCamera in the calibration test is reduced to 0 or
  // 1.
  EXPECT_EQ(model.bVolatileModel, 3);
  EXPECT_EQ(Parse(create + "</task>").ReadModelParam(&model), 0);

  lw::SLWSWS_ScriptModelTreatParam treat;
  EXPECT_EQ(Parse(Configure(R"(<param tMethod="Dynamic Marker"/>)")).ReadModelTreatParam(&treat),
            1);
  EXPECT_EQ(treat.tMethod, 1);
  // An unknown method refuses the record instead of falling back to method 0.
  EXPECT_EQ(Parse(Configure(R"(<param tMethod="moving"/>)")).ReadModelTreatParam(&treat), 0);
  EXPECT_EQ(Parse(Configure(R"(<param smallHoleAngle="0"/>)")).ReadModelTreatParam(&treat), 0);
  ASSERT_EQ(Parse(Configure(R"(<param bUseCurrPrjMask="1" bFillSmall3DMeshHoles="2"
      bGenP2WMap="0" qSmallHoleSearchSz="12"/>)"))
                .ReadModelTreatParam(&treat),
            1);
  // Two of the three flags are not zero, and each adds one bit: 0x100 + 0x008. The value 2 counts
  // simply as set.
  EXPECT_EQ(treat.OptionBits(), 0x108u);
  EXPECT_EQ(treat.qSmallHoleSearchSz, 12);
}

TEST_F(ScriptParams, CalibrationParameters) {
  lw::SLWSWS_ScriptCalibParam calib;
  ASSERT_EQ(Parse(Configure(R"(<param tCalib="any"/>)")).ReadCalibParam(&calib), 1);
  EXPECT_EQ(calib.tCalib, 2);
  EXPECT_EQ(calib.displays.count, 0);
  // The method has no bit of its own, so a record with nothing else reports nothing given.
  EXPECT_EQ(calib.fGiven, 0);
  EXPECT_EQ(Parse(Configure(R"(<param tArrangement="grid"/>)")).ReadCalibParam(&calib), 0);
  // The second display has no name. One bad reference fails the whole read and also discards the
  // good display before it; the method is left at 10, just outside the valid 0..9.
  EXPECT_EQ(Parse(Configure(R"(<display tDevice="sd" name="a"/><display tDevice="sd"/>
      <param tCalib="any"/>)"))
                .ReadCalibParam(&calib),
            0);
  EXPECT_EQ(calib.displays.count, 0);
  EXPECT_EQ(calib.tCalib, 10);

  ASSERT_EQ(Parse(Configure(R"(<display tDevice="sd" name="Display 1"/>
      <display tDevice="sd" name="Display 2"/><camera tDevice="camera" name="cam"/>
      <param tCalib="Curved" tArrangement="diagonal" tCamSpaceConvert="srctodst"
      contentRatio="16:9" geometricScanSize="0.04" blendingLinearizeSz="-3" bSetDisplayMask="0"
      bHQBlending="1" bAWBCamera="5" calibName="Dome" fileName="/c/dome.cal"/>)"))
                .ReadCalibParam(&calib),
            1);
  EXPECT_EQ(calib.tCalib, 4);
  EXPECT_EQ(calib.displays.count, 2);
  EXPECT_EQ(std::u16string(calib.displays[1].name), u"Display 2");
  EXPECT_EQ(calib.cameras.count, 1);
  // The word "diagonal" is no known arrangement, so the correction to grid applies.
  EXPECT_EQ(calib.tArrangement, 1);
  EXPECT_EQ(calib.tCamSpaceConvert, 1);
  EXPECT_FLOAT_EQ(calib.contentRatio, 16.0f / 9.0f);
  EXPECT_FLOAT_EQ(calib.geometricScanSize, 1.2f);
  EXPECT_FLOAT_EQ(calib.blendingLinearizeSz, 0.0f);
  // Both options are named, so both bits are given, but only bHQBlending (0x8) is on.
  // bSetDisplayMask="0" shows up as 0x40000 in the given word alone, which keeps "switched off"
  // apart from "not mentioned".
  EXPECT_EQ(calib.fOptionsGiven, 0x40008u);
  EXPECT_EQ(calib.fOptions, 0x8u);
  EXPECT_EQ(calib.bAWBCamera, 1);
  // All ten bits together are 0x3FF; only the vignette filter (0x080) is absent, which leaves
  // 0x37F. Values that had to be corrected still count as given.
  EXPECT_EQ(calib.fGiven, 0x37F);
  EXPECT_STREQ(calib.fileName, "/c/dome.cal");

  ASSERT_EQ(Parse(Configure(R"(<param tCalib="flat" geometricScanSize="0.1"
      blendingLinearizeSz="12"/>)"))
                .ReadCalibParam(&calib),
            1);
  EXPECT_FLOAT_EQ(calib.geometricScanSize, 0.1f);
  EXPECT_FLOAT_EQ(calib.blendingLinearizeSz, 12.0f);
  // The same record held grid before. An absent arrangement is 0 with its bit clear, because the
  // correction to grid is only for a given one.
  EXPECT_EQ(calib.tArrangement, 0);
  EXPECT_EQ(calib.fGiven & 0x001, 0);

  // The level "minimal" is 0, so the start value must be something else to show that the reader
  // wrote it.
  int32_t level = -1;
  EXPECT_EQ(Parse(Configure(R"(<param interactLevel="minimal"/>)")).ReadInteractLevel(&level), 1);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(Parse(Configure(R"(<param/>)")).ReadInteractLevel(&level), 0);
  EXPECT_EQ(Parse(Configure(R"(<param interactLevel=",less"/>)")).ReadInteractLevel(&level), 0);
}

TEST_F(ScriptParams, FileParametersAndDefines) {
  lw::SLWSWS_ScriptFileParam file;
  // The task has no children, so the duration can only come from the define. Its name is "Wait"
  // and the task uses "wait", so the lookup ignores case.
  const std::string sleep = R"(<task type="timer" subtype="sleep" action="execute" use="wait"/>)";
  ASSERT_EQ(Parse(sleep, R"(<define type="timer" name="Wait"><param duration="1500"/></define>)")
                .ReadFileParam(&file),
            1);
  EXPECT_STREQ(file.duration, "1500");
  EXPECT_EQ(Parse(Configure("<param/>")).ReadFileParam(&file), 0);
  const std::string longName(80, 'm');
  // The cut model text is the only attribute, and as it does not count as given, nothing usable is
  // left and the read fails.
  EXPECT_EQ(Parse(Configure("<param model=\"" + longName + "\"/>")).ReadFileParam(&file), 0);
  EXPECT_EQ(std::string(file.model), std::string(71, 'm'));
}

TEST_F(ScriptParams, ExportParameters) {
  lw::SLWSWS_ScriptExportParam out;
  const std::string display = R"(<display tDevice="sd" name="Display 1"/>)";
  ASSERT_EQ(Parse(Configure(display + R"(<param tConvert="LBX" path="/out" name="sub\calib"
      bNoBlend="0" bNoVC="1" customContentSpace="dome"/><grid row="4"/>
      <eyePoint X="1" Z="3"/><param0 X="1" Y="2" Z="3" W="4.5"/>)"))
                .ReadExportParam(&out),
            1);
  EXPECT_EQ(out.tConvert, 2);
  EXPECT_STREQ(out.path, "/out/");
  EXPECT_STREQ(out.name, "calib");
  // Named options are bNoBlend (0x8) and bNoVC (0x2), together 0xA; only the second is on.
  EXPECT_EQ(out.fOptionsGiven, 0xAu);
  EXPECT_EQ(out.fOptions, 0x2u);
  EXPECT_EQ(out.gridRows, 4u);
  EXPECT_FLOAT_EQ(out.eyePoint[0], 1.0f);
  // Y is missing, so Z="3" is not taken over and the eye point's bit stays clear.
  EXPECT_FLOAT_EQ(out.eyePoint[2], 0.0f);
  EXPECT_FLOAT_EQ(out.param0[3], 4.5f);
  // The grid has a row but no column, so its bit 0x10 is missing although gridRows was filled.
  EXPECT_EQ(out.fGiven, 0x01 | 0x02 | 0x04 | 0x40);

  ASSERT_EQ(Parse(Configure(display + R"(<param tConvert="mips" path="/out/" name="calib/"/>
      <grid row="2" col="3"/>)"))
                .ReadExportParam(&out),
            1);
  EXPECT_STREQ(out.path, "/out/");
  // The name "calib/" is all folder and leaves no file name, so bit 0x02 stays clear.
  EXPECT_EQ(out.fGiven, 0x01 | 0x10);
  EXPECT_EQ(Parse(Configure(display + R"(<param tConvert="smooth P2C"/>)")).ReadExportParam(&out),
            0);
  EXPECT_EQ(Parse(Configure(R"(<param tConvert="lbx"/>)")).ReadExportParam(&out), 0);
  EXPECT_EQ(
      Parse(Configure(R"(<display tDevice="dc"/><param tConvert="lbx"/>)")).ReadExportParam(&out),
      0);
  EXPECT_EQ(out.displays.count, 0);
  // A folder with no room for its separator counts as not given.
  ASSERT_EQ(Parse(Configure(display + "<param tConvert=\"lbx\" path=\"/" + std::string(258, 'p') +
                            "\"/>"))
                .ReadExportParam(&out),
            1);
  // The path has 259 characters and just fits with its terminator; a separator would need one
  // more. The export remains valid because the path is optional.
  EXPECT_EQ(out.fGiven & 0x01, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
