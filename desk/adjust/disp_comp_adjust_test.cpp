// The individual display adjustment window in a real window: the displays listed, the gains
// moved on the trackbars alone and joined, a refused change taken back, the identification
// mark following the selection and leaving with the window, the mask requests (clear, from an
// image file, drawn in the mask editor) as the core receives them, and blocks that are busy or
// unusable.
#include "desk/adjust/disp_comp_adjust.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cstring>
#include <opencv2/imgcodecs.hpp>

#include "desk/adjust/adjust_test_support.h"
#include "desk/adjust/display_mask_editor.h"
#include "desk/shell/desk_shell_test_support.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

using testing_support::AnswerNextMessageBox;
using testing_support::ChooseInNextFileDialog;
using testing_support::OnNextModal;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 20000;

// One display of a test block. The last two fields default to an entry with data and no pending
// change; a test that needs a busy entry sets changed to 1.
struct Display {
  const char* name;
  int32_t id;
  float red, green, blue;
  int32_t hasData = 1;
  int32_t changed = 0;
};

// A type-18 block as the core supplies it: every entry with data (a mask request with a
// document text after it).
void FillBlock(SLWUMA_GUICtrlDataT* block, const std::vector<Display>& displays, int32_t maximum,
               int32_t minimum) {
  // The four init words: maximum, minimum, a tick interval of 32 and the number of entries.
  const int32_t init[4] = {maximum, minimum, 32, static_cast<int32_t>(displays.size())};
  ASSERT_TRUE(block->initBuffer != nullptr);
  std::memcpy(block->initBuffer, init, sizeof init);
  // Each entry's data is a 28-byte mask request plus four bytes for text, so two displays take 2 *
  // (392 + 32) = 848 bytes.
  const uint32_t dataBytes = 28 + 4;
  ASSERT_EQ(block->ResizeWork(
                static_cast<uint32_t>(displays.size()) * (kAdjustEntrySize + dataBytes), true),
            1);
  for (size_t i = 0; i < displays.size(); ++i) {
    SLWAdjustEntry e{};
    e.displayId = displays[i].id;
    // Copying at most 71 bytes into the zeroed entry leaves a terminating zero.
    std::strncpy(e.displayName, displays[i].name, 71);
    const std::u16string description = u"Projector " + std::u16string(1, char16_t(u'A' + i));
    std::memcpy(e.description, description.c_str(), 2 * description.size());
    e.width = 320;
    e.height = 240;
    e.fChanged = displays[i].changed;
    e.gains[0] = displays[i].red;
    e.gains[1] = displays[i].green;
    e.gains[2] = displays[i].blue;
    e.gains[3] = 1.0f;
    for (float& g : e.resetGains) g = 1.0f;
    e.bHasData = displays[i].hasData;
    // The data follows after the last entry: with two displays, the second one's data starts at 2
    // * 392 + 32 = 816.
    e.dataOffset = static_cast<int32_t>(displays.size() * kAdjustEntrySize + i * dataBytes);
    e.dataSize = static_cast<int32_t>(dataBytes);
    std::memcpy(block->workBuffer + i * kAdjustEntrySize, &e, sizeof e);
    const int32_t textBytes = 2;
    // Byte 24 of the request is its text length, set to 2 here so that a later test can tell a
    // longer text from this one.
    std::memcpy(block->workBuffer + e.dataOffset + 24, &textBytes, 4);
  }
}

// Holds copies and not pointers, because the window clears the part flags as soon as the sender
// returns.
struct Sent {
  std::vector<SLWAdjustEntry> entries;
  QByteArray data;  // the first entry's data
};

