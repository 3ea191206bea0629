/*
 * Drives the calibration file actions through a running server on a test core, and the multipart
 * splitter directly. The helpers build complete requests with a matching Content-Length; the tests
 * then compare the answer with what reached the core or the exchange folder. An accepted action
 * answers with a redirect, a refused one with status 200 and an error page, so refusals are mostly
 * recognised by the page's text or by what did not change.
 */
#include "core/network/http/http_calib_requests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/network/http/http_test_support.h"

namespace lw {
namespace {

using httptest::Exchange;
using httptest::Header;
using httptest::Server;
using httptest::TestCore;

// An answer without a line end is returned whole, as find then gives npos.
std::string StatusLine(const std::string& answer) {
  return answer.substr(0, answer.find("\r\n"));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The Host value "h" comes back in the redirect's Location, which the load test checks.
std::string FormPost(const std::string& body) {
  return "POST /calib?page=calibinfo.htm HTTP/1.1\r\nHost: h\r\nContent-Type: "
         "application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The file's part comes first and the button's part last. With closed false only the button's part
// stays open and is lost, so the file is read but no operation is found.
std::string Upload(const std::string& fileName, const std::string& type, const std::string& data,
                   bool closed = true) {
  std::string body =
      "--AaB03x\r\nContent-Disposition: form-data; name=\"filedata\"; filename=\"" + fileName +
      "\"\r\nContent-Type: " + type + "\r\n\r\n" + data +
      "\r\n--AaB03x\r\nContent-Disposition: form-data; name=\"upload\"\r\n\r\nupload "
      "file\r\n";
  if (closed) body += "--AaB03x--\r\n";
  return "POST /calib?page=calibinfo.htm HTTP/1.1\r\nContent-Type: multipart/form-data; "
         "boundary=AaB03x\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The core is declared before the server that holds its address, so it is built first and
// destroyed last.
class CalibRequests : public ::testing::Test {
 protected:
  std::filesystem::path Data() const { return core.root / "data"; }
  TestCore core;
  Server server{&core};
};

TEST_F(CalibRequests, LoadHandsAFileOfTheExchangeFolderToTheFrontEnd) {
  const std::string answer = Exchange(server.port, FormPost("file=a.lws&load=load+file"));
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 301 MOVED");
  EXPECT_EQ(Header(answer, "Location"), "http://h/calibinfo.htm");
  EXPECT_EQ(core.defaultName, Data().string() + "/a.lws");
  ASSERT_EQ(core.notices.size(), 1u);
  EXPECT_EQ(core.notices[0], ELWFrontendNotice::kLoadPreset);
  SLWLastRemoteRequest last;
  ASSERT_EQ(core.services.GetLastRequest(&last, 1000), 1);
  EXPECT_EQ(last.state, 1);
  EXPECT_EQ(last.kind, 1) << "a load is remembered as the last request";
  EXPECT_NE(last.arrival.wYear, 0);
  // Covers three things at once: a plus sign decoded to a space, an extension in upper case and an
  // operation key without a value. Position 9 is where the status code begins after "HTTP/1.1 ".
  EXPECT_EQ(Exchange(server.port, FormPost("file=my+set.LWE&load")).find("301"), 9u);
  EXPECT_EQ(core.defaultName, Data().string() + "/my set.LWE");

  // The first two bodies fail on the file kind, the other four on a folder in the name: an escaped
  // slash, a backslash, an absolute path and a drive letter.
  for (const char* body :
       {"file=a.txt&load=load", "file=a.lwx&load", "file=..%2Fa.lws&load", "file=..\\a.lws&load",
        "file=%2Fetc%2Fa.lws&load", "file=c:a.lws&load"}) {
    const std::string refused = Exchange(server.port, FormPost(body));
    EXPECT_EQ(StatusLine(refused), "HTTP/1.1 200 OK") << body;
    EXPECT_NE(refused.find("\"<EM>Error</EM>\""), std::string::npos) << body;
  }
  // The two notices are those of the two accepted loads above.
  EXPECT_EQ(core.notices.size(), 2u) << "nothing refused reached the front end";
  EXPECT_NE(Exchange(server.port, FormPost("load=load")).find("Reqired parameter missing."),
            std::string::npos);
  // A file name without an operation key ends in the default branch.
  EXPECT_NE(Exchange(server.port, FormPost("file=a.lws")).find("Parameter doesn't fit the action."),
            std::string::npos);
}

TEST_F(CalibRequests, DeleteRemovesOnlyFilesOfTheExchangeFolder) {
  std::ofstream(Data() / "gone.lws") << "x";
  // Lies one level above the exchange folder, where each of the refused names below would lead if
  // its folder part were accepted.
  std::ofstream(core.root / "x.lws") << "keep";
  EXPECT_EQ(StatusLine(Exchange(server.port, FormPost("file=gone.lws&deletefile=delete"))),
            "HTTP/1.1 301 MOVED");
  EXPECT_FALSE(std::filesystem::exists(Data() / "gone.lws"));
  for (const char* body :
       {"file=..\\x.lws&deletefile", "file=..%2Fx.lws&deletefile", "file=..%5Cx.lws&deletefile"}) {
    EXPECT_EQ(StatusLine(Exchange(server.port, FormPost(body))), "HTTP/1.1 200 OK") << body;
  }
  EXPECT_TRUE(std::filesystem::exists(core.root / "x.lws"));
  // The name is acceptable here; it is the removal that fails, as there is no such file.
  EXPECT_EQ(StatusLine(Exchange(server.port, FormPost("file=missing.lws&deletefile"))),
            "HTTP/1.1 200 OK");
}

TEST_F(CalibRequests, SaveAndClearSendTheirRequests) {
  // With an empty name the server makes up one holding the date and time, so the checks below
  // compare just its beginning and its length.
  EXPECT_EQ(StatusLine(Exchange(server.port, FormPost("file=&save=save+calibration"))),
            "HTTP/1.1 301 MOVED");
  ASSERT_EQ(core.requests.size(), 1u);
  const std::string path = core.requests[0].path;
  EXPECT_EQ(path.rfind(Data().string() + "/LWSet_Xml_", 0), 0u) << path;
  EXPECT_EQ(path.size(),
            Data().string().size() + 1 + std::string("LWSet_Xml_yymmdd_hhmmss.lws").size());
  EXPECT_EQ(core.requests[0].category, 11);
  Exchange(server.port, FormPost("file=night&save=save"));
  // The extension is added to a bare name.
  EXPECT_EQ(std::string(core.requests[1].path), Data().string() + "/night.lws");
  EXPECT_NE(Exchange(server.port, FormPost("file=..%2Fnight&save=save")).find("\"<EM>Error</EM>\""),
            std::string::npos);
  // The refused name sent no request, so the count stays at the two saves.
  EXPECT_EQ(core.requests.size(), 2u);

  EXPECT_EQ(StatusLine(Exchange(server.port, FormPost("deleteall=delete+all"))),
            "HTTP/1.1 301 MOVED");
  ASSERT_EQ(core.requests.size(), 3u);
  EXPECT_EQ(core.requests[2].category, 18);
  EXPECT_EQ(core.requests[2].code, 18);
  EXPECT_EQ(core.requests[2].fFlags, 11u);
  EXPECT_FALSE(core.waited[2]) << "clearing is not waited for";
  SLWLastRemoteRequest last;
  ASSERT_EQ(core.services.GetLastRequest(&last, 1000), 1);
  EXPECT_EQ(last.kind, 2) << "deleting everything is remembered as the last request";
}

TEST_F(CalibRequests, UploadsAreStoredWholeUnderTheirBareName) {
  // The length is given because the zero byte inside would otherwise end the text; 26 is the 25
  // bytes written out plus the literal's own closing zero. The line "--AaB0" is shorter than the
  // boundary and must stay part of the data.
  const std::string bytes("line 1\r\n--AaB0\r\n\0binary\r\n", 26);
  EXPECT_EQ(StatusLine(Exchange(server.port,
                                Upload("C:\\calib\\set1.lws", "application/octet-stream", bytes))),
            "HTTP/1.1 301 MOVED");
  EXPECT_EQ(ReadFile(Data() / "set1.lws"), bytes);
  // The folders are cut off and not refused: the file lands in the exchange folder under its last
  // name part.
  EXPECT_EQ(StatusLine(Exchange(server.port, Upload("../../up.lwx", "text/plain", "abc"))),
            "HTTP/1.1 301 MOVED");
  EXPECT_EQ(ReadFile(Data() / "up.lwx"), "abc");
  EXPECT_FALSE(std::filesystem::exists(core.root / "up.lwx"));
  // The type a browser gives ".lws" files on this platform.
  EXPECT_EQ(StatusLine(Exchange(server.port, Upload("b.lws", "image/x-lws", "b"))),
            "HTTP/1.1 301 MOVED");
  EXPECT_EQ(ReadFile(Data() / "b.lws"), "b");

  // In order: a media type that is not accepted, an extension without a kind, a name that is empty
  // once its folder is cut off, and two dots, which have no slash to cut at and fail the folder
  // check.
  const struct {
    const char* name;
    const char* type;
    const char* error;
  } refused[] = {
      {"set2.lws", "application/xml", "Undefined error."},
      {"set2.exe", "application/octet-stream", "Undefined error."},
      {"dir\\", "application/octet-stream", "Parameter doesn't fit the action."},
      {"..", "application/octet-stream", "Undefined error."},
  };
  for (const auto& r : refused) {
    const std::string answer = Exchange(server.port, Upload(r.name, r.type, "data"));
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK") << r.name;
    EXPECT_NE(answer.find(r.error), std::string::npos) << r.name << answer;
  }
  EXPECT_FALSE(std::filesystem::exists(Data() / "set2.lws"));
  // Without a closing boundary line no part is complete.
  std::ofstream(Data() / "old.lws") << "old";
  const std::string open = Exchange(server.port, Upload("old.lws", "text/plain", "new", false));
  EXPECT_NE(open.find("\"<EM>Error</EM>\""), std::string::npos);
  // The old content shows that the refused upload did not touch the existing file.
  EXPECT_EQ(ReadFile(Data() / "old.lws"), "old");
  // A client that goes away mid-upload changes nothing either.
  {
    const int fd = nettest::ConnectLoopback(SOCK_STREAM, server.port);
    const std::string request = Upload("old.lws", "text/plain", std::string(100000, 'n'));
    // The header announces the full length but only half of the request is sent before the
    // connection closes, so the body never becomes complete.
    httptest::SendText(fd, request.substr(0, request.size() / 2));
    ::close(fd);
  }
  // A further exchange shows that the server still answers after the broken upload, before the
  // file is looked at.
  EXPECT_EQ(StatusLine(Exchange(server.port, "GET /nothing HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");
  EXPECT_EQ(ReadFile(Data() / "old.lws"), "old");
  // No boundary in the Content-Type: nothing to split.
  const std::string noBoundary =
      "POST /calib?page=calibinfo.htm HTTP/1.1\r\nContent-Type: multipart/form-data\r\n"
      "Content-Length: 4\r\n\r\nabcd";
  // The parts list stays empty without a boundary, which is reported as a missing parameter.
  EXPECT_NE(Exchange(server.port, noBoundary).find("Reqired parameter missing."),
            std::string::npos);
}

TEST(MultipartBody, PartsRunBetweenBoundaryLines) {
  // The first part uses CR LF and quoted values. The second begins at a boundary in the other
  // case, with bare line feeds, header names in lower case and an unquoted name. The last part has
  // no boundary line after it and is dropped.
  const std::string body =
      "preamble\r\n--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\none\r\n--B\n"
      "content-disposition: form-data; name=b; file=\"x.lws\"\ncontent-type: text/plain\n\ntwo\n"
      "--b--\r\nepilogue\r\n--b\r\nContent-Disposition: form-data; name=\"open\"\r\n\r\nlost";
  std::vector<SLWMultipartPart> parts;
  ASSERT_EQ(SplitMultipartBody(body.data(), body.size(), &parts, "b", 1), 1);
  // The epilogue between "--b--" and the next boundary line counts as a part too.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].dispositionKind, 3);
  EXPECT_EQ(std::string(parts[0].fieldName, parts[0].fieldNameLength), "a");
  EXPECT_EQ(std::string(parts[0].data, parts[0].dataLength), "one");
  EXPECT_EQ(std::string(parts[1].fieldName, parts[1].fieldNameLength), "b");
  EXPECT_EQ(std::string(parts[1].fileName, parts[1].fileNameLength), "x.lws");
  EXPECT_EQ(parts[1].contentType, ELWHttpContentType::kTextPlain);
  EXPECT_EQ(std::string(parts[1].data, parts[1].dataLength), "two");
  // The epilogue has no colon and no empty line, so it is read as an unknown header and gives a
  // part without disposition or data.
  EXPECT_EQ(parts[2].dispositionKind, 0);
  EXPECT_EQ(SplitMultipartBody(body.data(), body.size(), nullptr, "b", 1), 0);
  // A missing boundary gives 0 just as a missing list does.
  EXPECT_EQ(SplitMultipartBody(body.data(), body.size(), &parts, nullptr, 0), 0);
}

}  // namespace
}  // namespace lw
