/*
 * Answers modal prompts on behalf of GoogleTest tests of Qt windows. Each function only starts a
 * 20 ms polling timer and returns, so it must be called before the action that opens the prompt;
 * the prompt's own event loop then runs the timer. A call answers one prompt, and 20 seconds
 * without one records a test failure.
 */
#include "desk/adjust/adjust_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace lumadesk::testing_support {

void ChooseInNextFileDialog(const QString& path) {
  // The window that opens the prompt is modal itself: wait for the prompt, not any modal window.
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, path] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) {
      if (clock->elapsed() < 20000) return;
      ADD_FAILURE() << "no file prompt for " << path.toStdString();
    } else {
      // Typed into the name field, as a person does while the folder's list still loads.
      dialog->selectFile(path);
      if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setText(path);
      }
      // accept() is protected in QFileDialog but public in QDialog; the cast gives access, and the
      // virtual call still runs QFileDialog's version.
      static_cast<QDialog*>(dialog)->accept();
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the prompt did not take " << path.toStdString() << ": "
                      << dialog->selectedFiles().join(QLatin1Char(' ')).toStdString() << " in "
                      << dialog->directory().path().toStdString() << " filter "
                      << dialog->selectedNameFilter().toStdString();
        dialog->reject();
      }
    }
    timer->stop();
    // The timer is still emitting timeout here, so it is freed later; after stop() no further tick
    // can use the clock.
    timer->deleteLater();
    delete clock;
  });
  timer->start();
}

void AnswerNextMessageBox(QString* text, int buttonId) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, text, buttonId] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      if (clock->elapsed() < 20000) return;
      ADD_FAILURE() << "no message box";
    } else {
      // Read before the click, which can close the box. The caller's string must live until then.
      if (text != nullptr) *text = box->text();
      // A button is found by its object name, the id in decimal: 6 looks for "6".
      auto* button = box->findChild<QAbstractButton*>(QString::number(buttonId));
      if (button == nullptr) ADD_FAILURE() << "no button " << buttonId;
      if (button != nullptr) button->click();
    }
    timer->stop();
    timer->deleteLater();
    delete clock;
  });
  timer->start();
}

}  // namespace lumadesk::testing_support
