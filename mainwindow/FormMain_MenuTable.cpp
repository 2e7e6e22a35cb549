// The main menu, as its resource lists it: one item a line, indented two blanks a level.
//   Name|Caption[|Shortcut][|#Code]      "-" alone is a separator.
// The code is what the item hands its command (a filter, correction, transformation or
// one-click fix id); it is kept on the item for the command tables.
#include "mainwindow/FormMain_MenuTable.h"

// The whole menu tree is one raw string, in which position carries the structure: an item belongs
// to the nearest line above it that is indented one level less. Center1, with six blanks, thus
// sits in WorkAreaPosition1, inside WorkArea1, inside Modifica2. The text is plain data and builds
// nothing by itself. Names are the link to the code, as when LoadLayout asks for the commands
// ShowPreviews1 and Rulers1 to set their check marks, so renaming an item means changing such
// lookups too.
const char* const MainMenuTable = R"(File1|&File
  MenuItem_File_New|&New
    MenuItem_File_New_Blank|&Blank Picture..|Ctrl+N
    MenuItem_File_New_Clipboard|&From Clipboard
    MenuItem_File_New_Screenshot|From &Desktop Screenshot
    MenuItem_File_New_Scanner|&Acquire from Scanner..
    AcquirefromWebCamorCameraWIA1|Acquire from &WebCam or Camera (WIA)..
    MenuItem_File_New_FromLAyer|From &Current Layer
    MenuItem_File_New_FromObject|From Current &Object
  MenuItem_File_OpenFile|&Open Picture from File..|Ctrl+O
  MenuItem_File_OpenKavro|Open &Kavro Project..
  MenuItem_File_Browse|&Browse Pictures..|Ctrl+B
  MenuItem_File_LastFiles|&Last Opened Files
  MenuItem_File_LAstProjects|Last Opened &Projects
  -
  MenuItem_File_QuickSave|&Quick Save|Ctrl+S
  MenuItem_File_SaveFile|&Save Picture As..|Ctrl+Shift+S
  MenuItem_File_SaveKavro|S&ave Kavro Project..
  -
  MenuItem_File_Close|&Close File|Ctrl+W
  MenuItem_File_CloseAll|Clos&e All
  -
  MenuItem_File_Info|&File Information
  MenuItem_File_Print|P&rint Picture..|Ctrl+P
  MenuItem_File_SendbyEmail|Sen&d Picture by Email
  MenuItem_File_Wallpaper|Set Picture as &Windows Wallpaper
  MenuItem_File_WebAlbum|Crea&te Web Album..
  MenuItem_File_Associations|F&ile Associations..
  -
  MenuItem_File_Exit|E&xit|Alt+F4
Modifica2|&Edit
  Undo2|&Undo|Ctrl+Z
  Redo2|&Redo|Ctrl+Y
  -
  Copia1|&Copy|Ctrl+C
  menu_Edit_CopySpecial|Copy &Special
    menu_Edit_CopySpecial_CurrentImageLayer|&from Current Image Layer
    menu_Edit_CopySpecial_TillImgLayer|from &Stack up-to Current Image Layer
    menu_Edit_CopySpecial_TillTextLayer|from Stack &up-to Current Text Layer
  Taglia1|Cu&t|Ctrl+X
  Pasteasnewlayer1|&Paste Object as new layer|Ctrl+V
  PastefromClipboard1|Paste &from Clipboard as new Layer|Ctrl+Shift+V
  -
  Modifica1|R&escale Project..
  ResizeCanvas1|C&hange Canvas Size..
  CropBackground1|Crop to &Work Area
  ResizetoWorkArea1|Resize to Work &Area
  -
  menu_RestoreOriginalOnNewLayer|Restore &Original Picture on New Layer
  Revert1|Restore Original &Background
  -
  WorkArea1|WOR&K AREA
    Clear2|&Frame All (Reset)
    AdapttoCurrentLayer1|Frame &Current Layer
    FrameAroundCurrentSelection1|Frame &Selection
    WorkAreaPosition1|&Position
      Center1|&Center
      CenterHorizontally2|Center &Horizontally
      CenterVertically2|Center &Vertically
      AligntoLeft1|&Align Left
      AligntoRight1|Align &Right
      AligntoTop1|Align &Top
      AligntoBottom1|Align &Bottom
    SetSize1|&Exact Size ..
    WorkAreaMargins1|&Margins ..
    Increaseby1|&Increase by..
    Decreaseby1|&Decrease by..
    WorkAreaRatio1|&Aspect Ratio
      SquareRatio1|&1:1 Aspect Ratio (square)
      N32aspectratiophotofmt1|&3:2 Aspect Ratio (photo fmt)
      N43AspectRatiophotofmt1|&4:3 Aspect Ratio (digital fmt)
      N54AspectRatio10inchx8inchformat1|&5:4 Aspect Ratio (10 inch x 8 inch format)
      N1610AspectRatiopanoramafmt1|16:10 &Aspect Ratio (Wide fmt)
      N169AspectRatiopanoramafmt1|16:&9 Aspect Ratio (panorama fmt)
      ProjectRatio1|&Same Ratio as current layer
    AutomaticCropArea1|A&utomatic Crop Area
  -
  PickColorfromCurrentLayer1|Pick Color from Current &Layer