// Opens the window on a block built by FillBlock and replaces its sender with one that records
// each block in sent. Setting refuse makes the sender answer 0, which the window must treat as a
// refusal; the block is recorded all the same.
class DispCompAdjustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::LoadTestCore());
    member_ = std::make_unique<SLWUMA_GUICtrlDataT>(18);
  }

  std::unique_ptr<CLumacoreClientDispCompAdjust> Open(const std::vector<Display>& displays,
                                                      int32_t maximum = 256, int32_t minimum = 0) {
    FillBlock(member_.get(), displays, maximum, minimum);
    auto window = std::make_unique<CLumacoreClientDispCompAdjust>(nullptr);
    window->SetInteraction(9, 4);
    EXPECT_EQ(window->CopyAdjustData(*member_), 1);
    // Runs inside the window's send, while the part flags are still set, so the recorded entries
    // show what the core would see.
    window->SetSender([this](int32_t id, int32_t member, SLWUMA_GUICtrlData& block) {
      EXPECT_EQ(id, 9);
      EXPECT_EQ(member, 4);
      int32_t count = 0;
      std::memcpy(&count, block.initBuffer + 12, 4);
      Sent s;
      for (int32_t i = 0; i < count; ++i) {
        SLWAdjustEntry e;
        std::memcpy(&e, block.workBuffer + i * kAdjustEntrySize, sizeof e);
        s.entries.push_back(e);
      }
      // Gain changes are recorded without data. Mask requests need it, and their block has its own
      // offset for it.
      if (!s.entries.empty() && s.entries[0].fChanged != 1 && s.entries[0].dataSize > 0) {
        s.data =
            QByteArray(reinterpret_cast<const char*>(block.workBuffer + s.entries[0].dataOffset),
                       s.entries[0].dataSize);
      }
      sent.push_back(s);
      return refuse ? 0 : 1;
    });
    return window;
  }

  int Run(CLumacoreClientDispCompAdjust& window, std::function<void()> act) {
    // Queued before exec(), which blocks. The action has to close the window, or exec() would not
    // return.
    OnNextModal([act](QWidget*) { act(); });
    return window.exec();
  }

  static QSlider* Slider(QWidget* w, int id) { return FindControl<QSlider>(w, id); }
  static QString Value(QWidget* w, int id) { return FindControl<QLabel>(w, id)->text(); }
  // Reads the gain from the window's own block, which shows whether a refused change was really
  // put back there.
  static float Gain(CLumacoreClientDispCompAdjust& w, int entry, int channel) {
    SLWAdjustEntry e;
    std::memcpy(&e, w.AdjustBlock().workBuffer + entry * kAdjustEntrySize, sizeof e);
    return e.gains[channel];
  }

  std::unique_ptr<SLWUMA_GUICtrlDataT> member_;
  std::vector<Sent> sent;
  bool refuse = false;
};

