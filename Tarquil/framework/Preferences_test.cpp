/*
 * Exercises the settings object and the profile-file layer under it against real files in
 * temporary folders. Most tests write the file directly and read it through Preferences, or write
 * through Preferences and compare the exact bytes on disk, so that a matching error in reader and
 * writer cannot hide. Others cover when the parsed copy is renewed, where a bare file name ends
 * up, and special files such as pipes, links and unreadable files. Environment variables and the
 * string-table language are process-wide, so the tests that change them restore them.
 */
#include "Tarquil/framework/Preferences.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Tarquil/framework/ProfileFile.h"
#include "resources/StringTable.h"
#include "tests/support/CommaDecimalLocale.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace {

// A file that cannot be opened gives an empty string, so a comparison with expected text fails
// rather than stopping the test.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream truncates the file, then flushes and closes it at the end of the statement,
// so the next read sees the whole text.
void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The members depend on their order: ini needs dir, and prefs needs ini. The path contains a
// slash, so it is used as given and the user's own settings are not touched.
class PreferencesTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string ini = dir.file("calib3.ini");
  Preferences prefs{ini.c_str()};
};

}  // namespace

TEST_F(PreferencesTest, MissingFileGivesDefaults) {
  EXPECT_EQ(prefs.GetString("helpfile", "velmaro.hlp"), "velmaro.hlp");
  EXPECT_EQ(prefs.GetInt("MinimumImages", 6), 6);
  // Exact equality holds because the default is returned untouched, without a trip through text.
  EXPECT_EQ(prefs.GetDouble("FitCylinderTolerance", 5e-06, "Regression"), 5e-06);
  EXPECT_TRUE(prefs.GetColour("X", Colour(1, 2, 3)) == Colour(1, 2, 3));
}

TEST_F(PreferencesTest, StoredValuesAndTheirEncodings) {
  // The values include blanks around the equals sign, an empty value, a colour component above 255
  // and colours with fewer digits or leading zeros.
  WriteAll(ini,
           "[General]\n"
           "MinimumImages = 8\n"
           "IdFont=\n"
           "Letters=abc\n"
           "Ratio=0.02\n"
           "[Colors]\n"
           "Red300=300000000\n"
           "Blue=255\n"
           "Mixed=010020030\n"
           "Bad=blue\n");
  // Differs from each colour stored above, so a fallback cannot be mistaken for a parsed value.
  const Colour fallback(9, 9, 9);
  EXPECT_EQ(prefs.GetInt("MinimumImages", 6), 8);
  EXPECT_EQ(prefs.GetString("IdFont", "X"), "");  // present but empty: not the default
  EXPECT_EQ(prefs.GetInt("IdFont", 7), 7);        // not a number: the default
  EXPECT_EQ(prefs.GetInt("Letters", 6), 6);
  EXPECT_EQ(prefs.GetDouble("Letters", 1.5), 1.5);
  EXPECT_EQ(prefs.GetDouble("Ratio", 1.0), 0.02);
  const struct {
    const char* key;
    Colour expected;
  } colours[] = {{"Red300", Colour(255, 0, 0)},
                 {"Blue", Colour(0, 0, 255)},
                 {"Mixed", Colour(10, 20, 30)},
                 {"Bad", fallback},
                 {"Absent", fallback}};
  for (const auto& c : colours) {
    // The int conversions in the failure message print numbers; an 8-bit component would be
    // printed as a character.
    Colour got = prefs.GetColour(c.key, fallback, "Colors");
    EXPECT_TRUE(got == c.expected) << c.key << ": " << int{got.Red()} << "," << int{got.Green()}
                                   << "," << int{got.Blue()};
  }
}

TEST_F(PreferencesTest, NullSectionMeansGeneralAndLookupIgnoresCase) {
  WriteAll(ini, "[general]\nminimumimages=3\n");
  EXPECT_EQ(prefs.GetInt("MinimumImages", 6, nullptr), 3);
  EXPECT_EQ(prefs.GetInt("MINIMUMIMAGES", 6, "GENERAL"), 3);
  // Finds the lower-case line and replaces its value in place instead of adding a second key.
  ASSERT_EQ(prefs.WriteInt("MinimumImages", 9), 1);
  ASSERT_EQ(prefs.WriteString("path", "/data/photos", nullptr), 1);
  // A section not yet in the file is appended after a blank line.
  ASSERT_EQ(prefs.WriteString("NumRecentProjects", "1", "RecentProjects"), 1);
  // Existing names keep their case; new ones are written as given.
  EXPECT_EQ(ReadAll(ini),
            "[general]\nminimumimages=9\npath=/data/photos\n\n[RecentProjects]\nNumRecentProjects=1\n");
}