View1|&View
  ActualPixels111|&Actual Pixels (1:1)|Ctrl+1
  FittoScreen1|&Fit to Screen|Ctrl+0
  -
  ShowGrid1|&Show Grid
  ShowGuides1|Show &Guides
  Rulers1|&Rulers
  -
  ToolsWindow1|&Tools Options
  LayersWindow1|&Layers
  Textures1|T&extures
  MenuGradienti1|Gra&dients
  Histogram1|&Histogram
  ObjectsWindow1|&Objects Repository
  Menu_AnchorFloatingWindows1|Floating &Windows Anchored
  -
  ShowToolbar_File1|F&ile Toolbar
  ShowToolbar_Corr1|&Correction Toolbar
  ShowToolbar_Batch1|&Batch Toolbar
  ShowPreviews1|Show &Previews
  menu_Env_LayoutAlign|Side Pa&nel
    menu_Env_LayoutAlign_Left|&Align Left
    menu_Env_LayoutAlign_Right|Align &Right
Regolazione1|&Process
  Fill1|&Fill with Color
  FillGradient1|Fill &with Gradient
  FillTexture1|Fill with &Texture
  AlphaFill1|&Alpha Fill..
  -
  MenuItem_Process_Negative|&Negative|#14
  MenuItem_Process_QuickGrayscale|&Quick Grayscale|#15
  MenuItem_Process_Equalize|&Equalize|#31
  -
  ConvertGamma1|&Convert Gamma
    Print1|&for Printer
    MacintoshScreen1|for &Macintosh Screen
    ConverttoPCScreen1|for &PC Screen
  -
  RemoveRedEye|&Remove Red Eye
  AddWatermark1|A&dd Watermark|#33
  -
  Batch1|&Batch
    Start1|&Start
    Startfromto1|Start [&from..to]
    Stop1|S&top
    -
    ClearScript1|&Clear Script
    LoadScriptfromFile1|&Load Script from File..
    SaveScripttoFile1|S&ave Script to File..
MenuOneClickFix1|One-&Click Fix
  MenuItem_OneClick_QuickFix|&Quick Fix|#30
  MenuItem_OneClick_AutoStretch|&Auto Stretch|#20
  MenuItem_OneClick_AutoDynamicRange|Auto &Dynamic Range|#47
  MenuItem_OneClick_AutoAdaptiveFix|Auto Adaptive &Fix|#71
  -
  MenuItem_OneClick_ACE|Auto &Enhancement ACE|#55
  MenuItem_OneClick_RETINEX|Auto Enhancement &RETINEX|#56
  MenuItem_OneClick_VIVACITY|Auto Enhance &VIVACITY|#57
  -
  MenuItem_QuickFixWizard|Quick Fix &Wizard..
