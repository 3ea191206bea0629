/*
 * Stores a model mesh in one binary file and loads it back. Writer and reader go through the same
 * sequence of tag, header, parts, indices and vertices, so a change to one needs the same change
 * in the other. Entries are copied as raw memory, which ties the file to the record layouts. The
 * reader checks each count against the file size and the ranges at the end, and clears the mesh on
 * any error.
 */
#include "core/imaging/model3d/mesh_cache_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/runtime/files/atomic_file.h"

namespace lw {
namespace {

constexpr char kTag[5] = {'x', '8', '6', 0, 0};

template <typename T>
bool WriteBlock(FILE* f, const SLWArray<T>& array) {
  const int32_t count = array.count;
  if (std::fwrite(&count, 4, 1, f) != 1) return false;
  // An empty array is its count alone; its data pointer is not touched.
  if (count <= 0) return true;
  return std::fwrite(array.data, sizeof(T), static_cast<size_t>(count), f) ==
         static_cast<size_t>(count);
}

// 0 done, else the error number.
template <typename T>
int ReadBlock(FILE* f, SLWArray<T>* array) {
  int32_t count = 0;
  if (std::fread(&count, 4, 1, f) != 1) return 16;
  array->count = 0;
  if (count <= 0) return 0;
  // Compare with what is left of the file before allocating, so that a forged count cannot ask
  // for gigabytes.
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return 16;
  const long end = std::ftell(f);
  if (end < 0 || std::fseek(f, here, SEEK_SET) != 0) return 16;
  // The product is taken in 64 bits: a count of 0x7FFFFFFF with 24-byte vertices is about 51 GB
  // and would wrap in 32 bits, passing the test.
  if (static_cast<uint64_t>(end - here) < uint64_t{sizeof(T)} * static_cast<uint32_t>(count)) {
    return 16;
  }
  if (array->Resize(count) != 1) return 43;
  if (std::fread(array->data, sizeof(T), static_cast<size_t>(count), f) !=
      static_cast<size_t>(count)) {
    return 16;
  }
  return 0;
}

int ReadMesh(FILE* f, SLWModelMesh* mesh) {
  char tag[5];
  if (std::fread(tag, 1, 5, f) != 5) return 16;
  // Four characters include the first zero byte, so a longer word beginning with x86 is another
  // tag.
  if (std::strncmp(tag, "x86", 4) != 0) return 13;
  if (std::fread(&mesh->header, sizeof(mesh->header), 1, f) != 1) return 16;
  int err = ReadBlock(f, &mesh->parts);
  if (err == 0) err = ReadBlock(f, &mesh->indices);
  if (err == 0) err = ReadBlock(f, &mesh->vertices);
  // Parts refer to indices and vertices, so ranges can be checked only when all three arrays are
  // in.
  if (err == 0 && !mesh->RangesValid()) err = 16;
  return err;
}

}  // namespace

int WriteMeshCacheFile(const SLWModelMesh* mesh, const char* path) {
  if (mesh == nullptr || path == nullptr || path[0] == 0) return 0;
  AtomicFile file(path);
  FILE* f = file.stream();
  if (f == nullptr) return 0;
  const bool written = std::fwrite(kTag, 1, 5, f) == 5 &&
                       std::fwrite(&mesh->header, sizeof(mesh->header), 1, f) == 1 &&
                       WriteBlock(f, mesh->parts) && WriteBlock(f, mesh->indices) &&
                       WriteBlock(f, mesh->vertices);
  // Commit runs only after every block was written; otherwise the old file stays.
  return written && file.Commit() ? 1 : 0;
}

int ReadMeshCacheFile(SLWModelMesh* mesh, const char* path, int* err) {
  int error = 0;
  if (mesh == nullptr) {
    error = 5;
  } else {
    mesh->Clear();
    if (path == nullptr || path[0] == 0) {
      error = 5;
    } else if (std::unique_ptr<FILE, int (*)(FILE*)> f(OpenForReading(path), &std::fclose);
               f == nullptr) {
      error = 16;
    } else {
      error = ReadMesh(f.get(), mesh);
    }
    if (error != 0) mesh->Clear();
  }
  if (err != nullptr) *err = error;
  return error == 0 ? 1 : 0;
}

}  // namespace lw
