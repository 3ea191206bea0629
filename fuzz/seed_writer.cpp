// Writes the seed inputs of the fuzz targets with the project's own writers:
//   fuzz_seeds <folder>
// makes <folder>/<target>/<seed> for every target (the target's name without "fuzz_"). The seeds
// are small records of every kind the writers make, so that the fuzzers start from well-formed
// input and mutate it, rather than having to find the forms byte by byte.
#include <gst/gst.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/imaging/grid/warp_grid_xml.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/image_xml.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/transfer_records.h"
#include "core/input/cursor_file.h"
#include "core/network/link/nci_calib_items.h"
#include "core/network/link/nci_intake.h"
#include "core/network/link/nci_message.h"
#include "core/network/services/network_services.h"
#include "core/runtime/files/gui_ctrl_data_file.h"
#include "core/runtime/records/present_start_ctrl_data.h"
#include "core/runtime/records/resource_list_io.h"
#include "core/steps/manual/manual_mp_commands.h"
#include "core/steps/round_cave/round_cave_file.h"
#include "desk/adjust/mask_document.h"
#include "desk/canvas/canvas_grid_list.h"
#include "desk/canvas/canvas_vvc_file.h"
#include "desk/shell/startup_settings.h"
#include "platform/display/edid_test_support.h"
#include "platform/models/imported_scene.h"
#include "platform/rig/rig_frame_share.h"
#include "platform/xml/variant.h"
#include "platform/xml/xml_dom.h"
#include "platform/xml/xml_text_buffer.h"
// Record XML of calibration sets.
#include "core/calibset_xml/additional_calib_param_record.h"
#include "core/calibset_xml/calib_payload_record.h"
#include "core/calibset_xml/compound_info_record.h"
#include "core/calibset_xml/compound_part_records.h"
#include "core/calibset_xml/content_space_convert_record.h"
#include "core/calibset_xml/device_info_record.h"
#include "core/calibset_xml/dummy_camera_calib.h"
#include "core/calibset_xml/homography_record.h"
#include "core/calibset_xml/mask_record.h"
#include "core/calibset_xml/meth_desc_record.h"
#include "core/calibset_xml/warp_grid_record.h"
#include "core/formats/capture_mode_xml.h"
#include "core/formats/capture_modes.h"
#include "core/formats/media_ctrl_blocks.h"
#include "core/runtime/files/record_xml.h"
#include "platform/capture/dsh_filters.h"
// Device parameter lists.
#include "core/formats/device_param_lists.h"
#include "core/formats/projector_pose_file.h"
#include "core/imaging/model3d/generated_meshes.h"
#include "core/imaging/model3d/mesh_cache_file.h"
#include "platform/xml/text_template.h"

#include "core/api/calibset/calib_content_stream.h"
#include "core/api/calibset/calib_set_file_blocks.h"
#include "core/api/calibset/content_spaces_file.h"
#include "core/api/displays/device_files.h"
#include "core/api/exports/process_interface.h"
#include "core/api/requests/desktop_warp_settings.h"
// Sections of a calibration set.
#include "core/calibset_xml/custom_resource_record.h"
#include "core/calibset_xml/display_split_records.h"
#include "core/calibset_xml/present_start_record.h"
#include "core/presentation/net_presentation.h"
#include "core/presentation/playlist_document.h"
#include "platform/os/directory_listing.h"
// Network calibration and remote cores.
#include "core/export/task/remote_export_displays.h"
#include "core/export/task/remote_export_steps.h"
#include "core/export/writers/warp_blend_file.h"
#include "core/imaging/records/remote_core.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/display_pose_record.h"
#include "core/sessions/network/network_calib_answers.h"
#include "core/sessions/network/network_calib_displays.h"
#include "core/sessions/network/network_pose_files.h"

namespace lw {
namespace {

using Bytes = std::vector<uint8_t>;

// The seed folder from the command line. main sets it before the first seed function runs, and
// Folder puts it in front of the target's name.
std::string g_root;

// Ends the whole run with exit code 1, so that a writer that fails leaves no run that looks
// complete. Because it does not return, callers need no else branch after it and may use their
// results straight away. std::exit does not unwind the stack, so the callers' local objects are
// not destroyed.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_seeds: %s\n", what.c_str());
  std::exit(1);
}

// Makes the target's folder on demand and returns its path with a slash at the end, so that
// callers just append a file name: with the root "seeds" and the target "mask" the result is
// "seeds/mask/". A folder that exists is accepted, which lets several functions share a target and
// a second run go over the first. mkdir makes one level, so the root must be there already.
std::string Folder(const std::string& target) {
  const std::string folder = g_root + "/" + target;
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) Fail("cannot create " + folder);
  return folder + "/";
}

// Writes the bytes as one file and replaces a file of that name, so two seeds of one target need
// different names. An empty vector gives an empty file, since writing zero bytes returns 0, which
// equals its size. The result of fclose is tested too, because buffered bytes may fail to reach
// the disk only at that point.
void Save(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::string path = Folder(target) + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  // The tests run from left to right: a null file ends the condition before fwrite could use it,
  // and fclose is reached after a complete write.
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    Fail("cannot write " + path);
  }
}

// Reads back a file that a writer taking a path has just made, so that its bytes can be cut or
// copied for another target.
Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) Fail("cannot read " + path);
  // The character is held in an int because fgetc reports the end with EOF, a value outside the
  // byte range. In a signed char a byte 0xFF would look like the end of the file.
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

// The memory form a writer makes into a buffer of the given size.
Bytes Written(uint64_t size, const std::function<int(uint8_t**, const uint8_t*)>& write) {
  // The size is the capacity that the matching size function announced. The writer gets a cursor
  // at the start and the end of the buffer, moves the cursor past what it wrote and must return 1;
  // another result ends the run.
  Bytes bytes(size);
  uint8_t* cursor = bytes.data();
  if (write(&cursor, bytes.data() + bytes.size()) != 1) Fail("a writer failed");
  // Cuts the buffer to where the cursor stopped. If 100 bytes were announced and the writer used
  // 80, the seed has 80 bytes and no tail of zeros that the form does not contain.
  bytes.resize(static_cast<size_t>(cursor - bytes.data()));
  return bytes;
}

// Adds the object's bytes as they lie in memory, padding and byte order included, so the layout of
// T is what ends up in the seed. An int32_t of 3 becomes 03 00 00 00 on a little-endian machine.
template <typename T>
void Append(Bytes* bytes, const T& value) {
  // The old size is kept as an offset and data() is asked for after the resize, because the resize
  // may move the buffer and would leave an earlier pointer dangling.
  const size_t at = bytes->size();
  bytes->resize(at + sizeof(T));
  std::memcpy(bytes->data() + at, &value, sizeof(T));
}

// Creates an image and fills its planes with a pattern made of the seed, the byte index and the
// plane number. Images made with different seeds therefore differ, and so do the planes of one
// image. The caller supplies the image object; a format that cannot be described or created ends
// the run.
void MakeImage(SLWImage* image, int32_t w, int32_t h, int32_t format, int32_t planes,
               uint8_t seed) {
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, "seed", w, h, format, planes, 0x1234ull, 0, 0) != 1 ||
      SLWImage::Create(image, &desc, 1) != 1) {
    Fail("cannot make an image of format " + std::to_string(format));
  }
  // Runs over the planes that Create made and not over the number asked for, so an image of zero
  // planes simply keeps its descriptor.
  for (int32_t p = 0; p < image->planes.count; ++p) {
    SLWImageBuffer* plane = image->planes.data[p];
    for (uint32_t i = 0; i < plane->size; ++i) {
      // The sum is cut to one byte. Seed 1 and byte 40 of plane 1 give 31 + 280 + 1 = 312, which
      // is stored as 56.
      plane->data[i] = static_cast<uint8_t>(seed * 31 + i * 7 + p);
    }
    // Both fields get values other than zero, and userWord differs from plane to plane (40, 41 and
    // so on), so the stored form has something to carry in them.
    plane->state = 1;
    plane->userWord = 40 + p;
  }
}

// Small images of the kinds the system stores: bytes, 16-bit and float channels, packed video
// formats, several planes, and one without planes.
struct ImageKind {
  // Also becomes the file name of the seed, or its first part, so the names in the table must
  // differ from one another and hold no slash.
  const char* name;
  // The table below fills these by position, so changing their order here changes the meaning of
  // its rows.
  int32_t w, h, format, planes;
};
// The seed functions for image files, bitmaps and image XML all walk this table, so a new row adds
// seeds to each of their targets. Widths of 3 and 5 pixels give lines whose length is no multiple
// of four bytes: three BGR24 pixels take 9 bytes, where a bitmap line is padded to 12.
const ImageKind kImageKinds[] = {
    {"bgr24", 3, 2, LW_PF_BGR24, 1},         {"bgra32", 2, 2, LW_PF_BGRA32, 1},
    {"grey8_planes", 5, 3, LW_PF_GREY8, 2},  {"grey16", 3, 3, LW_PF_GREY16, 1},
    {"float_rgb", 2, 2, LW_PF_FLOAT_RGB, 1}, {"float_grey", 3, 1, LW_PF_FLOAT_GREY, 1},
    {"uyvy", 4, 2, LW_PF_UYVY, 1},           {"int16x2", 2, 2, LW_PF_INT16x2, 1},
    {"no_planes", 4, 4, LW_PF_GREY8, 0},
};

// Pairs the size function with the writer, so that the end pointer Written passes on is the one
// the image itself announced.
Bytes ImageMemoryForm(const SLWImage& image) {
  return Written(GetImageMemorySize(&image), [&](uint8_t** cursor, const uint8_t* end) {
    return WriteImageToMemory(&image, cursor, end);
  });
}

// Takes the row without planes along as well, so the reader also starts from an image that has a
// descriptor and no pixel data.
void ImageFileSeeds() {
  for (const ImageKind& kind : kImageKinds) {
    SLWImage image;
    MakeImage(&image, kind.w, kind.h, kind.format, kind.planes, 1);
    Save("image_file", kind.name, ImageMemoryForm(image));
  }
}

void BitmapSeeds() {
  for (const ImageKind& kind : kImageKinds) {
    // Plane 0 is what gets written below, so a kind without planes has nothing to give here.
    if (kind.planes < 1) continue;
    SLWImage image;
    MakeImage(&image, kind.w, kind.h, kind.format, kind.planes, 2);
    const std::string path = Folder("bitmap") + kind.name + ".bmp";
    if (SaveImagePlaneBmp(&image, 0, path.c_str(), 0) != 1) continue;  // no bitmap form
    // The in-memory bitmap is the file without its 14-byte file header.
    const Bytes file = ReadFile(path);
    // The range is valid because the writer reported success, so the file header is there to be
    // skipped.
    Save("bitmap", std::string(kind.name) + ".dib", Bytes(file.begin() + 14, file.end()));
    // The same bitmap is what a picture block of the core holds.
    Save("camera_picture", std::string(kind.name) + ".dib", Bytes(file.begin() + 14, file.end()));
  }
}

// Photographs of a chessboard of 5 x 4 squares, as a bitmap of the system's own writer and in
// the other formats the system takes, as the vision library's writer makes them.
void PhotographSeeds() {
  // The board covers 50 x 40 pixels from (5, 4) in an image of 60 x 48, so that a light margin of
  // at least four pixels surrounds it. The pattern that MakeImage leaves is overwritten pixel by
  // pixel below.
  SLWImage image;
  MakeImage(&image, 60, 48, LW_PF_GREY8, 1, 0);
  const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 60; ++x) {
      const bool inside = x >= 5 && x < 55 && y >= 4 && y < 44;
      // A square is black when its column and row add up to an even number. Pixel (7, 9) lies in
      // column 0 and row 0 and becomes 0; pixel (17, 9) lies in column 1 and row 0 and becomes
      // 230. Testing inside first keeps the negative differences left of and above the board out
      // of the result.
      plane->rows[y][x] = inside && ((x - 5) / 10 + (y - 4) / 10) % 2 == 0 ? 0 : 230;
    }
  }
  // The bitmap is written under its final name, without Save, because the system's own writer
  // takes a path.
  const std::string bitmap = Folder("photograph") + "board.bmp";
  if (SaveImagePlaneBmp(&image, 0, bitmap.c_str(), 0) != 1) Fail("cannot write " + bitmap);
  // Taken after the pixels are set and from the plane the bitmap was written from, so the encoded
  // files show the same board.
  const cv::Mat board = PlaneMat(&image, 0);
  for (const char* extension : {".png", ".jpg", ".tiff"}) {
    Bytes encoded;
    // A format that cannot be encoded ends the run here, while MaskSeeds passes over such a
    // format.
    if (!cv::imencode(extension, board, encoded)) Fail(std::string("cannot encode ") + extension);
    Save("photograph", std::string("board") + extension, encoded);
  }
}

// Scenes as the model importer writes them back: meshes with and without texture coordinates,
// a node tree, and the importer's message.
void ImportedSceneSeeds() {
  using namespace lwos::models;
  // Builds one scene by hand that uses each relation the form has to store: several meshes, a
  // parent with two children, a node with one mesh and a node with two.
  ImportedScene scene;
  ImportedMesh textured;
  // Four corners of a unit square with three coordinates each. The texture coordinates below have
  // two values per corner, so 12 positions go with 8 uv values.
  textured.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  textured.uv = {0, 0, 1, 0, 1, 1, 0, 1};
  // Three corner numbers to a triangle. Both triangles share the diagonal from corner 0 to corner
  // 2, and the numbers stay below 4, the count of the corners.
  textured.triangles = {0, 1, 2, 0, 2, 3};
  // The second mesh keeps the corners and triangles of the first but loses its texture
  // coordinates, so the form with an empty uv list is written as well.
  ImportedMesh plain = textured;
  plain.uv.clear();
  plain.otherFaces = true;
  scene.meshes = {textured, plain};
  scene.nodes.resize(3);
  scene.nodes[0].name = "root";
  // Children are indices into scene.nodes and the meshes of a node are indices into scene.meshes,
  // so the nodes and meshes have to exist in that order. Mesh 0 is used by the nodes 1 and 2,
  // which makes it a shared mesh.
  scene.nodes[0].children = {1, 2};
  scene.nodes[1].name = "left";
  scene.nodes[1].meshes = {0};
  scene.nodes[2].name = "right";
  scene.nodes[2].meshes = {1, 0};
  scene.nodes[2].transform[3] = 2.5f;
  const std::string folder = Folder("imported_scene");
  FILE* out = std::fopen((folder + "scene").c_str(), "wb");
  // The scene and the message go into files of their own through two different writers. Closing
  // belongs to the condition, as a failed flush would leave a file cut short.
  if (out == nullptr || !WriteImportedScene(scene, out) || std::fclose(out) != 0) {
    Fail("cannot write an imported scene");
  }
  out = std::fopen((folder + "message").c_str(), "wb");
  if (out == nullptr || !WriteImportError("no scene", out) || std::fclose(out) != 0) {
    Fail("cannot write an importer's message");
  }
}