MenuExposure1|E&xposure
  MenuExposure_AutoAdjustments|&Auto Adjustments
    MenuItem_AutoContrast|&Auto Contrast|#1
    MenuItem_AutoWhiteBalance|Auto &White Balance|#37
    MenuItem_AutoDecontrast|Auto &Decontrast|#49
    MenuItem_SmartFlash|&Smart Flash
      MenuItem_SmartFlash_Strong|&Strong|#23
      MenuItem_SmartFlash_Normal|&Normal|#24
      MenuItem_SmartFlash_Subtle|S&ubtle|#25
    MenuItem_ReduceHilights|&Reduce Hilights
      MenuItem_ReduceHilights_Strong|&Strong|#26
      MenuItem_ReduceHilights_Normal|&Normal|#27
      MenuItem_ReduceHilights_Subtle|S&ubtle|#28
  MenuExposure_QuickGamma|&Quick Gamma
    MenuItem_Gamma_Minus10|- &10 percent Gamma|#6
    MenuItem_Gamma_Minus20|- &20 percent Gamma|#7
    MenuItem_Gamma_Plus10|+ 10 &percent Gamma|#8
    MenuItem_Gamma_Plus20|+ 20 percent &Gamma|#9
  -
  MenuItem_BrightnessContrast|&Brightness / Contrast..|#11
  MenuItem_GammaLevels|&Gamma / Levels..|#9
  MenuItem_LevelsFineTuning|&Levels Fine-tuning..|#8
  MenuItem_Exposure_Points|&Set White - Gray - Black Points..|#2
  MenuItem_ShadowsMidHilights|Shadows - &Midlights - Hilights..|#10
  MenuItem_DecontrastNegativeOverlay|&Decontrast..|#3
  MenuItem_DynamicRangeRecovery|Dynamic &Range Recovery..|#4
  MenuItem_SmartFlashDialog|Smart &Flash / Reduce Hilights..|#5
  MenuItem_FillLight|Fill Light / Back Light / &Contrast..|#7
  MenuItem_MidtonesCompression|M&idtones Compression..|#6
  -
  MenuItem_Curves|C&urves..|#13
  MenuItem_CurvesDynamizer|Cur&ves Dynamizer..|#0
  MenuItem_CurvesLightZones|Curves &with Light Zones..|#1
MenuColor1|C&olor
  MenuColor_AutoAdjustments|&Auto Adjustments
    MenuItem_AutoColors|&Auto Colors|#2
    MenuItem_AutoSkinTones|Auto &Skin Tones|#35
    MenuItem_AutoVegetationTones|Auto &Vegetation Tones|#36
    MenuItem_AutoSkyTones|Auto Sky and Sea &Tones|#38
  MenuColor_WhiteBalance|&White Balance
    MenuItem_WB_Temperature|&Temperature..|#22
    MenuItem_WB_Multipliers|&Multipliers..|#23
  MenuItem_CalibrateColor|&Calibrate Color ..|#24
  MenuItem_Color_Points|&Set White - Gray - Black Points..|#2
  -
  MenuItem_Channels|C&hannels..|#15
  MenuItem_BalanceRGB|&Balance - RGB..|#16
  MenuItem_BalanceCMY|Ba&lance - CMY..|#17
  MenuItem_HueSaturation|H&ue / Saturation..|#20
  MenuItem_SaturationRGB|Saturation - &RGB..|#18
  MenuItem_SaturationLab|Saturation &in Lab Color..|#19
  MenuItem_ReplaceColor|R&eplace Color..|#25
  -
  MenuItem_ConvertGrayscale|Convert &to Grayscale..|#26
  MenuItem_InvertColors|I&nvert Colors..|#27
  MenuItem_OptimizePalette|&Optimize Palette..|#28
