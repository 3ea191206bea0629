#pragma once
// What the virtual-canvas tests share: a window that hosts a control as control 51000 and keeps
// the commands and notifications it receives, and node records.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <vector>

#include "desk/canvas/canvas_drag_ctrl.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk::testing_support {

inline constexpr int kCanvasWaitMs = 10000;

class CanvasTestHost : public QWidget, public CCanvasHost {
 public:
  explicit CanvasTestHost(QSize client = QSize(1022, 622)) {
    resize(client);
    canvas = new CCanvasDragCtrl(this);
    canvas->setObjectName(QStringLiteral("51000"));
    canvas->setGeometry(0, 0, client.width(), client.height());
  }
  void OnCanvasCommand(CCanvasDragCtrl* from, int command) override {
    EXPECT_EQ(from, canvas);
    commands.push_back(command);
  }
  void OnCanvasNotify(const SCanvasNotify& note) override {
    EXPECT_EQ(note.from, canvas);
    EXPECT_EQ(note.idFrom, 51000u);
    notes.push_back(note);
  }
  // Shows the window and waits for the control's first rendering.
  void ShowAndWait() {
    show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(this));
    ASSERT_TRUE(WaitUntil([&] { return !canvas->bFirstPaint && canvas->CanvasHeight() > 0; },
                          kCanvasWaitMs));
  }
  CCanvasDragCtrl* canvas;
  std::vector<int> commands;
  std::vector<SCanvasNotify> notes;
};

// A node at (x, y) with its texture there and both tangents of length 1 at angle 0.
inline CanvasNode TestNode(float x, float y) {
  CanvasNode n{};
  n.Position = {x, y, 0.0f};
  n.Texture = {x + 0.5f, 0.5f - y, 0.0f};
  n.TangenteX = {1.0f, 0.0f};
  n.TangenteY = {1.0f, 0.0f};
  return n;
}

}  // namespace lumadesk::testing_support
