// The round-cave pages in real windows: the geometry shown in its formats, a text that is no
// number keeping the core's value, values the cave cannot have refused with a message before
// anything is sent, and the adjustment's sliders and edits keeping each other in step.
#include "desk/wizards/single/round_cave_steps.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/wizards/frame/wizard_test_support.h"
#include "desk/wizards/single/step_page_test_support.h"

namespace lumadesk {
namespace {

using testing_support::OnNextModal;

// A page whose sends are refused, with the record's fields at hand.
template <typename Step>
struct Page : testing_support::StepPage<Step> {
  using testing_support::StepPage<Step>::StepPage;
  using testing_support::StepPage<Step>::Block;
  QLineEdit* Edit(int id) { return this->template Find<QLineEdit>(id); }
  QSlider* Slider(int id) { return this->template Find<QSlider>(id); }
  QPushButton* Button(int id) { return this->template Find<QPushButton>(id); }
  float Float(int index) {
    float v = 0;
    std::memcpy(&v, Block().workBuffer + 4 * index, 4);
    return v;
  }
  void SetFloat(int index, float v) { std::memcpy(Block().workBuffer + 4 * index, &v, 4); }
};

// A cave of radius 3500 whose projector sits 2.5 above the axis.
void FillGeometry(Page<CRCCalibStep0>& page) {
  ASSERT_EQ(page.Block().ResizeWork(CRCCalibStep0::kRecordSize, true), 1);
  const float values[] = {3500, 2000, 1800, 4000, 20, 1500};
  for (int i = 0; i < 6; ++i) page.SetFloat(i, values[i]);
  PutBufferInt(page.Block().workBuffer, 7 * 4, 7000);  // tracker proxy port
  PutBufferInt(page.Block().workBuffer, 11 * 4, 1);    // right eye
  page.SetFloat(12, 2.5f);
  page.SetFloat(13, 1000);
}

TEST(RoundCaveMeasurePage, ShowsTheGeometryInItsFormatsAndKeepsWhatIsNoNumber) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page<CRCCalibStep0> page(15);
  ASSERT_NO_FATAL_FAILURE(FillGeometry(page));
  ASSERT_NO_FATAL_FAILURE(page.Show());
  page.step->Refresh();
  EXPECT_EQ(page.Edit(57052)->text(), QStringLiteral("3500.0000"));
  EXPECT_EQ(page.Edit(57065)->text(), QStringLiteral("2.500000"));
  EXPECT_EQ(page.Edit(57064)->text(), QStringLiteral("7000"));
  EXPECT_TRUE(page.step->template findChild<QCheckBox*>(ControlName(57042))->isChecked());
  EXPECT_FALSE(page.step->template findChild<QCheckBox*>(ControlName(57043))->isChecked());
  testing_support::SaveScreenshot(page.step.get(), "wizard_round_cave_geometry");

  // "abc" as the radius and a new angle: Next sends the core's radius with the new angle (the
  // send is refused here, and the page stays open).
  page.Edit(57052)->setText(QStringLiteral("abc"));
  page.Edit(57062)->setText(QStringLiteral("-35.5"));
  QTest::mouseClick(page.Button(1), Qt::LeftButton);
  EXPECT_EQ(page.Float(0), 3500.0f);
  EXPECT_EQ(page.Float(4), -35.5f);
  EXPECT_TRUE(page.step->isVisible()) << "a refused send leaves the page open";

  // A page whose record is not 56 bytes shows nothing.
  Page<CRCCalibStep0> shorter(15);
  ASSERT_EQ(shorter.Block().ResizeWork(40, true), 1);
  shorter.SetFloat(0, 3500);
  ASSERT_NO_FATAL_FAILURE(shorter.Show());
  EXPECT_TRUE(shorter.Edit(57052)->text().isEmpty());
}

// Values a round cave cannot have are refused with a message naming the field, and nothing
// reaches the record.
TEST(RoundCaveMeasurePage, RefusesAGeometryTheCaveCannotHave) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  struct Case {
    int id;
    const char* text;
    const char* said;  // a part of the message
  };
  const Case cases[] = {{57052, "0", "Radius must lie between 500 and 20000"},
                        {57062, "200", "Angle must lie between -180 and 180"},
                        {57062, "-180.5", "Angle must lie between -180 and 180"},
                        {57059, "nan", "Height at center"},
                        {57061, "7500", "width of chord cannot exceed twice the radius"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Page<CRCCalibStep0> page(15);
    ASSERT_NO_FATAL_FAILURE(FillGeometry(page));
    ASSERT_NO_FATAL_FAILURE(page.Show());
    page.step->Refresh();
    page.Edit(c.id)->setText(QString::fromLatin1(c.text));
    QString said;
    testing_support::AnswerNextBox(1, &said);
    QTest::mouseClick(page.Button(1), Qt::LeftButton);
    EXPECT_TRUE(said.contains(QString::fromLatin1(c.said))) << said.toStdString();
    const float before[] = {3500, 2000, 1800, 4000, 20, 1500};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(page.Float(i), before[i]) << "field " << i;
  }
}

TEST(RoundCaveAdjustPage, SlidersAndEditsKeepEachOtherInStep) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page<CRCCalibStep1> page(16);
  ASSERT_EQ(page.Block().ResizeWork(CRCCalibStep1::kValues * 4, true), 1);
  page.SetFloat(12, -0.5f);  // a parallelogram's slider cannot show it
  ASSERT_NO_FATAL_FAILURE(page.Show());
  page.step->Refresh();
  EXPECT_EQ(page.Slider(57089)->value(), 0) << "a negative value puts it at its minimum";
  EXPECT_EQ(page.Edit(57064)->text(), QStringLiteral("-0.5000"));
  EXPECT_EQ(page.Slider(57077)->minimum(), -100);
  EXPECT_EQ(page.Slider(57091)->minimum(), 0);

  // "Horizontal position" moved to 37: its edit shows 0.3700, which is stored.
  page.Slider(57077)->setValue(37);
  EXPECT_EQ(page.Edit(57052)->text(), QStringLiteral("0.3700"));
  EXPECT_FLOAT_EQ(page.Float(0), 0.37f);
  // 0.555 typed into the edit of value 3 moves its slider to 55.
  page.Edit(57055)->selectAll();
  QTest::keyClicks(page.Edit(57055), QStringLiteral("0.555"));
  EXPECT_EQ(page.Slider(57080)->value(), 55);
  EXPECT_FLOAT_EQ(page.Float(3), 0.555f);
  EXPECT_EQ(page.Edit(57055)->text(), QStringLiteral("0.555")) << "the edit keeps the typing";
  testing_support::SaveScreenshot(page.step.get(), "wizard_round_cave_adjustment");

  // A page without its record takes no input.
  Page<CRCCalibStep1> empty(16);
  ASSERT_NO_FATAL_FAILURE(empty.Show());
  EXPECT_FALSE(empty.Slider(57077)->isEnabled());
  EXPECT_FALSE(empty.Button(1)->isEnabled());
}

}  // namespace
}  // namespace lumadesk
