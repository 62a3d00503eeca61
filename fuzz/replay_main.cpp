// Replays fuzz inputs without libFuzzer: each argument is a file or a folder
// of files; every file is passed to the target once.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Feeds saved inputs to the target linked in as LLVMFuzzerTestOneInput, without libFuzzer: folders
// are read one level deep, taking only their regular files, and the run fails when any file cannot
// be read or no file was given.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

int replayFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // The target's result is not looked at, so a failing input shows only by ending the process.
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int failures = 0;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto &entry : std::filesystem::directory_iterator(arg)) {
                if (entry.is_regular_file()) {
                    failures += replayFile(entry.path());
                    ++files;
                }
            }
        } else {
            // Anything that is not a folder, a missing path included, is counted as a file and
            // reported unreadable by replayFile.
            failures += replayFile(arg);
            ++files;
        }
    }
    std::printf("replayed %d inputs\n", files);
    // Exit status 1 also when nothing was replayed, for example an empty folder.
    return failures == 0 && files > 0 ? 0 : 1;
}