// The image element as a stored set file holds it: the XML text, a zero byte, then each plane's
// block as a 32-bit length and its bytes, compressed or raw; binOffset names the input offset of
// the block's bytes and binSize their length, both kept at 20 digits so the text keeps its size.
Bytes StoredImageXml(const SLWImage& image, bool compress) {
  // Works in two passes, because the offsets stored in the text depend on the length of the text.
  // The document is written once to measure it, then the attributes are overwritten with values of
  // the same width, and the text written at the end must have the measured length.
  lwos::xml::Document document;
  lwos::xml::Node element = document.AppendElement("PrjBmp");
  WriteImageToXml(&image, element);
  const size_t textSize = document.ToUtf8().size();
  std::vector<Bytes> blocks;
  // Position of the next block's length word, which for the first block lies just behind the zero
  // byte. With a text of 300 bytes and a first block of 18, the word is at 301, the block's bytes
  // at 305 and the next word at 323.
  uint64_t at = textSize + 1;
  lwos::xml::NodeList data = element.SelectNodes("data");
  for (size_t i = 0; i < data.size(); ++i) {
    // Elements and planes are matched by position, so the data element number i has to be the one
    // the XML writer made for plane i.
    const SLWImageBuffer* plane = SLWImage::GetPlane(&image, static_cast<int32_t>(i));
    Bytes block(plane->data, plane->data + plane->size);
    if (compress) {
      // compressBound gives the most that zlib can need for this input, so the buffer starts at
      // that size. compress2 sets packed to the size really used, and the block is cut to it
      // afterwards.
      uLongf packed = compressBound(plane->size);
      block.resize(packed);
      if (compress2(block.data(), &packed, plane->data, plane->size, 9) != Z_OK) Fail("zlib");
      block.resize(packed);
    }
    char digits[32];
    // Twenty digits hold any 64-bit value, as the largest one has exactly twenty. The offset
    // counts from the start of the input and skips the four bytes of the length word.
    std::snprintf(digits, sizeof(digits), "%020" PRIu64, at + 4);
    data[i].SetAttribute("binOffset", digits);
    // Counts the bytes as stored, so for a compressed plane it is the packed length and not the
    // size of the plane.
    std::snprintf(digits, sizeof(digits), "%020" PRIu64, static_cast<uint64_t>(block.size()));
    data[i].SetAttribute("binSize", digits);
    data[i].SetAttribute("bCompressed", int32_t{compress ? 1 : 0});
    // Moves past the length word and the bytes, in step with the way the blocks are put together
    // at the end.
    at += 4 + block.size();
    blocks.push_back(std::move(block));
  }
  const std::string text = document.ToUtf8();
  // Without this check a text that grew or shrank by a single character would shift the blocks,
  // and the offsets in it would point beside their data.
  if (text.size() != textSize) Fail("the image element changed its length");
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  for (const Bytes& block : blocks) {
    // The length in front of the block equals the number in binSize, so a reader may find the
    // block by either of them.
    Append(&bytes, static_cast<uint32_t>(block.size()));
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  return bytes;
}

// Stores the same image compressed and raw, so that both ways of taking a block start from
// well-formed input.
void ImageXmlSeeds() {
  for (const ImageKind& kind : kImageKinds) {
    SLWImage image;
    MakeImage(&image, kind.w, kind.h, kind.format, kind.planes, 3);
    Save("image_xml", std::string(kind.name) + "_zlib", StoredImageXml(image, true));
    Save("image_xml", std::string(kind.name) + "_raw", StoredImageXml(image, false));
  }
}

// Documents as the DOM writes them (with a declaration, UTF-8 and UTF-16), and the number texts
// of the variant conversions.
void XmlSeeds() {
  // The document is small but holds what an XML reader has to tell apart: a processing
  // instruction, nested elements, attributes of text and number type, escaped text and an image
  // element.
  lwos::xml::Document document;
  document.AppendProcessingInstruction("xml", "version='1.0' encoding='UTF-16'");
  lwos::xml::Node root = document.AppendElement("orvane");
  lwos::xml::Node core = root.AppendElement("lumacore");
  // The letter outside ASCII takes two bytes in UTF-8 and one 16-bit unit in UTF-16, so the two
  // seeds differ in more than the width of their characters.
  core.SetAttribute("name", u"Bildschirm \u00e4");
  core.SetAttribute("ratio", 1.7777778f);
  // The characters < and & cannot stand in XML text as they are, so the writer has to escape them
  // and the reader has to turn them back.
  core.AppendElement("data").SetText("a < b & c");
  SLWImage image;
  MakeImage(&image, 2, 2, LW_PF_GREY8, 2, 4);
  WriteImageToXml(&image, core.AppendElement("CamBmp"));
  const std::string utf8 = document.ToUtf8(true);
  Save("xml_dom", "document_utf8", Bytes(utf8.begin(), utf8.end()));
  const std::u16string utf16 = document.ToUtf16();
  const auto* wide = reinterpret_cast<const uint8_t*>(utf16.data());
  // The units are copied as they lie in memory, which gives the seed this machine's byte order.
  // size() counts 16-bit units, hence the factor.
  Save("xml_dom", "document_utf16", Bytes(wide, wide + utf16.size() * sizeof(char16_t)));

  // The edges of the number conversion: both zeros, fractions without an exact binary form, a
  // large power of ten, the largest value, the smallest normal one and the smallest subnormal one.
  const double doubles[] = {0.0,
                            -0.0,
                            0.1,
                            -1234.5,
                            1.0 / 3.0,
                            1e16,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min()};
  // Counts on through both loops. The nine doubles take the numbers 0 to 8, so the names of the
  // second loop start at number_9.
  int i = 0;
  for (double value : doubles) {
    const std::string text = lwos::xml::FormatDouble(value);
    Save("xml_variant", "double_" + std::to_string(i++), Bytes(text.begin(), text.end()));
  }
  // -2147483647 - 1 spells the smallest int32_t, because 2147483648 does not fit an int. The last
  // two texts are written by hand: one has blanks around the number, the other has no digit before
  // its point and an exponent.
  for (const std::string& text :
       {lwos::xml::FormatFloat(std::numeric_limits<float>::max()), lwos::xml::FormatFloat(0.5f),
        lwos::xml::FormatInt32(-2147483647 - 1), lwos::xml::FormatUInt64(18446744073709551615u),
        std::string(" 2.5 "), std::string("-.25E-3")}) {
    Save("xml_variant", "number_" + std::to_string(i++), Bytes(text.begin(), text.end()));
  }
}

// The common start of the grid seeds: InitRegular lays the grid out, then a flag of the camera
// model and the reserved word of the second point are set, so that the written form carries values
// in these places too.
void MakeGrid(SLWWarpGrid* grid, int32_t kind, uint32_t rows, uint32_t cols) {
  if (SLWWarpGrid::InitRegular(grid, 1.5f, kind, 1, rows, cols) != 1) Fail("grid");
  grid->camModel.bUseIC = 1;
  grid->points.data[1].reserved = 3.0f;
}

// The binary transfer form, made within the size that the grid announces for itself.
Bytes GridForm(const SLWWarpGrid& grid) {
  return Written(WarpGridTransferSize(&grid), [&](uint8_t** cursor, const uint8_t* end) {
    return WarpGridToMemory(cursor, end, &grid);
  });
}

void WarpGridSeeds() {
  // Three grids (laid out, point list and as constructed) each give three seeds: the binary form,
  // the XML text, and the same text once more for the DOM target, which in this way gets documents
  // shaped like those of a real writer.
  SLWWarpGrid regular;
  MakeGrid(&regular, kGridTopoRegular, 3, 4);
  SLWWarpGrid list;
  MakeGrid(&list, kGridTopoPointList, 0, 0);
  SLWWarpGrid empty;
  // The first pair names its type, so that the type of the list can be deduced; the other two in
  // bare braces then convert to it. The pairs hold pointers, and the grids outlive the loop.
  for (const auto& [name, grid] : {std::pair<const char*, const SLWWarpGrid*>{"regular", &regular},
                                   {"point_list", &list},
                                   {"empty", &empty}}) {
    Save("warp_grid", name, GridForm(*grid));
    XmlTextBuffer text;
    if (WarpGridToXmlText(grid, &text) != 1) Fail("grid XML");
    // The view does not own its characters, so the copies below are made while the text buffer is
    // still alive.
    const std::string_view view = lwos::xml::XmlTextView(text);
    Save("warp_grid_xml", name, Bytes(view.begin(), view.end()));
    Save("xml_dom", std::string("warp_grid_") + name, Bytes(view.begin(), view.end()));
  }
}

// The grid blocks the core hands a front end's virtual canvas: init record, then the records.
void CanvasGridBlockSeeds() {
  SLWWarpGrid regular;
  MakeGrid(&regular, kGridTopoRegular, 3, 4);
  SLWWarpGrid list;
  MakeGrid(&list, kGridTopoPointList, 0, 0);
  for (const auto& [name, grid] :
       {std::pair<const char*, const SLWWarpGrid*>{"regular", &regular}, {"point_list", &list}}) {
    // The init buffer is made without any source bytes; WarpGridToCtrlData then fills the block
    // from the grid. It has to come second, since it works on the block that this call sets up.
    SLWUMA_GUICtrlData block;
    if (CreateGUICtrlInitBuffer(&block, kGUICtrlTypeWarpGrid, nullptr, 0) != 1 ||
        WarpGridToCtrlData(&block, grid) != 1) {
      Fail("type-7 block");
    }
    // The two buffers are run together with no length between them, so a reader has to know the
    // init size of this block type to find where the records begin.
    Bytes bytes(block.initBuffer, block.initBuffer + block.initSize);
    bytes.insert(bytes.end(), block.workBuffer, block.workBuffer + block.workSize);
    Save("canvas_grid_block", name, bytes);
    // Comes after the copies above, since the buffers belong to the block. The same variable is
    // declared anew for the next grid.
    block.Free();
  }
}

// Virtual-canvas files as the control saves them: a regular grid and a four-corner grid.
void CanvasVvcFileSeeds() {
  // Each grid is sized before it is reset, so that the lattice is laid over the final number of
  // nodes.
  lumadesk::CanvasGrid regular;
  regular.topology = lumadesk::kCanvasRegular;
  regular.interpolate = 1;
  regular.nodes.Resize(4, 3);
  regular.nodes.ResetToLattice();
  lumadesk::CanvasGrid corners;
  corners.topology = lumadesk::kCanvasFourCorners;
  // Two by two nodes, one for each corner of the grid.
  corners.nodes.Resize(2, 2);
  corners.nodes.ResetToLattice();
  for (const auto& [name, grid] :
       {std::pair<const char*, const lumadesk::CanvasGrid*>{"regular", &regular},
        {"four_corners", &corners}}) {
    // Both grids go through the same text writer, so the seeds differ by topology and nodes and
    // not by the way they are spelled.
    const std::string text = lumadesk::VvcText(*grid);
    Save("canvas_vvc_file", name, Bytes(text.begin(), text.end()));
  }
}

// A grid list as the core hands it to the virtual canvas: a 3 x 3 canvas grid and one 2 x 2
// display grid, behind the 20-byte init.
void CanvasGridListSeeds() {
  lumadesk::CanvasGridListInit init{};
  init.bValid = 1;
  // Counts the display grids and leaves out the canvas grid that comes first. A value of 1
  // therefore goes with two grid headers behind the init.
  init.qDisplays = 1;
  const auto* ib = reinterpret_cast<const uint8_t*>(&init);
  Bytes bytes(ib, ib + sizeof init);
  // Writes a header and its nodes for each grid: 9 nodes for the canvas and then 4 for the
  // display. The order matters, as the first grid stands for the canvas.
  for (const uint32_t n : {3u, 2u}) {
    lumadesk::WarpEditInit h{};
    lumadesk::ResetWarpEditInit(&h);
    h.tPtTopo = lumadesk::kCanvasRegular;
    h.cols = h.rows = n;
    // Has to agree with cols times rows and with the number of nodes appended below, or a reader
    // would look for the next header at the wrong place.
    h.recordCount = n * n;
    const auto* hb = reinterpret_cast<const uint8_t*>(&h);
    bytes.insert(bytes.end(), hb, hb + sizeof h);
    // The nodes themselves are left as zero bytes; what counts for the seed is that their number
    // fits the header.
    bytes.insert(bytes.end(), n * n * sizeof(lumadesk::CanvasNode), 0);
  }
  Save("canvas_grid_list", "canvas_and_one_display", bytes);
}

// Masks have bitmaps 128 lines high and w / h x 128 pixels wide: views of a narrow aspect keep
// the seeds small.
void MakeMask(SLWMask* mask, int32_t w, int32_t h, int32_t defs) {
  // A view of 2 x 64 gives 2 / 64 x 128 = 4 pixels by 128 lines, which is 512 pixels in all.
  // Callers pass such narrow views on purpose; a view of 16 x 9 would be about 228 pixels wide.
  if (SLWMask::Init(mask, w, h, 1, 1) != 1) Fail("mask");
  mask->state = 1;
  mask->changeBits = 5;
  SLWImage::GetFirstPlane(&mask->MaskBmp)->data[3] = 7;
  // Three definitions become 1, 4 and 7. A count of 0 leaves the list empty, which MakeCalibData
  // uses for its second mask.
  for (int32_t i = 0; i < defs; ++i) mask->MaskDef.PushBack(static_cast<uint16_t>(i * 3 + 1));
}

// Returns an entry made with new that the caller has to keep: CorrectionSeeds holds one in a
// unique_ptr and puts others into a list. The number passed in becomes the display id and also the
// seed of the image, so two entries differ in their pixels.
SLWMaskLayer* MakeCorrection(int32_t id) {
  auto* entry = new SLWMaskLayer();
  entry->displayId = id;
  // Names the three parts that are filled below, so that a writer which goes by the change bits
  // has the colour, the mask and the image to write.
  entry->changeBits = kLayerChangedColor | kLayerChangedMask | kLayerChangedImage;
  entry->color[1] = 0.5f;
  MakeMask(&entry->mask, 2, 64, 2);
  MakeImage(&entry->image, 4, 3, LW_PF_GREY8, 1, static_cast<uint8_t>(id));
  return entry;
}

// Returns a node made with new, which the callers hand to a node list. The index goes into the
// time stamp, the colour, the ids and the pixels, so that nodes which are mixed up can be told
// apart.
SLWCalibDisplayNode* MakeNode(int32_t index) {
  auto* node = new SLWCalibDisplayNode();
  node->timeStamp = 1000 + index;
  node->primColor[1] = 0.25f * index;
  node->srcPrjInfo.resID = index;
  // Source and destination form a chain: node 0 goes from display 0 to display 1, node 1 from
  // display 1 to display 2.
  node->dstPrjInfo.resID = index + 1;
  for (int32_t i = 0; i < 2; ++i) {
    SLWScatterPoint* pos = node->scatterCalib.points.AddNew();
    // Node 0 gets the ids 0 and 1, node 1 gets 10 and 11, so the ids do not repeat for the nodes
    // made here.
    pos->id = index * 10 + i;
  }
  // An even index gives one plane and an odd index two, so a record with two nodes holds both
  // cases.
  MakeImage(&node->calibBMP, 3, 2, LW_PF_FLOAT_RGB, 1 + index % 2, static_cast<uint8_t>(index));
  return node;
}

// Fills the parts of a calibration record whose size varies (grids, masks, images and nodes), each
// with small contents, so that its written form has a payload of each kind. Map3DBmp is left as
// constructed. MakeCompound has to be called afterwards, because it describes what is in the
// record by then.
void MakeCalibData(SLWCalibData* record, int32_t nodes) {
  record->compoundID = 4;
  record->PrjInfo.resID = 1;
  record->MethDesc.fExtCalib = kExtCalibDisplayCompound;
  MakeGrid(&record->VCDef, kGridTopoRegular, 3, 3);
  MakeMask(&record->PrjMask, 2, 64, 3);
  // Differs from the first mask on purpose: a view of 1 x 128 is one pixel wide, and its
  // definition list is empty.
  MakeMask(&record->PrjCalibMask, 1, 128, 0);
  record->LoD0Plane.bFilled = 1;
  record->LoD0Plane.HomoMat3x3[8] = 1.0f;
  record->AdditionalCalibParam.pattern.bFilled0 = 1;
  MakeImage(&record->AdditionalCalibParam.CamMask, 6, 4, LW_PF_GREY8, 1, 2);
  MakeImage(&record->PrjBmp, 5, 3, LW_PF_BGR24, 2, 3);
  MakeImage(&record->CamBmp, 4, 4, LW_PF_BGRA32, 1, 4);
  record->cntSpace3DConvert.cntSpaceW = 640;
  record->cntSpace3DConvert.cntSpaceH = 480;
  MakeGrid(&record->cntSpace3DConvert.TransVC, kGridTopoRegular, 2, 2);
  MakeImage(&record->cntSpace3DConvert.CamBm, 2, 2, LW_PF_GREY8, 1, 5);
  // The list takes the nodes in the order of their index, which MakeCompound relies on when it
  // fills the matching descriptions. With 0 nodes the list stays empty.
  for (int32_t i = 0; i < nodes; ++i) record->ScatterCalib.PushBack(MakeNode(i));
}

// The compound record that describes a payload, as the calibration writers fill it.
void MakeCompound(const SLWCalibData& record, SLWCalibCompound* compound) {
  // Copies the descriptors of the images and not their pixels: the compound says what the payload
  // contains, and the payload follows it separately. Both must come from the same state of the
  // record, or a reader is told a wrong size.
  compound->timeStamp = record.timeStamp;
  compound->PrjInfo = record.PrjInfo;
  compound->CamInfo = record.CamInfo;
  compound->PrjBmp = record.PrjBmp.desc;
  compound->CamBmp = record.CamBmp.desc;
  compound->Map3DBmp = record.Map3DBmp.desc;
  compound->MethDesc = record.MethDesc;
  compound->compoundID = record.compoundID;
  // Fills the descriptions in list order, so entry i belongs to the node at position i. The loop
  // ends at 32 entries, however long the list is.
  int32_t i = 0;
  for (const SLWCalibDisplayNode* n = record.ScatterCalib.head; n != nullptr && i < 32;
       n = n->next) {
    MakeScatterCalibInfo(n, &compound->ScatterCalibInfo[i++]);
  }
  // The payload's size as its own size function gives it. Changing the record after this call
  // would leave the number behind.
  compound->bytPerCalib = static_cast<int32_t>(CalibDataMemorySize(&record));
}

void CalibRecordSeeds() {
  // The record without nodes gives one seed and the loop moves on. The record with two nodes is
  // also taken apart, so that the smaller targets get their parts from one consistent record.
  for (int32_t nodes : {0, 2}) {
    auto record = std::make_unique<SLWCalibData>();
    MakeCalibData(record.get(), nodes);
    auto compound = std::make_unique<SLWCalibCompound>();
    MakeCompound(*record, compound.get());
    Bytes bytes;
    // The compound goes first and the payload behind it, because a reader needs the descriptors to
    // know what the payload holds.
    Append(&bytes, *compound);
    const Bytes payload =
        Written(CalibDataMemorySize(record.get()), [&](uint8_t** cursor, const uint8_t* end) {
          return CalibDataToMemory(cursor, end, record.get());
        });
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    Save("calib_data", std::to_string(nodes) + "_nodes", bytes);
    if (nodes == 0) continue;

    // The second node of the list, which goes with entry 1 of the descriptions. It is the node
    // with two image planes, so the description of the first node, which has one, would not fit
    // it.
    const SLWCalibDisplayNode* node = record->ScatterCalib.head->next;
    Bytes nodeBytes;
    Append(&nodeBytes, compound->ScatterCalibInfo[1]);
    const Bytes nodeForm =
        Written(DisplayNodeMemorySize(node), [&](uint8_t** cursor, const uint8_t* end) {
          return DisplayNodeToMemory(cursor, end, node);
        });
    nodeBytes.insert(nodeBytes.end(), nodeForm.begin(), nodeForm.end());
    Save("display_node", "node", nodeBytes);
    // Takes the point set of the same node in its binary form; the block below gives the same two
    // points as text.
    Save("scatter_point_set", "two_entries",
         Written(GetScatterPointSetSize(&node->scatterCalib),
                 [&](uint8_t** cursor, const uint8_t* end) {
                   return WriteScatterPointSet(cursor, &node->scatterCalib, end);
                 }));
    // The scatter session's point file is written by hand: its text for the same points.
    {
      const SLWScatterPointSet& set = node->scatterCalib;
      // The text begins with the count in brackets, "[2]", and has one group of three brackets per
      // point: the id, here 10 and then 11, and two triples.
      std::string text = "[" + std::to_string(set.points.count) + "]\n";
      for (int32_t k = 0; k < set.points.count; ++k) {
        const SLWScatterPoint& q = set.points.data[k];
        // The first triple has a blank after its first number and a comma after its second, so one
        // line holds both separators.
        text += "[" + std::to_string(q.id) + "] [" + std::to_string(q.a[0]) + " " +
                std::to_string(q.a[1]) + "," + std::to_string(q.a[2]) + "] [" +
                std::to_string(q.b[0]) + " " + std::to_string(q.b[1]) + " " +
                std::to_string(q.b[2]) + "]\n\n";
      }
      // Two more bracketed numbers close the file behind the points; they are fixed text and are
      // not taken from the set.
      text += "[2.5] [800]\n";
      Save("scatter_point_file", "two_entries", Bytes(text.begin(), text.end()));
    }
    // From here on the parts of the record are written one by one, each with its own size function
    // and writer, which must be used as a pair.
    Save("mask", "mask",
         Written(MappingMemorySize(&record->PrjMask), [&](uint8_t** cursor, const uint8_t* end) {
           return MappingToMemory(cursor, end, &record->PrjMask);
         }));
    const SLWAdditionalCalibParam* param = &record->AdditionalCalibParam;
    Save("additional_calib_param", "with_mask",
         Written(AdditionalCalibParamMemorySize(param), [&](uint8_t** cursor, const uint8_t* end) {
           return AdditionalCalibParamToMemory(cursor, end, param);
         }));
    const SLWContentSpace3DConvert* convert = &record->cntSpace3DConvert;
    Save("content_space_convert", "grid_and_image",
         Written(ContentSpace3DConvertMemorySize(convert),
                 [&](uint8_t** cursor, const uint8_t* end) {
                   return ContentSpace3DConvertToMemory(cursor, end, convert);
                 }));
    Bytes homography;
    // Copied as it lies in memory; unlike the parts above, it involves neither a size function nor
    // a writer.
    Append(&homography, record->LoD0Plane);
    Save("homography", "filled", homography);
  }
}

void CorrectionSeeds() {
  // One entry is written in two forms, the changed parts and the whole. Each form has a size
  // function of its own, and taking the size of one for the writer of the other would give the
  // wrong buffer. The unique_ptr frees the entry at the end.
  std::unique_ptr<SLWMaskLayer> entry(MakeCorrection(1));
  Save("correction_entry", "changed",
       Written(CorrectionEntryMemorySize(entry.get()), [&](uint8_t** cursor, const uint8_t* end) {
         return CorrectionEntryToMemory(cursor, end, entry.get());
       }));
  Save("correction_entry", "full",
       Written(CorrectionEntryFullMemorySize(entry.get()),
               [&](uint8_t** cursor, const uint8_t* end) {
                 return CorrectionEntryFullToMemory(cursor, end, entry.get());
               }));
  SLWMaskLayerList list;
  list.PushBack(MakeCorrection(2));
  list.PushBack(MakeCorrection(3));
  Save("correction_list", "two_entries",
       Written(CorrectionListMemorySize(&list), [&](uint8_t** cursor, const uint8_t* end) {
         return CorrectionListToMemory(cursor, end, &list);
       }));
  // The two entries were made with new in MakeCorrection. They are released here, after the size
  // function and the writer have read them.
  FreeMaskLayerList(&list);
}

void TransferRecordSeeds() {
  // The record is filled in part: a grid, one correction, a mask and the first image. The second
  // image is left as constructed, so the written form also contains an image that nothing was put
  // into.
  auto transfer = std::make_unique<SLWTransferCalib>();
  transfer->compound.compoundID = 8;
  MakeGrid(&transfer->grid, kGridTopoRegular, 2, 3);
  transfer->corrections.PushBack(MakeCorrection(2));
  MakeMask(&transfer->mask, 3, 64, 1);
  MakeImage(&transfer->image1, 5, 3, LW_PF_GREY8, 2, 1);
  Save("transfer_calib", "calib",
       Written(SLWTransferCalib::GetBinarySize(transfer.get()),
               [&](uint8_t** cursor, const uint8_t* end) {
                 return SLWTransferCalib::WriteToMemory(transfer.get(), cursor, end);
               }));

  auto temp = std::make_unique<SLWDisplayCalibTemp>();
  // Names the parts that the file is to hold. The two images, the grid and image5 are filled
  // below; the colour and value parts go out as the record has them.
  temp->partBits = kCalibTempImage1 | kCalibTempImage2 | kCalibTempGrid | kCalibTempColor2 |
                   kCalibTempValues | kCalibTempImage5;
  MakeImage(&temp->images[0], 6, 3, LW_PF_GREY8, 1, 2);
  MakeImage(&temp->images[1], 3, 2, LW_PF_FLOAT_RGB, 1, 3);
  MakeGrid(&temp->grid, kGridTopoRegular, 3, 3);
  MakeImage(&temp->image5, 2, 2, LW_PF_BGR24, 1, 9);
  const std::string tempPath = Folder("display_calib_temp") + "parts";
  // This writer takes a path and makes the file itself, so the seed is written straight into its
  // folder without Save.
  if (SLWDisplayCalibTemp::WriteFile(temp.get(), tempPath.c_str()) != 1) Fail(tempPath);

  // Holds a small grid with a name and is written through the record's own file writer.
  auto measure = std::make_unique<SLW3DMeasureRecord>();
  measure->id = 1;
  measure->kind = 2;
  std::strcpy(measure->name, "grid");
  MakeGrid(&measure->grid, kGridTopoRegular, 2, 2);
  // Receives the folder with its slash and no file name, so the name of the file is chosen by the
  // writer.
  if (SLW3DMeasureRecord::WriteGridFile(measure.get(), Folder("measure_grid_file").c_str()) != 1) {
    Fail("measure grid file");
  }
}

void PresentStartSeeds() {
  // Builds a list of two pipes, writes it in its binary form, and then turns the last pipe into
  // the block that goes to a front end. Both seeds thus come from the same entries.
  SLWPresentStartList list;
  for (int32_t pipe = 0; pipe < 2; ++pipe) {
    auto* node = new SLWResourceParam();
    node->fixed.bUsed = 1;
    node->fixed.uidPipe = pipe;
    node->fixed.InOutDev_UseContentCache = 1;
    // Pipe 0 gets one entry and pipe 1 gets two, so the list holds entry lists of different
    // lengths.
    for (int32_t i = 0; i <= pipe; ++i) {
      ResourceParam entry;
      entry.bUsed = 1;
      // The first entry of a pipe has resource type 0 with device 2, the second has type 1 with
      // device 3.
      entry.tResource = i == 0 ? 0 : 1;
      entry.tDevice = i == 0 ? 2 : 3;
      entry.tDevClass = 1;
      entry.uid = i;
      // Called once the resource, device and class fields are set, so that whatever it takes from
      // them is the final state.
      SetAvailableParams(&entry);
      node->entries.PushBack(entry);
    }
    list.nodes.PushBack(node);
  }
  Save("resource_list", "two_pipes",
       Written(GetResourceListSize(&list), [&](uint8_t** cursor, const uint8_t* end) {
         return WriteResourceList(&list, cursor, end);
       }));

  // The block a front end gets back, with every triple and item marked changed.
  SLWUMA_GUICtrlData block;
  // The tail is pipe 1, the one with two entries, so the block has more than one item in its work
  // buffer.
  if (CreateGUICtrlInitBuffer(&block, kGUICtrlTypePresentStart, nullptr, 0) != 1 ||
      PresentStartToCtrlData(list.nodes.tail, &block) != 1) {
    Fail("type-23 block");
  }
  Bytes bytes(block.initBuffer, block.initBuffer + block.initSize);
  // Treats the start of the init buffer as eight groups of 12 bytes and sets byte 4 in each of
  // them, at the offsets 4, 16, 28 and so on up to 88. The init buffer must be longer than that.
  for (size_t triple = 0; triple < 8; ++triple) bytes[triple * 12 + 4] = 1;
  // Remembers where the items begin, which is where the init buffer ends, before the work buffer
  // is added.
  const size_t items = bytes.size();
  bytes.insert(bytes.end(), block.workBuffer, block.workBuffer + block.workSize);
  // Steps from item to item and sets the lowest byte of the word at offset 808 to 0x3f, that is,
  // its six low bits. The bound keeps a last item that is too short for this word out of the loop.
  for (size_t at = items + 808; at + 4 <= bytes.size(); at += sizeof(SLWUMA_PresentStartItem)) {
    bytes[at] = 0x3f;
  }
  Save("present_start_ctrl_data", "changed", bytes);
  block.Free();
}

// Options files as a hand-edited Lumacore.ini looks: every debug and process group and a few
// runtime groups with values inside, at and beyond their ranges, written by the DOM, and one
// text cut short.
void OptionsFileSeeds() {
  // One attribute of the options file. The group is a path of element names below the core
  // element, and several rows may have the same group.
  struct Key {
    const char* group;
    const char* name;
    const char* value;
  };
  // The values are texts as a person might type them, so some do not fit their place: a decimal
  // comma in "0,5", a letter behind a number in "2x", a hexadecimal "0x1", and 70000, which is
  // more than the 65535 a port number can reach.
  const Key keys[] = {
      {"DebugOptions/DefaultSavePath", "Path", "/tmp/lumacore-seed"},
      {"DebugOptions/Image", "PermitSaving", "1"},
      {"DebugOptions/Camera", "bShowStreamDuringCalib", "1"},
      {"DebugOptions/Calibration", "bLoadOnError", "0"},
      {"DebugOptions/ErrorHandling", "AutoRestartDelay", "90"},
      {"DebugOptions/ErrorHandling", "LogFileLevel", "-2"},
      {"DebugOptions/ErrorHandling", "SaveErrorDump", "2"},
      {"ProcessOptions/GeometricCorrection/Common", "RelMaxTriangleEdgeSize", "1.5"},
      {"ProcessOptions/GeometricCorrection/LoD", "minBubbleDimSz", "6"},
      {"ProcessOptions/GeometricCorrection/LoD", "tExtLoD0Extrapolation", "9"},
      {"ProcessOptions/GeometricCorrection/LoD", "maxAngleDiff", "-3"},
      {"ProcessOptions/GeometricCorrection/Regularise", "fLengthCut", "0,5"},
      {"ProcessOptions/MultiPrjCalibration/Common", "minCamPxActivation", "300"},
      {"ProcessOptions/MultiPrjCalibration/Common", "highlightCompensationFactor", "-7.5"},
      {"ProcessOptions/MultiPrjCalibration/Special", "bCloneCompCalib", "0x1"},
      {"ProcessOptions/MultiClientCalibration/MasterOptions", "tmWaitReleaseCamera", "2x"},
      {"ProcessOptions/MultiClientCalibration/ClientOptions", "bOverrideMultiPrjBlending", "1"},
      {"ProcessOptions/CalibSetHandling", "fReducedCalibSet", "7"},
      {"ProcessOptions/Model3D/Common", "bFillAbsentDisplValues", "0"},
      {"ProcessOptions/Model3D/DisplayViewExpand", "Min", "30"},
      {"ProcessOptions/Model3D/DisplayViewExpand", "Max", "20"},
      {"ProcessOptions/Model3D/DisplaySubMesh", "smallHoleDetectAngle", "400"},
      {"ProcessOptions/Model3D/BlendingPostProcess", "edgeDiff", "1e-9"},
      {"ProcessOptions/Model3D/PoseFile", "rootName", "Studio \u00e4"},
      {"RuntimeOptions/Global/Common", "uidCore", "-7"},
      {"RuntimeOptions/Global/Common", "DataExchangePath", "exchange"},
      {"RuntimeOptions/Calibrations/Common", "FeatureLevel", "5"},
      {"RuntimeOptions/Calibrations/Save", "iCompressLevel", "12"},
      {"RuntimeOptions/Presenter/ContentCache", "qFramesMin", "4"},
      {"RuntimeOptions/Presenter/ContentCache", "qContentCandidates", "5"},
      {"RuntimeOptions/Presenter/ContentCache", "fDelayTimeGet", "9.5"},
      {"RuntimeOptions/InputDevices/VRGBapi", "iDefImageFormat", "9"},
      {"RuntimeOptions/OutputDevices/ExtDisplay", "iAdapter", "-1"},
      {"RuntimeOptions/OutputDevices/DXapi", "bgColorSP", " 255 128 x"},
      {"RuntimeOptions/OutputDevices/SerialInfoLCD", "port",
       "/dev/ttyS0-with-a-name-far-longer-than-the-seventy-one-bytes-its-field-holds"},
      {"RuntimeOptions/Synchronize", "fps", "2000"},
      {"RuntimeOptions/Network/RemoteControl", "bUse", "1"},
      {"RuntimeOptions/Network/RC_HTTP", "port", "70000"},
      {"RuntimeOptions/Network/NCI", "bUse", "1"},
      {"RuntimeOptions/Network/NCI", "port", "9000"},
  };
  lwos::xml::Document document;
  document.AppendProcessingInstruction("xml", "version='1.0' encoding='utf-8'");
  lwos::xml::Node core = document.AppendElement("Orvane").AppendElement("Lumacore");
  for (const Key& key : keys) {
    // Starts again at the core element for each row and walks down the path. An element that
    // exists is used again and a missing one is made, so rows with the same group become
    // attributes of one element.
    lwos::xml::Node node = core;
    std::string path = key.group;
    for (size_t begin = 0; begin <= path.size();) {
      // At the last name find returns npos, which min turns into the length of the path. For "A/B"
      // the loop takes 0 to 1 as "A" and 2 to 3 as "B"; begin is then 4, past the length of 3, and
      // the loop ends.
      const size_t slash = std::min(path.find('/', begin), path.size());
      const std::string name = path.substr(begin, slash - begin);
      lwos::xml::Node child = node.SelectSingleNode(name);
      node = child ? child : node.AppendElement(name);
      begin = slash + 1;
    }
    node.SetAttribute(key.name, key.value);
  }
  const std::string text = document.ToUtf8(true);
  Save("options_file", "all_groups", Bytes(text.begin(), text.end()));
  // Half of the same text, so the elements that are open at that point have no closing tags.
  Save("options_file", "cut_short", Bytes(text.begin(), text.begin() + text.size() / 2));
}

// Control-data files as the save export writes them: init buffer only, work buffer only, both.
void CtrlDataFileSeeds() {
  // Type and sizes of one block; a workSize of 0 means that no work buffer is made.
  struct Seed {
    const char* name;
    int32_t type;
    uint32_t workSize;
  } seeds[] = {{"init_only", 40, 0}, {"work_only", 2, 24}, {"both", 66, 300}};
  for (const Seed& seed : seeds) {
    SLWUMA_GUICtrlData block;
    // The row with type 2 is the one without an init buffer, so the call is left out for it. The
    // other rows get an init buffer of the size that goes with their type.
    if (seed.type != 2 && CreateGUICtrlInitBuffer(&block, seed.type, nullptr, 0) != 1) {
      Fail("control-data block");
    }
    // For the row that skipped the call above nothing else here sets the type, and the file writer
    // needs it.
    block.type = seed.type;
    if (seed.workSize != 0) {
      if (CreateGUICtrlWorkBuffer(&block, seed.workSize, nullptr) != 1) Fail("work buffer");
      // The bytes count up and wrap at 256, so the last byte of the 300-byte buffer, number 299,
      // is 43.
      for (uint32_t i = 0; i < seed.workSize; ++i) block.workBuffer[i] = static_cast<uint8_t>(i);
    }
    const std::string path = Folder("ctrl_data_file") + seed.name;
    if (SaveGUICtrlData(path.c_str(), &block) != 1) Fail(path);
    block.Free();
  }
}

// EDIDs: a well-formed block, one with an extension it holds and one whose declared extensions
// the data does not hold.
void RoundCaveFileSeeds() {
  // Two texts of one record: the defaults, and the same values with a few fields changed. HPos at
  // -0.25 and LeftEdge at 0.5 stay inside the limits that the round-cave target checks, so the
  // second text can be taken too.
  SLWRoundCaveRecord record;
  RoundCaveDefaults(&record);
  // Turns the text into bytes and keeps the target's name in one place.
  const auto save = [](const char* name, const std::string& text) {
    Save("round_cave_file", name, Bytes(text.begin(), text.end()));
  };
  save("defaults", RoundCaveFileText(record));
  record.geometry.Radius = 4500.0f;
  record.geometry.Portrait = 1;
  record.adjust.HPos = -0.25f;
  record.adjust.LeftEdge = 0.5f;
  save("portrait", RoundCaveFileText(record));
}

void CursorFileSeeds() {
  SLWCursorImage image;
  image.width = 32;
  image.height = 32;
  image.hotspotX = 3;
  image.hotspotY = 5;
  image.bgra.assign(32 * 32 * 4, 0);
  // Sets the fourth byte of the pixels, the alpha. i moves in steps of 4, and i % 12 is 0 for
  // every third pixel, so the pixels 0, 3, 6 and so on are opaque and those between are
  // transparent.
  for (size_t i = 0; i < image.bgra.size(); i += 4) image.bgra[i + 3] = i % 12 == 0 ? 255 : 0;
  Save("cursor_file", "arrow32", EncodeCursorFile(image));
  image.width = image.height = 1;
  // The pixel buffer shrinks together with the size: it has to hold width times height times 4
  // bytes, which for one pixel is 4.
  image.bgra.assign(4, 200);
  Save("cursor_file", "one_pixel", EncodeCursorFile(image));
}

void RigFrameSeeds() {
  // cv::Mat takes the rows first, so this is a frame 3 wide and 2 high. Four 8-bit channels are
  // the type that the target of this seed expects to get back.
  Save("rig_frame", "three_by_two",
       lwos::rig::EncodeRigFrame(cv::Mat(2, 3, CV_8UC4, cv::Scalar(9, 8, 7, 255)), {5, 1}));
}

void NetCalibAnswerSeeds() {
  // A count of four bytes and then two find records, all zero to begin with. The count is set
  // through its lowest byte, which fits a little-endian reader.
  Bytes listing(4 + 2 * sizeof(lwos::FindDataA), 0);
  listing[0] = 2;
  // Copies the eight characters without a terminator; the buffer is zero, so the byte behind the
  // name ends it.
  std::memcpy(listing.data() + 4 + offsetof(lwos::FindDataA, cFileName), "hall.lws", 8);
  std::memcpy(listing.data() + 4 + sizeof(lwos::FindDataA) + offsetof(lwos::FindDataA, cFileName),
              "clip.mp4", 8);
  Save("net_calib_answers", "file_listing", listing);
  // Eight bytes of head and one entry of 20. The head says one entry and an entry size of 20; the
  // entry starts with a word that stays 0, and its four floats follow from offset 12 to the end at
  // 28.
  Bytes bounds(8 + 20, 0);
  const int32_t head[2] = {1, 20};
  const float rect[4] = {0, 0, 960, 1080};
  std::memcpy(bounds.data(), head, 8);
  std::memcpy(bounds.data() + 12, rect, 16);
  Save("net_calib_answers", "display_bounds", bounds);
}

// A core's answers as the network calibration stores them: its presenters' descriptions
// (request 21), and data for a display or compound (request 13) behind the header it was asked
// with: blend data, a part's planes, a grid of cells, bounds and a display pose with its image.
void NetDataAnswerSeeds() {
  using LWRunTimeEnvironement::SLWRemoteEntry;
  SLWPresentStartList list;
  for (int32_t pipe = 0; pipe < 2; ++pipe) {
    auto* node = new SLWResourceParam();
    node->fixed.bUsed = 1;
    node->fixed.uidPipe = 40 + pipe;
    node->fixed.bStartOutput = pipe;
    list.nodes.PushBack(node);
  }
  const Bytes form = Written(GetResourceListSize(&list), [&](uint8_t** cursor, const uint8_t* end) {
    return WriteResourceList(&list, cursor, end);
  });
  // Releases the pipes once their binary form is in the vector; the bytes do not depend on the
  // list any more.
  list.Free();
  Bytes resources;
  // Three words stand in front of the list: 0, 1 and the length of the binary form in bytes. The
  // length has to be that of the bytes appended below.
  Append(&resources, int32_t{0});
  Append(&resources, int32_t{1});
  Append(&resources, static_cast<int32_t>(form.size()));
  resources.insert(resources.end(), form.begin(), form.end());
  Save("net_data_answer", "resource_list", resources);

  // Starts an answer with the entry it was asked with. Fields not named here keep the values a new
  // entry has, and the entry goes in as it lies in memory.
  auto header = [](int32_t addressing, int32_t display, int32_t compound, int32_t kind) {
    SLWRemoteEntry entry;
    entry.tAddressing = addressing;
    entry.iDisplay = display;
    entry.iCompound = compound;
    entry.iKind = kind;
    Bytes bytes;
    Append(&bytes, entry);
    return bytes;
  };
  // Appends an image descriptor and then as many bytes as it claims for its planes, so head and
  // data agree. Four bytes of 0x3e read as a float give about 0.186, an ordinary finite number.
  auto image = [](Bytes* bytes, int32_t w, int32_t h, int32_t format, int32_t planes) {
    SLWImageDesc desc;
    if (SLWImageDesc::Set(&desc, "seed", w, h, format, planes, 0, 0, 0) != 1) Fail("data head");
    Append(bytes, desc);
    bytes->resize(bytes->size() + static_cast<size_t>(desc.BytPerBm) * planes, 0x3e);
  };
  // Each answer below begins with its own header and then gets the data that belongs to its kind,
  // so the bytes can be taken apart from the front.
  Bytes blend = header(0, 20, -1, 0);
  image(&blend, 8, 4, LW_PF_FLOAT_RGB, 1);
  Save("net_data_answer", "blend_data", blend);
  Bytes part = header(3, 20, 6, 1);
  // Two planes behind one descriptor: the lambda multiplies the size of one plane by the count, so
  // twice the plane size follows.
  image(&part, 8, 4, LW_PF_FLOAT_GREY, 2);
  Save("net_data_answer", "part_planes", part);
  Bytes cells = header(0, 20, -1, 2);
  image(&cells, 3, 3, LW_PF_WARP_GRID, 1);
  Save("net_data_answer", "grid_cells", cells);
  Bytes bounds = header(3, -1, 6, 11);
  // Each of the two displays gives one id and four floats, which makes 20 bytes, so 40 bytes
  // follow the header.
  for (int32_t d : {20, 21}) {
    Append(&bounds, d);
    for (float v : {1.0f, 2.0f, 30.0f, 20.0f}) Append(&bounds, v);
  }
  Save("net_data_answer", "bounds", bounds);
  SLWDisplayPoseRecord pose;
  pose.pose.bValid = 1;
  pose.pose.width = 640;
  pose.pose.height = 480;
  pose.pose.vViewSize[0] = 1;
  pose.pose.vViewSize[1] = 0.75;
  pose.device.resID = 20;
  // copy moves the four units of the name and adds no terminator.
  std::u16string(u"wall").copy(pose.device.uidStr, 4);
  SLWImageDesc poseImage;
  if (SLWImageDesc::Set(&poseImage, "pose", 4, 2, LW_PF_FLOAT_RGB, 1, 0, 0, 0) != 1) Fail("pose");
  // Places the image's descriptor inside the pose record at the offset where the record keeps it.
  // The pixels do not fit there; they are appended behind the record, as many as the descriptor
  // says.
  std::memcpy(reinterpret_cast<uint8_t*>(&pose) + LWRunTimeEnvironement::kPoseRecordImage1At,
              &poseImage, sizeof poseImage);
  Bytes poses = header(0, 20, -1, 18);
  Append(&poses, pose);
  poses.resize(poses.size() + static_cast<size_t>(poseImage.BytPerBm), 0x11);
  Append(&poses, pose);
  Save("net_data_answer", "poses", poses);
  Bytes mask = header(0, 20, -1, 10);
  mask[20] = 22;  // the fuzz target's step that takes masks
  SLWMask mapped;
  MakeMask(&mapped, 8, 4, 2);
  const Bytes maskForm =
      Written(SLWMask::MemorySize(&mapped), [&](uint8_t** cursor, const uint8_t* end) {
        return SLWMask::WriteToMemory(&mapped, cursor, end);
      });
  // The mask's written form goes directly behind the header, with no length in front of it.
  mask.insert(mask.end(), maskForm.begin(), maskForm.end());
  Save("net_data_answer", "display_mask", mask);
  // A core's manual displays as a core gives them: a count, then one display of the compound.
  SLWTransferCalib display;
  display.compound.compoundID = 6;
  display.compound.PrjInfo.resID = 40;
  MakeGrid(&display.grid, kGridTopoRegular, 3, 3);
  MakeImage(&display.image1, 3, 3, LW_PF_WARP_GRID, 1, 5);
  Bytes manual = header(3, 0, 6, 15);
  // The count as a 32-bit word with its lowest byte first. It says one display, and one display's
  // form follows.
  const Bytes count = {1, 0, 0, 0};
  manual.insert(manual.end(), count.begin(), count.end());
  const Bytes displayForm =
      Written(SLWTransferCalib::GetBinarySize(&display), [&](uint8_t** cursor, const uint8_t* end) {
        return SLWTransferCalib::WriteToMemory(&display, cursor, end);
      });
  manual.insert(manual.end(), displayForm.begin(), displayForm.end());
  Save("net_data_answer", "manual_displays", manual);
  // A core's filed compound (request 14) and its front-end message (request 22) as answered.
  Bytes filed = header(3, -1, 12, 14);
  Save("net_data_answer", "filed_compound", filed);
  Bytes frontend;
  for (int32_t word : {0, 1062, 0, 0, 0, 0, 0}) Append(&frontend, word);
  Save("net_data_answer", "frontend_hidden", frontend);
}

void EdidSeeds() {
  // One base block is changed step by step, and a seed is saved at each stage, so the order of the
  // statements decides what each seed contains.
  Bytes edid = lwos::display::test::MakeEdid("ABC", 0x1234, "Wall Left", "SN-0042");
  Save("edid", "base_block", edid);
  // Byte 126 of an EDID base block is the number of extension blocks that follow. The 128 bytes of
  // a block must add up to 0 modulo 256, so the checksum has to be made anew after the change.
  edid[126] = 1;
  lwos::display::test::FixChecksum(&edid);
  Bytes extended = edid;
  // Two blocks of 128 bytes: the base block and one extension, which is zero except for its first
  // byte.
  extended.resize(256, 0);
  extended[128] = 0x02;  // a CTA extension's tag
  Save("edid", "with_extension", extended);
  // Three extensions are declared, but the base block is saved without any behind it. The checksum
  // is put right again, so the missing data is what a reader meets and not a bad sum.
  edid[126] = 3;
  lwos::display::test::FixChecksum(&edid);
  Save("edid", "extensions_missing", edid);
}

// Record elements of a calibration set, stored as a set file holds them: the XML text, a zero
// byte, then each referenced payload (every `data` element in document order) as a 32-bit length
// and its bytes; binOffset names the input offset of the bytes, binSize their length.
Bytes StoredRecordXml(lwos::xml::Document& document, bool compress) {
  // Follows the two passes of StoredImageXml but finds the payloads through the document. The
  // record writers leave the address of the data in binOffset and its length in binSize, so the
  // records must be alive and unchanged when this is called. It replaces the addresses by offsets
  // in the input, so a document can be stored once and each caller makes a new one per pass.
  const size_t textSize = document.ToUtf8().size();
  std::vector<Bytes> blocks;
  uint64_t at = textSize + 1;
  for (lwos::xml::Node data : document.SelectNodes("//data")) {
    uint64_t address = 0;
    uint64_t size = 0;
    ReadRecordAttribute(data, "binOffset", &address);
    ReadRecordAttribute(data, "binSize", &size);
    // An element without an address or a length has no payload. It keeps its attributes, takes no
    // block and does not move the offsets of those behind it.
    if (address == 0 || size == 0) continue;
    // The number read from the attribute is a pointer into this process's memory. The bytes are
    // copied at once, and the attribute is overwritten afterwards.
    const auto* bytes = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
    Bytes block(bytes, bytes + size);
    if (compress) {
      // As with the images, the buffer starts at zlib's upper bound and is cut to the size that
      // compress2 reports.
      uLongf packed = compressBound(static_cast<uLong>(size));
      block.resize(packed);
      if (compress2(block.data(), &packed, bytes, static_cast<uLong>(size), 9) != Z_OK) {
        Fail("zlib");
      }
      block.resize(packed);
    }
    // Both numbers are written with twenty digits, so that they take the room the addresses and
    // lengths had when the text was measured.
    SetRecordAttribute(data, "binOffset", RecordValue::Digits20(at + 4));
    SetRecordAttribute(data, "binSize", RecordValue::Digits20(block.size()));
    SetRecordAttribute(data, "bCompressed", RecordValue::Int(compress ? 1 : 0));
    // Counts the length word and the stored bytes. A text of 500 bytes with blocks of 40 and 60
    // has its length words at 501 and 545 and ends at 609.
    at += 4 + block.size();
    blocks.push_back(std::move(block));
  }
  const std::string text = document.ToUtf8();
  // The offsets were worked out from the measured length, so a text that differs from it would
  // make each of them wrong.
  if (text.size() != textSize) Fail("the record elements changed their length");
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  for (const Bytes& block : blocks) {
    Append(&bytes, static_cast<uint32_t>(block.size()));
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  return bytes;
}

void RecordXmlSeeds() {
  // Describes the display from which a complete small record is derived; several parts of that
  // record are then changed by hand.
  SLWDeviceInfo display;
  display.resID = 2;
  std::u16string(u"\\\\.\\DISPLAY1").copy(display.uidStr, 127);
  std::u16string(u"Beamer S\u00fcd").copy(display.descStr, 127);
  display.rDimW = 1280;
  display.rDimH = 800;
  SLWCalibData record;
  // Gives a whole calibration record from the display, so just the parts that the seed needs
  // beyond it are filled below.
  if (MakeDummyCameraCalib(&display, &record, 1, 16, 10, 1) != 1) Fail("dummy calibration");
  // Makes room for definitions in the mask, so that it has a list to write as well as a bitmap.
  record.PrjMask.MaskDef.Extend(4);
  SLWWarpGrid::InitRegular(&record.cntSpace3DConvert.TransVC, 1.5f, kGridTopoRegular, 2, 3, 3);
  record.cntSpace3DConvert.cntSpaceW = 300;
  record.cntSpace3DConvert.cntSpaceH = 200;
  // The last nine numbers are the identity matrix, row by row.
  record.LoD0Plane = SLWHomography{1, 1280, 800, 640, 480, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
  for (const bool compress : {false, true}) {
    // A new document for each pass, because storing it turns the addresses in it into offsets and
    // a second run could not find the data any more.
    lwos::xml::Document document;
    lwos::xml::Node root = document.AppendElement("CalibSet");
    WriteDeviceInfoRecord(AppendRecordElement(root, "PrjInfo"), &record.PrjInfo);
    WriteMethDescRecord(&record.MethDesc, AppendRecordElement(root, "MethDesc"));
    WriteEdgeBlendRecord(&record.EdgeBlend, AppendRecordElement(root, "EdgeBlend"));
    WritePartContentRecord(&record.PartCntInfo, AppendRecordElement(root, "PartCntInfo"));
    WriteHomographyRecord(&record.LoD0Plane, AppendRecordElement(root, "LoD0Plane"));
    WriteWarpGridRecord(&record.VCDef, AppendRecordElement(root, "VCDef"));
    WriteMaskRecord(&record.PrjMask, AppendRecordElement(root, "PrjMask"));
    WriteCntSpace3DConvert(&record.cntSpace3DConvert,
                           AppendRecordElement(root, "cntSpace3DConvert"));
    // A reference into the record, so the changes stay there. The second pass sets the same values
    // again and writes the same contents.
    SLWAdditionalCalibParam& extra = record.AdditionalCalibParam;
    extra.CamDevice.iMode = -4;
    extra.CamDevice.mode.mediaType.cbFormat = 88;
    extra.CamDevice.dsh.bFilled = 1;
    extra.CamDevice.dsh.camCtrl[2] = {1, 2, 5, 6, 1};
    extra.pattern.bFilled0 = 1;
    extra.pattern.areaSize0 = 1.2f;
    WriteAdditionalCalibParam(&extra, AppendRecordElement(root, "AdditionalCalibParam"));
    lwos::xml::Node file = AppendRecordElement(root, "File");
    SetRecordAttribute(file, "version", RecordValue::Text(u"3.3.1"));
    SetRecordAttribute(file, "build", RecordValue::Text(u"6231"));
    Save("record_xml", compress ? "calib_set_zlib" : "calib_set_raw",
         StoredRecordXml(document, compress));
  }

  // A whole compound: its information with two scatter entries and its payload with the two
  // display nodes they describe.
  auto compound = std::make_unique<SLWCalibCompound>();
  // A node and its description are made in the same step and under the same index, as a reader
  // pairs the two by their position.
  for (int32_t i = 0; i < 2; ++i) {
    SLWCalibDisplayNode* node = MakeNode(i);
    record.ScatterCalib.PushBack(node);
    MakeScatterCalibInfo(node, &compound->ScatterCalibInfo[i]);
  }
  // The third field of SYSTEMTIME is the day of the week and the fourth the day of the month, so
  // 7, 2, 19 reads as month 7, weekday 2 and day 19.
  compound->tmCreated = lwos::SYSTEMTIME{2016, 7, 2, 19, 12, 17, 38, 0};
  for (const bool compress : {false, true}) {
    lwos::xml::Document document;
    lwos::xml::Node root = document.AppendElement("CalibSet");
    // The number of nodes is passed along because the compound has a fixed array of descriptions
    // of which two are filled here. The node count of the record is thus what tells the writer how
    // many there are.
    WriteCompoundInfo(compound.get(), root, record.nScatterCalibs());
    if (WriteCalibPayload(&record, root, 0) != 1) Fail("calibration payload");
    Save("record_xml", compress ? "compound_zlib" : "compound_raw",
         StoredRecordXml(document, compress));
  }
}

// The sections of a calibration set beside its records, stored as the record elements are: the
// presentation start parameters (a pipe with resource elements and one whose resources lie in a
// `data` block of entries), custom resources with a capture device, the display splits and the
// display adapters.
void SetFileSectionSeeds() {
  // The lists are built once and used for both passes. They must stay alive until the documents
  // are stored, because a document holds addresses of their data until then.
  SLWPresentStartParamList pipes;
  for (int32_t pipe = 0; pipe < 2; ++pipe) {
    auto* node = new SLWPresentStartParam();
    node->fixed.bUsed = 1;
    node->fixed.uidPipe = 10 + pipe;
    node->fixed.tmDelay = 400;
    // The text holds & and quotation marks, which an attribute has to escape. The count of 15 is
    // an upper bound; copy stops at the end of the shorter text.
    std::u16string(u"Pipe & \"main\"").copy(node->fixed.Common_Desc, 15);
    for (int32_t i = 0; i < 2; ++i) {
      ResourceParam entry;
      // Comes before the fields are set, so that it cannot overwrite them.
      InitResourceParamEntry(&entry);
      entry.bUsed = 1;
      entry.tResource = i;
      entry.tDevice = i == 0 ? 2 : 3;
      entry.tDevClass = 1;
      entry.uid = 100 + i;
      std::u16string(u"usb#capture#1").copy(entry.uidStr, 13);
      SetAvailableParams(&entry);
      // Marks the parameters that the call above found available as set, so the writer has values
      // to put out for them. It would have nothing to copy if it stood before that call.
      entry.fParamSet = entry.fParamAvailable;
      node->entries.PushBack(entry);
    }
    pipes.nodes.PushBack(node);
  }

  LWRunTimeEnvironement::SLWCustomResourceList custom;
  LWRunTimeEnvironement::SLWCustomResource* camera = custom.vEntries.AddNew();
  camera->Init();
  camera->bActive = 1;
  camera->tResource = 1;
  // Names which parts of the entry are filled: the name and the capture information. The second
  // entry further down carries the name bit alone.
  camera->fParam = LWRunTimeEnvironement::kCustomResourceName |
                   LWRunTimeEnvironement::kCustomResourceCaptureInfo;
  camera->uid = 4;
  std::u16string(u"usb#cam#1").copy(camera->uidStr, 9);
  std::u16string(u"Left camera").copy(camera->strDesc, 11);
  camera->info.iMode = -4;
  camera->info.tPrefCaptFormat = 17;
  camera->info.mode.bSupported = 1;
  camera->info.mode.mediaType.cbFormat = 88;
  // Fills the block to its last byte. The target of this seed reads that last byte of each entry,
  // so a block that was stored too short would show.
  for (size_t i = 0; i < sizeof(camera->info.mode.formatBlock); ++i)
    camera->info.mode.formatBlock[i] = static_cast<uint8_t>(i * 7 + 1);
  camera->info.dsh.bFilled = 1;
  camera->info.dsh.camCtrl[2] = {1, 2, 5, 6, 1};
  LWRunTimeEnvironement::SLWCustomResource* named = custom.vEntries.AddNew();
  named->Init();
  named->fParam = LWRunTimeEnvironement::kCustomResourceName;
  // Angle brackets in the name have to be escaped in the XML, like the & in the pipe's
  // description.
  std::u16string(u"Compound <2>").copy(named->strDesc, 12);

  SLWDisplaySplitList splits;
  for (int32_t i = 0; i < 2; ++i) {
    SLWDisplaySplit split;
    split.iAdapter = i;
    // The same two ids are given to the adapters further down, so that a split and an adapter with
    // a common id can be brought together.
    const std::u16string id = i == 0 ? u"MONITOR\\AAA\\0001" : u"MONITOR\\BBB\\0001";
    id.copy(split.strDispID, id.size());
    // The length is kept beside the text and has to match it, as the characters are copied without
    // a terminator.
    split.qDispIDLength = static_cast<int32_t>(id.size());
    // The first split has an interface name as well as its id and the second has the id alone, so
    // both cases are in the list.
    if (i == 0) split.interfaceName.Parse(u"\\\\?\\DISPLAY#ABC0001#5&1a&0&UID1#{e6f07b5f}");
    split.qHorizontal = 2;
    split.qVertical = 1 + i;
    splits.vSplits.PushBack(split);
  }
  splits.bValid = 1;

  DisplayAdapterList adapters;
  // Declared outside the loop because the adapters keep pointers into this array; it has to live
  // until both documents are written.
  SLWMonitorModeRecord monitors[2];
  for (int32_t i = 0; i < 2; ++i) {
    auto* adapter = new SLWOutDevice();
    adapter->index = i;
    OSDisplayDevice* entry = adapter->monitorDevices.AddNew();
    entry->Init();
    entry->interfaceName.Clear();
    entry->iState = 1;
    const std::u16string id = i == 0 ? u"MONITOR\\AAA\\0001" : u"MONITOR\\BBB\\0001";
    id.copy(entry->desc.DeviceID, id.size());
    if (i == 0) entry->interfaceName.Parse(u"\\\\?\\DISPLAY#ABC0001#5&1a&0&UID1#{e6f07b5f}");
    ResetMonitorModeRecord(&monitors[i]);
    // Two screens side by side: adapter 0 covers x from 0 to 1920 and adapter 1 from 1920 to 3840,
    // both 1080 lines high.
    const int32_t rect[4] = {i * 1920, 0, i * 1920 + 1920, 1080};
    std::copy(rect, rect + 4, monitors[i].monitor.rcMonitor);
    std::copy(rect, rect + 4, monitors[i].monitor.rcWork);
    // The work area ends 40 lines above the lower edge of the monitor, so the two rectangles can
    // be told apart in the stored form.
    monitors[i].monitor.rcWork[3] = 1040;
    adapter->pMonitor = &monitors[i];
    adapters.PushBack(adapter);
  }

  for (const bool compress : {false, true}) {
    lwos::xml::Document document;
    lwos::xml::Node core = AppendRecordElement(document.AppendElement("orvane"), "lumacore");
    // The four sections are written in a chain that stops at the first one to fail. All of them go
    // below the same core element.
    if (WriteDisplayAdapterDefs(AppendRecordElement(core, "DisplayAdapter"), &adapters) != 1 ||
        WriteDisplaySplits(splits, AppendRecordElement(core, "SplitInformation")) != 1 ||
        AppendCostumResourceParams(&custom, core) != 1 ||
        WritePresentStartParams(&pipes, core) != 1) {
      Fail("set file sections");
    }
    // The second pipe's resources as a block of entries instead of elements.
    lwos::xml::Node pipe = document.SelectNodes("/orvane/lumacore/PresentStartParam").back();
    // The children are collected first and removed afterwards. The loop empties the second pipe of
    // its resource elements, so that the data block added next is the one place its resources come
    // from.
    for (lwos::xml::Node child : FindRecordChildren(pipe, "ResourceParam")) pipe.RemoveChild(child);
    const SLWPresentStartParam* blockPipe = pipes.nodes.tail;
    // Stores the address of the live entries in the element, which StoredRecordXml reads later.
    // The count is widened to 64 bits before the multiplication, so the product cannot overflow in
    // 32.
    AppendDataBlock(
        pipe, blockPipe->entries.data,
        uint64_t{static_cast<uint32_t>(blockPipe->entries.count)} * kResourceParamEntrySize);
    Save("set_file_sections", compress ? "sections_zlib" : "sections_raw",
         StoredRecordXml(document, compress));
  }
  // The adapters were made with new, and both passes read them, so the list is cleared after the
  // last document is stored.
  adapters.Clear();
}

// A stored calibration set of one display compound with two nodes, and the content stream of
// the same record with a split and a custom resource.
void CalibSetFileSeeds() {
  // Both the file and the content stream are made from this one record and its compound, so the
  // two seeds describe the same calibration.
  auto record = std::make_unique<SLWCalibData>();
  MakeCalibData(record.get(), 2);
  auto compound = std::make_unique<SLWCalibCompound>();
  MakeCompound(*record, compound.get());
  for (const bool compress : {false, true}) {
    lwos::xml::Document document;
    document.AppendProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\"");
    lwos::xml::Node core = AppendRecordElement(document.AppendElement("orvane"), "lumacore");
    SetRecordAttribute(AppendRecordElement(core, "settings"), "version",
                       RecordValue::Text(u"3.3.1"));
    lwos::xml::Node element = AppendRecordElement(core, "CalibSet");
    if (WriteCompoundInfo(compound.get(), element, record->nScatterCalibs()) != 1 ||
        WriteCalibPayload(record.get(), element, 0) != 1) {
      Fail("calibration set");
    }
    // The padding goes into the document after the last element and before Write, which turns the
    // document into the text of the file.
    CalibSetFile::AppendPadding(&document);
    // The writer needs a file stream, so a temporary file takes its output. It disappears when it
    // is closed, and the bytes are read back before that.
    FILE* file = std::tmpfile();
    CalibSetBlockParam param;
    param.compressed = compress;
    if (file == nullptr || CalibSetFile::Write(&document, file, param) != 1)
      Fail("calibration set");
    Bytes bytes;
    // The position stands behind what was written, so without this step the loop would read
    // nothing.
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
      bytes.push_back(static_cast<uint8_t>(c));
    }
    std::fclose(file);
    Save("calib_set_file", compress ? "compound_zlib" : "compound_raw", bytes);
  }

  // The two vectors run in parallel: entry i of records describes the calibration data that entry
  // i of live points to. live borrows its pointer, so the record has to exist until the stream is
  // built.
  std::vector<SLWCalibCompound> records{*compound};
  std::vector<const SLWCalibData*> live{record.get()};
  DisplaySplitArray splits;
  splits.Init();
  SLWDisplaySplit split;
  split.iAdapter = 0;
  split.qHorizontal = 1;
  splits.PushBack(split);
  LWRunTimeEnvironement::SLWCustomResourceList custom;
  LWRunTimeEnvironement::SLWCustomResource* named = custom.vEntries.AddNew();
  named->Init();
  named->fParam = LWRunTimeEnvironement::kCustomResourceName;
  std::u16string(u"Wall").copy(named->strDesc, 4);
  LWRunTimeEnvironement::CalibContentParts parts;
  // Names the three sections whose sources are set below: the records with their live data, the
  // splits and the custom resources.
  parts.sections = LWRunTimeEnvironement::kContentRecords | LWRunTimeEnvironement::kContentSplits |
                   LWRunTimeEnvironement::kContentCustomResources;
  parts.featureWord = 0x15;
  parts.splits = &splits;
  parts.customResources = &custom;
  parts.records = &records;
  parts.live = &live;
  Bytes bytes;
  // The parts hold pointers to the local lists above, and the stream is made here while they all
  // exist.
  if (LWRunTimeEnvironement::BuildCalibContentStream(parts, &bytes) != 1) Fail("content stream");
  Save("calib_content_stream", "compound_split_name", bytes);
}

void DeviceParamListSeeds() {
  // A list of input devices in its serialised form, made of three kinds of parameter: intrinsics
  // and a pose under one name, a space conversion under another.
  SLWInputDeviceParamList cameras;
  SLWIntrinsicParameter intrinsic{};
  intrinsic.width = 1280, intrinsic.height = 720, intrinsic.vFocalLength[0] = 1000.0f;
  cameras.StoreIntrinsics("cam", intrinsic);
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, 1280, 720);
  int error = 0;
  cameras.StorePoseRecord("cam", pose, &error);
  SLWCameraSpaceConvertParam convert{};
  convert.tConvert = 1, convert.width = 640, convert.height = 480;
  convert.widthDst = 64, convert.heightDst = 48;
  std::strcpy(convert.szMapFile, "map.tif");
  cameras.StoreConvertParam("other", convert);
  // The buffer gets the size the list announces, and Serialize is told its end, so a list that
  // needs more than announced can be refused and ends the run.
  Bytes bytes(cameras.GetSerializedSize());
  uint8_t* cursor = bytes.data();
  if (cameras.Serialize(&cursor, bytes.data() + bytes.size()) != 1) Fail("camera list");
  Save("device_param_lists", "cameras", bytes);
  SLWOutputDeviceParamList displays;
  // Stored once with a second name and once with null in its place, so both ways of naming an
  // output device are in the list.
  displays.StoreIntrinsics("D1", "PC2", intrinsic);
  displays.StorePoseRecord("D1", nullptr, pose, &error);
  // The last argument must be the same here and in the call to Serialize below, as the two decide
  // together how large the form is.
  bytes.assign(displays.GetSerializedSize(0), 0);
  cursor = bytes.data();
  if (displays.Serialize(&cursor, bytes.data() + bytes.size(), 0) != 1) Fail("display list");
  Save("device_param_lists", "displays", bytes);
}

