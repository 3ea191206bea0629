#pragma once
// A playlist context on a temporary folder, for the playlist tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/presentation/playlist_document.h"
#include "core/runtime/playlist/playlist_items.h"
#include "platform/os/utf_text.h"

namespace lw {

class PlaylistFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lw_playlist_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern + "/";
    ASSERT_EQ(context_.Open(1), 1);
  }
  void TearDown() override {
    context_.Close();
    std::filesystem::remove_all(folder_);
  }

  // A file of the given bytes in the folder; its full path.
  std::string Touch(const std::string& name, const std::string& bytes = "x") {
    std::ofstream(folder_ + name, std::ios::binary) << bytes;
    return folder_ + name;
  }
  std::u16string Folder() const { return lwos::Utf8ToUtf16(folder_); }

  // Applies an edit document of the given operation elements; ApplyEditDocument's result.
  int Apply(const std::string& operations, int32_t* changes = nullptr) {
    EXPECT_TRUE(context_.docEdit->LoadXml("<orvane><playlist><settings/>" + operations +
                                          "</playlist></orvane>"));
    int32_t count = 0;
    const std::u16string folder = Folder();
    const int result = context_.ApplyEditDocument(&count, folder.c_str(), nullptr);
    if (changes != nullptr) *changes = count;
    return result;
  }

  // The entry ids of the playlist document in order.
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (const lwos::xml::Node& entry :
         context_.docPlaylist->SelectNodes("orvane/playlist/items/item")) {
      ids.push_back(LWRunTimeEnvironement::PlaylistNumber<int32_t>(entry, "id").value_or(-1));
    }
    return ids;
  }

  std::string folder_;
  SLWPlaylistContext context_;
};

}  // namespace lw
