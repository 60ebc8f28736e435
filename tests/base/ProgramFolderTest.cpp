/*
 * Checks ChooseProgramFolder, which picks the folder the program writes its files to. It takes the
 * program's directory, the install directory, whether the program's directory is writable, and the
 * user's data folder. A table of named rows runs through one parameterized test, and a separate
 * test covers an empty data folder.
 */
#include "base/ProgramFolder.h"

#include <gtest/gtest.h>

namespace {

struct FolderCase {
    const char* name;
    const char* programDir;
    bool writable;
    const char* expected;
};

// Lets gtest print a failing row by its name instead of its raw bytes.
void PrintTo(const FolderCase& row, std::ostream* os)
{
    *os << row.name;
}

// The installed place is /usr/bin; the user's data folder is /home/op/.local/share/Tarvo.
const FolderCase folderCases[] = {
    {"BuildFolderStaysBesideTheProgram", "/work/build/release/src/app", true, "/work/build/release/src/app"},
    {"InstalledProgramUsesTheDataFolderEvenForRoot", "/usr/bin", true, "/home/op/.local/share/Tarvo"},
    {"InstalledPathWithTrailingSlash", "/usr/bin/", true, "/home/op/.local/share/Tarvo"},
    {"UnwritableFolderUsesTheDataFolder", "/opt/tarvo", false, "/home/op/.local/share/Tarvo"},
};

class ProgramFolderChoice : public testing::TestWithParam<FolderCase> {};

TEST_P(ProgramFolderChoice, PicksWhereFilesCanBeWritten)
{
    const FolderCase& c = GetParam();
    // The install directory is always /usr/bin here, so only the program directory and its
    // writability vary. The trailing-slash row shows that "/usr/bin/" still counts as the
    // installed place.
    EXPECT_EQ(ChooseProgramFolder(QString::fromUtf8(c.programDir), QStringLiteral("/usr/bin"), c.writable,
                                  QStringLiteral("/home/op/.local/share/Tarvo")),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramFolderChoice, testing::ValuesIn(folderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramFolderChoice, WithoutADataFolderStaysBesideTheProgram)
{
    // An empty data folder leaves nowhere else to go, so even an unwritable install directory is
    // returned.
    EXPECT_EQ(ChooseProgramFolder(QStringLiteral("/usr/bin"), QStringLiteral("/usr/bin"), false, QString()),
              QStringLiteral("/usr/bin"));
}

} // namespace