void ContentSpacesFileSeeds() {
  SLWContentSpaceList list;
  // Makes one space of each kind: kind 2 carries poses and kind 1 carries a model with a submesh.
  for (int32_t kind : {2, 1}) {
    auto* node = new SLWContentSpaceNode();
    SLWContentSpaceHeader& h = node->space.header;
    h.width = 640;
    h.height = 480;
    h.kind = kind;
    // The name of the first space has quotation marks, an ampersand and angle brackets, so the
    // file writer has to escape it in an attribute.
    std::strcpy(h.name, kind == 2 ? "pose \"a\" & <b>" : "texture");
    h.defaultModelLeft = h.defaultModelBottom = -1000.0f;
    h.defaultModelRight = h.defaultModelTop = 1000.0f;
    if (kind == 2) {
      SLWPoseRecord pose;
      SLWPoseRecord::InitDefault(&pose, 640, 480);
      pose.bReadable = 0;
      pose.bCalcParam = 1;
      // The same pose goes in twice, first with bReadable at 0 and then at 1, so the two entries
      // differ in that flag.
      node->space.poses.PushBack(pose);
      pose.bReadable = 1;
      node->space.poses.PushBack(pose);
    } else {
      // The model's path has an & too, so escaping is needed in the path as well as in the name.
      std::strcpy(node->space.model.name, "/models/m&m.obj");
      SLWSubMeshRef sub;
      sub.index = 1;
      std::strcpy(sub.name, "screen");
      node->space.model.subMeshes.PushBack(sub);
    }
    list.spaces.PushBack(node);
  }
  const std::string file = BuildContentSpacesFile(list);
  Save("content_spaces_file", "two_spaces", Bytes(file.begin(), file.end()));
}

