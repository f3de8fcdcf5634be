// The fuzz targets' main where libFuzzer is absent: every input named on the command line,
// or every file in a directory named there, runs once through the target, so that ctest
// replays the seed corpora in the normal build. A broken invariant aborts, as it does under
// the fuzzer; finding no input at all is a failure too (a corpus that went missing).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

bool replay(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
    // As libFuzzer does, an empty input still comes with a valid pointer.
    static const uint8_t kNoBytes[1] = {0};
    LLVMFuzzerTestOneInput(bytes.empty() ? kNoBytes : bytes.data(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    int replayed = 0;
    for (int i = 1; i < argc; i++) {
        std::filesystem::path given(argv[i]);
        std::vector<std::filesystem::path> inputs;
        if (std::filesystem::is_directory(given)) {
            for (const auto &entry : std::filesystem::directory_iterator(given))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
            std::sort(inputs.begin(), inputs.end());
        } else {
            inputs.push_back(given);
        }
        for (const auto &input : inputs) {
            if (!replay(input)) return 1;
            replayed++;
        }
    }
    if (replayed == 0) {
        fprintf(stderr, "replay: no inputs in the arguments\n");
        return 1;
    }
    fprintf(stderr, "replay: %d inputs, every invariant held\n", replayed);
    return 0;
}
