/*
 * Covers three helpers that keep small lists and presets: the recent files and projects, the
 * joining of section paths, and the XML store behind the preset files. The recent lists are global
 * objects, loaded from numbered registry values by RecentLists_Initialize and written back and
 * released by RecentLists_Finalize. The XML store is independent of the registry and works on a
 * file in its own temporary folder.
 */
#include "base/RecentLists.h"

#include <QtCore/QFile>
#include <pugixml.hpp>

#include "base/Kavro_XML_INIHandler.h"
#include "base/RegistrySettings.h"
#include "platform/vcl/StringList.h"
#include "tests/base/SettingsFixture.h"

using RecentLists = SettingsTest;

TEST_F(RecentLists, EmptyValuesAreSkippedAndValuesAboveTheCountStay) {
  RegWriteString("Files_History", "File_0", "/a.jpg");
  RegWriteString("Files_History", "File_1", "");
  RegWriteString("Files_History", "File_2", "/b.jpg");
  RegWriteString("Files_History", "Project_4", "/p.kcs");
  RecentLists_Initialize();
  // Loading closes the gap: File_0 and File_2 become entries 0 and 1. Saving numbers them afresh,
  // so "/b.jpg" goes to File_1 while the old File_2 is not removed.
  EXPECT_EQ(G_RecentFiles->CommaText(), "/a.jpg,/b.jpg");
  EXPECT_EQ(G_RecentProjects->CommaText(), "/p.kcs");
  EXPECT_EQ(FileHistory_IndexOf("/B.JPG"), 1);
  EXPECT_EQ(ProjectHistory_IndexOf("/q.kcs"), -1);
  RecentLists_Finalize();
  EXPECT_EQ(G_RecentFiles, nullptr);
  EXPECT_EQ(RegReadString("Files_History", "File_0", ""), "/a.jpg");
  EXPECT_EQ(RegReadString("Files_History", "File_1", ""), "/b.jpg");
  EXPECT_EQ(RegReadString("Files_History", "File_2", ""), "/b.jpg");  // above the count: as it was
  EXPECT_EQ(RegReadString("Files_History", "Project_0", ""), "/p.kcs");
}

TEST_F(RecentLists, OnlyTheFirstFiveCount) {
  RecentLists_Initialize();
  // The list itself accepts all seven entries; searching and saving stop after index 4.
  for (int i = 0; i < 7; ++i) G_RecentFiles->Add(QStringLiteral("/f%1.jpg").arg(i));
  EXPECT_EQ(FileHistory_IndexOf("/f4.jpg"), 4);
  EXPECT_EQ(FileHistory_IndexOf("/f5.jpg"), -1);
  History_SaveAll();
  EXPECT_EQ(RegReadString("Files_History", "File_4", ""), "/f4.jpg");
  EXPECT_EQ(RegReadString("Files_History", "File_5", "none"), "none");
  RecentLists_Finalize();
  EXPECT_EQ(Path_Join("Batch", "TFormBatch_Save"), "Batch\\TFormBatch_Save");
  // A separator is added only where the first part does not already end in one.
  EXPECT_EQ(Path_Join("Batch\\", "TFormBatch_Crop"), "Batch\\TFormBatch_Crop");
}

TEST(XmlPresetStore, LoadsAFileAndKeepsItsDocumentOnErrors) {
  TempFolder tmp;
  TKavro_XML_INIHandler store(tmp.File("kg_filters.ini"), "KG_FILTERS_ROOT");
  EXPECT_STREQ(store.Document->document_element().name(), "KG_FILTERS_ROOT");
  EXPECT_EQ(store.FloatSignificantDigits, 8);
  EXPECT_EQ(store.LineBreak, "\r\n");
  // The constructor makes a bare document with the root element and does not need the file; only
  // Load does.
  EXPECT_THROW(store.Load(), EKavroXmlError);  // missing

  QFile f(tmp.File("kg_filters.ini"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<?xml version=\"1.0\"?>\r\n<KG_FILTERS_ROOT><Preset Name=\"Soft\" Amount=\"0.5\"/></KG_FILTERS_ROOT>\r\n");
  f.close();
  store.Load();
  EXPECT_STREQ(store.Document->document_element().child("Preset").attribute("Name").value(), "Soft");

  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Neither element is closed, so parsing fails. The document loaded before must survive, which is
  // why "Soft" is still found although the file no longer holds it.
  f.write("<KG_FILTERS_ROOT><Preset>");
  f.close();
  EXPECT_THROW(store.Load(), EKavroXmlError);
  EXPECT_STREQ(store.Document->document_element().child("Preset").attribute("Name").value(), "Soft");
}
