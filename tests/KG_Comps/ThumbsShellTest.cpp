// File helpers and EXIF date texts of the thumbnails browser, and the locale date texts below them.
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "KG_Comps/ThumbsBrowser_shell.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"
#include "support/TempFolder.h"

namespace {

// Sets the date pattern and the two separators and leaves every other field at its default, so the
// tests depend on these three values alone.
TFormatSettings Locale(const char* shortDate, char dateSep, char timeSep = ':') {
  TFormatSettings s;
  s.ShortDateFormat = QLatin1String(shortDate);
  s.DateSeparator = QLatin1Char(dateSep);
  s.TimeSeparator = QLatin1Char(timeSep);
  return s;
}

// Sets the program's locale for one test.
class LocaleScope {
 public:
  // The old settings are copied in the initialiser, before the body overwrites them.
  explicit LocaleScope(const TFormatSettings& s) : Saved(FormatSettings()) { FormatSettings() = s; }
  // Restoring in the destructor also covers a test that leaves early through a failed ASSERT or an
  // exception.
  ~LocaleScope() { FormatSettings() = Saved; }

 private:
  TFormatSettings Saved;
};

TEST(DateTexts, ValuesCountDaysFrom1899) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(2009, 7, 14), 40008.0);
  // The whole part counts days, and the fraction is a time forward within that day even when the
  // value is negative. So -1.25 is day -1 (29 December) plus a quarter day, 06:00, and not 18:00
  // on the 28th as plain arithmetic would give.
  EXPECT_EQ(DateTimeToQt(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
  EXPECT_EQ(DateTimeFromQt(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
  const TDateTime v = EncodeDate(2009, 7, 14) + EncodeTime(18, 3, 55, 0);
  EXPECT_EQ(DateTimeFromQt(DateTimeToQt(v)), v);
}

TEST(DateTexts, FormatAndReadInTheLocale) {
  const TDateTime v = EncodeDate(2009, 7, 4) + EncodeTime(8, 3, 5, 0);
  const TFormatSettings dmy = Locale("dd/mm/yyyy", '.');
  const TFormatSettings mdy = Locale("m/d/yy", '/');
  // A slash in the pattern stands for DateSeparator, so "dd/mm/yyyy" with '.' gives 04.07.2009.
  EXPECT_EQ(DateTimeToStr(v, dmy), QStringLiteral("04.07.2009 08:03:05"));
  // Single letters drop the leading zero of day and month, but the hour keeps two digits.
  EXPECT_EQ(DateTimeToStr(v, mdy), QStringLiteral("7/4/09 08:03:05"));
  // A value without a fraction, midnight, is written as the date alone.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2009, 7, 4), dmy), QStringLiteral("04.07.2009"));
  EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:mm"), v, dmy), QStringLiteral("2009.07.04 08:03"));
  EXPECT_EQ(StrToDateTime(QStringLiteral("04.07.2009 08:03:05"), dmy), v);
  EXPECT_EQ(StrToDateTime(QStringLiteral("7/4/2009 8:03:05"), mdy), v);
  // The two-digit year 09 is read as 2009, so text written with the "m/d/yy" pattern can be read
  // back.
  EXPECT_EQ(StrToDateTime(QStringLiteral("7/4/09 8:03:05"), mdy), v);
  // In turn: no text, a day the month lacks, an hour out of range, a month that is no number, and
  // a single number where three are needed.
  for (const char* bad : {"", "31.02.2009", "04.07.2009 25:00:00", "4.x.2009", "2009"}) {
    TDateTime out = 0;
    EXPECT_FALSE(TryStrToDateTime(QLatin1String(bad), out, dmy)) << bad;
  }
  EXPECT_THROW(StrToDateTime(QStringLiteral("nonsense"), dmy), EConvertError);
}

TEST(DateTexts, SettingsFromTheSystemLocale) {
  struct {
    const char* date;
    const char* time;
    const char* shortDate;
    char dateSep, timeSep;
  } const cases[] = {
      {"dd.MM.yy", "HH:mm:ss", "dd/mm/yy", '.', ':'},
      {"M/d/yy", "h:mm:ss AP t", "m/d/yy", '/', ':'},
      {"yyyy-MM-dd", "HH.mm.ss", "yyyy/mm/dd", '-', '.'},
      {"d MMM yyyy", "HH:mm:ss", "yyyy/mm/dd", '-', ':'},  // month names: no numeric order to read
  };
  for (const auto& c : cases) {
    // The date separator comes from the first pattern and the time separator from the second, as
    // "HH.mm.ss" shows by giving '.' beside a '-' date.
    const TFormatSettings s = FormatSettingsFromLocale(QLatin1String(c.date), QLatin1String(c.time));
    EXPECT_EQ(s.ShortDateFormat, QLatin1String(c.shortDate)) << c.date;
    EXPECT_EQ(s.DateSeparator, QLatin1Char(c.dateSep)) << c.date;
    EXPECT_EQ(s.TimeSeparator, QLatin1Char(c.timeSep)) << c.time;
  }
}

TEST(ThumbsShell, ExifDateReadsAlikeInEveryDateOrder) {
  const TDateTime expected = EncodeDate(2009, 7, 14) + EncodeTime(18, 3, 55, 0);
  // The settings cover day, month and year first, a two-digit year and a '.' time separator. The
  // EXIF text is fixed as year, month, day, so none of them may change the result.
  for (const TFormatSettings& s : {Locale("dd/mm/yyyy", '/'), Locale("mm/dd/yyyy", '/'), Locale("d.m.yyyy", '.'),
                                   Locale("yyyy-mm-dd", '-'), Locale("m/d/yy", '/', '.')}) {
    SCOPED_TRACE(s.ShortDateFormat.toStdString());
    // Declared inside the loop, so each round puts the former settings back before the next one
    // sets its own.
    LocaleScope scope(s);
    EXPECT_EQ(ThumbsShell_ParseExifDate(QStringLiteral("2009:07:14 18:03:55")), expected);
    EXPECT_EQ(ThumbsShell_ParseExifDate(QStringLiteral("2009-07-14 18:03:55")), expected);
    // Failures come back in three ways: 0.0 for an all-zero date or a text of another shape (no
    // time, or a 'T' for the blank), -1.0 for an empty text or an impossible month, and
    // EConvertError for letters in place of the year.
    EXPECT_EQ(ThumbsShell_ParseExifDate(QStringLiteral("0000:00:00 00:00:00")), 0.0);
    EXPECT_EQ(ThumbsShell_ParseExifDate(QStringLiteral("2009:07:14")), 0.0);
    EXPECT_EQ(ThumbsShell_ParseExifDate(QStringLiteral("2009:07:14T18:03:55")), 0.0);
    EXPECT_EQ(ThumbsShell_ParseExifDate(QString()), -1.0);
    EXPECT_EQ(ThumbsShell_ParseExifDate(QStringLiteral("2009:13:45 18:03:55")), -1.0);
    EXPECT_THROW(ThumbsShell_ParseExifDate(QStringLiteral("abcd:07:14 18:03:55")), EConvertError);
  }
}

TEST(ThumbsShell, DateFormatDetectionAndReordering) {
  LocaleScope scope(Locale("dd/mm/yyyy", '/'));
  // 13 cannot be a month, so its place decides: in front it gives 5 (day first), in the middle 9
  // (month first). With "xx" in the middle nothing points to month first and the answer stays 5.
  EXPECT_EQ(ThumbsShell_DetectDateFormat(QStringLiteral("13/07/2009")), 5);
  EXPECT_EQ(ThumbsShell_DetectDateFormat(QStringLiteral("07/13/2009")), 9);
  EXPECT_EQ(ThumbsShell_DetectDateFormat(QStringLiteral("07/xx/2009")), 5);
  EXPECT_EQ(ThumbsShell_DetectDateFormat(QStringLiteral("2009/07/13")), 1);
  // Only the date part is rearranged; the time after the blank is carried over as it is.
  EXPECT_EQ(ThumbsShell_ReorderDateText(QStringLiteral("2009/07/13 10:00:00"), 1, 9),
            QStringLiteral("07/13/2009 10:00:00"));
  EXPECT_EQ(ThumbsShell_ReorderDateText(QStringLiteral("13/07/2009"), 5, 3), QStringLiteral("2009/07/13"));
  // A target number of 0 returns the text unchanged.
  EXPECT_EQ(ThumbsShell_ReorderDateText(QStringLiteral("13/07/2009"), 5, 0), QStringLiteral("13/07/2009"));
  EXPECT_EQ(ThumbsShell_PatternNumber(QStringLiteral("M/D/YY")), 12);
  // Positions count from 1, so the blank in "ab cd" is at 3. With 2 only "ab" is looked at and the
  // answer is -1.
  EXPECT_EQ(ThumbsShell_FirstBlankPos(QStringLiteral("ab cd"), 2), -1);
  EXPECT_EQ(ThumbsShell_FirstBlankPos(QStringLiteral("ab cd"), 5), 3);
}

TEST(ThumbsShell, FileNamesAndLists) {
  TempFolder tmp;
  auto touch = [&](const QString& name) {
    // A failed ASSERT in here leaves only the lambda, not the test around it.
    QFile f(tmp.File(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  };
  touch(QStringLiteral("a.jpg"));
  touch(QStringLiteral("a_1.jpg"));
  touch(QStringLiteral("b.txt"));
  touch(QStringLiteral("c.NEF"));
  // A folder named like a picture: the count of 3 below shows that it is neither listed nor
  // searched for d.jpg.
  ASSERT_TRUE(QDir(tmp.Path()).mkpath(QStringLiteral("sub.jpg")));
  touch(QStringLiteral("sub.jpg/d.jpg"));

  // a.jpg and a_1.jpg both exist, so the next free number is 2; a name not yet taken comes back
  // unchanged.
  EXPECT_EQ(ThumbsShell_UniqueFileName(tmp.File(QStringLiteral("a.jpg"))), tmp.File(QStringLiteral("a_2.jpg")));
  EXPECT_EQ(ThumbsShell_UniqueFileName(tmp.File(QStringLiteral("n.jpg"))), tmp.File(QStringLiteral("n.jpg")));
  // An empty path stays empty, because a separator alone would mean the root folder.
  EXPECT_EQ(ThumbsShell_IncludeBackslash(QString()), QString());
  EXPECT_EQ(ThumbsShell_IncludeBackslash(QStringLiteral("/x")), QStringLiteral("/x/"));
  EXPECT_EQ(ThumbsShell_IncludeBackslash(QStringLiteral("/x/")), QStringLiteral("/x/"));

  TStringList pictures;
  ThumbsShell_ListPictureFiles(pictures, tmp.Path());
  EXPECT_EQ(pictures.Count(), 3);
  EXPECT_EQ(pictures.Strings(0), tmp.Path() + QStringLiteral("/a.jpg"));
  EXPECT_EQ(pictures.Strings(2), tmp.Path() + QStringLiteral("/c.NEF"));
  // A folder that does not exist leaves the list as it was, so the three earlier entries remain.
  ThumbsShell_ListPictureFiles(pictures, tmp.File(QStringLiteral("none")));
  EXPECT_EQ(pictures.Count(), 3);

  TStringList names;
  names.Add(tmp.File(QStringLiteral("a.jpg")));
  names.Add(tmp.File(QStringLiteral("gone.jpg")));
  names.Add(tmp.File(QStringLiteral("c.NEF")));
  const QChar nul(0);
  // Names are joined last to first, and gone.jpg is left out because it is not on disk. Each name
  // ends with a NUL, and two more close the list.
  EXPECT_EQ(ThumbsShell_BuildFileList(names),
            tmp.File(QStringLiteral("c.NEF")) + nul + tmp.File(QStringLiteral("a.jpg")) + nul + nul + nul);
}

TEST(ThumbsShell, ReadOnlyAndFileDates) {
  TempFolder tmp;
  const QString name = tmp.File(QStringLiteral("r.jpg"));
  {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // The result tells whether the attribute had to be removed: false for a file already writable,
  // and false for a missing one.
  EXPECT_FALSE(ThumbsShell_ClearReadOnly(name));
  ASSERT_TRUE(QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::ReadUser));
  EXPECT_TRUE(ThumbsShell_ClearReadOnly(name));
  EXPECT_TRUE(QFileInfo(name).permissions() & QFileDevice::WriteOwner);
  EXPECT_FALSE(ThumbsShell_ClearReadOnly(tmp.File(QStringLiteral("missing"))));

  EXPECT_EQ(ThumbsShell_FileDate(tmp.File(QStringLiteral("missing"))), 0.0);
  EXPECT_EQ(ThumbsShell_FileDate(name), DateTimeFromQt(QFileInfo(name).lastModified()));
  EXPECT_TRUE(ThumbsShell_DateYearAtLeast(2009, EncodeDate(2009, 1, 1)));
  EXPECT_FALSE(ThumbsShell_DateYearAtLeast(2010, EncodeDate(2009, 12, 31)));
  // The value -1.0 is refused even for 1800, although as a date it falls in 1899; it is also what
  // ThumbsShell_ParseExifDate returns on failure.
  EXPECT_FALSE(ThumbsShell_DateYearAtLeast(1800, -1.0));
}

}  // namespace