// A devices file of one camera and two displays, a desktop-warp file of two screens and a task
// buffer of a calibration-set member and an output request, as their writers and hosts make them.
void ProcessInterfaceSeeds() {
  // Three seeds for the programs that work beside the core: a devices file, a desktop-warp file
  // and a task buffer. They share the intrinsics and nothing else.
  SLWInputDeviceParamList cameras;
  SLWOutputDeviceParamList displays;
  SLWIntrinsicParameter intrinsic{};
  intrinsic.width = 640;
  intrinsic.height = 480;
  intrinsic.vFocalLength[0] = intrinsic.vFocalLength[1] = 800.0f;
  cameras.StoreIntrinsics("Cam \"1\"", intrinsic);
  // The same display is stored without and with a second name, which together with the camera
  // gives the three devices of the seed's name.
  displays.StoreIntrinsics("D1", nullptr, intrinsic);
  displays.StoreIntrinsics("D1", "PC2", intrinsic);
  const std::string devices = BuildDevicesFile(cameras, displays);
  Save("devices_file", "three_devices", Bytes(devices.begin(), devices.end()));

  SLWUMA_GUICtrlData block;
  SLWDesktopWarpSettings settings{};
  std::strcpy(settings.calibSetName, "Hall");
  settings.path[0] = u'p';
  // Has to match the number of screens in the work buffer, since the settings in the init buffer
  // are what announces them.
  settings.screenCount = 2;
  SLWDesktopWarpScreen screens[2]{};
  screens[0].displayID[0] = u'A';
  screens[1].displayID[0] = u'B';
  screens[1].qConsolidation = 3;
  // The settings become the init buffer and the screens the work buffer, both copied in as they
  // lie in memory.
  if (CreateGUICtrlInitBuffer(&block, kGUICtrlTypeDesktopWarp, &settings, sizeof settings) != 1 ||
      CreateGUICtrlWorkBuffer(&block, sizeof screens, screens) != 1) {
    Fail("desktop-warp block");
  }
  char* text = nullptr;
  size_t length = 0;
  // open_memstream lets a writer that needs a stream write into memory. It allocates the text
  // itself and sets text and length when the stream is flushed or closed, so they are read after
  // fclose and the text is freed by hand.
  FILE* out = open_memstream(&text, &length);
  if (out == nullptr || WriteDesktopWarpSettings(out, &block) != 1) Fail("desktop-warp file");
  std::fclose(out);
  Save("desktop_warp_settings", "two_screens", Bytes(text, text + length));
  std::free(text);
  block.Free();

  Bytes payload(4 + 8 * 2, 0);
  // Five words fill the first 20 bytes: the count of members, then two words for each member. The
  // first word of a pair is the member's size, 268 and 284, which are the sizes added below.
  const uint32_t header[5] = {2, 268, 51, 284, 49};
  std::memcpy(payload.data(), header, sizeof header);
  payload.resize(payload.size() + 268 + 284, 0);
  // The first member starts right behind the 20 bytes. The 15 bytes copied are the 14 characters
  // of the path and its terminator.
  std::memcpy(payload.data() + 20, "/sets/hall.lws", 15);
  Save("process_interface_payload", "load_and_output", payload);
}