MenuDetail1|&Detail/Noise/Lens
  MenuItem_AutoSharpen|&Auto Sharpen|#5
  MenuItem_ClarifySubtle|&Clarify Subtle|#29
  MenuItem_ClarifyStrong|Clarify &Strong|#54
  MenuItem_Detail_UnsharpMask|&Unsharp Mask..|#10002
  -
  MenuItem_RemoveJpegNoise|&Remove Jpeg Noise|#10
  MenuItem_RemovePixelationNoise|Remove &Pixelation Noise|#11
  MenuItem_RemoveLuminanceNoise|Remove &Luminance Noise|#22
  MenuItem_RemoveChromaNoise|Remove Chroma &Noise|#46
  MenuItem_RemoveNoiseBilateral|Remove Noise (&Bilateral)|#58
  MenuItem_AutoSmoothSkin|Au&to Smooth Skin|#52
  MenuItem_Detail_RemoveDust|Remove &Dust Scratches..|#10007
  MenuItem_Detail_Bilateral|Bilateral &Filter ..|#10008
  MenuItem_Detail_SelectiveBilateral|S&elective Bilateral..|#10009
  MenuItem_Detail_GaussianBlur|&Gaussian Blur..|#10006
  -
  MenuItem_ChromaticAberration|C&hromatic Aberration..|#60
  LensDistortion1|Lens D&istortion..|#13
MenuFiltriEffetti1|F&ilters
  MenuStudioLuci1|&Light Studio..
  -
  MenuFilters_Artistic|&Artistic
    MenuItem_Filter_2004|&Open..|#2004
    MenuItem_Filter_2003|&Close..|#2003
    MenuItem_Filter_2002|&Dilate..|#2002
    MenuItem_Filter_2001|&Erode..|#2001
    MenuItem_Filter_2005|Oil &Paint Simplified..|#2005
    MenuItem_Filter_2006|Oil Paint &1..|#2006
    MenuItem_Filter_2007|Oil Paint &2..|#2007
    MenuItem_Filter_2008|Oil Paint &3..|#2008
    MenuItem_Filter_2009|Oil Paint &4..|#2009
    MenuItem_Filter_2010|&Trace..|#2010
    MenuItem_Filter_2017|Pencil &Sketch..|#2017
    MenuItem_Filter_2011|C&artoonize ..|#2011
    MenuItem_Filter_2019|C&rayon..|#2019
    MenuItem_Filter_2018|&WaterColor..|#2018
    MenuItem_Filter_2021|&Half-tone..|#2021
  MenuFilters_Color|&Color
    MenuItem_Filter_4001|&Boost Colors..|#4001
    MenuItem_Filter_3001|&Channels..|#3001
    MenuFilters_Colorize|C&olorize
      MenuItem_Filter_4002|&HLS|#4002
      MenuItem_Filter_4003|&Tint|#4003
    MenuItem_Filter_4012|&Dissolvence..|#4012
    MenuItem_Filter_4015|&Sepia Studio..|#4015
    MenuItem_Filter_4016|Simple Color &Filter..|#4016
    MenuItem_Filter_4013|&True-Filter Simulation..|#4013
    MenuItem_Filter_4011|T&wisting..|#4011
    MenuFilters_Threshold|T&hreshold
      MenuItem_Filter_3016|&Threshold Red..|#3016
      MenuItem_Filter_3017|Threshold &Green..|#3017
      MenuItem_Filter_3018|Threshold &Blue..|#3018
  MenuFilters_Detail|&Detail / Noise
    MenuItem_Filter_10002|&Unsharp Mask..|#10002
    MenuItem_Filter_10003|&Contrast Mask..|#10003
    MenuItem_Filter_10006|&Gaussian Blur..|#10006
    MenuItem_Filter_10004|&Despeckle..|#10004
    MenuItem_Filter_10007|&Remove Dust Scratches..|#10007
    MenuItem_Filter_10008|&Bilateral Filter ..|#10008
    MenuItem_Filter_10009|&Selective Bilateral..(Remove Noise)|#10009
  MenuFilters_Edges|&Edges
    MenuItem_Filter_2014|&Find Edges 1..|#2014
    MenuItem_Filter_2015|Find &Edges 2..|#2015
    MenuItem_Filter_2013|Find Edges &Canny..|#2013
    MenuItem_Filter_2012|Find Edges &Sobel..|#2012
    MenuItem_Filter_6001|Edge &Bumping..|#6001
    MenuItem_Filter_6002|C&onvolution..|#6002
    MenuItem_Filter_6003|Emboss &Gray..|#6003
    MenuItem_Filter_2016|&Threshold..|#2016
  MenuFilters_Effect|E&ffect
    MenuItem_Filter_13005|&Glass..|#13005
    MenuItem_Filter_13003|&Motion Blur..|#13003
    MenuItem_Filter_13004|&Radial Blur..|#13004
    MenuItem_Filter_13002|&Zoom Blur..|#13002
    MenuItem_Filter_13001|M&irror..|#13001
    MenuItem_Filter_13009|M&osaic..|#13009
    MenuItem_Filter_13010|&Pixel Shifting..|#13010
    MenuItem_Filter_13006|P&lasma..|#13006
    MenuItem_Filter_13007|Rippl&e..|#13007
    MenuItem_Filter_13008|&Spray..|#13008
  MenuFilters_Gradient|&Gradient
    MenuItem_Filter_5001|&Apply Gradient..|#5001
    MenuItem_Filter_5002|&Colorize by Gradient..|#5002
  MenuFilters_Layout|La&yout
    MenuItem_Filter_7001|&Buttonize..|#7001
    MenuItem_Filter_7002|&Frame..|#7002
    MenuItem_Filter_7003|Frame &3D..|#7003
    MenuItem_Filter_7004|&Tiles..|#7004
  MenuFilters_Style|&Style
    MenuItem_Filter_11002|&Add Noise..|#11002
    MenuItem_Filter_12001|&Texture Apply..|#12001
    MenuItem_Filter_12002|Texture &on Canvas..|#12002
    MenuItem_Filter_11003|&Colored Print..|#11003
    MenuItem_Filter_11004|&Negative Variations..|#11004
    MenuItem_Filter_11005|&Flu..|#11005
    MenuItem_Filter_11006|&HiKey1..|#11006
    MenuItem_Filter_11007|H&iKEy2..|#11007
    MenuItem_Filter_11008|&Mood1..|#11008
    MenuItem_Filter_11009|Moo&d2..|#11009
    MenuItem_Filter_11011|&Radiance1..|#11011
    MenuItem_Filter_11012|Radianc&e2..|#11012
    MenuItem_Filter_11013|Radiance&3..|#11013
    MenuItem_Filter_11014|Dar&k Edges Flu..|#11014
    MenuItem_Filter_11001|&Splitlight..|#11001
  -
  Photoshopplugins1|&PS Compatible Plugins
    menu_SearchPluginDll|&Search Plugin.Dll..
    PhotoshopPluginsFolder1|&Locate Plugins Folder..
    -
  LastPlugin1|Launch Last &Used Plugin|Ctrl+F
