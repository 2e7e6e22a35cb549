// The document model asks its questions through the program's own dialogs once the program has
// started: the work area's exact size is asked in the two-number window and applied.
#include <QtGui/QImage>
#include <QtWidgets/QDialog>

#include "KG_Comps/FSpin.h"
#include "UserPath.h"
#include "dialogs/InputQueryForms.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "mainwindow/FormMain.h"
#include "platform/win/ModalForms.h"

namespace {

TEST_F(UserPathTest, TheWorkAreaSizeIsAskedInTheProgramsDialog) {
  QImage picture(100, 80, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  const QString file = Temp.File(QStringLiteral("grey.png"));
  ASSERT_TRUE(picture.save(file));
  OpenPicture(file);
  int asked = 0;
  ScopedModalFormAnswerer answer([&](QDialog& d) {
    auto* f = qobject_cast<TFormInputQuery_Edit2*>(&d);
    if (!f) return 2;
    ++asked;
    EXPECT_EQ(f->SpinEdit1->text(), QStringLiteral("100"));
    EXPECT_EQ(f->SpinEdit2->text(), QStringLiteral("80"));
    f->SpinEdit1->SetValue(40);
    f->SpinEdit2->SetValue(30);
    return 1;
  });
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("WORK AREA"), QStringLiteral("Exact Size ..")}));
  EXPECT_EQ(asked, 1);
  // The new size keeps the centre: (100 - 40) div 2, (80 - 30) div 2.
  EXPECT_EQ(G_WorkArea.WorkArea_Left, 30);
  EXPECT_EQ(G_WorkArea.WorkArea_Top, 25);
  EXPECT_EQ(G_WorkArea.WorkArea_Right, 70);
  EXPECT_EQ(G_WorkArea.WorkArea_Bottom, 55);
}

}  // namespace
