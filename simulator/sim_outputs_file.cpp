#include "simulator/sim_outputs_file.h"

#include <cmath>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "simulator/sim_files.h"
#include "simulator/sim_state_file.h"
#include "simulator/sim_text.h"

namespace vsim {

namespace {

const char *const HEADER_LINE = "vantrel-sim outputs 1\n";
const char *const DAC0_WORD = "dac0 ";
const char *const CELSIUS_WORD = "celsius ";
const char *const END_WORDS = "end fnv1a64 ";

bool Fail(std::string *problem, const std::string &text) {
    *problem = text;
    return false;
}

std::string Named(const std::string &path, const std::string &what) {
    return "the outputs file " + Quoted(path) + " " + what;
}

// One "WORD NUMBER\n" line at *at, its number finite.
bool TakeNumberLine(std::string_view text, size_t *at, std::string_view word, double *value) {
    if (text.substr(*at, word.size()) != word)
        return false;
    size_t start = *at + word.size();
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos || !ParseDouble(text.substr(start, end - start), value) ||
        !std::isfinite(*value))
        return false;
    *at = end + 1;
    return true;
}

}  // namespace

std::string FormatOutputs(const PublishedOutputs &outputs) {
    std::string text = HEADER_LINE;
    text += DAC0_WORD + FormatG17(outputs.dac0Volts) + "\n";
    text += CELSIUS_WORD + FormatG17(outputs.celsius) + "\n";
    return text + END_WORDS + Fnv1a64Hex(text) + "\n";
}

bool ParseOutputs(std::string_view text, PublishedOutputs *outputs, std::string *problem) {
    std::string_view header = HEADER_LINE;
    if (text.substr(0, header.size()) != header)
        return Fail(problem, "is not an outputs file of the simulated Vantrel (its first line)");
    size_t at = header.size();
    PublishedOutputs read;
    if (!TakeNumberLine(text, &at, DAC0_WORD, &read.dac0Volts) ||
        !TakeNumberLine(text, &at, CELSIUS_WORD, &read.celsius))
        return Fail(problem, "is truncated or corrupt: a line of dac0 or celsius is not a finite number");
    std::string_view end = END_WORDS;
    std::string_view checked = text.substr(0, at);
    std::string wanted = std::string(end) + Fnv1a64Hex(checked) + "\n";
    if (text.substr(at) != wanted)
        return Fail(problem, "is truncated or corrupt: its end line or checksum does not match");
    *outputs = read;
    return true;
}

// Only nothing, or a file of ours (whole or not), is replaced: a setting
// that names the state file or a record by mistake must not destroy it.
bool OursOrNothing(const std::string &target, std::string *problem) {
    std::string text;
    bool exists = false;
    if (!ReadRegular(target, OUTPUTS_FILE_MAX_BYTES, &text, &exists, problem))
        return false;
    std::string_view header = HEADER_LINE;
    if (exists && text.compare(0, header.size(), header) != 0)
        return Fail(problem, "holds something else than the simulated device's outputs: it is not replaced");
    return true;
}

namespace {

// Windows refuses to replace a file another process holds open: a meter
// server reading the outputs holds them for well under a millisecond, so
// the replace is tried again for up to 100 ms before the publish fails,
// rather than leave the meter reading DAC0's previous output.
#if defined(_WIN32)
const int PUBLISH_TRIES = 50;
const unsigned PUBLISH_RETRY_MILLISECONDS = 2;
#else
const int PUBLISH_TRIES = 1;
const unsigned PUBLISH_RETRY_MILLISECONDS = 0;
#endif

bool PublishOnce(const std::string &path, const PublishedOutputs &outputs, std::string *problem) {
    std::string target;
    FolderLock lock;
    return PrepareReplace(path, &target, &lock, problem) && OursOrNothing(target, problem) &&
           ReplaceKeepingMode(target, FormatOutputs(outputs), problem);
}

}  // namespace

bool PublishOutputs(const std::string &path, const PublishedOutputs &outputs, std::string *problem) {
    for (int attempt = 1; !PublishOnce(path, outputs, problem); attempt++) {
        if (attempt >= PUBLISH_TRIES)
            return Fail(problem, Named(path, *problem));
#if defined(_WIN32)
        Sleep(PUBLISH_RETRY_MILLISECONDS);
#else
        (void)PUBLISH_RETRY_MILLISECONDS;
#endif
    }
    return true;
}

bool ReadOutputs(const std::string &path, PublishedOutputs *outputs, bool *exists, std::string *problem) {
    std::string text;
    if (!ReadRegular(path, OUTPUTS_FILE_MAX_BYTES, &text, exists, problem))
        return Fail(problem, Named(path, *problem));
    if (!*exists)
        return true;
    if (text.size() > OUTPUTS_FILE_MAX_BYTES)
        return Fail(problem, Named(path, "is truncated or corrupt: it is longer than " +
                                             std::to_string(OUTPUTS_FILE_MAX_BYTES) + " bytes"));
    if (!ParseOutputs(text, outputs, problem))
        return Fail(problem, Named(path, *problem));
    return true;
}

}  // namespace vsim
