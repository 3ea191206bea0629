// Writer and reader of LWContentSpaces.ini, and the search for the file and for the spaces'
// model files.
#include "core/api/calibset/content_spaces_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "core/api/startup/config_file_search.h"
#include "core/api/startup/frontend_object.h"
#include "core/calibset_xml/content_space_record.h"
#include "core/imaging/model3d/content_space_xml.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/file_names.h"
#include "platform/os/utf_text.h"
#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

// The UTF-16 twin of kContentSpacesFileName, needed by the search functions. The two must stay
// equal, since the tests look for the file under the narrow name.
constexpr char16_t kContentSpacesFileNameW[] = u"LWContentSpaces.ini";

// Line ends are plain LF in these pieces; BuildContentSpacesFile converts them at the end. The
// loader selects /Orvane, so the root element cannot be renamed here alone.
constexpr std::string_view kHeader =
    "<?xml version=\"1.0\"?>\n<Orvane>\n  <File version=\"1.0.0\" />\n\n";
constexpr std::string_view kFooter = "</Orvane>\n";

// The fixed comment behind the root element; it documents the format for people who edit the
// file by hand.
constexpr std::string_view kComment = R"(<!--
  <ContentSpace  Name="name string" >
    <Common width="in px" height="in px" typ="1 or 2" />
    <Model3D  Name="full filename" tForceCullMode="0" fCreateMesh="23" >
      <PosScale  X="1.0" Y="1.0" Z="1.0" />
      <BasePoint X="0.0" Y="0.0" Z="0.0" />
      <SubMesh  Name="mesh name" index="mesh index" />
      ...
    </Model3D>
    <ModelPoseParameter3D>
      <Resolution width="in px" height="in px" typ="1" bFixLookAt="0" bReadable="1" >
        <EyePoint X="in mm" Y="in mm" Z="in mm" />
        <Rotation X="in grad" Y="in grad" Z="in grad" />
        <Addon    fovX="in grad" fovRatio="1.0" />
      </Resolution>
    </ModelPoseParameter3D>
  </ContentSpace>

  ContentSpace typ:
                    [1] : 3d model texture coordinates
                    [2] : model pose parameter
    Model3D
      tForceCullMode:
                      [0] : use cull mode of the file
                      [1] : no cull mode
                      [2] : clockwise cull mode
                      [3] : counter clockwise cull mode
      fCreateMesh: bit flag to define additional create conditions
                   [bit 0] : all vertices should pretransformed by its tranformation matrices
                   [bit 1] : the root transformation should not be used
                   [bit 2] : the texture coordinates should be normalized
                   [bit 3] : the u texture coordinate should be inverted
                   [bit 4] : the v texture coordinate should be inverted
      SubMesh:
               optinal definition, what sub mesh inside the 3D model should be used
               If no SubMesh entry, all sub meshes will be used.
    ModelPoseParameter3D
      typ:
           [0] : standard representation ( EyePoint; ViewDir; DevX; DevY; ViewSize; Center)
           [1] : roll, pitch yaw fov representation ( EyePoint; Rotation; Addon, fovX, fovRatio;)
      bFixLookAt: (should always 0)
                  [0] : a fix look look at point will be assumed
                  [1] : a look at direction vector will be assumed
      bReadable:
                 [0] : values are stored as lossless bitfield
                 [1] : values are stored as floating point integer values
      Addon
        fovRatio : additonal ratio to determine field of view y
                   fovY will be calcuated from fovX scaled with height/width*fovRatio
-->
)";

// A path the file search does not look up: absolute, or with a drive colon.
bool IsRootedPath(std::string_view path) {
  // "/a/b.ini", "\b.ini" and "C:b.ini" count as rooted, "sub/b.ini" does not. A colon counts at
  // any position. The empty test comes first because front() must not be called on an empty
  // string.
  return !path.empty() &&
         (path.front() == '/' || path.front() == '\\' || path.find(':') != std::string_view::npos);
}

