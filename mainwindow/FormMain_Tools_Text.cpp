// The text tool (19): its press keeps the composition the dialog previews the text over; its
// release opens the add-text dialog at the press point.
#include "document/Kavro_Output.h"
#include "mainwindow/CanvasImage.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"

constinit const TCanvasToolEvents TFormMain_Kavro::TextToolEvents{
    .Start = &TFormMain_Kavro::TextTool_Start,
    .Release = &TFormMain_Kavro::TextTool_Release,
    .KeepsView = true,
};

void TFormMain_Kavro::TextTool_Start(TToolDrag& Drag) {
  if (!Drag.TextSnapshot) Drag.TextSnapshot = std::make_unique<TMemoryStream>();
  Drag.TextSnapshot->Clear();
  const TBitmap* composition = G_Output->Composition && !G_Output->Composition->Empty() ? G_Output->Composition.get()
                                                                                        : G_Output->Background.get();
  composition->SaveToStream(*Drag.TextSnapshot);
  Drag.TextSnapshot->SetPosition(0);
}

void TFormMain_Kavro::TextTool_Release(TToolDrag& Drag, bool) { ShowAddTextDialog(Drag.Start.X, Drag.Start.Y); }
