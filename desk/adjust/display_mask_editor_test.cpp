// The display mask editor in a real window, driven as a person drives it: shapes added with the
// tool buttons and keys, points and shapes dragged with the mouse, undone and redone, the
// window closed in its several ways; what it hands to the core on the way (the preview stream,
// its withdrawal, the final mask with its document) caught at the send and read back; the mask
// image and the mask document saved and loaded through the file prompts.
#include "desk/adjust/display_mask_editor.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "desk/adjust/adjust_test_support.h"
#include "desk/adjust/mask_bitmaps.h"
#include "desk/adjust/mask_document.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

using testing_support::AnswerNextMessageBox;
using testing_support::ChooseInNextFileDialog;
using testing_support::OnNextModal;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 20000;

// One block as the editor sent it: its entry and the entry's data.
struct Sent {
  SLWAdjustEntry entry;
  int32_t count;
  QByteArray data;
};

SLWAdjustEntry MakeEntry(int32_t w, int32_t h) {
  SLWAdjustEntry e{};
  e.displayId = 3;
  std::strcpy(e.displayName, "DISPLAY1");
  e.width = w;
  e.height = h;
  e.bHasData = 1;
  for (float& g : e.gains) g = 0.75f;
  return e;
}

class MaskEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testing_support::LoadTestCore()); }

  std::unique_ptr<CLumacoreClientCreateDisplayMask> Make(const SLWAdjustEntry& entry,
                                                         int32_t id = 7, int32_t member = 4,
                                                         const QByteArray& data = {}) {
    auto editor = std::make_unique<CLumacoreClientCreateDisplayMask>(
        &entry, id, member,
        data.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(data.data()),
        static_cast<uint32_t>(data.size()), QIcon(), nullptr);
    editor->SetSender([this](int32_t sentId, int32_t sentMember, SLWUMA_GUICtrlData& block) {
      EXPECT_EQ(sentId, 7);
      EXPECT_EQ(sentMember, 4);
      Sent s{};
      EXPECT_GE(block.workSize, kAdjustEntrySize);
      EXPECT_EQ(block.type, 18);
      std::memcpy(&s.count, block.initBuffer + 12, 4);
      std::memcpy(&s.entry, block.workBuffer, sizeof s.entry);
      if (s.entry.dataSize > 0) {
        EXPECT_LE(uint64_t(s.entry.dataOffset) + uint64_t(s.entry.dataSize), block.workSize);
        s.data = QByteArray(reinterpret_cast<const char*>(block.workBuffer + s.entry.dataOffset),
                            s.entry.dataSize);
      }
      sent.push_back(s);
      return refuse ? 0 : 1;
    });
    return editor;
  }

  // Runs the editor modally, act inside its loop once it has started.
  int Run(CLumacoreClientCreateDisplayMask& editor, std::function<void()> act) {
    OnNextModal([&editor, act](QWidget*) {
      WaitUntil([&] { return editor.PreviewState() >= 1 || !editor.isVisible(); }, kWaitMs);
      act();
    });
    return editor.exec();
  }

  static QPoint Centre(const QRect& r) { return r.center(); }
  static QPoint At(const CLumacoreClientCreateDisplayMask& e, float x, float y) {
    const QRect r = e.ImageRect();
    return QPoint(r.left() + static_cast<int>(x * r.width()),
                  r.top() + static_cast<int>(y * r.height()));
  }
  static void Drag(CLumacoreClientCreateDisplayMask& e, QPoint from, QPoint to) {
    QTest::mouseMove(&e, from);
    QTest::mousePress(&e, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(&e, from + (to - from) * i / 4);
    QTest::mouseRelease(&e, Qt::LeftButton, Qt::NoModifier, to);
  }
  static void ClickTool(CLumacoreClientCreateDisplayMask& e, int entry) {
    const QPoint p = Centre(e.ToolButtonRect(entry));
    QTest::mouseMove(&e, p);
    QTest::mouseClick(&e, Qt::LeftButton, Qt::NoModifier, p);
  }

  std::vector<Sent> sent;
  bool refuse = false;
};

