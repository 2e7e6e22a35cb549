/*
 * Builds the task wizard and fills it for the job number in Task: text, example picture and, for
 * tasks 0 and 1, a choice between two ways. The constructor lays the widgets out once, and
 * FormShow then swaps their contents every time the dialog is shown, so Task has to be set
 * beforehand. "Do Task" and "Cancel" only close the dialog with accept or reject. The caller does
 * the job itself and can read the chosen way with ItemIndex.
 */
#include "dialogs/FormTasks.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include "base/Globals.h"
#include "platform/vcl/FileRoad.h"

namespace {

// Both buttons are children of the group and are created in reading order. ItemIndex finds them
// through that parentage and counts in that order, so creating b before a would swap the meaning
// of 0 and 1. The first one starts checked, which makes 0 the default answer.
QGroupBox* RadioGroup(const QString& First, const QString& Second, QWidget* Parent) {
  auto* g = new QGroupBox(QStringLiteral("Choose an option:"), Parent);
  auto* l = new QVBoxLayout(g);
  auto* a = new QRadioButton(First, g);
  auto* b = new QRadioButton(Second, g);
  a->setChecked(true);
  l->addWidget(a);
  l->addWidget(b);
  return g;
}

// Indexed by Task, so the order must follow the cases of TaskLines. The length 5 is repeated in
// the range check in FormShow, and the two must change together.
const char* const Pictures[5] = {"wiz_recolor.jpg", "wiz_redeye.jpg", "wiz_clone.jpg", "wiz_quickfix.jpg",
                                 "wiz_sharpness.jpg"};

// Each list entry becomes one line of the memo, and an empty QString becomes a blank line.
QStringList TaskLines(int Task) {
  switch (Task) {
    case 0:
      return {QStringLiteral("To Recolor a picture use one of these ways:"), QString(),
              QStringLiteral("A) Paint Brush in \"Color Mode\" with the \"Hue and Saturation\" option"), QString(),
              QStringLiteral("B) Paint Brush in \"Retouch Mode\" with the \"Gradient Replace\" option"), QString(),
              QStringLiteral("C) Any Editing / Drawing Tool with one of the options specified above.")};
    case 1:
      return {QStringLiteral("To remove the red-eye problem use one of these ways:"), QString(),
              QStringLiteral("A) Paint Brush over the eye with \"Retouch\" mode with the \"Anti Red Eye\" option"),
              QString(),
              QStringLiteral("B) Ellipse over the eye with \"Retouch\" mode with the \"Anti Red Eye\" option"),
              QString(),
              QStringLiteral("> Remember to pick the correct eye color if you need to restore colored parts of the eye")};
    case 2:
      return {QStringLiteral("To clone part of one picture on the top of another picture:"), QString(),
              QStringLiteral("> Select the Clone brush tool"), QStringLiteral("> The Source picture window will open:"),
              QStringLiteral("> If you want to clone from a different source picture, choose the source file pressing "
                             "the provided button"),
              QStringLiteral("> If you want to clone from the same picture that you are editing, set the current "
                             "project as source pressing the provided button"),
              QStringLiteral("> To select a new source point just click on the Source Picture or Shift + Click on the "
                             "target picture loaded in the editor"),
              QStringLiteral("> Start to paint on the target")};
    case 3:
      return {QStringLiteral("You can quickly fix a photo by opening the \"Quick Fix Wizard\""), QString(),
              QStringLiteral("> Press the \"Suggest\" button if you are unsure where to start the Correction"),
              QStringLiteral("> Adjust the correction parameters and check the preview on top of the Wizard"),
              QStringLiteral("> When you are satisfied with the result, press the \"Apply\" button")};
    case 4:
      return {QStringLiteral("You can improve the sharpness of a photo by a selective sharpening algorithm."), QString(),
              QStringLiteral("This wizard will select for you those parts of the picture that need to be more sharp"),
              QStringLiteral("You can ajdust the desired sharpness levels, by the Unsharp Mask Filter")};
    // A number without a case gives an empty list, so FormShow then shows only its closing
    // sentence below a blank line.
    default: return {};
  }
}

}  // namespace

