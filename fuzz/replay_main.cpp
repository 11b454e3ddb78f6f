// Replays a corpus through a fuzz target without libFuzzer: every regular file found under the
// paths given (files or folders) is fed once. Keeps the targets building and checks that saved
// inputs still pass, in every ordinary and sanitizer build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static void feed(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
  size_t n = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) feed(e.path()), ++n;
    } else if (std::filesystem::is_regular_file(p)) {
      feed(p), ++n;
    }
  }
  // An empty and a short input always run, so a target with no corpus yet is still exercised.
  const uint8_t zeros[64] = {};
  LLVMFuzzerTestOneInput(zeros, 0);
  LLVMFuzzerTestOneInput(zeros, sizeof zeros);
  std::printf("replayed %zu inputs\n", n + 2);
  return 0;
}
