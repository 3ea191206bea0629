/*
 * Checks the built-in values of the option and server records, their resets, the word layout of
 * the geometric correction record and the hand-over of pose file options to a write request. Most
 * tests dirty a local record, reset it and read it back. The first test reads the shared globals
 * and relies on no other test in the same program having changed them. The server parameter tests
 * start from a valid record and break one field at a time.
 */
#include "core/runtime/records/option_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/runtime/records/server_params.h"

namespace lw {
namespace {

TEST(OptionRecords, GlobalsHoldTheirDefaultsFromLoad) {
  // No code has run on them: these are the values every reader sees before the options file.
  EXPECT_EQ(GlobalMultiPrjCalibOptions.bReuseExisting, 1);
  EXPECT_EQ(GlobalMultiPrjCalibOptions.maxCamBright, 1.0f);
  EXPECT_EQ(GlobalMultiPrjCalibOptions.defThresholdLineWidth, 5);
  EXPECT_EQ(GlobalMultiPrjCalibOptions.outputHighlightCompensationFactor, 1.0f);
  EXPECT_EQ(GlobalVRGBapiOptions.iDefImageFormat, 11);
  EXPECT_EQ(GlobalVRGBapiOptions.bWithoutDuplicates, 1);
  EXPECT_STREQ(GlobalPoseFileParam.rootName, "Orvane");
  EXPECT_STREQ(GlobalPoseFileParam.fileExtension, "cal");
  EXPECT_EQ(GlobalPoseFileParam.bTransposed, 1);
  EXPECT_EQ(GlobalPoseFileParam.bWriteSurveySet, 1);
  EXPECT_EQ(GlobalNbiParam.kind, 3);
  EXPECT_EQ(GlobalNbiParam.port, 0xFFFF);
  EXPECT_EQ(GlobalNbiParam.tmWaitForCore, 1000u);
  EXPECT_EQ(GlobalVlcExtraArgs[0], '\0');
}

// Pins the byte layout as well as the values, so inserting, removing or reordering a field fails
// here. A word index is the byte offset divided by 4: qPtsPerQuarter is the seventeenth 4-byte
// field and therefore word 16.
TEST(OptionRecords, GeometricCorrectionDefaultsSitInTheirWords) {
  SLWGeometricCorrectionParam p;
  p.qPtsPerQuarter = 99;
  p.iReserved3[1] = 5;
  p.SetDefaults();
  // Word positions matter: the record is copied between sessions and steps as a whole.
  const auto* w = reinterpret_cast<const int32_t*>(&p);
  float f;
  // The float's bits are copied out, since reading w[0] directly would give its bit pattern as an
  // integer.
  std::memcpy(&f, &w[0], 4);
  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(w[16], 32);  // qPtsPerQuarter
  std::memcpy(&f, &w[22], 4);
  EXPECT_FLOAT_EQ(f, 0.6f);  // P2CGenSigma
  double d[3];
  // Word 24 is byte 96, a multiple of 8, so the doubles follow iReserved0 without padding. An odd
  // number of words before them would shift everything after.
  std::memcpy(d, &w[24], sizeof(d));
  EXPECT_EQ(d[0], 90.0);
  EXPECT_EQ(d[1], 1.0);
  EXPECT_EQ(d[2], 100.0);
  std::memcpy(&f, &w[30], 4);
  EXPECT_FLOAT_EQ(f, 1.2f);  // AreaSizeFactor
  EXPECT_EQ(w[38], 1);       // bExtAreaDetection
  EXPECT_EQ(w[39], 1);       // bExtLineDetection
  EXPECT_EQ(w[47], 3);       // CameraImagePerSampleQ
  EXPECT_EQ(p.iReserved3[1], 0);
  // 50 words are 200 bytes, also a multiple of 8, so the alignment of the doubles adds no padding
  // at the end.
  EXPECT_EQ(sizeof(p), 50u * 4);
}

TEST(OptionRecords, SmallBlocksResetToTheirDefaults) {
  SLWManualMPPresetParam m;
  // 4 lies just outside the range 0..3 that Clamp accepts, but here the reset alone has to bring
  // back 0.
  m.presetTyp = 4;
  m.SetDefaults();
  EXPECT_EQ(m.presetTyp, 0);
  EXPECT_FLOAT_EQ(m.virtualCameraRatio, 16.0f / 9.0f);
  EXPECT_FLOAT_EQ(m.virtualCanvasRatio, 4.0f / 3.0f);
  EXPECT_EQ(m.qFixedCounts[0], 2);
  EXPECT_EQ(m.qFixedCounts[1], 2);
  EXPECT_EQ(SLWManualMPPresetParam::Defaults().contentOverlapY, 200.0f);

  SLWContentCacheParam c;
  c.qFramesMin = 1;
  c.SetDefaults();
  EXPECT_EQ(c.qFramesMin, 6);
  EXPECT_EQ(c.qContentCandidates, 3);
  EXPECT_EQ(c.fDelayTimeGet, 2.0);
  EXPECT_EQ(c.fMaxFrameDifference, 0.6);

  SLWVRGBapiOptions v;
  v.preferedOutputWidth = 1920;
  v.SetDefaults();
  EXPECT_EQ(v.preferedOutputWidth, 0);
  EXPECT_EQ(v.iDefImageFormat, 11);

  SLWMultiClientOptions mc;
  mc.tmWaitReleaseCamera = 5;
  mc.bSingleDisplayCompounds = 1;
  mc.Clear();
  EXPECT_EQ(mc.tmWaitReleaseCamera, 0u);
  EXPECT_EQ(mc.bSingleDisplayCompounds, 0);

  // From here on the records are only constructed: their member initialisers must give the
  // defaults without a reset call.
  SLWExtDSHInputDevInitParam dsh;
  EXPECT_EQ(dsh.bPackedToRGBA, 1);
  EXPECT_EQ(dsh.fImgLatency, 1.0f);
  SLWXmlFileSaveParam x;
  EXPECT_EQ(x.bUseCompressedXmlFiles, 1);
  EXPECT_EQ(x.iCompressLevel, 6);
  SLWModel3DOptions m3;
  EXPECT_EQ(m3.maxVertexPerSubMeshQ, 200000);
  SLWDataDistributionOptions dd;
  EXPECT_EQ(dd.minImageWidth, 640);
  EXPECT_EQ(dd.minImageHeight, 480);
}

TEST(PoseFileParam, FillWriteOptionsCopiesRootAndFlagsOnly) {
  SLWPoseFileParam p;
  // Zeroing the first byte is enough to make the name empty, although the other letters stay in
  // the buffer.
  p.rootName[0] = '\0';
  p.bWithIntrinsic = 0;
  p.bSymmetricFrustrum = 1;
  p.bClearedDistorsion = 1;
  p.bTransposed = 0;
  p.bWriteSurveySet = 1;
  SLWPoseFileWriteRequest r;
  // Fills the request with non-zero bytes, so a missing terminator or an unwritten flag shows up.
  // The path is set afterwards to prove that the call leaves it alone.
  std::memset(&r, 0x7F, sizeof(r));
  std::strcpy(r.path, "/tmp/pose.cal");
  p.FillWriteOptions(&r);
  EXPECT_STREQ(r.rootName, "Orvane");
  EXPECT_STREQ(r.path, "/tmp/pose.cal");
  EXPECT_EQ(r.bWithIntrinsic, 0);
  EXPECT_EQ(r.bSymmetricFrustrum, 1);
  EXPECT_EQ(r.bClearedDistorsion, 1);
  EXPECT_EQ(r.bTransposed, 0);

  // A root name that fills all 72 bytes reaches the request terminated, never running over.
  std::memset(p.rootName, 'r', sizeof(p.rootName));
  p.FillWriteOptions(&r);
  EXPECT_EQ(std::string(r.rootName), std::string(71, 'r'));
  p.FillWriteOptions(nullptr);  // nothing to fill, no crash
}

TEST(ServerParams, NciValidNeedsEveryPortAndTimeOut) {
  SLWNciParam n;
  n.bigDataRate = 9;
  n.SetDefaults();
  EXPECT_EQ(n.uidCore, -1);
  EXPECT_EQ(n.tmWaitIntern, 15000u);
  EXPECT_EQ(n.tmWaitNetwork, 15000u);
  EXPECT_EQ(n.tmWaitForCore, 5000u);
  EXPECT_EQ(n.tmCyclicWait, 2000u);
  EXPECT_EQ(n.bigDataRate, 0u);
  EXPECT_EQ(n.IsValid(), 0);
  // Core id 0 is the lowest valid one; together with the two ports it completes the record, as the
  // time-outs already have defaults.
  n.uidCore = 0;
  n.port = 4000;
  n.NIIport = 4001;
  EXPECT_EQ(n.IsValid(), 1);
  // The loop walks over pointers to members and zeroes one time-out in a fresh copy each time, so
  // no failure can be hidden by an earlier one.
  for (uint32_t SLWNciParam::*t : {&SLWNciParam::tmWaitIntern, &SLWNciParam::tmWaitNetwork,
                                   &SLWNciParam::tmWaitForCore, &SLWNciParam::tmCyclicWait}) {
    SLWNciParam c = n;
    c.*t = 0;
    EXPECT_EQ(c.IsValid(), 0);
  }
  SLWNciParam c = n;
  c.NIIport = 0;
  EXPECT_EQ(c.IsValid(), 0);
}

TEST(ServerParams, SerialPortNeedsANameRateAndBits) {
  SLWSerialPortParam s;
  EXPECT_EQ(s.baudRate, 19200u);
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.tmOutRead, 1000u);
  EXPECT_EQ(s.IsValid(), 0);  // no port name
  std::strcpy(s.port, "COM3");
  EXPECT_EQ(s.IsValid(), 1);
  s.dataBits = 0;
  EXPECT_EQ(s.IsValid(), 0);
  // The reset also drops the port name, so a caller must set it again before the record can be
  // used.
  s.SetDefaults();
  EXPECT_EQ(s.port[0], '\0');
  EXPECT_EQ(s.dataBits, 8);
}

}  // namespace
}  // namespace lw
