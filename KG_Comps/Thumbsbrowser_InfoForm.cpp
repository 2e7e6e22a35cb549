#include "KG_Comps/Thumbsbrowser_InfoForm.h"

#include <QtCore/QFileInfo>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "platform/imaging/ImageEnIO.h"

TThumbsbrowser_InfoForm::TThumbsbrowser_InfoForm(QWidget* Owner) : QWidget(Owner, Qt::Tool) {
  setWindowTitle(QStringLiteral("Picture information"));
  auto* layout = new QVBoxLayout(this);
  InfoLabel = new QLabel(this);
  InfoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(InfoLabel);
  resize(260, 120);
}

void TThumbsbrowser_InfoForm::ShowPictureInfo(int32_t Index, const QString& Name, int32_t, TImageEnIO* IO, void*,
                                              bool) {
  ThumbIndex = Index;
  FileName = Name;
  const QFileInfo info(Name);
  QString text = info.fileName() + QLatin1Char('\n') + QString::number(info.size()) + QStringLiteral(" bytes");
  if (IO) {
    try {
      IO->ParamsFromFile(Name);
      text += QLatin1Char('\n') + QString::number(IO->Params.Width) + QStringLiteral(" X ") +
              QString::number(IO->Params.Height);
    } catch (const std::exception&) {
      // A file that cannot be read still shows its name and size.
    }
  }
  InfoLabel->setText(text);
  show();
  raise();
}

void TThumbsbrowser_InfoForm::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (OnCloseForm) OnCloseForm();
}