TEST_F(MaskEditorTest, TheStartCheckEndsTheEditorWithResult3BeforeAnythingIsSent) {
  const struct {
    const char* why;
    int32_t id, member, displayId, hasData;
  } cases[] = {{"no data", 7, 4, 3, 0},
               {"no display", 7, 4, -1, 1},
               {"no interaction", -1, 4, 3, 1},
               {"no member", 7, -1, 3, 1}};
  for (const auto& c : cases) {
    SLWAdjustEntry entry = MakeEntry(64, 48);
    entry.displayId = c.displayId;
    entry.bHasData = c.hasData;
    auto editor = Make(entry, c.id, c.member);
    editor->SetSender([this](int32_t, int32_t, SLWUMA_GUICtrlData&) {
      sent.push_back({});
      return 1;
    });
    EXPECT_EQ(editor->exec(), kMaskEditorStartFailed) << c.why;
    EXPECT_FALSE(editor->SendMask(1.0f, true)) << c.why;
  }
  EXPECT_TRUE(sent.empty());
}

TEST_F(MaskEditorTest, ShapesDrawnWithTheMouseAndKeysReachTheCoreAsPreviewThenAsTheFinalMask) {
  auto editor = Make(MakeEntry(64, 48));
  CLumacoreClientCreateDisplayMask& e = *editor;
  const int result = Run(e, [&] {
    // An editor without a document opens empty and previews white at a quarter of the size.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].entry.fChanged, kAdjustChangedMaskImage);
    EXPECT_EQ(sent[0].count, 1);
    EXPECT_EQ(sent[0].entry.displayId, 3);
    EXPECT_STREQ(sent[0].entry.displayName, "DISPLAY1");
    ASSERT_EQ(sent[0].data.size(), 40 + 4 * 16 * 12);
    for (int i = 40; i < sent[0].data.size(); i += 4) {
      ASSERT_EQ(static_cast<uint8_t>(sent[0].data[i]), 255) << "white";
    }
    // The full-size preview follows from the timer.
    EXPECT_TRUE(WaitUntil([&] { return e.PreviewState() == 2; }, kWaitMs));
    EXPECT_EQ(sent.back().data.size(), 40 + 4 * 64 * 48);
    EXPECT_FALSE(e.Mask().IsUndoEnabled());

    // The tool button adds the square, black.
    ClickTool(e, 2);
    ASSERT_EQ(e.Mask().shapes.size(), 1u);
    EXPECT_EQ(e.MaskBitmap().pixel(32, 24) & 0xFFFFFF, 0u);
    EXPECT_TRUE(e.Mask().IsUndoEnabled());
    // Its first point dragged from its handle down and right.
    const QPoint handle = At(e, 0.3f, 0.3f);
    QTest::mouseMove(&e, handle);
    EXPECT_EQ(e.HoverMode(), 2);
    Drag(e, handle, handle + QPoint(40, 30));
    const SMaskPoint moved = e.Mask().shapes[0].points[0];
    EXPECT_NEAR(moved.x, 0.3 + 40.0 / e.ImageRect().width(), 0.01);
    EXPECT_NEAR(moved.y, 0.3 + 30.0 / e.ImageRect().height(), 0.01);
    const size_t afterDrag = e.Mask().history.size();
    // A press on a handle and a release without moving adds no snapshot.
    const QPoint second = At(e, 0.7f, 0.3f);
    QTest::mouseMove(&e, second);
    QTest::mousePress(&e, Qt::LeftButton, Qt::NoModifier, second);
    QTest::mouseRelease(&e, Qt::LeftButton, Qt::NoModifier, second);
    EXPECT_EQ(e.Mask().history.size(), afterDrag);
    EXPECT_EQ(e.Mask().selectedPoint, 1);
    // The whole shape dragged far left stops at the display's edge and keeps its form.
    const std::vector<SMaskPoint> before = e.Mask().shapes[0].points;
    const QPoint body = At(e, 0.55f, 0.6f);
    QTest::mouseMove(&e, body);
    EXPECT_EQ(e.HoverMode(), 1);
    Drag(e, body, body - QPoint(e.ImageRect().width(), 0));
    const std::vector<SMaskPoint>& after = e.Mask().shapes[0].points;
    float left = 1;
    for (size_t i = 0; i < after.size(); ++i) {
      left = std::min(left, after[i].x);
      EXPECT_NEAR(after[i].x - after[0].x, before[i].x - before[0].x, 1e-6);
      EXPECT_FLOAT_EQ(after[i].y, before[i].y);
    }
    EXPECT_FLOAT_EQ(left, 0.0f);
    // Keys: Ins adds a point after the selected one, Tab walks on, Page Up makes it smooth, Del
    // takes it away; Ctrl+Ins a second shape, which brings the tabs.
    QTest::keyClick(&e, Qt::Key_Insert);
    EXPECT_EQ(e.Mask().shapes[0].points.size(), 5u);
    EXPECT_EQ(e.Mask().selectedPoint, 2);
    QTest::keyClick(&e, Qt::Key_Tab);
    EXPECT_EQ(e.Mask().selectedPoint, 3);
    QTest::keyClick(&e, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(e.Mask().selectedPoint, 2);
    QTest::keyClick(&e, Qt::Key_PageUp);
    EXPECT_EQ(e.Mask().shapes[0].points[2].smooth, 1);
    EXPECT_EQ(e.VisibleToolEntry(7), 8) << "the smooth icon";
    QTest::keyClick(&e, Qt::Key_Delete);
    EXPECT_EQ(e.Mask().shapes[0].points.size(), 4u);
    EXPECT_TRUE(e.TabRect(0).isEmpty());
    QTest::keyClick(&e, Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_EQ(e.Mask().shapes.size(), 2u);
    ASSERT_FALSE(e.TabRect(1).isEmpty());
    EXPECT_EQ(e.TabRect(1).left() - e.TabRect(0).left(), (e.width() - 72) / 2);
    // Ctrl+Page Up lets the new one in: white over the black one.
    QTest::keyClick(&e, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(e.Mask().shapes[1].maskIn, 1);
    // The arrow keys move the point by a pixel, ten with Shift; Ctrl moves the shape.
    const size_t p = static_cast<size_t>(e.Mask().selectedPoint);
    const SMaskPoint start = e.Mask().shapes[1].points[p];
    QTest::keyClick(&e, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(e.Mask().shapes[1].points[p].x, start.x + 10.0f / 64);
    QTest::keyClick(&e, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(e.Mask().shapes[1].points[2].y, 0.7f + 1.0f / 48);
    // Undo twice and redo once.
    QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(e.Mask().shapes[1].points[p].x, start.x);
    QTest::keyClick(&e, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(e.Mask().shapes[1].points[p].x, start.x + 10.0f / 64);
    // A double click on the first shape's area selects it (the second lies above it there).
    QTest::mouseMove(&e, At(e, 0.05f, 0.6f));
    QTest::mouseDClick(&e, Qt::LeftButton, Qt::NoModifier, At(e, 0.05f, 0.6f));
    EXPECT_EQ(e.Mask().selectedShape, 0);
    // Every change sent a preview: the newest shows the handles in red.
    EXPECT_TRUE(WaitUntil([&] { return e.PreviewState() == 2; }, kWaitMs));
    bool red = false;
    for (int i = 40; i + 2 < sent.back().data.size(); i += 4) {
      red = red || (static_cast<uint8_t>(sent.back().data[i + 2]) == 255 &&
                    static_cast<uint8_t>(sent.back().data[i]) == 0);
    }
    EXPECT_TRUE(red);
    SaveScreenshot(&e, "display_mask_editor");
    sent.clear();
    ClickTool(e, 13);  // apply
  });
  ASSERT_EQ(result, lwos::IDOK);
  // The preview went when the window ended; the final mask follows.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].entry.fChanged, kAdjustChangedMaskImage);
  EXPECT_EQ(sent[0].entry.dataSize, 0);
  EXPECT_EQ(sent[0].entry.dataOffset, 0);
  ASSERT_TRUE(e.SendMask(1.0f, true));
  ASSERT_EQ(sent.size(), 2u);
  const Sent& final = sent[1];
  EXPECT_EQ(final.entry.fChanged, kAdjustChangedMaskRequest);
  EXPECT_EQ(final.entry.dataOffset, static_cast<int32_t>(kAdjustEntrySize));
  SLWMaskRequest request{};
  std::memcpy(&request, final.data.constData(), sizeof request);
  EXPECT_EQ(request.fRequest, 1);
  EXPECT_EQ(request.fFlags, 0);
  EXPECT_EQ(request.bitmapBytes, 1064 + 64 * 48);
  const QString document = WriteMaskXml(e.Mask().shapes);
  EXPECT_EQ(request.textBytes, 2 * (document.size() + 1));
  ASSERT_EQ(final.data.size(), 28 + request.bitmapBytes + request.textBytes);
  const auto* text =
      reinterpret_cast<const char16_t*>(final.data.constData() + 28 + request.bitmapBytes);
  EXPECT_EQ(QString::fromUtf16(text), document);
  // The final bitmap has no handles: only black and white, as the fill rule gives them.
  const auto* pixels = reinterpret_cast<const uint8_t*>(final.data.constData() + 28 + 1064);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint8_t v = pixels[y * 64 + x];
      ASSERT_TRUE(v == 0 || v == 255) << x << "," << y << " " << int(v);
    }
  }
  std::vector<SMaskShape> back;
  EXPECT_EQ(ParseMaskXml(QString::fromUtf16(text), &back), MaskDocumentRead::kRead);
  // Field by field, to the 7 digits of the document's numbers.
  ASSERT_EQ(back.size(), e.Mask().shapes.size());
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].maskIn, e.Mask().shapes[i].maskIn);
    ASSERT_EQ(back[i].points.size(), e.Mask().shapes[i].points.size());
    for (size_t k = 0; k < back[i].points.size(); ++k) {
      EXPECT_NEAR(back[i].points[k].x, e.Mask().shapes[i].points[k].x, 1e-6);
      EXPECT_NEAR(back[i].points[k].y, e.Mask().shapes[i].points[k].y, 1e-6);
      EXPECT_EQ(back[i].points[k].smooth, e.Mask().shapes[i].points[k].smooth);
    }
  }
}

TEST_F(MaskEditorTest, TheCloseBoxAsksOnlyAfterAChangeAndEscRestoresAMaximisedWindow) {
  {
    auto editor = Make(MakeEntry(64, 48));
    EXPECT_EQ(Run(*editor, [&] { editor->close(); }), lwos::IDCANCEL) << "no change: no question";
  }
  {
    auto editor = Make(MakeEntry(64, 48));
    QString asked;
    const int result = Run(*editor, [&] {
      QTest::keyClick(editor.get(), Qt::Key_Insert);
      // Cancel keeps it open; Yes applies.
      AnswerNextMessageBox(&asked, lwos::IDCANCEL);
      editor->close();
      EXPECT_TRUE(editor->isVisible());
      AnswerNextMessageBox(nullptr, lwos::IDYES);
      editor->close();
    });
    EXPECT_EQ(asked, QStringLiteral("Apply mask?"));
    EXPECT_EQ(result, lwos::IDOK);
  }
  {
    auto editor = Make(MakeEntry(64, 48));
    const int result = Run(*editor, [&] {
      QTest::keyClick(editor.get(), Qt::Key_F, Qt::ControlModifier);
      EXPECT_TRUE(editor->IsMaximized());
      QTest::keyClick(editor.get(), Qt::Key_Escape);
      EXPECT_FALSE(editor->IsMaximized());
      EXPECT_TRUE(editor->isVisible()) << "Esc while maximised restores";
      // Tab and Enter reach the editor itself: nothing closes, no focus moves.
      QTest::keyClick(editor.get(), Qt::Key_Return);
      QTest::keyClick(editor.get(), Qt::Key_Tab);
      EXPECT_TRUE(editor->isVisible());
      QTest::keyClick(editor.get(), Qt::Key_Escape);
    });
    EXPECT_EQ(result, lwos::IDCANCEL);
  }
}

TEST_F(MaskEditorTest, TheSizesOfTheSentBitmapsFollowTheDisplay) {
  // A preview at a quarter of 1366 x 768.
  auto editor = Make(MakeEntry(1366, 768));
  Run(*editor, [&] {
    sent.clear();
    ASSERT_TRUE(editor->SendMask(0.25f, false));
    ASSERT_EQ(sent.size(), 1u);
    int32_t header[3];
    std::memcpy(header, sent[0].data.constData(), sizeof header);
    EXPECT_EQ(header[1], 341);
    EXPECT_EQ(header[2], -192);
    EXPECT_EQ(sent[0].data.size(), 40 + 4 * 341 * 192);
    // A refused send leaves the preview state where it was, for the timer to retry.
    refuse = true;
    QTest::keyClick(editor.get(), Qt::Key_Insert);
    EXPECT_EQ(editor->PreviewState(), 0);
    refuse = false;
    EXPECT_TRUE(WaitUntil([&] { return editor->PreviewState() == 2; }, kWaitMs));
    editor->reject();
  });
  // The final rows of a display 1921 pixels wide are 1924 bytes long.
  QImage wide(1921, 3, QImage::Format_RGB32);
  wide.fill(QColor(30, 60, 90));
  const QByteArray final = FinalMaskData(wide, QString());
  SLWMaskRequest request{};
  std::memcpy(&request, final.constData(), sizeof request);
  EXPECT_EQ(request.bitmapBytes, 1064 + 1924 * 3);
  EXPECT_EQ(request.textBytes, 2);
  EXPECT_EQ(static_cast<uint8_t>(final[28 + 1064]), 60) << "the mean of blue, green and red";
  EXPECT_EQ(static_cast<uint8_t>(final[28 + 40 + 4 * 200]), 200) << "the grey palette";
}

TEST_F(MaskEditorTest, TheMaskImageAndTheMaskDocumentAreSavedAndLoadedThroughTheirPrompts) {
  const QString folder = QString::fromStdString(testing_support::NewFolder("mask-editor-files"));
  const QString image = folder + QStringLiteral("/mask.bmp");
  const QString document = folder + QStringLiteral("/mask.xml");
  std::vector<SMaskShape> saved;
  {
    auto editor = Make(MakeEntry(120, 90));
    Run(*editor, [&] {
      // A self-intersecting curve of smooth points and a white polygon in it, selected.
      CDisplayMaskShapes& m = editor->Mask();
      m.shapes = {
          SMaskShape{{{0.1f, 0.1f, 1}, {0.9f, 0.9f, 1}, {0.9f, 0.1f, 1}, {0.1f, 0.9f, 1}}, 0},
          SMaskShape{{{0.45f, 0.4f, 0}, {0.55f, 0.4f, 0}, {0.5f, 0.6f, 0}}, 1}};
      m.selectedShape = 1;
      editor->CommitSnapshot();
      editor->RenderMask(true);
      ChooseInNextFileDialog(image);
      QTest::keyClick(editor.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
      ChooseInNextFileDialog(document);
      QTest::keyClick(editor.get(), Qt::Key_S, Qt::ControlModifier);
      saved = m.shapes;
      editor->reject();
    });
  }
  // The image: the display's size, no handles, each pixel as the winding rule fills it.
  QImage back(image);
  ASSERT_FALSE(back.isNull());
  ASSERT_EQ(back.size(), QSize(120, 90));
  const QPainterPath curve = BuildShapePath(saved[0], 120, 90);
  const QPainterPath polygon = BuildShapePath(saved[1], 120, 90);
  int checked = 0;
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 120; ++x) {
      const QPointF c(x + 0.5, y + 0.5);
      const QRectF near(c - QPointF(1, 1), QSizeF(2, 2));
      // Pixels on an outline may go either way.
      if (curve.intersects(near) && !curve.contains(near)) continue;
      if (polygon.intersects(near) && !polygon.contains(near)) continue;
      const bool white = polygon.contains(c) || !curve.contains(c);
      ASSERT_EQ(back.pixel(x, y) & 0xFFFFFF, white ? 0xFFFFFFu : 0u) << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 120 * 90 / 2);
  // The document: loaded into a fresh editor through its prompt, the history starts anew.
  auto editor = Make(MakeEntry(120, 90));
  Run(*editor, [&] {
    ChooseInNextFileDialog(document);
    QTest::keyClick(editor.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(editor->Mask().shapes, saved);
    EXPECT_TRUE(editor->Mask().history.empty());
    // A file that is no mask document changes nothing.
    const QString broken = folder + QStringLiteral("/broken.xml");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<Mask><Shape><Point X=\"0.1\"");
    file.close();
    editor->Mask().CommitSnapshot();
    ChooseInNextFileDialog(broken);
    QTest::keyClick(editor.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(editor->Mask().shapes, saved);
    EXPECT_EQ(editor->Mask().history.size(), 1u);
    editor->reject();
  });
}

TEST_F(MaskEditorTest, ItOpensWithTheDocumentTheCoreKeeps) {
  // The core's layout: a mask request without image bytes, the document text after it.
  const QString text = QString::fromLatin1(
      "<Mask><Shape MaskIn=\"YES\"><Point X=\"0.2\" Y=\"0.2\" Type=\"Corner\"/>"
      "<Point X=\"0.8\" Y=\"0.5\" Type=\"Smooth\"/></Shape></Mask>");
  QByteArray data(28, '\0');
  const int32_t textBytes = static_cast<int32_t>(2 * (text.size() + 1));
  std::memcpy(data.data() + 24, &textBytes, 4);
  data.append(reinterpret_cast<const char*>(text.utf16()), 2 * text.size());
  data.append(2, '\0');
  auto editor = Make(MakeEntry(64, 48), 7, 4, data);
  ASSERT_EQ(editor->Mask().shapes.size(), 1u);
  EXPECT_EQ(editor->Mask().shapes[0].points[1], (SMaskPoint{0.8f, 0.5f, 1}));
  // A text-bytes word beyond the data reads only what is there.
  QByteArray cut = data.left(28 + 20);
  auto truncated = Make(MakeEntry(64, 48), 7, 4, cut);
  EXPECT_TRUE(truncated->Mask().shapes.empty());
}

}  // namespace
}  // namespace lumadesk