// Where the writer puts the file.
std::string WriterTarget(SLWFrontendObject* object, const char16_t* given, int* err) {
  std::string path;
  if (given == nullptr || given[0] == 0) {
    path = SearchConfigFile(object, 2, kContentSpacesFileNameW, err);
  } else {
    const std::string text = lwos::Utf16ToUtf8(given);
    // A rooted path is used only if the file can be read already. A new absolute path is not
    // created: it yields an empty string here and ends at the default target, as does a relative
    // name that the search does not find.
    path = IsRootedPath(text) ? (IsReadableFile(text.c_str()) ? text : std::string())
                              : SearchConfigFile(object, 1, given, err);
  }
  return !path.empty() ? path : ConfigFileTarget(object, kContentSpacesFileNameW);
}

// The part of a model file name that the search looks up.
std::string FilePart(const std::string& name) {
  // "/gone/hall.obj" and "C:\gone\hall.obj" both become "hall.obj". The colon is tried only when
  // there is no slash of either kind, as in "C:hall.obj". A name without any separator is returned
  // unchanged.
  size_t cut = name.find_last_of("/\\");
  if (cut == std::string::npos) cut = name.rfind(':');
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Model file names become the files found; a kind-1 space whose file is not found is dropped,
// a kind-2 space keeps an empty name.
void ResolveModelFiles(SLWFrontendObject* object, SLWContentSpaceList* list) {
  std::string extension;
  // The extension is copied and the lock released at once, so the disk searches below run without
  // it. If the lock is not obtained, the search goes on with an empty extension. The list itself
  // needs no lock, because it still belongs to the loader alone.
  if (object->lock.Lock(false, kInfiniteTimeout) == kStatusDone) {
    extension = object->registryPathExtension;
    object->lock.Unlock();
  }
  SLWContentSpaceNode* node = list->spaces.head;
  while (node != nullptr) {
    // Taken before the node is examined, since Remove below may end the node's life.
    SLWContentSpaceNode* next = node->next;
    char* model = node->space.model.name;
    // strnlen keeps the read inside the field even if the name has no terminating zero.
    const std::string name(model, strnlen(model, sizeof node->space.model.name));
    // No name means nothing to search for, so such a space is kept as it is. A name of one blank
    // is not empty: it is searched for like a file name, and a texture space that never got its
    // model is dropped that way.
    bool found = name.empty() || (IsRootedPath(name) && IsReadableFile(name.c_str()));
    if (!found) {
      char* path = nullptr;
      uint32_t length = 0;
      int ignored = 0;
      const std::string part = FilePart(name);
      if (object->SearchFileA(1, part.c_str(), extension.c_str(), &path, &length, &ignored,
                              kInfiniteTimeout) == kStatusDone &&
          length < sizeof node->space.model.name) {
        // The length test leaves room for at least one byte after the path, and clearing the field
        // first makes that byte the terminating zero and removes the rest of a longer old name.
        std::memset(model, 0, sizeof node->space.model.name);
        std::memcpy(model, path, length);
        found = true;
      }
      // Runs whether or not the search succeeded; free accepts the null pointer that path starts
      // with.
      std::free(path);
    }
    if (!found) {
      if (node->space.header.kind == kContentSpaceTexture) {
        list->Remove(node);
      } else {
        std::memset(model, 0, sizeof node->space.model.name);
      }
    }
    node = next;
  }
}

// Exchanges the links and the count without copying or allocating, so it cannot fail while the
// lock is held. A member added to the list has to be swapped here too, otherwise the two lists
// would mix.
void SwapLists(SLWContentSpaceList* a, SLWContentSpaceList* b) {
  std::swap(a->spaces.head, b->spaces.head);
  std::swap(a->spaces.tail, b->spaces.tail);
  std::swap(a->spaces.cursor, b->spaces.cursor);
  std::swap(a->spaces.count, b->spaces.count);
}

}  // namespace

// Reads the list without locking, so a caller with a shared list has to hold the lock. The
// line-end conversion runs last, over the header, spaces, footer and comment together. The final
// zero is part of the returned string and counts in its size.
std::string BuildContentSpacesFile(const SLWContentSpaceList& list) {
  std::string text(kHeader);
  WriteContentSpacesXml(&text, list);
  text += kFooter;
  text += kComment;
  return WithCrLfAndZero(text);
}