TEST_F(PreferencesTest, WritesNumbersInTheirTextForms) {
  ASSERT_EQ(prefs.WriteDouble("DXFTextThreshold", 0.5), 1);
  ASSERT_EQ(prefs.WriteInt("StatusBarTimer", -1), 1);
  EXPECT_EQ(ReadAll(ini), "[General]\nDXFTextThreshold=0.500000\nStatusBarTimer=-1\n");
  // Components are padded to three digits, so 7 becomes 007 and the digit groups stay aligned.
  EXPECT_EQ(Preferences::ColourText(Colour(255, 0, 7)), "255000007");
}

TEST_F(PreferencesTest, LongValuesAreNotCut) {
  // The path comes to 413 characters: a slash, 400 letters and the 12 of the file name.
  std::string longPath = "/" + std::string(400, 'd') + "/project.qrj";
  ASSERT_EQ(prefs.WriteString("Project1", longPath.c_str(), "RecentProjects"), 1);
  EXPECT_EQ(prefs.GetString("Project1", "", "RecentProjects"), longPath);
}

TEST_F(PreferencesTest, CommaDecimalLocaleRoundTrip) {
  CommaDecimalLocale comma;
  if (!comma.available()) GTEST_SKIP() << "no comma-decimal locale on this machine";
  WriteAll(ini, "[General]\nDXFTextThreshold=0.02\n");
  EXPECT_EQ(prefs.GetDouble("DXFTextThreshold", 1.0), 0.02);
  ASSERT_EQ(prefs.WriteDouble("AutoColorIntensity", 0.5, "Colors"), 1);
  // Looks at the file itself, since a round trip alone would also succeed if both directions used
  // a comma.
  EXPECT_NE(ReadAll(ini).find("AutoColorIntensity=0.500000\n"), std::string::npos);
  EXPECT_EQ(prefs.GetDouble("AutoColorIntensity", 1.0, "Colors"), 0.5);
}

TEST_F(PreferencesTest, ReadsWhatAnotherProgramWroteMeanwhile) {
  // This read finds no file; the next one must notice that it has appeared.
  EXPECT_EQ(prefs.GetInt("MinimumImages", 6), 6);
  WriteAll(ini, "[General]\nMinimumImages=4\n");
  EXPECT_EQ(prefs.GetInt("MinimumImages", 6), 4);
}

TEST_F(PreferencesTest, ReadsTheParsedFileUntilTheFileChanges) {
  WriteAll(ini, "[General]\nMinimumImages=1\n");
  // Keeps the file's times with their nanoseconds, to be put back after the rewrite.
  struct stat before;
  ASSERT_EQ(stat(ini.c_str(), &before), 0);
  EXPECT_EQ(prefs.GetInt("MinimumImages", 6), 1);
  // Rewritten in place with the same size and modification time: still the parsed copy.
  WriteAll(ini, "[General]\nMinimumImages=2\n");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, ini.c_str(), times, 0), 0);
  // The answer is still 1 although the disk says 2: with size, time and file unchanged, the stamp
  // cannot tell the two apart.
  EXPECT_EQ(prefs.GetInt("MinimumImages", 6), 1);
  // One digit more changes the size, so the change is noticed even if the modification time
  // happens to be equal.
  WriteAll(ini, "[General]\nMinimumImages=33\n");  // another size
  EXPECT_EQ(prefs.GetInt("MinimumImages", 6), 33);
  // A write through the object discards the parsed copy itself, whatever the stamp says.
  ASSERT_EQ(prefs.WriteInt("MinimumImages", 4), 1);
  EXPECT_EQ(prefs.GetInt("MinimumImages", 6), 4);
  // Once the file is gone the parsed copy must not be used either, and the default returns.
  ASSERT_EQ(std::remove(ini.c_str()), 0);
  EXPECT_EQ(prefs.GetInt("MinimumImages", 6), 6);
}