MenuTransform1|&Transform
  MenuItem_Transform_0|&Flip Horizontal..|#0
  MenuItem_Transform_1|Flip &Vertical..|#1
  MenuItem_Transform_6|&Rotate..|#6
  MenuItem_Transform_4|&Skew..|#4
  MenuItem_Transform_12|&Perspective..|#12
  MenuItem_Transform_13|&Lens Correction..|#13
  -
  MenuItem_Transform_2|&Wave Horizontal..|#2
  MenuItem_Transform_10|W&ave Vertical..|#10
  MenuItem_Transform_3|W&hirlpool..|#3
  -
  MenuItem_Transform_5|Add &Borders..|#5
  MenuItem_Transform_7|&3D Bevel..|#7
  MenuItem_Transform_9|&Drop Shadow..|#9
  MenuItem_Transform_8|&Make Seamless..|#8
  MenuItem_Transform_11|Ma&ke Seamless Symmetric..|#11
  -
  RotateLeft1|Rotate &90° Left
  RotateRight1|R&otate 90° Right
  Rotate180UpDown1|Rotate &180°
  menu_AutoRotate1|A&uto Rotate (matching straight lines)
  Menu_AutoCrop|Auto &Crop
Oggetto1|O&bject
  menu_Object_PromoteToLayer|&Promote to Layer
  AddCurrentObjecttoObjectsRepository1|&Add to Repository
  -
  menu_Object_New|&New
    Copying1|&From Copy
    CurrentLayer1|From &Current Layer
    Creaoggettocalendario2|C&alendar...
    TextMemo1|&Memo Text..
  menu_Object_Import_Root|&Import From
    menu_Object_ImportOBF|&Kavro Object files..
    menu_Object_ImportClipart|&Transparent Cliparts..
    menu_Object_ImportPIC|&Any Picture..
    menu_Object_Import32bitPNG|&32 bits PNG files..
    menu_Object_Import32bitBMP|32 &bits BMP files..
    menu_Object_ImportPSD|&PSD files..
    menu_Object_ImportClipBoard|&Clipboard
  menu_Object_Export_Root|&Export To
    menu_Object_ExportObf|&Kavro object file
    menu_Object_Export32BitPNG|&32 Bits PNG file
    menu_Object_Export32BitBMP|32 &Bits BMP file
  -
  menu_Object_Resize|&Redefine..
  ShowObjectsRepositoryWindow1|&Show Repository
