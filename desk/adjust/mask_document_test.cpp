// The mask document: its text as written, a document written from its description read back
// field by field, the reader's rules (exact texts, dropped points, kept empty shapes) and
// documents from outside that are broken, hostile or too large, which change nothing.
#include "desk/adjust/mask_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <clocale>
#include <cmath>
#include <limits>

#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

constexpr const char* kExample =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><Mask><Shape MaskIn=\"NO\">"
    "<Point X=\"0.3\" Y=\"0.3\" Type=\"Corner\"/><Point X=\"0.7\" Y=\"0.3\" Type=\"Corner\"/>"
    "<Point X=\"0.7\" Y=\"0.7\" Type=\"Corner\"/><Point X=\"0.3\" Y=\"0.7\" Type=\"Corner\"/>"
    "</Shape></Mask>";

CDisplayMaskShapes Parsed(const QString& text, bool* read, MaskDocumentRead* how = nullptr) {
  CDisplayMaskShapes mask;
  mask.shapes = {SMaskShape{{{0.5f, 0.5f, 1}, {0.6f, 0.6f, 1}}, 1}};
  mask.selectedShape = 0;
  mask.selectedPoint = 1;
  std::vector<SMaskShape> shapes;
  const MaskDocumentRead parsed = ParseMaskXml(text, &shapes);
  if (how != nullptr) *how = parsed;
  *read = ReadMaskXml(parsed, std::move(shapes), &mask);
  return mask;
}

