// What the C++ tests and the fuzz targets share: files read and written
// whole, a driver's error text, the vantrel-sim tool run in process, typed
// input handed to the console reader byte by byte, a folder of a test's
// own. Free of GoogleTest, which the fuzz targets do not link;
// simulator_fixture.h holds the fixture of the tests that drive the
// simulated Vantrel.
#ifndef TESTS_SUPPORT_TEST_SUPPORT_H
#define TESTS_SUPPORT_TEST_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <random>
#endif

#include "driver/morvaneio.h"
#include "simulator/sim_device.h"
#include "simulator/sim_settings.h"
#include "simulator/sim_tool.h"
#include "simulator/vantrel_sim_control.h"

namespace testsupport {

namespace fs = std::filesystem;

// The whole file, or "" when it cannot be read.
// Sets an environment variable, or removes it for a null value, on either
// system.
inline void SetEnvironment(const char *name, const char *value) {
#if defined(_WIN32)
    _putenv_s(name, value != nullptr ? value : "");  // "" removes it
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// vantrel-cal answers its meter and temperature prompts from the
// instruments these name; a test's answers are typed, whatever the
// environment it was started in names.
inline void ForgetInstruments() {
    SetEnvironment("VANTREL_METER", nullptr);
    SetEnvironment("VANTREL_THERMOMETER", nullptr);
}

inline std::string FileText(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteFileText(const fs::path &path, const std::string &text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// What the driver linked in says about code.
inline std::string DriverErrorText(MorvaneError code) {
    char text[ERROR_TEXT_SIZE];
    ErrorToString(code, text);
    return text;
}

// vantrel-sim with these arguments (the program name left out), run in
// this process under the settings in force; its exit status, and what it
// printed to standard output and standard error in out and err if given.
inline int RunTool(const std::vector<std::string> &arguments, std::string *out = nullptr,
                   std::string *err = nullptr) {
    std::ostringstream outText, errText;
    int status = vsim::RunSimTool(arguments, outText, errText);
    if (out != nullptr)
        *out = outText.str();
    if (err != nullptr)
        *err = errText.str();
    return status;
}

// Bytes typed at the console reader: hand ReadTypedByte and the address
// of one of these to SetConsoleByteSource. The end of the bytes is the end
// of input; next counts the bytes the reader has taken.
struct TypedBytes {
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    size_t next = 0;
};

// The bytes of text, which must outlive what is made of it.
inline TypedBytes TypedText(const std::string &text) {
    TypedBytes typed;
    typed.bytes = reinterpret_cast<const uint8_t *>(text.data());
    typed.size = text.size();
    return typed;
}

inline int ReadTypedByte(void *context) {
    TypedBytes *typed = static_cast<TypedBytes *>(context);
    return typed->next < typed->size ? typed->bytes[typed->next++] : -1;
}

// A new folder that nobody else can have made (mkdtemp, or its like on
// Windows) under the temporary folder, removed with all in it at the end.
// Two test runs on one machine never share one, and one run's clean-up
// never touches another's files.
class TempFolder {
public:
    explicit TempFolder(const std::string &prefix = "vantrel-test-") : path_(Make(prefix)) {}
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const fs::path &path() const { return path_; }

private:
    static fs::path Make(const std::string &prefix) {
        fs::path base = fs::temp_directory_path();
#if defined(_WIN32)
        // No mkdtemp here: create_directory fails on a name that exists, so
        // trying random names until one is new is as safe.
        std::random_device entropy;
        for (int attempt = 0; attempt < 100; attempt++) {
            fs::path candidate = base / (prefix + std::to_string(entropy()) + "-" + std::to_string(entropy()));
            std::error_code error;
            if (fs::create_directory(candidate, error))
                return candidate;
        }
        throw std::runtime_error("no new temporary folder under " + base.string());
#else
        std::string pattern = (base / (prefix + "XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("no new temporary folder under " + base.string());
        return fs::path(name.data());
#endif
    }

    fs::path path_;
};

}  // namespace testsupport

#endif