TEST_F(DispCompAdjustTest, ListsTheDisplaysAndMarksTheSelectedOneUntilTheWindowCloses) {
  auto window = Open({{"DISPLAY1", 11, 0.5f, 0.5f, 0.5f}, {"", 12, 1, 1, 1}});
  const int result = Run(*window, [&] {
    auto* list = FindControl<QListWidget>(window.get(), 57148);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral(" DISPLAY1 | Projector A | ( 320 x 240 )"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral(" Projector B | ( 320 x 240 )"))
        << "no name: description and size only";
    EXPECT_EQ(list->currentRow(), 0);
    // A gain of 0.5 on a range of 0..256 puts the trackbar at 128.
    EXPECT_EQ(Slider(window.get(), 57187)->value(), 128);
    EXPECT_EQ(Value(window.get(), 57183), QStringLiteral("128 "));
    EXPECT_TRUE(FindControl<QCheckBox>(window.get(), 57104)->isChecked());
    // Opened with identification ticked: the first display was marked at once.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].entries[0].bIdentify, 1);
    EXPECT_EQ(sent[0].entries[0].fChanged, 2);
    EXPECT_EQ(sent[0].entries[1].fChanged, 0);
    // Selecting the other display moves the mark.
    const QRect second = list->visualItemRect(list->item(1));
    // A real click, so the change arrives through the list's own signal. The one send that follows
    // carries both entries, the old mark off and the new one on.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].entries[0].bIdentify, 0);
    EXPECT_EQ(sent[1].entries[1].bIdentify, 1);
    EXPECT_EQ(sent[1].entries[0].fChanged, 2);
    EXPECT_EQ(sent[1].entries[1].fChanged, 2);
    EXPECT_EQ(Slider(window.get(), 57187)->value(), 256);
    SaveScreenshot(window.get(), "individual_display_adjustment");
    // Control 1 is the OK button; accepting goes through done(), which sends the third block.
    FindControl<QPushButton>(window.get(), 1)->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  // Closing removed the mark.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].entries[1].bIdentify, 0);
  EXPECT_EQ(sent[2].entries[1].fChanged, 2);
}

// The range 0..100 makes slider positions read as hundredths of a gain. Identification is switched
// off first, so closing the window sends nothing further and the recorded blocks are those of gain
// changes.
TEST_F(DispCompAdjustTest, GainsMoveAloneOrJoinedAndARefusedChangeIsTakenBack) {
  auto window = Open({{"DISPLAY1", 11, 0.2f, 0.5f, 0.9f}}, 100, 0);
  Run(*window, [&] {
    QCheckBox* identify = FindControl<QCheckBox>(window.get(), 57115);
    identify->click();  // off: the sends below are the gains' only
    // Unticking the box has itself sent the removal of the mark, so the record is emptied before
    // counting.
    sent.clear();
    // Joined: red up by 0.3 moves all three by 0.1, as far as blue can go.
    Slider(window.get(), 57187)->setValue(50);
    // Three trackbars moved but one block went out, because moves made by the code do not trigger
    // the handler.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].entries[0].fChanged, 1);
    EXPECT_NEAR(sent[0].entries[0].gains[0], 0.3f, 1e-6);
    EXPECT_NEAR(sent[0].entries[0].gains[1], 0.6f, 1e-6);
    EXPECT_NEAR(sent[0].entries[0].gains[2], 1.0f, 1e-6);
    // The user set 50, but blue at 0.9 left room for a step of 0.1, so red goes back to 0.2 + 0.1
    // = 0.3, position 30.
    EXPECT_EQ(Slider(window.get(), 57187)->value(), 30);
    EXPECT_EQ(Slider(window.get(), 57185)->value(), 100);
    EXPECT_EQ(Value(window.get(), 57182), QStringLiteral("60 "));
    // Alone: only green.
    FindControl<QCheckBox>(window.get(), 57104)->click();
    // Position 20 gives green 0.2 while red keeps the 0.3 of the joined move.
    Slider(window.get(), 57186)->setValue(20);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NEAR(Gain(*window, 0, 1), 0.2f, 1e-6);
    EXPECT_NEAR(Gain(*window, 0, 0), 0.3f, 1e-6);
    // A refused change is taken back, the trackbar with it.
    refuse = true;
    // Asks for 0.9, which is refused; the saved 0.3 returns and the trackbar goes from 90 back to
    // 30.
    Slider(window.get(), 57187)->setValue(90);
    EXPECT_NEAR(Gain(*window, 0, 0), 0.3f, 1e-6);
    EXPECT_EQ(Slider(window.get(), 57187)->value(), 30);
    refuse = false;
    // Reset: the reset gains.
    FindControl<QPushButton>(window.get(), 57014)->click();
    // FillBlock gives each display reset gains of 1, so the trackbars end at the maximum of 100.
    EXPECT_NEAR(Gain(*window, 0, 0), 1.0f, 1e-6);
    EXPECT_EQ(Slider(window.get(), 57186)->value(), 100);
    window->reject();
  });
  // Every send carried the part flags of that send only.
  for (const Sent& s : sent) EXPECT_NE(s.entries[0].fChanged, 0);
}

// With minimum and maximum both 40 the trackbar cannot move, so the handler is called directly.
// The first call sets the gain from 0.25 to 1, and the second finds no difference.
TEST_F(DispCompAdjustTest, AFlatRangeSetsEveryGainToOneAndATinyMoveSendsNothing) {
  auto window = Open({{"DISPLAY1", 11, 0.25f, 0.25f, 0.25f}}, 40, 40);
  Run(*window, [&] {
    FindControl<QCheckBox>(window.get(), 57115)->click();
    FindControl<QCheckBox>(window.get(), 57104)->click();  // alone
    sent.clear();
    window->OnTrackbarMoved(57186);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FLOAT_EQ(sent[0].entries[0].gains[1], 1.0f);
    window->OnTrackbarMoved(57186);
    EXPECT_EQ(sent.size(), 1u) << "no change: nothing sent";
    window->reject();
  });
}

// Feeds three new blocks into an open window: one with a pending change, one usable and one
// without a work buffer.
TEST_F(DispCompAdjustTest, ABusyBlockLeavesTheWindowAsItWasAndAnUnusableOneEndsIt) {
  auto window = Open({{"DISPLAY1", 11, 0.5f, 0.5f, 0.5f}, {"DISPLAY2", 12, 0.5f, 0.5f, 0.5f}});
  const int result = Run(*window, [&] {
    auto* list = FindControl<QListWidget>(window.get(), 57148);
    // A block whose entries carry part flags: the list and the trackbars stay.
    SLWUMA_GUICtrlDataT busy(18);
    FillBlock(&busy, {{"OTHER", 13, 1, 1, 1, 1, 1}}, 256, 0);
    // A busy block is accepted and copied, hence 1, but the refill is skipped: two old rows stay
    // although the block has one entry.
    EXPECT_EQ(window->SetAdjustData(busy), 1);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(Slider(window.get(), 57187)->value(), 128);
    // A usable one is taken.
    SLWUMA_GUICtrlDataT fresh(18);
    FillBlock(&fresh, {{"OTHER", 13, 1, 1, 1}}, 256, 0);
    // With no flags set, the refill goes through and replaces both old rows.
    EXPECT_EQ(window->SetAdjustData(fresh), 1);
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral(" OTHER | Projector A | ( 320 x 240 )"));
    // One without its work buffer ends the window.
    SLWUMA_GUICtrlDataT empty(18);
    // The refusal calls done() with IDCANCEL from inside the action, which ends exec() without a
    // button being pressed.
    EXPECT_EQ(window->SetAdjustData(empty), 0);
  });
  EXPECT_EQ(result, lwos::IDCANCEL);
}

// Follows the mask buttons through to the bytes sent, with one display that has data and one that
// has none.
TEST_F(DispCompAdjustTest, MaskRequestsGoInTheirOwnBlockAndFailuresAreReported) {
  const std::string folder = testing_support::NewFolder("display-masks");
  const QString grey = QString::fromStdString(folder + "/grey.bmp");
  // Five pixels per row need padding to 8 bytes, and the single white pixel in row 1, column 2
  // shows whether rows and padding end up where they belong.
  cv::Mat mask(3, 5, CV_8UC1, cv::Scalar(0));
  mask.at<uint8_t>(1, 2) = 255;
  ASSERT_TRUE(cv::imwrite(grey.toStdString(), mask));
  const QString deep = QString::fromStdString(folder + "/deep.png");
  // A readable file of 16 bits per channel, so the failure comes from its depth and not from a
  // missing file.
  ASSERT_TRUE(cv::imwrite(deep.toStdString(), cv::Mat(4, 4, CV_16UC1, cv::Scalar(40000))));
  auto window = Open({{"DISPLAY1", 11, 0.5f, 0.5f, 0.5f}, {"DISPLAY2", 12, 1, 1, 1, 0}});
  Run(*window, [&] {
    FindControl<QCheckBox>(window.get(), 57115)->click();
    sent.clear();
    // Clear: the selected entry alone, with a request to reset its mask.
    FindControl<QPushButton>(window.get(), 57011)->click();
    ASSERT_EQ(sent.size(), 1u);
    // The window lists two displays, but a mask request carries just the selected one, with its
    // data right behind it at 392.
    ASSERT_EQ(sent[0].entries.size(), 1u);
    EXPECT_EQ(sent[0].entries[0].displayId, 11);
    EXPECT_EQ(sent[0].entries[0].fChanged, 4);
    EXPECT_EQ(sent[0].entries[0].dataOffset, 392);
    ASSERT_EQ(sent[0].data.size(), 28);
    SLWMaskRequest request;
    std::memcpy(&request, sent[0].data.constData(), 28);
    EXPECT_EQ(request.fRequest, 2);
    EXPECT_EQ(request.bitmapBytes, 0);
    // From file: the image as loaded, one channel with its grey palette, rows of 8 bytes.
    ChooseInNextFileDialog(grey);
    FindControl<QPushButton>(window.get(), 57013)->click();
    ASSERT_EQ(sent.size(), 2u);
    std::memcpy(&request, sent[1].data.constData(), 28);
    EXPECT_EQ(request.fRequest, 1);
    // Header, 256 palette entries of four bytes and three padded rows: 40 + 1024 + 24 = 1088
    // bytes.
    EXPECT_EQ(request.bitmapBytes, 40 + 1024 + 8 * 3);
    ASSERT_EQ(sent[1].data.size(), 28 + request.bitmapBytes);
    int32_t header[4];
    std::memcpy(header, sent[1].data.constData() + 28, sizeof header);
    EXPECT_EQ(header[1], 5);
    EXPECT_EQ(header[2], -3) << "rows top-down";
    // Skips the 28-byte request, the 1064 bytes of header and palette, one row of 8 and two
    // pixels, to reach the white pixel in the second row from the top.
    EXPECT_EQ(static_cast<uint8_t>(sent[1].data[28 + 1064 + 8 + 2]), 255);
    // An image of 16 bits per channel is refused with the message, nothing sent.
    QString message;
    const size_t before = sent.size();
    // Both answers are queued before the click, because the click does not return until the file
    // dialog and the message box are closed.
    ChooseInNextFileDialog(deep);
    AnswerNextMessageBox(&message);
    FindControl<QPushButton>(window.get(), 57013)->click();
    EXPECT_EQ(message, QStringLiteral("Failed to load display mask."));
    // The record has not grown: a failed load stops before the send.
    EXPECT_EQ(sent.size(), before);
    // A display without data offers no mask operation.
    auto* list = FindControl<QListWidget>(window.get(), 57148);
    // Changing the row runs the window's selection handler, which disables the buttons for the
    // display without data.
    list->setCurrentRow(1);
    EXPECT_FALSE(FindControl<QPushButton>(window.get(), 57012)->isEnabled());
    EXPECT_FALSE(FindControl<QPushButton>(window.get(), 57011)->isEnabled());
    list->setCurrentRow(0);
    // A refused clear tells the user.
    refuse = true;
    // The request is well formed this time; the sender's 0 alone brings up the message.
    AnswerNextMessageBox(&message);
    FindControl<QPushButton>(window.get(), 57011)->click();
    EXPECT_EQ(message, QStringLiteral("Failed to clear display mask."));
    refuse = false;
    window->reject();
  });
}

// Opens the editor on the second display, so that a mix-up with the first would show in the
// display id.
TEST_F(DispCompAdjustTest, TheMaskEditorDrawsTheSelectedDisplaysMaskAndTheFinalMaskFollowsOk) {
  auto window = Open({{"DISPLAY1", 11, 0.5f, 0.5f, 0.5f}, {"DISPLAY2", 12, 1, 1, 1}});
  window->SetShowFromFile(false);
  Run(*window, [&] {
    EXPECT_FALSE(FindControl<QPushButton>(window.get(), 57013)->isVisible()) << "from file hidden";
    FindControl<QCheckBox>(window.get(), 57115)->click();  // no identification mark
    FindControl<QListWidget>(window.get(), 57148)->setCurrentRow(1);
    sent.clear();
    // This action is for the editor, a modal window inside the modal window. It is queued first
    // because the click on the button returns only after the editor has closed.
    OnNextModal([&](QWidget*) {
      CLumacoreClientCreateDisplayMask* editor = window->MaskEditor();
      ASSERT_NE(editor, nullptr);
      // The preview does not have to be ready at once, so the test waits for it before looking at
      // the bitmap and pressing keys.
      ASSERT_TRUE(WaitUntil([&] { return editor->PreviewState() >= 1; }, kWaitMs));
      EXPECT_EQ(editor->MaskBitmap().size(), QSize(320, 240));
      EXPECT_EQ(editor->Entry().displayId, 12);
      QTest::keyClick(editor, Qt::Key_Insert);
      // The editor has to end with OK here; any other result would leave out the final mask
      // checked below.
      QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    });
    FindControl<QPushButton>(window.get(), 57012)->click();
    window->reject();
  });
  // The previews, their withdrawal, then the final mask of display 12.
  ASSERT_GE(sent.size(), 3u);
  // The last block is sent by OnEditMask after the editor's exec() returned, so the withdrawal of
  // the preview must come directly before it.
  const Sent& final = sent.back();
  EXPECT_EQ(final.entries[0].displayId, 12);
  EXPECT_EQ(final.entries[0].fChanged, 4);
  const Sent& withdrawn = sent[sent.size() - 2];
  EXPECT_EQ(withdrawn.entries[0].fChanged, 8);
  EXPECT_EQ(withdrawn.entries[0].dataSize, 0);
  SLWMaskRequest request;
  std::memcpy(&request, final.data.constData(), 28);
  EXPECT_EQ(request.fRequest, 1);
  // A width of 320 is a multiple of four, so the rows have no padding: 1064 + 76,800 = 77,864
  // bytes.
  EXPECT_EQ(request.bitmapBytes, 1064 + 320 * 240);
  // The entry was opened with a text length of 2, so a larger value shows that the sent mask
  // carries its own text.
  EXPECT_GT(request.textBytes, 2);
}

}  // namespace
}  // namespace lumadesk
