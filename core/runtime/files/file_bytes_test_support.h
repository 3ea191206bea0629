#pragma once
// Whole files as bytes, for tests that write a file, let the code under test read or rewrite
// it, and compare.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace lw::testing {

// The bytes of a file; empty when it cannot be read.
inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the bytes as the whole file.
inline void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace lw::testing
