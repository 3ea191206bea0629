// The media information of playlist entries through the installed media-information library.
#include "core/presentation/media_info.h"

#include <string>

#include "core/presentation/playlist_test_support.h"

namespace lw {
namespace {

using MediaInformation = PlaylistFolder;

// A 3 x 2 grey PNG.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00"
    "\x00\x02\x08\x00\x00\x00\x00\xb8\x1f\x39\xc6\x00\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63"
    "\x60\x80\x00\x00\x00\x08\x00\x01\xb7\x58\x73\x95\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
    "\x60\x82",
    68);

// Both items go through Apply, so the metadata is checked where a playlist change writes it, not
// by a direct call. The first assertion stops the test early when the library is absent, since the
// later attributes depend on it.
TEST_F(MediaInformation, InsertedAndRefreshedEntriesDescribeTheirStreams) {
  ASSERT_EQ(LoadMediaInfoLibrary(), 1) << "libmediainfo is installed with the system";
  Touch("grey.png", kPng);
  ASSERT_EQ(Apply("<item tOperation='0' tClass='0' filename='grey.png'/>"), 1);
  // The handle appears at the first write of metadata, so a null one here would mean that the
  // insert never reached the library.
  ASSERT_NE(context_.hMediaInfo, nullptr);
  lwos::xml::Node entry;
  ASSERT_EQ(context_.GetItemNodeById(&entry, 0), 1);
  EXPECT_EQ(entry.Attribute("imageCount"), "1");
  EXPECT_EQ(entry.Attribute("videoCount"), "0");
  EXPECT_EQ(entry.Attribute("audioCount"), "0");
  EXPECT_EQ(entry.Attribute("imageFormatList"), "PNG");
  const lwos::xml::Node image = entry.SelectSingleNode("image");
  ASSERT_TRUE(image);
  EXPECT_EQ(image.Attribute("iStream"), "0");
  EXPECT_EQ(image.Attribute("width"), "3");
  EXPECT_EQ(image.Attribute("height"), "2");
  EXPECT_EQ(image.Attribute("format"), "PNG");

  // The refreshed entry is looked up under id 1. One image child there shows that the stream
  // elements did not pile up.
  ASSERT_EQ(Apply("<item tOperation='4' id='0'/>"), 1);
  ASSERT_EQ(context_.GetItemNodeById(&entry, 1), 1);
  EXPECT_EQ(entry.SelectNodes("image").size(), 1u) << "the streams are written anew";

  EXPECT_EQ(QueryMediaInfoText(nullptr, u"Duration", 0, 0), u"Unable to load MediaInfo.dll");
  // The entry is valid here, so the missing path alone gives 0.
  EXPECT_EQ(WriteMediaInformation(&context_, nullptr, entry), 0);
  EXPECT_EQ(WriteMediaInformation(&context_, u"/no/such/file.png", entry), 0);
}

}  // namespace
}  // namespace lw