// Headers of a host as lw_ipc_host makes them, for the fuzz target's own events (its process id
// -1 stands for the fuzzing process): a free header, one at a connection task and one naming an
// event that does not exist.
void ProcessInterfaceConnectSeeds() {
  // One header is changed from seed to seed, and a snapshot is saved after each change.
  ProcessInterfaceHeader header{};
  header.size = kProcessInterfaceHeaderSize;
  header.hostProcessId = -1;
  // The fields and the names below are paired by their index, so both arrays must keep the same
  // order.
  char* fields[5] = {header.headerLockEventName, header.requestEventName, header.doneEventName,
                     header.progressEventName, header.stopEventName};
  const char* const names[5] = {"lwfz-lock", "lwfz-request", "lwfz-done", "lwfz-progress",
                                "lwfz-stop"};
  for (int i = 0; i < 5; ++i) std::strcpy(fields[i], names[i]);
  // Captures the header by reference, so each call copies the state it has at that moment and not
  // the one it had here.
  const auto bytes = [&header] {
    const auto* first = reinterpret_cast<const uint8_t*>(&header);
    return Bytes(first, first + sizeof header);
  };
  Save("process_interface_connect", "free", bytes());
  header.task = kIpcTaskConnect;
  header.usingType = 2;
  Save("process_interface_connect", "connecting", bytes());
  std::strcpy(header.doneEventName, "lwfz-none");
  Save("process_interface_connect", "missing_event", bytes());
}

// The desktop program's start configuration as it completes a file with its defaults (CR LF
// lines), and one with values outside their ranges in odd spellings.
void StartupSettingsSeeds() {
  // mkdtemp replaces the X characters in place, so this has to be an array that can be written to
  // and not a pointer to a literal.
  char folder[] = "/tmp/lw-seed-settings-XXXXXX";
  // Without a temporary folder the function returns and both of its seeds are left out, without
  // ending the run.
  if (mkdtemp(folder) == nullptr) return;
  const std::string path = std::string(folder) + "/OrvaneLumadesk.ini";
  // The stream is a temporary object, so it is closed at the end of this statement. The file is
  // complete before the settings read it below.
  std::ofstream(path, std::ios::binary) << "[startup]\r\nbAllowMultiInst=1\r\n";
  lumadesk::LWStartupSettings settings{};
  // Reads the short file, fills in the defaults and writes the result back to the same path. If
  // the file cannot be read, the two lines given above are what is saved as the seed.
  if (settings.Read(path.c_str()) == 1) {
    settings.SetDefaults();
    settings.Write();
  }
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Save("startup_settings", "completed", Bytes(written.begin(), written.end()));
  // The bytes are in memory by now, so the folder can go together with the file in it.
  std::filesystem::remove_all(folder);
  // Gathers spellings a parser has to cope with: a byte order mark, blanks inside the section's
  // brackets, a quoted value, a comment line, two numbers in one value and a section whose bracket
  // is not closed. The compression level of -3 lies outside the 1 to 9 that the target checks for.
  const std::string odd =
      "\xEF\xBB\xBF[ COMMON ]\nGUIProfile = \"FILE PLAYER\"\nStartupCalibFile=hall.LWS\n"
      ";comment=1\n[output]\ncolDx9_Bg=300 -5\n[xmlfile]\ncompressLevel=-3\n[calibration\n";
  Save("startup_settings", "odd", Bytes(odd.begin(), odd.end()));
}

// Mask documents as the mask editor writes them (a black polygon, a white curve and an empty
// shape), the same as UTF-16 text the core hands back, and mask images as a user draws them:
// grey, colour and colour with alpha.
void MaskSeeds() {
  const std::vector<lumadesk::SMaskShape> shapes = {
      {{{0.3f, 0.3f, 0}, {0.7f, 0.3f, 0}, {0.7f, 0.7f, 0}, {0.3f, 0.7f, 0}}, 0},
      {{{0.1f, 0.1f, 1}, {0.9f, 0.9f, 1}, {0.9f, 0.1f, 1}, {0.1f, 0.9f, 0}}, 1},
      {{}, 0}};
  const QByteArray utf8 = lumadesk::WriteMaskXml(shapes).toUtf8();
  Save("mask_document", "editor", Bytes(utf8.begin(), utf8.end()));
  // Named, so that the pointer taken below stays valid until the bytes are copied. size() counts
  // 16-bit units, which makes two bytes each.
  const QString text = lumadesk::WriteMaskXml(shapes);
  const auto* wide = reinterpret_cast<const uint8_t*>(text.utf16());
  Save("mask_document", "core_text", Bytes(wide, wide + 2 * text.size()));
  for (const int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
    // The matrix takes rows before columns, so the image is 13 wide and 9 high. A type with fewer
    // than four channels uses just the first values of the colour.
    cv::Mat image(9, 13, type, cv::Scalar(0, 40, 80, 255));
    // A white rectangle 5 wide and 4 high whose corner is at (3, 2), so the mask has a bright part
    // and a dark border on all sides.
    image(cv::Rect(3, 2, 5, 4)).setTo(cv::Scalar(255, 255, 255, 255));
    for (const char* format : {".bmp", ".png"}) {
      std::vector<uchar> encoded;
      // A format that cannot take this number of channels is passed over, and its seed is simply
      // not made.
      if (!cv::imencode(format, image, encoded)) continue;
      Save("mask_image", std::to_string(CV_MAT_CN(type)) + "_channels" + format,
           Bytes(encoded.begin(), encoded.end()));
    }
  }
}

// Extra arguments of the video player as an options file holds them: quoted groups, backslashes
// before quotes and an empty quoted argument.
void CommandLineSeeds() {
  // A raw string literal, so the backslashes are in the text as they stand here: three of them in
  // front of the quotation mark in the middle.
  const std::string line = R"(--no-audio "--sub-file=/media/a b/x.srt" a\\\"b "" --x=\y)";
  Save("command_line", "player_options", Bytes(line.begin(), line.end()));
}

}  // namespace
// Pose and intrinsics files as the writers make them, displacement files as the
// post-processing writes them, and a hand-written export operation definitions file (nothing in
// the system writes one).
void CalibrationFileSeeds() {
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, 1280, 800);
  // The eye point is moved before ResolveLookAt runs, so that the call works from the new
  // position.
  pose.vEyePoint[0] = 40.0;
  if (SLWPoseRecord::ResolveLookAt(&pose) != 1) Fail("pose");
  SLWPoseFileWriteRequest request{};
  request.bWithIntrinsic = 1;
  request.bTransposed = 1;
  const std::string poses = Folder("projector_pose_file");
  // The request carries the path of the file, and the writer makes it there; no call to Save
  // follows.
  std::snprintf(request.path, sizeof(request.path), "%spose", poses.c_str());
  if (WriteProjectorPoseFile(&pose, &request, nullptr) != 1) Fail("pose file");
  SLWIntrinsicParameter intrinsics{};
  intrinsics.width = 1280;
  // Image size, focal lengths and principal point; the latter is the middle of 1280 x 800.
  intrinsics.height = 800;
  intrinsics.vFocalLength[0] = intrinsics.vFocalLength[1] = 1500.0f;
  intrinsics.vPrincipalPoint[0] = 640.0f;
  intrinsics.vPrincipalPoint[1] = 400.0f;
  if (WriteProjectorIntrinsicsFile(&intrinsics, (poses + "intrinsics").c_str()) != 1)
    Fail("intrinsics file");
  // The first line is the number of columns and the second the number of rows: 12 values on a
  // line, as the inner loop writes them, and 10 lines.
  std::string displacement = "12\r\n10\r\n";
  for (int j = 0; j < 10; ++j) {
    for (int k = 0; k < 12; ++k) {
      // Puts -1 into the cells whose row and column add up to a multiple of 7, such as (0, 0), (0,
      // 7) and (3, 4), so that cells of this kind are spread over the grid.
      if ((j + k) % 7 == 0) {
        displacement += "-1 ";
      } else {
        // Column 3 in row 2 gives (3 + 0.5) / 12, written as 0.291666667. The values grow by a
        // twelfth along a line and by a quarter of that from line to line.
        lwos::xml::AppendTemplate(displacement, "%1.9f ", {(k + 0.25 * j) / 12.0});
      }
    }
    displacement += "\r\n";
  }
  Save("displacement_file", "x", Bytes(displacement.begin(), displacement.end()));
  // Holds one export task with its parameters, a convert task and a transfer task whose
  // destination is an element inside it, so the reader has to go down one more level there.
  const std::string def =
      "<?xml version=\"1.0\"?>\r\n<Orvane>\r\n  <File version=\"1.0.0\" build=\"1\" />\r\n"
      "  <CalibCommerceTask Typ=\"export\" Format=\"MPCDI v1\">\r\n"
      "    <CommonParam bSilent=\"1\" FileName=\"/out/set.lbx\" />\r\n"
      "    <SpecialParam vParam0_X=\"1.5\" qGridDimX=\"5\" customCntSpaceName=\"dome\" />\r\n"
      "    <Task Typ=\"convert\" Format=\"apply vc\" Device=\"Display 1\" Core=\"box\" />\r\n"
      "    <TransferTask Format=\"mips\" Device=\"Display 1\"><Destination Core=\"box2\" />"
      "</TransferTask>\r\n"
      "  </CalibCommerceTask>\r\n</Orvane>\r\n";
  Save("export_op_def_file", "definitions", Bytes(def.begin(), def.end()));
}

// Capture device mode definitions: explicit modes of the capture layer's own media types (the
// format block as a data block) with device controls, and an index mode without them.
void CaptureModeSeeds() {
  // One capture mode to store. A mode of -4 takes the explicit mode made from the pixel format;
  // the one other value used here, 2, is an index.
  struct Seed {
    const char* name;
    uint32_t fourcc;
    int32_t mode;
  };
  for (const Seed& seed :
       {Seed{"yuyv", lwos::capture::kFormatYuyv, -4}, Seed{"nv12", lwos::capture::kFormatNv12, -4},
        Seed{"rgb32", lwos::capture::kFormatXbgr32, -4},
        Seed{"index", lwos::capture::kFormatMjpeg, 2}}) {
    // Asked for in each row, although just the explicit ones store the result; a pixel format that
    // the capture layer does not know ends the run.
    lwos::capture::MediaMode media;
    if (!lwos::capture::MediaModeOf({seed.fourcc, 64, 48, 1, 30}, &media)) Fail("media mode");
    SLWCaptureDeviceInfo info;
    info.iMode = seed.mode;
    info.tPrefCaptFormat = 17;
    std::snprintf(info.extParamSetName, sizeof info.extParamSetName, "lens 4mm");
    // For the index mode this is left out, so its mode stays as constructed and the definition
    // carries no explicit media type.
    if (seed.mode == -4) ModeFromMediaMode(media, 0, &info.mode);
    info.dsh.bFilled = seed.mode == -4 ? 1 : 0;
    info.dsh.procAmp[0] = {1, 0, 128, 128, 2};
    info.dsh.camCtrl[4] = {1, 4, -6, -5, 1};
    // The same device information is written twice, each time into a new document, because
    // StoredRecordXml changes the document it stores.
    for (const bool compress : {false, true}) {
      lwos::xml::Document document;
      lwos::xml::Node root = document.AppendElement("CamDevice");
      if (WriteImageDeviceModeDefinition(&info, root) != 1) Fail("capture mode definition");
      Save("capture_mode", std::string(seed.name) + (compress ? "_zlib" : "_raw"),
           StoredRecordXml(document, compress));
    }
  }
}

// Media-control command blocks as the packer makes them: init buffer, then work buffer.
void MediaCtrlBlockSeeds() {
  // One record is made for all the commands and passed to the packer each time, next to the
  // command itself.
  SLWImgMediaCtrl record;
  std::snprintf(record.header.currentSetName, sizeof record.header.currentSetName, "lens 4mm");
  // The codes stand for different commands while the other fields keep their values, so the seeds
  // differ by what the packer makes of each code.
  for (const int32_t code : {0, 4, 7, 9, 18, 19, 21}) {
    SLWCameraCtrlParam command;
    command.code = code;
    command.targetId = 3;
    command.argument = 1;
    command.value1 = 0.25;
    command.value3 = -2.5;
    command.formatIndex = 2;
    command.value19 = 7;
    SLWUMA_GUICtrlData block;
    if (CreateGUICtrlInitBuffer(&block, kCameraCommandCtrlType, nullptr, 0) != 1 ||
        PackCameraCtrlCommand(&block, &command, &record) != 1) {
      Fail("media-control command");
    }
    Bytes bytes(block.initBuffer, block.initBuffer + block.initSize);
    // Not every block has to come with a work buffer, and adding a range from a null pointer with
    // a size would be wrong, hence the test.
    if (block.workBuffer != nullptr) {
      bytes.insert(bytes.end(), block.workBuffer, block.workBuffer + block.workSize);
    }
    block.Free();
    Save("media_ctrl_blocks", "code" + std::to_string(code), bytes);
  }
}

// Small videos as the media framework writes them (the system writes none): raw and
// JPEG-compressed frames in AVI, and a sound-only file the players refuse.
void VideoFileSeeds() {
  // The framework must be initialised before a pipeline can be parsed. The call reports a failure
  // instead of ending the process itself, so the message comes from Fail.
  if (gst_init_check(nullptr, nullptr, nullptr) == FALSE) Fail("the media framework");
  const std::string folder = Folder("video_file_open");
  struct Seed {
    const char* name;
    const char* pipeline;
  };
  // Each line ends in "location=", because the path of the file is added to it directly.
  // num-buffers limits the source to a few buffers; without it the stream would not come to an
  // end.
  const Seed seeds[] = {
      {"raw.avi",
       "videotestsrc num-buffers=3 ! video/x-raw,format=BGR,width=32,height=24,framerate=25/1 ! "
       "avimux ! filesink location="},
      {"jpeg.avi",
       "videotestsrc num-buffers=4 ! video/x-raw,width=64,height=48,framerate=25/1 ! "
       "videoconvert ! jpegenc ! "
       "avimux ! filesink location="},
      {"sound.avi",
       "audiotestsrc num-buffers=4 ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! avimux ! "
       "filesink location="},
  };
  for (const Seed& seed : seeds) {
    // The path goes into the line without quotation marks, and the parser splits at blanks, so the
    // seed folder's path must not contain any.
    const std::string line = seed.pipeline + folder + seed.name;
    GstElement* pipeline = gst_parse_launch(line.c_str(), nullptr);
    if (pipeline == nullptr) Fail(std::string("the pipeline of ") + seed.name);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits for the end of the stream or an error, at most 60 seconds. After a timeout the message
    // is null, which counts as not written, as an error does.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool written = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message != nullptr) gst_message_unref(message);
    gst_object_unref(bus);
    // GStreamer wants an element in the NULL state before its last reference goes. The change also
    // makes the file sink close its file.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // Tested after the release, so that the pipeline is taken down in the good case and in the bad
    // one alike.
    if (!written) Fail(std::string("writing ") + seed.name);
  }
}