TFormTasks::TFormTasks(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("FormTasks"));
  setModal(true);
  auto* root = new QVBoxLayout(this);
  auto* header = new QHBoxLayout();
  Label1 = new QLabel(QStringLiteral("This Wizard, will help you with"), this);
  Label_TaskTitle = new QLabel(QStringLiteral("Task:"), this);
  QFont bold = Label_TaskTitle->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  Label_TaskTitle->setFont(bold);
  header->addWidget(Label1);
  header->addWidget(Label_TaskTitle, 1);
  root->addLayout(header);
  auto* body = new QHBoxLayout();
  ImageEnView1 = new QLabel(this);
  ImageEnView1->setFixedSize(244, 164);
  ImageEnView1->setAlignment(Qt::AlignCenter);
  ImageEnView1->setFrameShape(QFrame::StyledPanel);
  body->addWidget(ImageEnView1, 0, Qt::AlignTop);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setMinimumSize(360, 200);
  body->addWidget(Memo1, 1);
  root->addLayout(body, 1);
  Panel_options = new QWidget(this);
  auto* options = new QHBoxLayout(Panel_options);
  options->setContentsMargins(0, 0, 0, 0);
  // Both groups share one row, and FormShow shows at most one of them. A hidden group takes no
  // room in the layout, so the visible one moves to the left edge.
  RadioGroup_Recolor = RadioGroup(QStringLiteral("Use Color  Palette"), QStringLiteral("Use Color Gradients"), Panel_options);
  RadioGroup_Redeye = RadioGroup(QStringLiteral("Use Paintbrush"), QStringLiteral("Use Ellipse"), Panel_options);
  options->addWidget(RadioGroup_Recolor);
  options->addWidget(RadioGroup_Redeye);
  options->addStretch(1);
  root->addWidget(Panel_options);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  BtnOk = new QPushButton(QStringLiteral("Do Task"), this);
  btncancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(BtnOk);
  buttons->addWidget(btncancel);
  root->addLayout(buttons);
  BtnOk->setDefault(true);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
  setResult(0);
}

// Group must not be null. The test is on the checked state and not on visibility, so the answer
// can still be read after the dialog has closed. The result is -1 when the group holds no radio
// button or none is checked.
int TFormTasks::ItemIndex(const QGroupBox* Group) {
  const QList<QRadioButton*> items = Group->findChildren<QRadioButton*>();
  for (int i = 0; i < items.size(); ++i)
    if (items[i]->isChecked()) return i;
  return -1;
}

// Filling comes before the base handler, so the contents are in place when the window appears.
// Changing Task while the dialog is open has no effect until the next showing.
void TFormTasks::showEvent(QShowEvent* Event) {
  FormShow();
  QDialog::showEvent(Event);
}

// A window on screen was already filled by showEvent, so activation fills it only while it is not
// visible. The event goes on to QDialog in either case.
bool TFormTasks::event(QEvent* Event) {
  if (Event->type() == QEvent::WindowActivate && !isVisible()) FormShow();
  return QDialog::event(Event);
}

// Can be run repeatedly, since everything it sets is replaced. The radio buttons are not reset, so
// an earlier choice survives into the next showing.
void TFormTasks::FormShow() {
  Memo1->clear();
  Panel_options->hide();
  RadioGroup_Recolor->setVisible(Task == 0);
  RadioGroup_Redeye->setVisible(Task == 1);
  Panel_options->setVisible(Task == 0 || Task == 1);
  QStringList lines = TaskLines(Task);
  lines << QString() << QStringLiteral("I will Help You. Please continue by pressing the \"Do Task\" button..");
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  // Cleared first, so that the previous task's picture does not stay when this task has none or
  // its file cannot be loaded.
  ImageEnView1->clear();
  if (Task >= 0 && Task < 5) {
    // The folder and the name are joined without a separator, so G_WizardsFolder must already end
    // with one.
    const QString file = G_WizardsFolder + QLatin1String(Pictures[Task]);
    QPixmap picture;
    if (FileRoad_IsFile(file) && picture.load(file)) ImageEnView1->setPixmap(picture);
  }
}