TEST(PreferencesLocation, BareNameLivesInTheConfigFolder) {
  TempDir home;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied because the pointer from getenv may no longer be valid after setenv.
  std::string saved = old ? old : "";
  // Has to come before the constructor, which resolves the path once and keeps it.
  setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  Preferences prefs("calib3.ini");
  EXPECT_EQ(prefs.GetPath(), home.path() + "/calib3/calib3.ini");
  EXPECT_EQ(prefs.WriteInt("NumCameras", 2, "Cameras"), 1);  // makes the folder
  EXPECT_EQ(ReadAll(home.path() + "/calib3/calib3.ini"), "[Cameras]\nNumCameras=2\n");
  // A variable that was not set before is removed again, not left as an empty one.
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST(PreferencesDeathTest, NoFileNameEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Default construction leaves prefFile null, and the first read runs into the assertion.
  Preferences prefs;
  EXPECT_EXIT(prefs.GetInt("MinimumImages", 6), ::testing::ExitedWithCode(1),
              "\\( prefFile \\) file:PREFRNCS");
}

TEST(ProfileFile, RefusesTextThatWouldBreakTheFormat) {
  TempDir dir;
  std::string ini = dir.file("x.ini");
  // Gives the refused writes a known file to leave unchanged.
  ASSERT_TRUE(ProfileFile::Write(ini, "General", "a", "1"));
  // A line break would start a new line in the file, an equals sign in a key would move the split
  // between key and value, and a bracket in a section name would end its header early.
  EXPECT_FALSE(ProfileFile::Write(ini, "General", "b", "two\nlines"));
  EXPECT_FALSE(ProfileFile::Write(ini, "General", "k=v", "1"));
  EXPECT_FALSE(ProfileFile::Write(ini, "Gen]eral", "b", "1"));
  EXPECT_EQ(ReadAll(ini), "[General]\na=1\n");
  // A folder that cannot be made: failure, and the file in the way is untouched.
  EXPECT_FALSE(ProfileFile::Write(dir.file("x.ini/sub.ini"), "General", "a", "1"));
  EXPECT_EQ(ReadAll(ini), "[General]\na=1\n");
}

TEST(ProfileFileDeathTest, AFileThatCannotBeReadIsNotWrittenOver) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  // The folder is opened to everyone so that the unprivileged user could replace the file; a
  // refusal then comes from the file being unreadable, not from the folder.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string ini = dir.file("calib3.ini");
  WriteAll(ini, "[General]\nMinimumImages=8\n");
  // In the child process below, status 0 means the write was refused, 1 that it claimed success,
  // and 3 that root rights could not be given up.
  ASSERT_EQ(chmod(ini.c_str(), 0), 0);
  // As a user who may write the folder but not read the file (root would read it).
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(3);
        std::_Exit(ProfileFile::Write(ini, "RecentProjects", "Project1", "/p.qrj") ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  // Reading is allowed again so that the content can be compared.
  ASSERT_EQ(chmod(ini.c_str(), 0644), 0);
  EXPECT_EQ(ReadAll(ini), "[General]\nMinimumImages=8\n");
}

TEST(ProfileFile, NamesAreTakenWithoutSurroundingBlanks) {
  TempDir dir;
  const std::string ini = dir.file("calib3.ini");
  WriteAll(ini, "[General]\nIdFont=X\n");
  // Must update the existing IdFont line; taking the blanks literally would add a second section
  // and key.
  ASSERT_TRUE(ProfileFile::Write(ini, " General ", "IdFont ", "Y"));
  ASSERT_TRUE(ProfileFile::Write(ini, "General", " Path", "/p"));
  EXPECT_EQ(ReadAll(ini), "[General]\nIdFont=Y\nPath=/p\n");
  // The lookup trims its names as well and ignores case, so " path" finds Path.
  EXPECT_EQ(ProfileFile::Read(ini, "General ", " path").value_or(""), "/p");
}

// A named pipe in the settings file's place reads as no settings and is never opened,
// for reading or to be written over.
TEST(ProfileFile, ANamedPipeIsUnreadableAndNeverOpened) {
  TempDir dir;
  const std::string ini = dir.file("calib3.ini");
  FifoWatch pipe(ini);
  ASSERT_TRUE(pipe.Made());
  Preferences prefs{ini.c_str()};
  // Goes through Preferences first: an unreadable file has the same effect as a missing one, the
  // default.
  EXPECT_EQ(prefs.GetInt("MinimumImages", 6), 6);
  ProfileFile::Contents contents;
  ProfileFile::Stamp stamp;
  // At this level the pipe is reported as unreadable, which is what the refused write below
  // corresponds to.
  EXPECT_EQ(ProfileFile::Load(ini, contents, stamp), ProfileFile::LoadResult::unreadable);
  EXPECT_FALSE(ProfileFile::Write(ini, "General", "MinimumImages", "8"));
  EXPECT_FALSE(pipe.Opened());
  struct stat st;
  // Confirms that the failed write did not put a regular file in the pipe's place.
  ASSERT_EQ(lstat(ini.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A settings file that is a symbolic link stays one: the write replaces its target.
TEST(ProfileFile, WritingThroughASymbolicLinkKeepsTheLink) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("dotfiles").c_str(), 0700), 0);
  const std::string target = dir.file("dotfiles/calib3.ini");
  const std::string ini = dir.file("calib3.ini");
  WriteAll(target, "[General]\nMinimumImages=8\n");
  // The link text is relative and is resolved from the link's own folder, not from the working
  // directory.
  ASSERT_EQ(symlink("dotfiles/calib3.ini", ini.c_str()), 0);
  ASSERT_TRUE(ProfileFile::Write(ini, "General", "IdFont", "X"));
  struct stat st;
  // lstat examines the link itself; stat would follow it and report the target.
  ASSERT_EQ(lstat(ini.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll(target), "[General]\nMinimumImages=8\nIdFont=X\n");
  EXPECT_EQ(ProfileFile::Read(ini, "General", "IdFont").value_or(""), "X");
}

TEST(ColorFromIndex, StandardColours) {
  // Besides the defined numbers, 0, 9 and -1 check that a number without a case gives black.
  const struct {
    int index;
    Colour colour;
  } cases[] = {{1, Colour(255, 255, 0)}, {2, Colour(127, 127, 127)}, {3, Colour(110, 110, 110)},
               {4, Colour(0, 0, 255)},   {5, Colour(0, 255, 0)},     {6, Colour(0, 255, 255)},
               {7, Colour(255, 0, 0)},   {8, Colour(255, 0, 255)},   {15, Colour(255, 255, 255)},
               {0, Colour(0, 0, 0)},     {9, Colour(0, 0, 0)},       {-1, Colour(0, 0, 0)}};
  for (const auto& c : cases) EXPECT_TRUE(ColorFromIndex(c.index) == c.colour) << c.index;
}

TEST(Settings, TableDefaultsNumberedKeysAndTranslatedSections) {
  ScopedPreferences settings;
  // The Image and Export3D section names come from the string table, so the language must be fixed
  // before the file text is compared.
  calib3::StringTableSetLanguage("en");
  EXPECT_EQ(preferences->Get(kSettingMinimumImages), 6);
  EXPECT_EQ(preferences->Get(kSettingHelpFile), "calib3.html");
  EXPECT_EQ(preferences->Get(kSettingFitCylinderTolerance), 5e-06);
  // The index fills the numbered key; nothing is stored for it, so the table's default of -1
  // returns.
  EXPECT_EQ(preferences->Get(kSettingImageWRes, 2), -1);
  ASSERT_EQ(preferences->Write(kSettingRecentProject, "/p/a.qrj", 3), 1);
  ASSERT_EQ(preferences->Write(kSettingTextureMapBorder, 2.5), 1);
  ASSERT_EQ(preferences->Write(kSettingImageResolutions, 2), 1);
  // Reads the numbered setting back by its plain key, which shows that index 3 produced
  // "Project3".
  EXPECT_EQ(preferences->GetString("Project3", "", "RecentProjects"), "/p/a.qrj");
  // Sections stand in the order of their first write, and 2.5 is stored with six decimals.
  EXPECT_EQ(ReadAll(settings.path()),
            "[RecentProjects]\nProject3=/p/a.qrj\n\n[Export3D]\nTextureMapBorder(pixels)=2.500000\n"
            "\n[Image]\nImageResolutions=2\n");
  calib3::StringTableSetLanguage("");
}