ImageLayer1|&Layer
  ImageLayer2|&Image Layer
    BlankLayer1|&New Blank Layer..
    menu_Layer_Img_Import|New &from File
      menu_Layer_Img_ImportPic|&Any Picture..
      menu_Layer_Img_Import32BitPNG|&32 bits PNG file..
      menu_Layer_Img_Import32BitPNGFrame|32 &bits PNG file as Frame..
      menu_Layer_Img_ImportPSD|&PSD file..
      menu_Layer_Img_ImportPSDFrame|PSD &file as Frame..
      KavroObjectFiles1|&Kavro Object Files..
    menu_Layer_NewCopyFrom|New &Copy From
      FromCurrentObject1|&Current Object
      FromBackground1|&Background
      FromCurrentLayer1|Current &Layer
      FromCurrentTextLayer1|Current &Text Layer
    Duplicate1|&Duplicate
    -
    UpOneLevel1|&Up One Level
    DownOneLevel1|Down &One Level
    BringtoFront1|&Bring to Front
    SendtoBack1|&Send to Back
    Position1|&Position
      Alignleft1|&Align Left
      AlignRight1|Align &Right
      AlignTop1|Align &Top
      AlignBottom1|Align &Bottom
      AlignCenter1|&Center
      CenterHorizontally1|Center &Horizontally
      CenterVertically1|Center &Vertically
      AligntoTopLeft1|Align Top &Left
      AlignTopRight1|Al&ign Top Right
      AligntoBottomLeft1|Ali&gn Bottom Left
      AligntoBottomRight1|Alig&n Bottom Right
    -
    menu_Layer_AlphaChannel|&ALPHA CHANNEL
      menuitem_AlphaChannel_NoOption|(&No Option)
      menuitem_AlphaChannel_Invert|&Invert..
      menuitem_AlphaChannel_Fill|&Fill..
      menuitem_AlphaChannel_Gradient|&Transparence Gradient..
      menuitem_AlphaChannel_Feather|F&eather..
      menuitem_AlphaChannel_ShapeGeometric|&Apply Shape (Geometric)..
      menuitem_AlphaChannel_ShapeFile|Apply &Shape (From File)..
    menu_Layer_Export|&Export To
      menu_Layer_Export32BitPNG|&32 Bits PNG file
      menu_Layer_Export32BitBMP|32 &Bits BMP file
      menu_Layer_ExportOBF|&Kavro object file
    CopytoObject1|Copy &to Object
    AddtoObjectsRepository1|Add to Objects &Repository
    -
    Rename1|Rena&me..
    MergewithBackground1|Merge &with Background
    Delete1|De&lete
  TextLayer1|&Text Layer
    BringtoFront2|&Bring to Front
    SendtoBack2|&Send to Back
    UpOneLevel2|&Up One Level
    DownOneLevel2|&Down One Level
    Duplicate2|Du&plicate
    ConverttoImageLayer1|&Convert to Image Layer
    Delete2|D&elete
  -
  LayerGroup1|&Group
    grouplayers1|&Define a Group..
    MergeGroupWithBackground1|&Merge Group with Background
    FlattenGroup1|&Flatten Group
    Group_Align|&Align
      Group_AligntotheLeft1|&Align to the Left
      Group_AligntotheRight|Align &to the Right
      Group_Alignthetop|A&lign to the Top
      Group_AligntotheBottom|Align to the &Bottom
      Group_Center1|&Center
      Group_CenterHorizontally1|Center &Horizontally
      Group_CenterVertically1|Center &Vertically
      Group_AlignEdgestoLeftmost1|Align &Edges to Leftmost
      Group_AlignEdgestoRightmost1|Align Edges to &Rightmost
      Group_AlignEdgestoTopmost1|Al&ign Edges to Topmost
      Group_AlignEdgestoBottommost1|Ali&gn Edges to Bottommost
    Group_SpaceEquallyHorizontally1|&Space Equally Horizontally
    Group_SpaceEquallyVertically1|Space &Equally Vertically
  -
  HideAll1|&Hide All
  ShowAll1|&Show All
  Merge1|&Merge
    MergeImagesandTexts1|&Images and Texts
    MergeOnlyImageLayers1|&Only Image Layers
    MergeUpToCurrentImageLayer1|&All Layers Up To Current Image Layer
    MergeUpToCurrentTextLayer1|All &Layers Up To Current Text Layer
  DeleteAll1|&Delete All !
