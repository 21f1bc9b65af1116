// slidereel: shows the archive appended to its own program file, then ends.
// It takes no arguments; any failure on the way shows its message in a box
// and ends the program. Without a screen nobody could close the box: the
// message goes to the standard error instead.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <iostream>

#include "lib/run_context.h"
#include "programs/slidereel/leafcabinet.h"
#include "programs/slidereel/slide_viewer_form.h"
#include "support/lang/compiled_texts.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("slidereel");
  // The program runs where no suite is installed: its messages come from the
  // French texts compiled into it.
  qy::CurrentRun().Language = {qy::lang::CompiledShortText, qy::lang::CompiledLongText};
  qy::slidereel::TLeafcabinet reader;
  try {
    reader.Open({});
    qy::slidereel::TSlideViewerForm form(reader);
    form.setWindowState(Qt::WindowMaximized);
    form.exec();
  } catch (const std::exception& e) {
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal") std::cerr << e.what() << "\n";
    else QMessageBox::critical(nullptr, "slidereel", QString::fromUtf8(e.what()));
    return 1;
  }
  return 0;
}