// A generated mesh written as its cache file.
// Command lines as a remote-control sender puts them into datagrams.
void NetworkCommandSeeds() {
  // A few texts for the targets that read what arrives over the network: datagrams, connection
  // requests, HTTP requests and the replies of an export box.
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  Save("udp_command_datagram", "one_line", text("control.htm?present=1\n"));
  Save("udp_command_datagram", "two_lines", text("control.htm?present=1\ncontrol.htm?present=0\n"));
  // The datagram target takes a datagram that ends in a newline, so this one, which is the first
  // seed without it, starts in the case that is dropped.
  Save("udp_command_datagram", "no_newline", text("control.htm?present=1"));
  Save("conn_request_intake", "http_get",
       text("GET /control.htm?present=1 HTTP/1.1\r\nHost: core\r\n\r\n"));
  Save("conn_request_intake", "plain_line", text("control.htm?present=1\n"));
  // Requests of the control server's pages and forms, as a browser sends them.
  Save("http_request", "get_page", text("GET /main.htm?refresh HTTP/1.1\r\nHost: core\r\n\r\n"));
  Save("http_request", "plain_line", text("control.htm?present=1\n"));
  Save("http_request", "post_form",
       text("POST /calib?page=calibinfo.htm HTTP/1.1\r\nHost: core\r\nReferer: "
            "http://core/calibinfo.htm\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 19\r\n\r\nfile=a.lws&load=load"));
  Save("http_request", "post_multipart",
       text("POST /calib?page=calibinfo.htm HTTP/1.1\r\nContent-Type: multipart/form-data; "
            "boundary=XyZ\r\nContent-Length: 157\r\n\r\n--XyZ\r\nContent-Disposition: "
            "form-data; name=\"filedata\"; filename=\"a.lws\"\r\nContent-Type: "
            "text/plain\r\n\r\nabc\r\n--XyZ\r\nContent-Disposition: form-data; "
            "name=\"upload\"\r\n\r\nupload file\r\n--XyZ--\r\n"));
  Save("http_request", "post_set",
       text("POST /set?page=main.htm&typ=0&id=4 HTTP/1.1\r\nContent-Length: 27\r\n\r\n"
            "PresDevIn=1_0&PresDevOut=0_1&start=start"));
  // The four replies stop at different points: the whole exchange, an end after the
  // acknowledgement, a refusal, and a first word without its line end.
  Save("export_box_reply", "completed", text("ready\nack\nstored, completed successfully"));
  Save("export_box_reply", "ack_then_close", text("ready\nack\n"));
  Save("export_box_reply", "nack", text("ready\nnack\n"));
  Save("export_box_reply", "no_line", text("ready"));
}

// The network calibration's and remote cores' control-data blocks: init buffer, then work
// buffer, as the records' own writers fill them.
void NetCalibCtrlDataSeeds() {
  // Puts the two buffers of a block one behind the other. It copies, so the block can be freed
  // once the bytes are made; a block without a work buffer gives the init bytes alone.
  auto blockBytes = [](const SLWUMA_GUICtrlData& block) {
    Bytes bytes(block.initBuffer, block.initBuffer + block.initSize);
    if (block.workBuffer != nullptr) {
      bytes.insert(bytes.end(), block.workBuffer, block.workBuffer + block.workSize);
    }
    return bytes;
  };
  SLWNetCalibParam param;
  param.block.fValid = 0x3FFE;
  std::snprintf(param.block.szSuperSet, sizeof param.block.szSuperSet, "%s", "/data/super.set");
  for (const char* name : {"CORE_B", "CORE_C"}) {
    // AddNew gives the address of a new entry in the list, and the name is written straight into
    // its field of 72 bytes, terminator included.
    std::snprintf(param.cores.AddNew()->szName, 72, "%s", name);
  }
  SLWUMA_GUICtrlData block;
  if (CreateGUICtrlInitBuffer(&block, kGUICtrlTypeNetCalibParam, nullptr, 0) != 1 ||
      param.ToControlData(&block) != 1) {
    Fail("type-30 block");
  }
  Save("net_calib_ctrl_data", "two_cores", blockBytes(block));
  // The same block variable is filled anew below for another type, so the buffers of the first
  // have to be released here.
  block.Free();

  std::vector<SLWRemoteDisplayEntry> entries(4);
  for (int32_t i = 0; i < 4; ++i) {
    entries[i].resID = i;
    // The last of the four entries is a calibration and the others are displays, so the list mixes
    // both kinds. It is also the one that gets a time stamp below.
    entries[i].tKind = i == 3 ? kRemoteEntryCalibration : kRemoteEntryDisplay;
    // Selects the entries 1 and 3, so the selection holds one display and the calibration.
    entries[i].bSelected = i % 2;
  }
  const lwos::SYSTEMTIME start{2026, 3, 0, 14, 9, 30, 5, 250};
  SetRemoteEntryTimeStamp(&entries[3], start);
  // Eight bytes, the part that the display list target takes as the init buffer. The 4 is the
  // number of entries in the work buffer and must agree with it.
  const int32_t init[2] = {0, 4};
  if (CreateGUICtrlInitBuffer(&block, kGUICtrlTypeRemoteDisplays, init, sizeof init) != 1 ||
      CreateGUICtrlWorkBuffer(&block, 4 * sizeof(SLWRemoteDisplayEntry), entries.data()) != 1) {
    Fail("type-34 block");
  }
  Save("remote_display_list", "four_displays", blockBytes(block));
  block.Free();

  // A display table of two by one entries on two cores, behind its columns and rows.
  Bytes table(8 + kDisplayTableHead + 2 * kDisplayTableEntrySize, 0);
  const int32_t dims[2] = {2, 1};
  std::memcpy(table.data(), dims, sizeof dims);
  for (int32_t i = 0; i < 2; ++i) {
    SLWDisplayTableEntry entry{};
    std::snprintf(entry.szCalibSet, sizeof entry.szCalibSet, "/sets/part%d.set", i);
    std::snprintf(entry.szCore, sizeof entry.szCore, "%s", i == 0 ? "MASTER" : "CORE_B");
    entry.bUsed = 1;
    // The offset skips the dimensions and the head, so entry i lands at its place in the table.
    std::memcpy(table.data() + 8 + kDisplayTableHead + i * kDisplayTableEntrySize, &entry,
                sizeof entry);
  }
  Save("display_table", "two_cores", table);

  // A warp-map answer: the selector of the request, a float image head and its plane.
  SLWCalibItemSelector selector{};
  selector.displayId = 3;
  selector.displayCompound = -1;
  selector.superCompound = -1;
  selector.kind = kItemWarpMap;
  SLWImageDesc head;
  if (SLWImageDesc::Set(&head, "warp", 8, 4, 6, 1, 0, 0, 0) != 1) Fail("item head");
  // The whole answer is filled with 0x3f first, then the selector and the image head are copied
  // over its front, which leaves the plane with that filling. As a float, four such bytes are
  // about 0.747.
  Bytes answer(sizeof selector + sizeof head + static_cast<size_t>(head.BytPerBm), 0x3f);
  std::memcpy(answer.data(), &selector, sizeof selector);
  std::memcpy(answer.data() + sizeof selector, &head, sizeof head);
  Save("calib_item_answer", "warp_map", answer);

  // A remote core's compound list: a display compound and one of its displays.
  SLWCalibCompound compounds[2];
  compounds[0].MethDesc.fExtCalib = 0x2;
  // The display compound and its display have the same compound number, which is what ties the
  // second record to the first.
  compounds[0].compoundID = 1;
  compounds[1].compoundID = 1;
  compounds[1].PrjInfo.resID = 0;
  Save("remote_compounds", "two",
       Bytes(reinterpret_cast<const uint8_t*>(compounds),
             reinterpret_cast<const uint8_t*>(compounds) + sizeof compounds));
}

// Display pose records as a remote core returns them: a whole record, one with bytes behind it
// and one a byte short.
// The blocks of the network calibration's interactive stages: {kind, init size, init, work}.
void RemoteCoreSelBlockSeeds() {
  // The layout is one byte for the kind, four for the size of the init part, the init part and
  // then the work part. The work part has no length of its own; it is what remains of the input.
  auto blockSeed = [](uint8_t kind, const Bytes& init, const Bytes& work) {
    Bytes bytes{kind};
    const auto initSize = static_cast<uint32_t>(init.size());
    const auto* size = reinterpret_cast<const uint8_t*>(&initSize);
    bytes.insert(bytes.end(), size, size + 4);
    bytes.insert(bytes.end(), init.begin(), init.end());
    bytes.insert(bytes.end(), work.begin(), work.end());
    return bytes;
  };
  // The init buffer takes the size that belongs to this block type, and the number of entries goes
  // to offset 8.
  Bytes selectionInit(GUICtrlInitSize(33), 0);
  const int32_t count = 3;
  std::memcpy(selectionInit.data() + 8, &count, 4);
  // Three entries of 100 bytes, as many as the count above says. Four words stand at the front of
  // each, and the core's name follows at offset 16.
  Bytes entries(300, 0);
  for (int32_t i = 0; i < 3; ++i) {
    // The first word is the number of the entry, and the last is 1 for the third entry and 0 for
    // the two before it.
    const int32_t words[4] = {i, 0, 39, i == 2 ? 1 : 0};
    std::memcpy(entries.data() + i * 100, words, sizeof words);
    std::snprintf(reinterpret_cast<char*>(entries.data() + i * 100 + 16), 72, "%s",
                  i == 1 ? "CORE_C" : "CORE_B");
  }
  Save("remote_core_sel_blocks", "display_selection", blockSeed(0, selectionInit, entries));
  Bytes requestInit(88, 0);
  const int32_t code = 10;
  std::memcpy(requestInit.data(), &code, 4);
  // The name of the core follows the code at once, in a field of 72 bytes, so it ends at offset 76
  // of the 88.
  std::snprintf(reinterpret_cast<char*>(requestInit.data() + 4), 72, "%s", "CORE_B");
  Bytes file(272, 0);
  std::snprintf(reinterpret_cast<char*>(file.data()), 260, "%s", "wall.lws");
  Save("remote_core_sel_blocks", "compound_request", blockSeed(1, requestInit, file));
}

// A network-calibration task member: {header size, header, display list} with three entries
// (one core twice), the same cut inside its last entry, and one that names a stored calibration
// by time.
void NetTaskMemberSeeds() {
  // Builds a member from its parts: the size of the header, the header with the stamp at offset
  // 264, and an entry of 360 bytes for each core. At the end it takes the given number of bytes
  // off again.
  auto member = [](int32_t stamp, const std::vector<const char*>& cores, size_t cut) {
    Bytes header(284, 0);
    std::memcpy(header.data() + 264, &stamp, 4);
    const auto headerSize = static_cast<uint32_t>(header.size());
    const auto* size = reinterpret_cast<const uint8_t*>(&headerSize);
    Bytes bytes(size, size + 4);
    bytes.insert(bytes.end(), header.begin(), header.end());
    for (const char* core : cores) {
      Bytes entry(360, 0);
      // The name lies at offset 32 of the entry; the rest of the entry stays zero.
      std::snprintf(reinterpret_cast<char*>(entry.data() + 32), 72, "%s", core);
      bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    // With two cores the member has 4 + 284 + 720 = 1008 bytes, and a cut of 7 leaves 1001. The
    // second entry is then 353 bytes long instead of 360.
    bytes.resize(bytes.size() - cut);
    return bytes;
  };
  Save("net_task_member", "display_list", member(0, {"CORE_B", "CORE_C", "CORE_B"}, 0));
  Save("net_task_member", "cut_entry", member(0, {"CORE_B", "CORE_C"}, 7));
  Save("net_task_member", "time_stamp", member(5, {"CORE_B"}, 0));
}

// A core's display list answer ({answer size} first) with two displays, one split in two parts,
// followed by a task's display list naming the split display and one part; the same cut inside
// its last display.
void NetDisplayListSeeds() {
  // The cut shortens the work buffer's data and not the sizes in the head, so the second seed
  // announces more than it holds.
  auto seed = [](size_t cut) {
    std::vector<SLWRemoteDisplayEntry> entries(3);
    // Two entries have the same monitor value, 12, because they are the two parts of one split
    // display.
    const int32_t monitors[3] = {11, 12, 12};
    for (int i = 0; i < 3; ++i) {
      entries[i].resID = i;
      entries[i].iDeviceWord0 = monitors[i];
      entries[i].tKind = 0;
      std::strcpy(entries[i].szName, "CORE_B");
    }
    // Both parts say that the display is split into two columns. One part keeps column 0, and the
    // next line gives the other column 1.
    entries[1].splitColQ = entries[2].splitColQ = 2;
    entries[2].splitCol = 1;
    SLWUMA_GUICtrlData block;
    LWRunTimeEnvironement::MakeDisplayListBlock(entries, false, &block);
    // The answer begins with 108 zero bytes. A head of five words follows with the type and the
    // two sizes of the block, and then the init and the work bytes.
    Bytes answer(108, 0);
    const uint32_t head[5] = {static_cast<uint32_t>(block.type), block.initSize, 0, block.workSize,
                              0};
    const auto* h = reinterpret_cast<const uint8_t*>(head);
    answer.insert(answer.end(), h, h + sizeof head);
    answer.insert(answer.end(), block.initBuffer, block.initBuffer + block.initSize);
    answer.insert(answer.end(), block.workBuffer, block.workBuffer + block.workSize - cut);
    block.Free();
    LWRunTimeEnvironement::SLWTaskDisplayElement elements[2] = {};
    for (auto& element : elements) std::strcpy(element.szCore, "CORE_B");
    // Both elements name the split display by its value 12: the first has -1 as its row and no
    // split counts, the second names column 1 of one row and two columns.
    elements[0].hDisplay = 12;
    elements[0].splitRow = -1;
    elements[1].hDisplay = 12;
    elements[1].splitCol = 1;
    elements[1].splitRows = 1;
    elements[1].splitCols = 2;
    // Taken after the cut, so this word is the true length of the answer. It lets a reader find
    // the elements behind it even when the display list inside is too short.
    const auto size = static_cast<uint32_t>(answer.size());
    Bytes bytes(reinterpret_cast<const uint8_t*>(&size),
                reinterpret_cast<const uint8_t*>(&size) + 4);
    bytes.insert(bytes.end(), answer.begin(), answer.end());
    const auto* e = reinterpret_cast<const uint8_t*>(elements);
    bytes.insert(bytes.end(), e, e + sizeof elements);
    return bytes;
  };
  Save("net_display_list", "two_displays", seed(0));
  Save("net_display_list", "cut_display", seed(9));
}

// A presenter's answer of what its displays show (result word first): two entries whole, and
// the same with its data cut short of what the header claims.
void NetDeviceAnswerSeeds() {
  auto answer = [](int32_t count, size_t entries) {
    // One result byte, 400 bytes of head and then the entries of 512 bytes each.
    Bytes bytes(1 + 400 + entries * 512, 0);
    const int32_t kind = 8;
    const int32_t agent = 5;
    // Counts what follows the first 296 bytes of the head. For two entries that is 1425 - 1 - 296
    // = 1128, or 104 bytes and twice 512.
    const int32_t length = static_cast<int32_t>(bytes.size() - 1 - 296);
    std::memcpy(bytes.data() + 1, &kind, sizeof kind);
    std::memcpy(bytes.data() + 1 + 264, &agent, sizeof agent);
    std::memcpy(bytes.data() + 1 + 292, &length, sizeof length);
    std::memcpy(bytes.data() + 1 + 396, &count, sizeof count);
    return bytes;
  };
  Save("net_device_answer", "two_entries", answer(2, 2));
  Bytes cut = answer(2, 2);
  // Takes off one byte and leaves the length as it was: 1128 bytes are announced and 1127 are
  // there.
  cut.resize(cut.size() - 1);
  Save("net_device_answer", "cut_short", cut);
}

void NetDisplayPoseSeeds() {
  SLWDisplayPoseRecord record;
  std::strcpy(record.name, "core-a");
  std::u16string(u"right").copy(record.device.uidStr, 259);
  record.pose.bValid = 1;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  // The record as it lies in memory; the two seeds after it are made from this copy by adding 64
  // bytes and by dropping one.
  const Bytes whole(bytes, bytes + sizeof record);
  Save("net_display_pose", "record", whole);
  Bytes longer = whole;
  longer.resize(whole.size() + 64, 0x3f);
  Save("net_display_pose", "trailing", longer);
  Save("net_display_pose", "short", Bytes(whole.begin(), whole.end() - 1));
  // The record as a core answers a display's pose item.
  SLWCalibData display;
  std::u16string(u"left").copy(display.PrjInfo.uidStr, 259);
  display.PrjInfo.resID = 7;
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, 1280, 800);
  const SLWIntrinsicParameter lens{1280, 800, {1500.0f, 1490.0f}, {640.0f, 400.0f}, {}, {}};
  // Has the link's own function put the answer together, so this seed has the form of a real
  // answer and not that of a record filled by hand.
  Save("net_display_pose", "core_answer",
       MakeNciDisplayPose(display, lwos::SYSTEMTIME{2031, 5, 2, 13, 9, 30, 15, 250}, "core-a", pose,
                          lens));
}

// A display pose file with the images of the 3D-model computation behind its record: a
// displacement of 9 x 5 corners, a second map and a 16 x 8 user mask (the descriptors where the
// pose file reader finds them); the same cut inside the mask.
void ModelPoseFileImageSeeds() {
  SLWImageDesc images[3];
  if (SLWImageDesc::Set(&images[0], "displacement", 9, 5, 6, 1, 0, 0, 0) != 1 ||
      SLWImageDesc::Set(&images[1], "second", 4, 2, 6, 1, 0, 0, 0) != 1 ||
      SLWImageDesc::Set(&images[2], "mask", 16, 8, 2, 1, 0, 0, 0) != 1) {
    Fail("pose file images");
  }
  // Begins as a record of zeros in which the three image descriptors are placed; the images follow
  // it in the same order.
  Bytes file(kDisplayPoseSize, 0);
  std::memcpy(file.data() + 2504, static_cast<const void*>(images), sizeof images);
  for (const SLWImageDesc& d : images) {
    // Each image gets as many bytes as its descriptor claims, so a reader that goes through the
    // descriptors ends exactly at the end of the file.
    Bytes part(static_cast<size_t>(d.BytPerBm), 0x40);
    file.insert(file.end(), part.begin(), part.end());
  }
  Save("model_pose_file_images", "three", file);
  // The mask is the last image, so the nine bytes are missing from it while the two images before
  // it are whole.
  Save("model_pose_file_images", "cut", Bytes(file.begin(), file.end() - 9));
}

