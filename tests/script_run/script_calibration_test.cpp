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
#include <algorithm>
#include <iostream>
#include <vector>
#include <string>

namespace {

// The rig's first projector, as the export's calibration list names it (the compound the
// calibration makes is numbered at run time).
constexpr const char* kDisplay = "D1 Rig proj 1 (LWR5200)";

// Runs the script through lumacore_script and gives what it printed.
std::string RunScript(const std::string& script, const std::string& data) {
  const std::string command = std::string(LW_SCRIPT_RUN_PATH) + " " + script + " " + data + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) output += "(exit status " + std::to_string(status) + ")\n";
  return output;
}

// The tasks that show a file through a presenter on a display and take the show down again: the
// presenter rests at step 1 until the script has chosen what it shows and starts it, and rests
// there again once it is stopped.
std::string PresenterTasks(const std::string& file, const std::string& display) {
  const std::string object = "type=\"behaviour\" subtype=\"presenter\" name=\"show\"";
  return "<task " + object + " action=\"create\"/>\n<task " + object +
         " state=\"validate\" action=\"wait\"/>\n<task " + object +
         " state=\"validate\" action=\"configure\"><source tDevice=\"file\" file=\"" + file +
         "\"/><target tDevice=\"sd\" name=\"" + display + "\"/></task>\n<task " + object +
         " action=\"start\"/>\n<task type=\"timer\" subtype=\"sleep\" action=\"execute\">"
         "<param duration=\"3000\"/></task>\n<task " + object + " action=\"stop\"/>\n<task " +
         object + " state=\"validate\" action=\"wait\"/>\n<task " + object +
         " action=\"destroy\"/>\n";
}

// A small picture for the presenter's playlist (a binary PPM, two by two, red).
std::string WritePicture(const std::string& base) {
  const std::string path = base + "/red.ppm";
  std::ofstream picture(path, std::ios::binary);
  picture << "P6\n2 2\n255\n";
  for (int i = 0; i < 4; ++i) picture << '\xff' << '\0' << '\0';
  return path;
}

// A presenter the script creates on the rig waits at step 1 for the script: the script chooses
// the file and the display, starts the show, stops it and destroys the presenter; every task
// ends well (no calibration is needed: the display's own default compound corrects it).
TEST(ScriptCalibration, AScriptShowsAFileThroughAPresenterAndStopsIt) {
  char pattern[] = "/tmp/lw-script-present-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  const std::string script = base + "/present.xml";
  std::ofstream(script) << "<Orvane>\n" + PresenterTasks(WritePicture(base), kDisplay) +
                               "</Orvane>\n";
  setenv("LW_RIG", "default", 1);
  const std::string output = RunScript(script, base + "/data");
  std::cout << output;
  EXPECT_NE(output.find("\" successful processed"), std::string::npos) << output;
  EXPECT_EQ(output.find("outcome -1"), std::string::npos) << output;
  EXPECT_NE(output.find("finished, outcome 1, code 0\n"), std::string::npos) << output;
  std::error_code ignored;
  if (getenv("LW_TEST_KEEP") == nullptr) std::filesystem::remove_all(base, ignored);
}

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

// The unattended run of an installation: the script calibrates the rig, saves the set,
// exports the calibrated display through the export's own interaction (configured and started by
// the script: format, folder, name and the display picked in the export's calibration list) as a
// warp/blend file and as an MPCDI package, and shows a picture on the calibrated display through
// a presenter. Nobody answers an interaction; the program prints the script's progress history
// as the front end reads it.
TEST(ScriptCalibration, AScriptCalibratesAndExportsTheResultInTwoFormats) {
  char pattern[] = "/tmp/lw-script-export-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  const std::string marker = base + "/marker.txt";
  std::ofstream(marker) << "the script's last task";
  const std::string out = base + "/out";
  std::filesystem::create_directories(out);
  const std::string display = "tDevice=\"sd\" name=\"" + std::string(kDisplay) + "\"";
  const auto exportTasks = [&](const std::string& name, const std::string& format) {
    const std::string object = "type=\"behaviour\" subtype=\"export\" name=\"" + name + "\"";
    return "<task " + object + " action=\"create\"/>\n<task " + object +
           " state=\"interact.export\" action=\"wait\"/>\n<task " + object +
           " state=\"exportconfig\" action=\"configure\"><param tConvert=\"" + format +
           "\" path=\"" + out + "\" name=\"" + name + "\"/><display " +
           display + "/></task>\n<task " + object + " action=\"start\"/>\n<task " + object +
           " state=\"finished\" action=\"wait\"/>\n";
  };
  const std::string script = base + "/calibrate_export_present.xml";
  std::ofstream(script)
      << "<Orvane>\n"
         "<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"rig\" action=\"create\">"
         "<param interactLevel=\"minimal\"/></task>\n"
         "<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"rig\" state=\"finished\" "
         "action=\"wait\"/>\n"
         "<task type=\"file\" subtype=\"lws\" action=\"save\"><param file=\"rig.lws\"/></task>\n" +
             exportTasks("rig_lbx", "lbx") + exportTasks("rig_mpcdi", "MPCDI v1") +
             PresenterTasks(WritePicture(base), kDisplay) +
             "<task type=\"file\" action=\"transfer\"><from file=\"" + marker +
             "\"/><to file=\"done.txt\"/></task>\n"
             "</Orvane>\n";
  setenv("LW_RIG", "default", 1);
  const std::string output = RunScript(script, base + "/data");
  std::cout << output;
  EXPECT_NE(output.find("\" successful processed"), std::string::npos) << output;
  std::error_code ignored;
  EXPECT_GT(std::filesystem::file_size(base + "/data/rig.lws", ignored), 1000u) << output;
  // Every task ended well: the history the program printed holds no failed task, and its last
  // record is the script's end without an error.
  EXPECT_EQ(output.find("outcome -1"), std::string::npos) << output;
  EXPECT_NE(output.find("finished, outcome 1, code 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("history: task 5 done, outcome 0, code 0: task type=\"behaviour\" "
                        "subtype=\"export\" name=\"rig_lbx\" state=\"exportconfig\" "
                        "action=\"configure\""),
            std::string::npos)
      << "the export took the script's format, folder and display\n" << output;
  // Both exports wrote their files into the script's folder.
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(out, ignored)) {
    if (entry.is_regular_file() && entry.file_size() > 1000) {
      written.push_back(entry.path().filename().string());
    }
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written.size(), 2u) << output;
  EXPECT_TRUE(!written.empty() && written.front().rfind("rig_lbx", 0) == 0) << written.size();
  EXPECT_TRUE(written.size() > 1 && written.back() == "rig_mpcdi.mpcdi") << written.size();
  EXPECT_TRUE(std::filesystem::exists(base + "/data/done.txt")) << "the script ran to its end";
  if (getenv("LW_TEST_KEEP") == nullptr) std::filesystem::remove_all(base, ignored);
}

}  // namespace
