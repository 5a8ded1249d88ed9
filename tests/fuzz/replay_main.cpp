// Runs a fuzz target once over each input file, so that the kept corpus is
// part of every build's tests (and of the sanitizer build's) even where
// libFuzzer is not at hand.
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace {

void Collect(const std::string &path, std::vector<std::string> *files) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        files->push_back(path);  // reported again, and counted as failed, when it is opened
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        files->push_back(path);
        return;
    }
    DIR *folder = opendir(path.c_str());
    if (folder == nullptr)
        return;
    std::vector<std::string> names;
    while (dirent *entry = readdir(folder)) {
        if (entry->d_name[0] != '.')
            names.push_back(path + "/" + entry->d_name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        Collect(name, files);
}

bool ReadFile(const std::string &path, std::vector<uint8_t> *bytes) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    uint8_t buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + got);
    fclose(file);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++)
        Collect(argv[i], &files);
    int passed = 0;
    int failed = 0;
    for (const std::string &path : files) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(path, &bytes)) {
            fprintf(stderr, "cannot read %s\n", path.c_str());
            failed++;
            continue;
        }
        // A fault aborts the process, so reaching the next line is the pass.
        fprintf(stderr, "%s\n", path.c_str());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        passed++;
    }
    fprintf(stderr, "%d passed, %d failed\n", passed, failed);  // a target may keep standard output for itself
    return failed > 0 || passed == 0 ? 1 : 0;
}
