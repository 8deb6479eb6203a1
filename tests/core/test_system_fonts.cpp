// Where the PDF writer finds its fonts: the system's fonts-noto-core, never a
// copy beside the program.
#include "documents/system_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "documents/pdf.h"
#include "log_capture.h"
#include "storage/applog.h"
#include "test_support.h"

namespace fs = std::filesystem;
namespace pdf = tallyrook::core::pdf;
using tallyrook::test::LevelSink;
using tallyrook::test::TempDataDir;

namespace {

// The full set a folder must hold to be chosen: regular and bold, for each of the two scripts.
const std::vector<std::string> NOTO_FILES = {pdf::FONT_REGULAR_FILE, pdf::FONT_BOLD_FILE, pdf::BENGALI_REGULAR_FILE,
                                             pdf::BENGALI_BOLD_FILE};

// Folders "a", "b", "c" in a scratch folder, each holding the given Noto files
// (as empty stand-ins: the search looks at names, the writer reads contents).
struct FolderCase {
    // Becomes part of the generated test name, so it may hold only letters, digits and underscores
    // and must be unique in the suite.
    const char* name;
    std::vector<std::vector<std::string>> held; // per folder
    // Also an index into the candidates, because folder i is built from held[i].
    std::optional<int> chosen;                  // index of the folder found, absent for none
};

class FontFolderSearch : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FontFolderSearch, TakesTheFirstFolderHoldingEveryFile) {
    TempDataDir scratch;
    std::vector<fs::path> candidates;
    for (size_t i = 0; i < GetParam().held.size(); ++i) {
        // Index 0 gives "a", 1 gives "b", so the search order is the order of held.
        const fs::path folder = scratch.path() / std::string(1, static_cast<char>('a' + i));
        fs::create_directories(folder);
        for (const std::string& file : GetParam().held[i]) {
            tallyrook::test::write_file(folder / file, "");
        }
        candidates.push_back(folder);
    }
    const auto found = pdf::detail::folder_holding(candidates, NOTO_FILES);
    if (GetParam().chosen) {
        // Stops the test here when nothing was found, before the empty optional would be
        // dereferenced.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, candidates[static_cast<size_t>(*GetParam().chosen)]);
    } else {
        EXPECT_EQ(found, std::nullopt);
    }
}

// Half of the set, for folders that must be passed over.
const std::vector<std::string> LATIN_ONLY = {pdf::FONT_REGULAR_FILE, pdf::FONT_BOLD_FILE};

// The last two rows differ: {} means no folder to search, {{}} means one folder that exists and
// holds nothing.
INSTANTIATE_TEST_SUITE_P(
    PdfFonts, FontFolderSearch,
    ::testing::Values(FolderCase{"FirstCompleteWins", {NOTO_FILES, NOTO_FILES}, 0},
                      FolderCase{"PartialFolderIsPassedOver", {LATIN_ONLY, NOTO_FILES}, 1},
                      // Half the files here and half there is no font set.
                      FolderCase{"FilesSplitOverTwoFoldersAreNotASet",
                                 {LATIN_ONLY, {pdf::BENGALI_REGULAR_FILE, pdf::BENGALI_BOLD_FILE}},
                                 std::nullopt},
                      FolderCase{"NoCandidates", {}, std::nullopt},
                      FolderCase{"EmptyFolder", {{}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The override is process-wide, so it is cleared first. The machine running this test needs the
// font package installed.
TEST(PdfFonts, SystemFolderHoldsTheNotoFilesWithoutOverride) {
    pdf::set_font_dir(std::nullopt);
    const fs::path folder = pdf::font_dir();
    for (const std::string& file : NOTO_FILES) {
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << folder / file;
    }
}

TEST(PdfFonts, MissingFontsAreReportedOnceNamingThePackage) {
    TempDataDir dir;
    auto sink = std::make_shared<LevelSink>();
    auto logger = tallyrook::core::applog::get("utils.pdf_export");
    // The logger is shared and outlives this test, so the sink is taken out again below; otherwise
    // it would go on collecting messages from later tests.
    logger->sinks().push_back(sink);
    // A name that no font package provides, so the search fails even where the Noto fonts are
    // installed.
    const std::vector<std::string> absent = {"TallyrookNoSuchFont-Regular.ttf"};

    EXPECT_EQ(pdf::detail::system_font_dir(absent), fs::path(pdf::detail::DEBIAN_NOTO_DIR))
        << "the caller's own check then names the missing file and degrades";
    // The second failed search must stay silent, which the count of one error below confirms.
    pdf::detail::system_font_dir(absent);

    auto& sinks = logger->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    const auto errors = sink->messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1U) << "reported once, not per document";
    EXPECT_NE(errors[0].find("TallyrookNoSuchFont-Regular.ttf"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("install the package fonts-noto-core"), std::string::npos) << errors[0];
}

} // namespace
