// A calibration run by a script on the default virtual rig (two projectors side by side): the
// core loaded as a host loads it, a script host started for the script, which creates the
// calibration without interaction, waits until it has ended, saves the calibration set into the
// data folder and loads it again. The host only watches. It takes minutes (label calibration).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(ScriptCalibration, AScriptCalibratesTheRigAndSavesTheSet) {
  char pattern[] = "/tmp/lw-script-calibration-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  const std::string script = base + "/calibrate.xml";
  std::ofstream(script)
      << "<Orvane>\n"
         "<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"rig\" action=\"create\">"
         "<param interactLevel=\"minimal\"/></task>\n"
         "<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"rig\" state=\"finished\" "
         "action=\"wait\"/>\n"
         "<task type=\"file\" subtype=\"lws\" action=\"save\"><param file=\"rig.lws\"/></task>\n"
         "<task type=\"file\" subtype=\"lws\" name=\"rig\" action=\"load\"><param "
         "file=\"rig.lws\"/></task>\n"
         "</Orvane>\n";
  setenv("LW_RIG", "default", 1);
  const std::string command =
      std::string(LW_SCRIPT_RUN_PATH) + " " + script + " " + base + "/data 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("\" successful processed"), std::string::npos) << output;
  std::error_code ignored;
  EXPECT_GT(std::filesystem::file_size(base + "/data/rig.lws", ignored), 1000u) << output;
  if (getenv("LW_TEST_KEEP") == nullptr) std::filesystem::remove_all(base, ignored);
}

}  // namespace