// NCI messages as a controller's link and the receiver build them.
void NciSeeds() {
  // Makes a message with room for the payload and copies the payload in behind the header. The
  // size given to the builder must be that of the payload, as it decides how much room there is.
  auto request = [](int32_t code, const Bytes& payload) {
    SLWArray<uint8_t> m;
    if (BuildNciReply(&m, "10.0.0.2", code, 2, kNciRequestStatus,
                      static_cast<uint32_t>(payload.size())) != 1) {
      Fail("an NCI message");
    }
    std::copy(payload.begin(), payload.end(), m.data + kNciHeaderSize);
    return Bytes(m.data, m.data + m.count);
  };
  Bytes hello(kNciHelloPayloadSize);
  WriteNciHelloPayload(hello.data());
  Bytes file(272, 0);
  std::memcpy(file.data(), "plan", 4);
  // 108 bytes come first, then the head of a control block of 20 bytes, then 8 bytes of data. The
  // two sizes set below, 4 and 4, add up to these 8.
  Bytes interaction(108 + 20 + 8, 0);
  interaction[108] = 5;  // control type
  interaction[112] = 4;  // init size
  interaction[120] = 4;  // work size
  // 296 bytes of descriptor and 8 bytes of data. The data size is set through the lowest byte of
  // the word at offset 292.
  Bytes descriptor(296 + 8, 0);
  descriptor[0] = 7;
  std::memcpy(descriptor.data() + 4, "out.txt", 7);
  descriptor[292] = 8;  // data size
  Bytes agent(24, 0);
  agent[0] = 20;
  Bytes selector(48 + 4, 0);
  selector[0] = 3;
  // A display node's two map planes (item 3, plane flag 2), each behind its head.
  Bytes nodePlanes(48, 0);
  {
    // Eleven words, of which word 4 is the item and the last one, at byte 40, is the plane flag.
    // The twelfth word of the selector stays 0.
    const int32_t words[11] = {3, 7, 5, -1, 3, 0, 0, 0, 0, 0, 2};
    std::memcpy(nodePlanes.data(), words, sizeof words);
    SLWImageDesc head;
    if (SLWImageDesc::Set(&head, "node", 4, 2, 6, 1, 0, 0, 0) != 1) Fail("a node plane head");
    // The head is repeated for each plane, unlike in the merged blend further down, where one head
    // stands before both planes.
    for (int plane = 0; plane < 2; ++plane) {
      const auto* h = reinterpret_cast<const uint8_t*>(&head);
      nodePlanes.insert(nodePlanes.end(), h, h + sizeof head);
      nodePlanes.insert(nodePlanes.end(), static_cast<size_t>(head.BytPerBm), 0x3F);
    }
  }
  // A blend across cores: a display's blend image (one 8 x 4 float plane behind its head) and its
  // merged blend (the colour values, the head, two planes).
  SLWImageDesc blendHead;
  if (SLWImageDesc::Set(&blendHead, "blend", 8, 4, 8, 1, 0, 0, 0) != 1) Fail("a blend head");
  const auto* headBytes = reinterpret_cast<const uint8_t*>(&blendHead);
  const auto planeBytes = static_cast<size_t>(blendHead.BytPerBm);
  // A selector of 48 bytes. The fields are set through their lowest bytes, which is enough for
  // small values on a little-endian machine.
  Bytes blendImages(48, 0);
  blendImages[0] = 3;
  blendImages[16] = 1;  // item 1
  blendImages[40] = 1;  // one image
  blendImages.insert(blendImages.end(), headBytes, headBytes + sizeof blendHead);
  blendImages.resize(blendImages.size() + planeBytes, 0x3f);
  // Room for the selector and for four colour values, which stay zero. The head and the planes are
  // added behind them.
  Bytes mergedBlend(48 + 16, 0);
  mergedBlend[0] = 3;
  mergedBlend[16] = 4;  // item 4
  mergedBlend[40] = 2;  // two planes
  // The last word of the selector takes the size of one plane, while the data holds two planes of
  // that size.
  std::memcpy(mergedBlend.data() + 44, &blendHead.BytPerBm, 4);
  mergedBlend.insert(mergedBlend.end(), headBytes, headBytes + sizeof blendHead);
  // One resize adds both planes at once, filled with the same byte, so their sum must be the count
  // given above.
  mergedBlend.resize(mergedBlend.size() + 2 * planeBytes, 0x3f);
  // A display's displacement image (item 7: one plane of three floats behind its head) and a
  // request of its pose record (item 18).
  Bytes displacement(48, 0);
  {
    const int32_t words[5] = {0, 7, -1, -1, 7};
    std::memcpy(displacement.data(), words, sizeof words);
    SLWImageDesc head;
    if (SLWImageDesc::Set(&head, "displacement", 5, 4, 6, 1, 0, 0, 0) != 1) Fail("a head");
    const auto* h = reinterpret_cast<const uint8_t*>(&head);
    displacement.insert(displacement.end(), h, h + sizeof head);
    displacement.insert(displacement.end(), static_cast<size_t>(head.BytPerBm), 0x3F);
  }
  // The same item whose head claims 30 pixels of three floats on lines of 36 bytes: refused.
  Bytes inconsistentDisplacement(48, 0);
  {
    const int32_t words[5] = {0, 7, -1, -1, 7};
    std::memcpy(inconsistentDisplacement.data(), words, sizeof words);
    SLWImageDesc head;
    if (SLWImageDesc::Set(&head, "displacement", 3, 4, 6, 1, 0, 0, 0) != 1) Fail("a head");
    // Changed after Set has worked out the line length for 3 pixels, so the head keeps 36 bytes to
    // a line while it claims 30 pixels, which would need 360.
    head.Width = 30;
    const auto* h = reinterpret_cast<const uint8_t*>(&head);
    inconsistentDisplacement.insert(inconsistentDisplacement.end(), h, h + sizeof head);
    inconsistentDisplacement.insert(inconsistentDisplacement.end(),
                                    static_cast<size_t>(head.BytPerBm), 0x3F);
  }
  // A request carries the selector and no data behind it.
  Bytes poseItem(48, 0);
  {
    const int32_t words[5] = {0, 7, -1, -1, 18};
    std::memcpy(poseItem.data(), words, sizeof words);
  }
  // The correction result of a preview for super compound 40 (a 2 x 2 grid and the colour
  // factors), and a display's colour values.
  Bytes correction(48, 0);
  {
    // Word 3 is the super compound, 40, and word 4 the item. The written correction record follows
    // the 48 bytes.
    const int32_t words[12] = {4, -1, -1, 40, 16, 0, 0, 0, 0, 0, 1, 0};
    std::memcpy(correction.data(), words, sizeof words);
    SLWTransferCalib record;
    record.iReserved[0] = 16;
    record.iReserved[1] = 0x1 | 0x4;
    if (SLWWarpGrid::InitRegular(&record.grid, 2.0f, kGridTopoRegular, 0, 2, 2) != 1) {
      Fail("a correction grid");
    }
    Bytes body(static_cast<size_t>(SLWTransferCalib::GetBinarySize(&record)));
    uint8_t* cursor = body.data();
    if (SLWTransferCalib::WriteToMemory(&record, &cursor, body.data() + body.size()) != 1) {
      Fail("a correction result");
    }
    // The record's bytes are in the vector by now, so its grid can be released.
    SLWTransferCalib::Clear(&record);
    correction.insert(correction.end(), body.begin(), body.end());
  }
  Bytes displayValues(48 + 16, 0);
  {
    // The last word, 16, is the length of the four floats that follow the selector.
    const int32_t words[12] = {3, 20, 6, -1, 5, 0, 0, 0, 0, 0, 1, 16};
    std::memcpy(displayValues.data(), words, sizeof words);
    const float values[4] = {0.9f, 0.8f, 0.7f, 0.0f};
    std::memcpy(displayValues.data() + 48, values, sizeof values);
  }
  // The master's compound over displays 20 and 21 behind its count word, as the network
  // calibration sends it for a core to make its display compound of.
  Bytes externCompound(48, 0);
  {
    const int32_t words[5] = {0, -1, -1, -1, 14};
    std::memcpy(externCompound.data(), words, sizeof words);
    auto compound = std::make_unique<SLWCalibCompound>();
    compound->MethDesc.fExtCalib = kExtCalibDisplayCompound;
    compound->CamBmp.Width = 1920;
    compound->CamBmp.Height = 1200;
    // Fills two of the compound's descriptions, for the displays 20 and 21, and leaves the others
    // as constructed.
    for (int32_t i = 0; i < 2; ++i) {
      compound->ScatterCalibInfo[i].bSuitable = 1;
      compound->ScatterCalibInfo[i].tScatterCorr = 1;
      compound->ScatterCalibInfo[i].srcPrjInfo.resID = 20 + i;
    }
    // The count word says that one compound follows; the record is then appended as it lies in
    // memory.
    const int32_t one = 1;
    const auto* count = reinterpret_cast<const uint8_t*>(&one);
    externCompound.insert(externCompound.end(), count, count + sizeof one);
    const auto* record = reinterpret_cast<const uint8_t*>(compound.get());
    externCompound.insert(externCompound.end(), record, record + sizeof *compound);
  }
  const struct {
    const char* name;
    Bytes bytes;
  } seeds[] = {
      {"hello", request(kNciHello, hello)},
      {"extern_compound", request(kNciChangeCompounds, externCompound)},
      {"correction_result", request(kNciChangeCompounds, correction)},
      {"display_values", request(kNciChangeCompounds, displayValues)},
      {"end_of_link", request(kNciEndOfLink, {})},
      {"load_set", request(kNciLoadCalibSet, file)},
      {"delete", request(kNciDeleteExchangeFile, Bytes{'a', '.', 'l', 'w', 's', 0})},
      {"write_interaction", request(kNciWriteInteractionData, interaction)},
      {"device_file", request(kNciDeviceFiles, descriptor)},
      {"post_agent_message", request(kNciPostAgentMessage, agent)},
      {"selector", request(kNciReadCalibItem, selector)},
      {"node_planes", request(kNciChangeCompounds, nodePlanes)},
      {"blend_images", request(kNciChangeCompounds, blendImages)},
      {"merged_blend", request(kNciChangeCompounds, mergedBlend)},
      {"displacement", request(kNciChangeCompounds, displacement)},
      {"inconsistent_displacement", request(kNciChangeCompounds, inconsistentDisplacement)},
      {"pose_item", request(kNciReadCalibItem, poseItem)},
  };
  // Both targets get the same messages, one under each folder, so a new row here adds a seed to
  // each of them.
  for (const auto& seed : seeds) {
    Save("nci_message", seed.name, seed.bytes);
    Save("nci_payloads", seed.name, seed.bytes);
  }
  // Notifications as a receiver's back channel sends them (a message record, then optionally a
  // length and a payload), and a list answer of two records.
  SLWMessageRecord started;
  started.message = 1035;  // a process started
  started.wParam = 0x10005;
  started.lParam = 42;
  Bytes record(sizeof started);
  std::memcpy(record.data(), &started, sizeof started);
  // Grows the record by a length word and 24 bytes. The length is written at the old end, and the
  // payload behind it stays zero.
  Bytes withPayload = record;
  const uint32_t length = 24;
  withPayload.resize(record.size() + 4 + length, 0);
  std::memcpy(withPayload.data() + record.size(), &length, 4);
  // A count of four bytes and then the same record twice; the count is set through its lowest
  // byte.
  Bytes list(4 + 2 * sizeof started, 0);
  list[0] = 2;
  std::memcpy(list.data() + 4, &started, sizeof started);
  std::memcpy(list.data() + 4 + sizeof started, &started, sizeof started);
  Save("nii_notification", "record", request(kNciEndOfLink, record));
  Save("nii_notification", "record_with_payload", request(kNciEndOfLink, withPayload));
  Save("nii_notification", "process_list", request(kNciListProcesses, list));
  // A member of an interaction as the receiver answers code 8: the control block's head, then
  // its init bytes.
  Bytes member(20 + 8, 0);
  // The head of the control block is 20 bytes long. Its init size of 8 matches the bytes behind
  // it, of which the name fills six.
  member[0] = 28;  // control type
  member[4] = 8;   // init size
  std::memcpy(member.data() + 20, "remote", 6);
  Save("nii_notification", "member", request(kNciReadInteractionData, member));
}

void MeshCacheFileSeeds() {
  SLWModelMesh mesh;
  const float rect[4] = {-10, 10, 10, -10};
  // A flat grid is enough to have points and triangles in the file. The cache file is then written
  // straight into the target's folder by its own writer.
  if (BuildFlatGridMesh(&mesh, rect, 5, 5, nullptr) != 1) Fail("flat grid");
  const std::string folder = Folder("mesh_cache_file");
  if (WriteMeshCacheFile(&mesh, (folder + "grid.mesh").c_str()) != 1) Fail("mesh cache file");
}

// Playlist files as a presenter saves them, and edit documents as the operation writers build
// them (with the image-sequence insert and the parameter change that front ends write).
void PlaylistSeeds() {
  // The first half saves playlist files, one empty and one with five items; the second half takes
  // the same list and builds edit documents on it.
  const std::string files = Folder("playlist_file");
  SLWPlaylistContext playlist;
  if (playlist.Open(1) != 1) Fail("a playlist context");
  const std::u16string folder = lwos::Utf8ToUtf16(files);
  if (playlist.SaveFile(folder.c_str(), u"empty.xml") != 1) Fail("saving a playlist");
  // Asked for after the first save, so the empty list is on disk before the items are added to the
  // same document.
  lwos::xml::Node items = playlist.docPlaylist->SelectSingleNode("orvane/playlist/items");
  const char* const entries[] = {
      "<item tClass='0' filename='/media/a.png' tCategory='1' typ='2' name='a' id='0' "
      "fExtAttrib='16' customDuration='1000'/>",
      "<item tClass='0' filename='/media/b.mkv' tCategory='2' typ='4' name='b' "
      "tPreferedVideoEngine='2' id='1' iCurrAudioStream='1' currAudioLevel='5000'/>",
      "<item tClass='1' searchMask='/media/seq/*.png' tmPerImg='400000' sortOrder='1' "
      "duration='1000' frameCount='25' tPreferedVideoEngine='3' id='2' fileSize='100 B'/>",
      "<item tClass='2' tCategory='0' id='3'/>",
      "<item tClass='2' tCategory='1' id='4' fExtAttrib='16'/>",
  };
  // An entry is parsed in a document of its own, and its attributes are copied to a new element of
  // the playlist. The element cannot simply be moved over, since it belongs to the other document.
  for (const char* entry : entries) {
    lwos::xml::Document one;
    if (!one.LoadXml(std::string_view(entry))) Fail("a playlist entry");
    lwos::xml::Node item = items.AppendElement("item");
    const lwos::xml::Node from = one.DocumentElement();
    for (const std::string& name : from.AttributeNames()) {
      // The names come from the element itself, so the attribute is there and the result can be
      // dereferenced.
      item.SetAttribute(name, std::string_view(*from.Attribute(name)));
    }
  }
  playlist.state.SelectID = 2;
  if (playlist.SaveFile(folder.c_str(), u"five.xml") != 1) Fail("saving a playlist");

  const std::string edits = "playlist_edit_document";
  SLWPlaylistContext edit;
  if (edit.Open(0) != 1 || edit.WriteDocument() != 1) Fail("an edit context");
  // Loads the five items into the edit context, so that the numbers used by the operations below
  // name items of a list that exists.
  edit.docPlaylist->LoadXml(playlist.docPlaylist->ToUtf8());
  edit.EditInsertGoto(0);
  edit.EditInsertPause(-1);
  edit.EditInsertStop(2);
  edit.EditInsertFile("/media/c.wmv", 1, 1);
  edit.EditAppendFile(u"d.png");
  edit.EditMoveItem(0, -2, 3);
  edit.EditMoveItem(3, -1, 0);
  edit.EditMoveItem(4, 0, 0);
  edit.EditDeleteItem(1);
  edit.EditRefreshItem(2);
  lwos::xml::Node change;
  // Returns the new operation in change, and the three attributes that follow are added to it by
  // hand.
  if (edit.EditChangeParams(&change, 4, 0x31) != 1) Fail("a parameter change");
  change.SetAttribute("customDuration", int32_t{2500});
  change.SetAttribute("fExtAttrib", int32_t{5});
  change.SetAttribute("name", "Pause");
  lwos::xml::Node list = edit.docEdit->SelectSingleNode("orvane/playlist");
  // This operation has no call of its own among those above, so its element is built attribute by
  // attribute.
  lwos::xml::Node sequence = list.AppendElement("item");
  sequence.SetAttribute("tOperation", int32_t{0});
  sequence.SetAttribute("tClass", int32_t{1});
  sequence.SetAttribute("searchMask", "/tmp/*.none");
  sequence.SetAttribute("tmPerImg", int64_t{400000});
  // Taken before the document is written again further down. The UTF-16 seed is made from the same
  // state, so the two differ in their encoding alone.
  const std::string text = edit.docEdit->ToUtf8();
  Save(edits, "operations", Bytes(text.begin(), text.end()));
  const std::string wide = edit.docEdit->ToBytes(lwos::xml::Encoding::kUtf16Le);
  Save(edits, "operations_utf16", Bytes(wide.begin(), wide.end()));
  edit.WriteDocument();
  edit.EditRefreshAll();
  edit.EditDeleteAll();
  const std::string all = edit.docEdit->ToUtf8();
  Save(edits, "refresh_and_delete_all", Bytes(all.begin(), all.end()));
}

// Presentation messages from a master core: two link requests, and content records (a slot for
// every display, view values with their payload; grids, an inline picture and a mask layer).
void NetPresentationSeeds() {
  // Sixteen bytes: the request code, a word that stays 0, the number of link requests at offset 8
  // and the number of content records at offset 12. The counts must fit what the caller appends.
  auto header = [](uint32_t links, uint32_t records) {
    Bytes bytes(16, 0);
    const int32_t code = LWRunTimeEnvironement::kNetPresenterRequestCode;
    std::memcpy(bytes.data(), &code, 4);
    std::memcpy(bytes.data() + 8, &links, 4);
    std::memcpy(bytes.data() + 12, &records, 4);
    return bytes;
  };
  auto append = [](Bytes* bytes, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), p, p + size);
  };
  Bytes links = header(2, 0);
  for (int32_t n : {0, 3}) {
    LWRunTimeEnvironement::SLWNetLinkRequest link{};
    link.number = n;
    link.kind = n;
    link.operation = 1;
    link.bLink = 1;
    append(&links, &link, sizeof(link));
  }
  Save("net_presentation_message", "link_two", links);
  // The records come first, all of them, and the payloads follow in the order of their records.
  Bytes content = header(0, 2);
  SLWNetCorrectionState slot;
  slot.tCommand = LWRunTimeEnvironement::kNetRecordSlot;
  slot.iCommandParam = 2;
  slot.iValue1 = 0;
  slot.iValue2 = -1;
  // The size of the record's payload in bytes. A slot has none, and the view values copied from it
  // get 16, which is four floats.
  slot.iWord424 = 0;
  SLWNetCorrectionState view = slot;
  view.tCommand = LWRunTimeEnvironement::kNetRecordViewValues;
  view.iWord424 = 16;
  append(&content, &slot, sizeof(slot));
  append(&content, &view, sizeof(view));
  const float values[4] = {0.1f, 0.5f, 0.2f, 0.5f};
  append(&content, values, sizeof(values));
  Save("net_presentation_message", "slot_and_view", content);

  // A grid B for every display, a grid A for display 0, an inline picture and a super
  // compound's mask layer, each with its payload.
  SLWWarpGrid grid;
  SLWWarpGrid::InitRegular(&grid, 1.0f, kGridTopoRegular, 0, 3, 3);
  // The buffer has the size that the grid announces. It is not cut afterwards, as Written would
  // do, so the payload size given below is this announced size.
  Bytes gridBytes(WarpGridTransferSize(&grid));
  uint8_t* cursor = gridBytes.data();
  WarpGridToMemory(&cursor, gridBytes.data() + gridBytes.size(), &grid);
  SLWImageDesc desc;
  SLWImageDesc::Set(&desc, "", 4, 4, 2, 1, 0, 0, 0);
  Bytes picture(sizeof(desc) + static_cast<size_t>(desc.BytPerBm), 200);
  std::memcpy(picture.data(), &desc, sizeof(desc));
  SLWMaskLayer layer;
  layer.changeBits = kLayerChangedImage;
  // Gives the layer an image of the same descriptor as the picture and names it in the change
  // bits, so that the written entry has it.
  SLWImage::Create(&layer.image, &desc, 1);
  Bytes layerBytes(CorrectionEntryMemorySize(&layer));
  cursor = layerBytes.data();
  CorrectionEntryToMemory(&cursor, layerBytes.data() + layerBytes.size(), &layer);
  // The records are copied from one another and then changed, so a field that is not set here has
  // the value of the record it was copied from. Grid A, for instance, takes its payload size from
  // grid B.
  SLWNetCorrectionState gridB = slot;
  gridB.tCommand = LWRunTimeEnvironement::kNetRecordGridB;
  gridB.iCommandParam = LWRunTimeEnvironement::kNetGridRebuildsPicture;
  gridB.iWord424 = static_cast<int32_t>(gridBytes.size());
  SLWNetCorrectionState gridA = gridB;
  gridA.tCommand = LWRunTimeEnvironement::kNetRecordGridA;
  gridA.iValue2 = 0;
  SLWNetCorrectionState inlined = slot;
  inlined.iCommandParam = LWRunTimeEnvironement::kNetContentInline;
  inlined.iValue2 = 1;
  inlined.iWord424 = static_cast<int32_t>(picture.size());
  SLWNetCorrectionState mask = slot;
  mask.tCommand = LWRunTimeEnvironement::kNetRecordClientMask;
  mask.iValue1 = LWRunTimeEnvironement::kNetDisplaySuperCompound;
  mask.iValue2 = 0;
  mask.iWord424 = static_cast<int32_t>(layerBytes.size());
  Bytes shapes = header(0, 4);
  // The order of the records decides how the payloads are taken, so this list and the one below
  // must be changed together.
  for (const SLWNetCorrectionState* r : {&gridB, &gridA, &inlined, &mask}) {
    append(&shapes, r, sizeof(*r));
  }
  // The grid's bytes appear twice, once for each of the two grid records.
  for (const Bytes* b : {&gridBytes, &gridBytes, &picture, &layerBytes}) {
    shapes.insert(shapes.end(), b->begin(), b->end());
  }
  Save("net_presentation_message", "grids_picture_mask", shapes);
}

}  // namespace lw