int SLWFrontendObject::SaveCustomContentSpacesXMLText(const char16_t* path, int* err,
                                                      uint32_t timeout) {
  if (initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  // Kept apart from err: a search that finds nothing is no failure for the writer, which then uses
  // the default target.
  int searchError = kErrNone;
  const std::string target = WriterTarget(this, path, &searchError);
  std::string file;
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) {
    SetError(err, kErrLockTimeout);
    return locked;
  }
  bool built = true;
  // The lock is released by hand, so running out of memory must be caught here; an exception
  // leaving the method would keep the lock taken.
  try {
    file = BuildContentSpacesFile(contentSpaces);
  } catch (const std::bad_alloc&) {
    built = false;
  }
  lock.Unlock();
  if (!built) {
    SetError(err, kErrArrayGrowFailed);
    return kStatusFailed;
  }
  // Written whole: a failed write leaves the old file as it was.
  AtomicFile out(target.c_str());
  // The order matters: the stream is tested before it is used, and Commit is reached only after
  // every byte was accepted, so a short write never replaces the existing file.
  const bool written = out.stream() != nullptr &&
                       std::fwrite(file.data(), 1, file.size(), out.stream()) == file.size() &&
                       out.Commit();
  if (!written) {
    SetError(err, kErrFileOpenFailed);
    return kStatusFailed;
  }
  SetError(err, kErrNone);
  return kStatusDone;
}

int SLWFrontendObject::LoadCustomContentSpacesXML(bool /*initialiseCom*/, int* err,
                                                  uint32_t timeout) {
  // The XML DOM here needs no per-thread initialisation, so the flag changes nothing.
  if (initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  int searchError = kErrNone;
  const std::string path = SearchConfigFile(this, 1, kContentSpacesFileNameW, &searchError);
  if (path.empty()) {
    // The reason given by the search is preferred; kErrNotFound fills in when the search returned
    // no path and no reason.
    SetError(err, searchError != kErrNone ? searchError : kErrNotFound);
    return kStatusFailed;
  }
  std::string text;
  // A content-space list is a few kilobytes: a larger file is no such list.
  constexpr uint64_t kMaxListBytes = uint64_t{4} << 20;
  // The limit is 4 << 20 = 4194304 bytes. The text is read before the lock is requested, so a slow
  // disk does not block other users of the list.
  if (!ReadConfigText(path, kMaxListBytes, &text)) {
    SetError(err, kErrCopyOrReadFailed);
    return kStatusFailed;
  }
  lwos::xml::Document document;
  lwos::xml::Node root;
  // The root is assigned inside the condition and only after the text has parsed. Broken XML and a
  // different root element thus end the same way, with the current list untouched.
  if (!document.LoadXml(std::string_view(text)) || !(root = document.SelectSingleNode("/Orvane"))) {
    SetError(err, kErrCopyOrReadFailed);
    return kStatusFailed;
  }
  // The file is read into a list of its own, so the live one stays valid and usable until the
  // swap.
  SLWContentSpaceList read;
  int result = kStatusFailed;
  try {
    // A result other than 1 does not stop the load. Elements that cannot be read are left out, the
    // spaces read so far stay in the local list, and the result is reported at the end.
    result = ReadContentSpaceList(&read, root);
  } catch (const std::exception&) {
    result = -1;
  }
  // Must run before the exclusive lock is requested, because it takes the same lock itself and
  // searches the disk.
  ResolveModelFiles(this, &read);
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) {
    SetError(err, kErrLockTimeout);
    return locked;
  }
  // The old spaces move into the local list and go with it when the method returns, after the
  // unlock. If the lock was not obtained, this point is not reached and the old list remains.
  SwapLists(&contentSpaces, &read);
  lock.Unlock();
  // The swap has already happened. A file with one bad element therefore returns a failure while
  // its good spaces are in use.
  if (result != 1) {
    SetError(err, kErrCopyOrReadFailed);
    return kStatusFailed;
  }
  SetError(err, kErrNone);
  return kStatusDone;
}

}  // namespace lw
