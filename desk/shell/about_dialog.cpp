/*
 * Builds the about dialog in two stages. The constructor lays out the fixed labels and leaves the
 * values empty; OnInitDialog then asks the loaded core for its version texts and optional
 * libraries, fills the labels and resizes the window. ValueText and ReferencesText compose the
 * texts, and an export that is null or reports failure adds nothing.
 */
#include "desk/shell/about_dialog.h"

#include <QGridLayout>
#include <QLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "desk/shell/core_library.h"
#include "desk/shell/startup_settings.h"

namespace lumadesk {
namespace {

constexpr const char* kCoreBuild = "6227";
// The version texts' buffers, in characters.
constexpr uint32_t kVersionChars = 32;

using VersionExport = int (*)(char16_t*, uint32_t);

// A core's version text, empty when the core is not loaded or has none.
QString VersionText(VersionExport read) {
  char16_t buffer[kVersionChars] = {};
  if (read == nullptr || read(buffer, kVersionChars) != 1) return {};
  // fromUtf16 without a length reads up to a zero, so the last character is forced to be one. A
  // text that fills the buffer is cut to 31 characters.
  buffer[kVersionChars - 1] = 0;
  return QString::fromUtf16(buffer);
}

bool Available(int (*query)()) {
  return query != nullptr && query() != 0;
}

}  // namespace

CAboutDlg::CAboutDlg(int32_t profile, QWidget* parent)
    : CToolTipDialog(100, parent), profile_(profile) {
  setObjectName(ControlName(100));
  setWindowTitle(tr("About this program"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  auto* icon = new QLabel(this);
  icon->setObjectName(ControlName(129));
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
  grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(new QLabel(tr("Projector and Display Setup Tool"), this), 0, 1, 1, 2);
  // These five lines stand beside the five lines ValueText joins, in the same order. A line added
  // to one needs its partner in the other.
  auto* labels = new QLabel(
      tr("version:\nLumacore core build:\nnetwork version:\nLWS-file version:\nGUI profile:"),
      this);
  labels->setObjectName(ControlName(1072));
  values_ = new QLabel(this);
  values_->setObjectName(ControlName(1073));
  values_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(labels, 1, 1, Qt::AlignTop);
  grid->addWidget(values_, 1, 2, Qt::AlignTop);
  auto* referencesLabel = new QLabel(tr("References:"), this);
  referencesLabel->setObjectName(ControlName(1074));
  grid->addWidget(referencesLabel, 2, 1, Qt::AlignTop);
  // The libraries the program always uses are there from the start; the core's optional ones
  // are added once the dialog opens.
  references_ = new QLabel(QStringLiteral("Triangle\r\nOpenCV\r\n"), this);
  references_->setObjectName(ControlName(1075));
  grid->addWidget(references_, 2, 2, Qt::AlignTop);
  layout->addLayout(grid);
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName(ControlName(1));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);
}

QString CAboutDlg::ValueText(int32_t profile) {
  const CoreFunctions& core = Core();
  // A profile outside 0 to 2 shows the name of profile 0: 7 and -1 both become 0, while 2 stays 2.
  const int32_t known = profile >= 0 && profile <= 2 ? profile : 0;
  QStringList lines;
  lines << QString::fromLatin1(kProgramVersion);
  lines << QString::fromLatin1(kCoreBuild) + QStringLiteral("  ") +
               VersionText(core.GetCorePlatformTagStringW);
  // An empty version text still takes its line, which keeps the values below it next to their
  // labels.
  lines << VersionText(core.GetNetworkInterfaceVersionStringW);
  lines << VersionText(core.GetLWSFileVersionStringW);
  lines << QString::fromUtf16(LWStartupSettings::GUIProfileName(known));
  return lines.join(QLatin1Char('\n'));
}

QString CAboutDlg::ReferencesText() {
  const CoreFunctions& core = Core();
  QString text;
  // Every entry ends with a line break, as the fixed ones do, so the texts can be joined directly.
  if (Available(core.IsExternVLCAPIAvailable)) text += QStringLiteral("libvlc\r\n");
  if (Available(core.IsExternMediaInfoAPIAvailable)) text += QStringLiteral("MediaInfo\r\n");
  if (Available(core.IsExternMeshImportAPIAvailable)) text += QStringLiteral("Assimp\r\n");
  return text;
}

bool CAboutDlg::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  values_->setText(ValueText(profile_));
  // The text is appended to what the label already holds, so a second run would list the optional
  // libraries twice.
  references_->setText(references_->text() + ReferencesText());
  // The texts came after the first layout: the window takes their size.
  layout()->activate();
  adjustSize();
  return true;
}

}  // namespace lumadesk