namespace lw {
namespace {

// XML scripts: one task of every family, with the defines they use, and a script that refers
// to an installation file; and an installation file with every kind of entry.
void ScriptSeeds() {
  // The tasks refer to one another as real scripts do: a task configures what an earlier one
  // created under the same name, and the use attribute names the define "calib" in capital
  // letters, so the lookup has to cope with case.
  const std::string script =
      "<?xml version=\"1.0\"?>\r\n<Orvane>\r\n  <File version=\"1.2.3\" build=\"4\" />\r\n"
      "  <define type=\"behaviour\" subtype=\"singleclientcalib\" name=\"calib\">"
      "<display tDevice=\"sd\" name=\"Display 1\" /><camera tDevice=\"camera\" name=\"cam\" />"
      "<param tCalib=\"curved\" tArrangement=\"hstrip\" contentRatio=\"16:9\" "
      "geometricScanSize=\"0,25\" blendingLinearizeSz=\"12\" bHQBlending=\"1\" "
      "interactLevel=\"reduced,nofinalresult\" calibName=\"Dome\" fileName=\"/c/d.cal\" />"
      "</define>\r\n"
      "  <task type=\"behaviour\" subtype=\"presenter\" action=\"create\" name=\"Hall\" />\r\n"
      "  <task name=\"Hall\" state=\"controlled\" action=\"configure\">"
      "<source tDevice=\"file\" file=\"/v/a.mp4\" /><target tDevice=\"sd\" name=\"Display 1\" "
      "ip=\"10.0.0.2\" /><param extern=\"$hall$assign$left$\" /></task>\r\n"
      "  <task type=\"behaviour\" subtype=\"singleclientcalib\" action=\"create\" "
      "use=\"CALIB\" />\r\n"
      "  <task type=\"cntspace\" subtype=\"3dmodel\" action=\"create\"><param "
      "modelFile=\"/m/dome.obj\" cullMode=\"ccw\" posScaleX=\"2\" rotateY=\"90\" /></task>\r\n"
      "  <task name=\"treat\" state=\"staticmodel\" action=\"configure\"><param "
      "tMethod=\"dynamic marker\" bUseCurrPrjMask=\"1\" smallHoleAngle=\"30\" /></task>\r\n"
      "  <task name=\"exp\" state=\"exportconfig\" action=\"configure\">"
      "<display tDevice=\"dc\" name=\"Compound\" /><param tConvert=\"MPCDI v1\" path=\"/out\" "
      "name=\"sub/calib\" bNoBlend=\"0\" /><grid row=\"4\" col=\"5\" />"
      "<eyePoint X=\"1\" Y=\"2\" Z=\"3\" /><param0 X=\"1\" Y=\"2\" Z=\"3\" W=\"4\" /></task>\r\n"
      "  <task type=\"file\" subtype=\"quav.ini\" name=\"hall\" action=\"load\">"
      "<param file=\"/s/quav.ini\" /></task>\r\n"
      "  <task type=\"timer\" subtype=\"sleep\" action=\"execute\"><param duration=\"1500\" />"
      "</task>\r\n"
      "  <task type=\"transfer\" action=\"transfer\"><from file=\"/a\" /><to file=\"/b\" />"
      "</task>\r\n"
      "  <task type=\"behaviour\" subtype=\"presenter\" action=\"stop\" />\r\n"
      "  <task core=\"remote\" action=\"connect\" />\r\n"
      "</Orvane>\r\n";
  Save("xml_script", "families", Bytes(script.begin(), script.end()));
  const std::string bad = "<Orvane><task type=\"file\" action=\"load\" /></Orvane>";
  Save("xml_script", "refused", Bytes(bad.begin(), bad.end()));
  // Text of an 8-bit locale that is not UTF-8 (a Latin-1 name), and tasks nested without any
  // attribute: both are refused with their cause.
  const std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Orvane><task type=\"file\" "
      "action=\"transfer\"><from file=\"/a\"/><to file=\"caf\xe9_\xff.txt\"/></task></Orvane>\n";
  Save("xml_script", "latin1", Bytes(latin1.begin(), latin1.end()));
  std::string nested = "<Orvane>";
  // A thousand levels, closed in the second loop, make a well-formed document that is deep and not
  // wide, which a reader that descends by recursion feels first.
  for (int i = 0; i < 1000; ++i) nested += "<task>";
  for (int i = 0; i < 1000; ++i) nested += "</task>";
  nested += "</Orvane>";
  Save("xml_script", "nested", Bytes(nested.begin(), nested.end()));
  // The assignments name views and units that are defined further up in the same text, so each of
  // these references can be resolved.
  const std::string installation =
      "<?xml version=\"1.0\"?>\r\n<QUAV>\r\n"
      "  <Common><Directory path=\"/show\" /><Geometry model=\"geo/dome.obj\" "
      "matrix=\"geo/m.txt\" /></Common>\r\n"
      "  <Views><View name=\"left\" pose=\"p/left.pose\" content=\"video/a.mp4\" />"
      "<View name=\"right\" pose=\"/p/r.pose\" content=\"/v/b.mp4\" /></Views>\r\n"
      "  <Units><WB name=\"wb1\" mac=\"00:11\" ip=\"10.0.0.5\" port=\"8000\" master=\"1\" />"
      "<CTRL name=\"c1\" ip=\"10.0.0.6\" port=\"7000\" />"
      "<Output name=\"right\" ip=\"10.0.0.9\" port=\"22\" username=\"u\" password=\"p\" />"
      "</Units>\r\n"
      "  <Assigns><Assign view=\"left\" target=\"Display 1\" typ=\"dc\" unit=\"wb1\" />"
      "<Assign view=\"right\" target=\"Display 2\" typ=\"sd\" unit=\"c1\" /></Assigns>\r\n"
      "</QUAV>\r\n";
  Save("quav_file", "hall", Bytes(installation.begin(), installation.end()));
}

// The manual adjustment's wizard commands: the command words, then grid blocks as the grids'
// own writer fills them, or an operation's words.
void ManualMPCommandSeeds() {
  using LWRunTimeEnvironement::SLWManualMPCommand;
  // Five words, which makes 20 bytes. The size of 640 x 480 is the same in all the commands.
  auto command = [](int32_t code, int32_t display, int32_t count) {
    const SLWManualMPCommand c{code, display, count, 640, 480};
    const auto* from = reinterpret_cast<const uint8_t*>(&c);
    return Bytes(from, from + sizeof c);
  };
  SLWWarpGrid grid;
  SLWWarpGrid::InitRegular(&grid, 1.0f, kGridTopoRegular, 0, 3, 3);
  Bytes gridBytes;
  // The grid is turned into its block once, and the commands below copy these bytes.
  LWRunTimeEnvironement::AppendManualMPGridBlock(&gridBytes, grid, 0);
  Bytes one = command(1, 1, 0);
  one.insert(one.end(), gridBytes.begin(), gridBytes.end());
  Save("manual_mp_command", "content_grid", one);
  // The count of 3 in the command is the number of grid blocks that follow it.
  Bytes all = command(3, 0, 3);
  for (int i = 0; i < 3; ++i) all.insert(all.end(), gridBytes.begin(), gridBytes.end());
  Save("manual_mp_command", "all_grids", all);
  // The operations share one command and differ in the four words behind it: the first is the
  // operation, and the last is 1 for operation 1 and 0 for the others.
  for (int32_t op : {0, 1, 2}) {
    Bytes operation = command(6, 0, 0);
    const int32_t words[4] = {op, 4, 3, op == 1 ? 1 : 0};
    const auto* from = reinterpret_cast<const uint8_t*>(words);
    operation.insert(operation.end(), from, from + sizeof words);
    Save("manual_mp_command", "operation_" + std::to_string(op), operation);
  }
}

// Another core's file listing: a count and find records (a medium, a folder named like one, a
// count past the records).
void FoundFilesSeeds() {
  // The count is given apart from the records, so that a listing can announce more than it holds,
  // as the second seed does with 7 for one record.
  const auto listing = [](uint32_t count,
                          std::initializer_list<std::pair<const char*, uint32_t>> files) {
    Bytes bytes(4);
    std::memcpy(bytes.data(), &count, 4);
    for (const auto& [name, attributes] : files) {
      lwos::FindDataA record{};
      record.dwFileAttributes = attributes;
      std::snprintf(record.cFileName, sizeof record.cFileName, "%s", name);
      const auto* from = reinterpret_cast<const uint8_t*>(&record);
      bytes.insert(bytes.end(), from, from + sizeof record);
    }
    return bytes;
  };
  // The attributes are those of Windows: 0x80 is an ordinary file and 0x10 a folder, so the second
  // name looks like a video and is none.
  Save("found_files", "two", listing(2, {{"clip.avi", 0x80}, {"takes.avi", 0x10}}));
  Save("found_files", "count_past_records", listing(7, {{"still.png", 0x80}}));
}

// Warp/blend files as the export writes them, straight into the seed folder: a display compound
// of two displays with their blend images, and a single display without one.
void WarpBlendFileSeeds() {
  const std::string folder = Folder("warp_blend_file");
  // Builds an export of the given number of displays and has the export's own writer make the
  // file. The folder is captured by reference and goes into the task.
  const auto write = [&](const char* name, int32_t displays, bool compound) {
    SLWExportCalib calib;
    if (compound) {
      calib.compound.MethDesc.fExtCalib = kExtCalibDisplayCompound;
      calib.compound.compoundID = 1;
    }
    for (int32_t d = 0; d < displays; ++d) {
      auto* display = new SLWExportDisplay();
      // The display is added to the calibration first and filled afterwards through the same
      // pointer, so the list must hold the object itself.
      AddExportDisplay(display, &calib);
      SLWDeviceInfo& info = display->compound.PrjInfo;
      info.resID = d;
      info.iSysEnum = d;
      // Places the displays side by side: display 0 starts at x 0 and display 1 at x 8, each 8
      // wide and 4 high.
      info.rDimX = 8 * d;
      info.rDimW = 8;
      info.rDimH = 4;
      // A device path, which every block carries.
      const std::u16string path = u"MONITOR\\LWV000" + std::u16string(1, char16_t(u'0' + d));
      std::copy(path.begin(), path.end(), info.uidStr);
      SLWImage* image = &display->images[kExportMapImage];
      SLWImageDesc desc;
      if (SLWImageDesc::Set(&desc, "map", 8, 4, LW_PF_FLOAT_RGB, 2, 0, 0, 0) != 1 ||
          SLWImage::Create(image, &desc, 1) != 1) {
        Fail("warp/blend seed image");
      }
      for (int32_t plane = 0; plane < 2; ++plane) {
        SLWImageBuffer* buffer = SLWImage::GetPlane(image, plane);
        auto* v = reinterpret_cast<float*>(buffer->data);
        // Walks over the 32 pixels of the plane; v moves on by three floats for each, which is one
        // pixel of this format.
        for (int32_t i = 0; i < 8 * 4; ++i, v += 3) {
          v[0] = static_cast<float>(i % 8) / 8.0f;
          v[1] = static_cast<float>(i / 8) / 4.0f;
          // In the first plane the pixels 3, 10, 17, 24 and 31 get 0 here and the rest get 1, so
          // the map has a few points that differ in this value. The second plane has 1 throughout.
          v[2] = plane == 0 && i % 7 == 3 ? 0.0f : 1.0f;
        }
        // The second plane keeps the state 0 in the single display, which is how that seed comes
        // to be the one without a blend image.
        buffer->state = plane == 0 || compound ? 1 : 0;
        buffer->userWord = plane == 0 ? 1 : 3;
      }
    }
    SLWExportOpDef task;
    InitExportOpDef(&task);
    task.tFormat = 2;
    std::snprintf(task.szFolder, sizeof task.szFolder, "%s", folder.c_str());
    std::snprintf(task.szFileName, sizeof task.szFileName, "%s", name);
    SLWWarpBlendWriter writer;
    writer.compoundCount = 1;
    SLWExportFileEntries files;
    int32_t error = 0;
    const int written = WriteWarpBlendFile(&files, &writer, &calib, &task, &error);
    // Released before the result is looked at, so the entries are freed whether the writer
    // succeeded or not.
    ReleaseExportFileEntries(&files);
    if (written != 1) Fail("warp/blend seed " + std::string(name));
  };
  write("compound", 2, true);
  write("single", 1, false);
}

// Another core's answers to a presenter's set-up: its compound list (a super compound record cut
// short, which is no record), its network presenter's display list, a calibration item, what
// its displays show.
void CoreRepliesSeeds() {
  // A reply is the command, a zero byte and the payload's length in 16 bits with the low byte
  // first, so the payload may have at most 65535 bytes. A length of 4096 is stored as 00 10.
  const auto reply = [](uint8_t command, const Bytes& payload) {
    Bytes bytes{command, 0, static_cast<uint8_t>(payload.size() & 0xFF),
                static_cast<uint8_t>(payload.size() >> 8)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
  };
  Bytes compound(4096, 0);
  const uint32_t superFlag = kExtCalibSuperCompound;
  // The offset is that of the method description in the compound plus that of the flag in the
  // description, so it follows the structures if they change.
  std::memcpy(
      compound.data() + offsetof(SLWCalibCompound, MethDesc) + offsetof(SLWMethDesc, fExtCalib),
      &superFlag, 4);
  // 108 bytes of head, 20 for the control block's head and 64 of data. The owner goes to offset 16
  // and the member to offset 24.
  Bytes displays(108 + 20 + 64, 0);
  const int32_t owner = 31, member = 1;
  std::memcpy(displays.data() + 16, &owner, 4);
  std::memcpy(displays.data() + 24, &member, 4);
  const Bytes item(48 + 30, 7);
  // The replies stand one behind the other in a single stream, and the two bytes of length in each
  // are what separates them. The last two have no payload.
  Bytes run = reply(1, compound);
  for (const Bytes& more : {reply(4, displays), reply(5, item), reply(6, {}), reply(2, {})}) {
    run.insert(run.end(), more.begin(), more.end());
  }
  Save("core_replies", "set_up", run);
  Save("core_replies", "display_list", reply(4, displays));
  // Forty bytes are fewer than the 108 of the head alone, so this list ends before its data could
  // begin.
  Save("core_replies", "short_display_list", reply(4, Bytes(40, 0)));
  // What the displays of that core's network presenter show: two entries behind the answer's
  // head.
  Bytes shown(296 + 104 + 2 * 512, 0);
  const int32_t kind = 8, data = 104 + 2 * 512, count = 2;
  std::memcpy(shown.data(), &kind, 4);
  std::memcpy(shown.data() + 264, &owner, 4);
  std::memcpy(shown.data() + 292, &data, 4);
  std::memcpy(shown.data() + 296 + 96, &owner, 4);
  // The number of entries, which has to match the two blocks of 512 bytes reserved above.
  std::memcpy(shown.data() + 296 + 100, &count, 4);
  Save("core_replies", "content_info", reply(9, shown));
  // A display's calibration item: its selector, then its mapping record.
  SLWMask mask;
  if (SLWMask::Init(&mask, 16, 9, 1, 1) != 1) Fail("mapping record seed");
  // The selector takes the first 48 bytes and the mapping record the rest, at the size it
  // announces for itself.
  Bytes mapping(48 + MappingMemorySize(&mask), 0);
  const int32_t selector[5] = {0, member, -1, -1, 9};
  std::memcpy(mapping.data(), selector, sizeof selector);
  uint8_t* cursor = mapping.data() + 48;
  // Starts behind the selector and is told the true end of the buffer, so the writer cannot go
  // past it without failing.
  if (MappingToMemory(&cursor, mapping.data() + mapping.size(), &mask) != 1) {
    Fail("mapping record seed");
  }
  SLWMask::Clear(&mask);
  Save("core_replies", "calib_item", reply(5, mapping));
}

}  // namespace
}  // namespace lw

// Returns 2 for a wrong call, 1 when the folder cannot be made or Fail ended the run, and 0 when
// all functions have returned.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  // Must come before the first seed function, since Folder would otherwise build paths from an
  // empty root.
  lw::g_root = argv[1];
  // Makes the last level of the path; its parents have to exist. A folder from an earlier run is
  // accepted, and its files are overwritten name by name, so a seed that is no longer made stays
  // there.
  if (mkdir(argv[1], 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "fuzz_seeds: cannot create the seed folder\n");
    return 1;
  }
  // The functions share nothing but the root folder, so their order does not matter to the result.
  // A new one has to be added to this list, or its seeds are not made.
  lw::ImageFileSeeds();
  lw::BitmapSeeds();
  lw::PhotographSeeds();
  lw::ImportedSceneSeeds();
  lw::ImageXmlSeeds();
  lw::XmlSeeds();
  lw::WarpGridSeeds();
  lw::CanvasGridBlockSeeds();
  lw::CanvasVvcFileSeeds();
  lw::CanvasGridListSeeds();
  lw::CalibRecordSeeds();
  lw::CorrectionSeeds();
  lw::NetPresentationSeeds();
  lw::TransferRecordSeeds();
  lw::PresentStartSeeds();
  lw::OptionsFileSeeds();
  lw::CtrlDataFileSeeds();
  lw::EdidSeeds();
  lw::RigFrameSeeds();
  lw::NetCalibAnswerSeeds();
  lw::NetDataAnswerSeeds();
  lw::CursorFileSeeds();
  lw::RoundCaveFileSeeds();
  lw::ManualMPCommandSeeds();
  lw::RecordXmlSeeds();
  lw::SetFileSectionSeeds();
  lw::DeviceParamListSeeds();
  lw::ContentSpacesFileSeeds();
  lw::ProcessInterfaceSeeds();
  lw::ProcessInterfaceConnectSeeds();
  lw::CommandLineSeeds();
  lw::StartupSettingsSeeds();
  lw::MaskSeeds();
  lw::CalibrationFileSeeds();
  lw::MeshCacheFileSeeds();
  lw::NetworkCommandSeeds();
  lw::NetCalibCtrlDataSeeds();
  lw::NciSeeds();
  lw::CalibSetFileSeeds();
  lw::CaptureModeSeeds();
  lw::MediaCtrlBlockSeeds();
  lw::VideoFileSeeds();
  lw::ScriptSeeds();
  lw::PlaylistSeeds();
  lw::NetDisplayPoseSeeds();
  lw::NetTaskMemberSeeds();
  lw::NetDisplayListSeeds();
  lw::NetDeviceAnswerSeeds();
  lw::RemoteCoreSelBlockSeeds();
  lw::ModelPoseFileImageSeeds();
  lw::FoundFilesSeeds();
  lw::WarpBlendFileSeeds();
  lw::CoreRepliesSeeds();
  return 0;
}
