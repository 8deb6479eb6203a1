/*
 * Finds one folder that holds a whole set of font files. system_font_dir tries Debian's folder and
 * then the folders fontconfig lists, testing both through folder_holding, so a folder with part of
 * the set does not count. Successful answers are cached for the process under the joined file
 * names, and a mutex held for the whole call guards that cache and the record of errors already
 * logged. A failed search still returns Debian's folder, so a caller gets a path to check in
 * either case.
 */
#include "documents/system_fonts.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include <fontconfig/fontconfig.h>

#include "storage/applog.h"

namespace tallyrook::core::pdf::detail {

namespace fs = std::filesystem;

std::optional<fs::path> folder_holding(const std::vector<fs::path>& candidates, const std::vector<std::string>& files) {
    for (const fs::path& folder : candidates) {
        const bool complete = std::all_of(files.begin(), files.end(), [&](const std::string& file) {
            // The error_code overload turns a missing or unreadable folder into "not here" instead
            // of an exception, so the search goes on to the next candidate.
            std::error_code ec;
            return fs::is_regular_file(folder / file, ec);
        });
        if (complete) {
            return folder;
        }
    }
    return std::nullopt;
}

std::vector<fs::path> fontconfig_folders(const std::vector<std::string>& files) {
    std::vector<fs::path> folders;
    // A configuration of our own: the toolkit may hold fontconfig's current one,
    // and this one is dropped as soon as the folders are known.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) {
        return folders;
    }
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    if (fonts != nullptr) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
                continue;
            }
            // The string belongs to the pattern and goes with FcFontSetDestroy, so the path takes
            // its own copy.
            const fs::path path(reinterpret_cast<const char*>(file));
            const bool wanted = std::find(files.begin(), files.end(), path.filename().string()) != files.end();
            // A linear search instead of a set, because the order fontconfig gives must survive.
            if (wanted && std::find(folders.begin(), folders.end(), path.parent_path()) == folders.end()) {
                folders.push_back(path.parent_path());
            }
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return folders;
}

fs::path system_font_dir(const std::vector<std::string>& files) {
    std::string names;
    for (const std::string& file : files) {
        names += (names.empty() ? "" : ", ") + file;
    }
    static std::mutex mutex;
    static std::map<std::string, fs::path> found;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (auto it = found.find(names); it != found.end()) {
        return it->second;
    }
    // Debian's own folder first: it needs no font scan and does not depend on
    // what a user's fontconfig setup prefers.
    std::optional<fs::path> folder = folder_holding({fs::path(DEBIAN_NOTO_DIR)}, files);
    if (!folder) {
        // fontconfig_folders lists a folder for a single matching file, so the folders pass the
        // completeness test here as well.
        folder = folder_holding(fontconfig_folders(files), files);
    }
    if (folder) {
        found.emplace(names, *folder);
        return *folder;
    }
    // Not remembered: fonts installed while the program runs serve the next document.
    if (reported.insert(names).second) {
        applog::error("utils.pdf_export", "[PDF] The fonts " + names + " are neither in " + DEBIAN_NOTO_DIR +
                                              " nor known to fontconfig: install the package " + NOTO_PACKAGE +
                                              " (apt install " + NOTO_PACKAGE + ")");
    }
    return fs::path(DEBIAN_NOTO_DIR);
}

} // namespace tallyrook::core::pdf::detail