TEST(MaskDocument, TheExampleShapeIsWrittenAsTheDocumentSaysAndReadBack) {
  const std::vector<SMaskShape> shapes = {
      SMaskShape{{{0.3f, 0.3f, 0}, {0.7f, 0.3f, 0}, {0.7f, 0.7f, 0}, {0.3f, 0.7f, 0}}, 0}};
  EXPECT_EQ(WriteMaskXml(shapes), QString::fromLatin1(kExample));
  EXPECT_EQ(WriteMaskXml({}), QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Mask/>"));
  // The text for the core: its length with the terminator, copied only when it fits.
  const int needed = MaskXmlText(shapes, nullptr, 0);
  EXPECT_EQ(needed, static_cast<int>(std::strlen(kExample)) + 1);
  std::vector<char16_t> buffer(static_cast<size_t>(needed), u'x');
  EXPECT_EQ(MaskXmlText(shapes, buffer.data(), needed - 1), 0);
  EXPECT_EQ(MaskXmlText(shapes, buffer.data(), needed), needed);
  EXPECT_EQ(buffer.back(), 0);
  EXPECT_EQ(QString::fromUtf16(buffer.data()), QString::fromLatin1(kExample));
}

TEST(MaskDocument, ADocumentWrittenFromItsDescriptionLoadsFieldByField) {
  // Written by hand: attributes in another order, blanks and line breaks, a nested element the
  // reader does not know, numbers of every form the run time takes.
  const QString text = QStringLiteral(
      "<?xml version=\"1.0\"?>\n<Mask>\n  <Shape MaskIn=\"YES\">\n"
      "    <Point Type=\"Smooth\" Y=\"1e-1\" X=\" 0.25\"/>\n"
      "    <Point X=\"1\" Y=\"0.5abc\" Type=\"Corner\"><Extra/></Point>\n"
      "    <Circle X=\"0.1\" Y=\"0.1\" Type=\"Corner\"/>\n"
      "    <Point X=\"+.75\" Y=\"junk\" Type=\"smooth\"/>\n"
      "  </Shape>\n  <Shape MaskIn=\"yes\"/>\n  <Ellipse/>\n"
      "  <Shape><Point X=\"0.1\" Y=\"0.2\"/><Point X=\"0.3\" Y=\"0.4\" Type=\"\"/></Shape>\n"
      "</Mask>\n");
  bool read = false;
  const CDisplayMaskShapes mask = Parsed(text, &read);
  ASSERT_TRUE(read);
  ASSERT_EQ(mask.shapes.size(), 3u);
  EXPECT_EQ(mask.selectedShape, 0);
  EXPECT_EQ(mask.selectedPoint, 0);
  EXPECT_EQ(mask.shapes[0].maskIn, 1);
  const std::vector<SMaskPoint> first = {{0.25f, 0.1f, 1}, {1.0f, 0.5f, 0}, {0.75f, 0.0f, 0}};
  EXPECT_EQ(mask.shapes[0].points, first) << "unknown elements skipped, Type exactly Smooth";
  // "yes" is not YES: a black shape; a shape without points is kept.
  EXPECT_EQ(mask.shapes[1], (SMaskShape{{}, 0}));
  // A point without Type is dropped; an empty Type is a corner.
  EXPECT_EQ(mask.shapes[2].points, (std::vector<SMaskPoint>{{0.3f, 0.4f, 0}}));
}

TEST(MaskDocument, SavedAndLoadedEveryFloatCoordinateComesBackExactly) {
  // Under a comma locale too: numbers are written and read with a point.
  const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  std::vector<SMaskShape> shapes(3);
  uint32_t seed = 12345;
  for (SMaskShape& s : shapes) {
    s.maskIn = static_cast<int32_t>(seed & 1);
    for (int i = 0; i < 50; ++i) {
      // Decimals of six digits: each float they give has text of 7 digits that gives it back.
      seed = seed * 1664525u + 1013904223u;
      const float x = static_cast<float>((seed >> 8) % 1000000) / 1e6f;
      seed = seed * 1664525u + 1013904223u;
      const float y = static_cast<float>((seed >> 8) % 1000000) / 1e6f;
      s.points.push_back(SMaskPoint{x, y, static_cast<int32_t>(seed >> 31)});
    }
  }
  shapes[0].points[0] = SMaskPoint{1.0f, 0.0f, 1};
  shapes[0].points[1] = SMaskPoint{std::numeric_limits<float>::denorm_min(), 1e-30f, 0};
  const std::string path = testing_support::NewFolder("mask-document") + "/mask.xml";
  ASSERT_TRUE(SaveMaskFile(QString::fromStdString(path), shapes));
  QByteArray bytes;
  ASSERT_TRUE(ReadMaskFile(QString::fromStdString(path), &bytes));
  EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><Mask>"));
  std::vector<SMaskShape> back;
  EXPECT_EQ(ParseMaskXml(bytes, &back), MaskDocumentRead::kRead);
  EXPECT_EQ(back, shapes);
  if (previous != nullptr) std::setlocale(LC_NUMERIC, "C");
}

TEST(MaskDocument, DocumentsWithoutShapesOrWithoutTheirMaskFollowTheReadersRules) {
  bool read = true;
  MaskDocumentRead how;
  // Mask without Shape: the editor is left empty.
  CDisplayMaskShapes mask = Parsed(QStringLiteral("<Mask><Other/></Mask>"), &read, &how);
  EXPECT_FALSE(read);
  EXPECT_EQ(how, MaskDocumentRead::kNoShapes);
  EXPECT_TRUE(mask.shapes.empty());
  // No Mask at all: the shapes stay as they were.
  mask = Parsed(QStringLiteral("<mask><Shape/></mask>"), &read, &how);
  EXPECT_EQ(how, MaskDocumentRead::kNoMask);
  ASSERT_EQ(mask.shapes.size(), 1u);
  EXPECT_EQ(mask.selectedPoint, 1);
}

TEST(MaskDocument, BrokenHostileOrHugeDocumentsAreRefusedAndChangeNothing) {
  const QString shape =
      QStringLiteral("<Shape MaskIn=\"NO\"><Point X=\"0.1\" Y=\"0.2\" Type=\"Corner\"/>");
  QString huge = QStringLiteral("<Mask><Shape>");
  huge.reserve(40'000'000);
  for (int i = 0; i < 1'000'000; ++i)
    huge += QStringLiteral("<Point X=\"0.5\" Y=\"0.5\" Type=\"Corner\"/>");
  huge += QStringLiteral("</Shape></Mask>");
  const struct {
    const char* why;
    QString text;
  } refused[] = {
      {"truncated", QString::fromLatin1(kExample).left(120)},
      {"not XML", QStringLiteral("Mask: 0.3 0.3")},
      {"empty", QString()},
      {"NaN",
       QStringLiteral("<Mask>") +
           shape.left(shape.size() - 2).replace(QStringLiteral("0.1"), QStringLiteral("nan")) +
           QStringLiteral("/></Shape></Mask>")},
      {"infinite",
       QStringLiteral("<Mask><Shape><Point X=\"1e999\" Y=\"0\" Type=\"Corner\"/></Shape></Mask>")},
      {"negative infinity",
       QStringLiteral("<Mask><Shape><Point X=\"0\" Y=\"-inf\" Type=\"Corner\"/></Shape></Mask>")},
      {"a million points", huge},
      {"two roots", QStringLiteral("<Mask/><Mask/>")},
  };
  for (const auto& c : refused) {
    bool read = true;
    MaskDocumentRead how;
    const CDisplayMaskShapes mask = Parsed(c.text, &read, &how);
    EXPECT_EQ(how, MaskDocumentRead::kRefused) << c.why;
    EXPECT_FALSE(read) << c.why;
    ASSERT_EQ(mask.shapes.size(), 1u) << c.why << ": the shapes changed";
    EXPECT_EQ(mask.shapes[0].maskIn, 1) << c.why;
  }
  // Coordinates beyond the display are brought to its edges.
  bool read = false;
  const CDisplayMaskShapes bounded =
      Parsed(QStringLiteral("<Mask><Shape><Point X=\"-3\" Y=\"7.5\" Type=\"Corner\"/>"
                            "<Point X=\"1.0000001\" Y=\"-0\" Type=\"Corner\"/></Shape></Mask>"),
             &read);
  ASSERT_TRUE(read);
  EXPECT_EQ(bounded.shapes[0].points, (std::vector<SMaskPoint>{{0.0f, 1.0f, 0}, {1.0f, 0.0f, 0}}));
}

TEST(MaskDocument, OnlyRegularFilesOfBoundedSizeAreRead) {
  const std::string folder = testing_support::NewFolder("mask-files");
  QByteArray bytes;
  EXPECT_FALSE(ReadMaskFile(QString::fromStdString(folder), &bytes)) << "a folder";
  const std::string fifo = folder + "/fifo.xml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadMaskFile(QString::fromStdString(fifo), &bytes)) << "a FIFO never blocks";
  EXPECT_FALSE(ReadMaskFile(QString::fromStdString(folder + "/missing.xml"), &bytes));
  const std::string big = folder + "/big.xml";
  {
    QFile file(QString::fromStdString(big));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(kMaxMaskDocumentBytes + 1));
  }
  EXPECT_FALSE(ReadMaskFile(QString::fromStdString(big), &bytes)) << "too large";
  // A save never goes over something that is no regular file.
  EXPECT_FALSE(SaveMaskFile(QString::fromStdString(fifo), {}));
  EXPECT_FALSE(SaveMaskFile(QString::fromStdString(folder), {}));
}

}  // namespace
}  // namespace lumadesk