Maschera1|&Selection
  UndoSelection|&Undo
  RedoSelection|&Redo
  -
  SelectAll1|&Select All (within Work Area)|Ctrl+A
  Disattiva1|Disa&ble Selection
  Inverti1|&Invert Selection|Ctrl+I
  SelectCurrentLayerMask1|Select &Layer's Alpha channel
  -
  Makeaselectionfromcurrentproject1|&Project to > Selection
  SelectFromPicture1|Select &from Picture
    SelectPictureContours1|&Select Contours
    SelectPictureShadows1|S&elect Shadows
    SelectPictureHilights1|Select &Hilights
    SelectPictureMidtones1|Select &Midtones
    SelectPictureShadesofGray1|Select Shades &of Gray
    SelectPictureSaturation1|Se&lect Saturation
    SelectPictureFlatAreas1|Select &Flat Areas
    SelectPictureAdaptiveContrast1|Select &Adaptive Contrast
    SelectPictureLocalThreshold1|Select Local &Threshold..
    SelectRange1|Select &Range..
    SelectChannelThreshold1|Sele&ct Threshold..
  SelectColor1|Select &Color
    Red1|&Red..
    Green1|&Green..
    Blue1|&Blue..
    Cyan1|&Cyan..
    Magenta1|&Magenta..
    Yellow1|&Yellow..
    CurrentColor1|C&urrent Color..
  -
  Applicasfumatura1|&Apply Feather ..
  Equalize2|&Equalize..
  FillHoles1|Fill &Gaps
  Ridefinisci1|&Transform..
  FittoWorkArea1|Transform to Fit &Work Area
  -
  Importa1|L&oad (any file)..
  Salva1|Sa&ve..
  SavetoMemory1|Set to &Memory
  ReadfromMemory1|Get from Memor&y
  EditSelectioninaNewProject1|Selection to > &New Project
Tasks1|T&asks
  RemoveRedEye1|&Remove Red Eye
  Recolorapicture1|Recolor &a Photo
  Clone1|&Clone a Picture
  QuickFixaPhoto1|&Quick Fix a Photo
  ImproveSharpness1|&Improve Sharpness
Options1|Optio&ns
  menu_Options_ProgramOptions|&Program..
  menuitem_Options_CurrentProject|&Current Project..
Help1|&Help
  Contents1|&Contents|F1
  -
  GotoKavroGlimmerpaneHomePage1|&Go to Kavro Glimmerpane Home Page
  JointheNewsLetter1|&Feedback..
  Version1|&Version
  -
  About1|&About..
)";
