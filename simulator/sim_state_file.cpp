#include "simulator/sim_state_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "simulator/sim_text.h"

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <io.h>
#  include <process.h>
#  include <windows.h>
#else
#  include <unistd.h>
#endif

namespace vsim {

namespace {

const char *const HEADER_WORDS = "vantrel-sim state 1";
const char *const END_WORDS = "end fnv1a64 ";
const char *const REMEDY = " (vantrel-sim reset starts over)";

std::string FileProblem(const std::string &path, const std::string &what) {
    return "the state file " + Quoted(path) + " " + what;
}

std::string Corrupt(const std::string &path, const std::string &detail) {
    return FileProblem(path, "is truncated or corrupt: " + detail + REMEDY);
}

std::string HexDigits(uint64_t value) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; i--, value >>= 4)
        text[static_cast<size_t>(i)] = DIGITS[value & 0xF];
    return text;
}

std::string HeaderLine(Profile profile, uint64_t seed) {
    return std::string(HEADER_WORDS) + " " + ProfileName(profile) + " " + std::to_string(seed);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));  // an unterminated last line
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool ParseHeader(std::string_view line, Profile *profile, uint64_t *seed) {
    const std::string prefix = std::string(HEADER_WORDS) + " ";
    if (line.substr(0, prefix.size()) != prefix)
        return false;
    std::string_view rest = line.substr(prefix.size());
    size_t space = rest.find(' ');
    if (space == std::string_view::npos)
        return false;
    std::string_view name = rest.substr(0, space);
    if (name == "factory")
        *profile = Profile::Factory;
    else if (name == "ideal")
        *profile = Profile::Ideal;
    else
        return false;
    return ParseUint64(rest.substr(space + 1), seed);
}

std::string ErrnoText() { return strerror(errno); }

int FlushToDisk(FILE *file) {
#ifdef _WIN32
    return _commit(_fileno(file));
#else
    return fsync(fileno(file));
#endif
}

bool ReplaceFile(const std::string &from, const std::string &to, std::string *reason) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    *reason = "Windows error " + std::to_string(GetLastError());
#else
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    *reason = ErrnoText();
#endif
    return false;
}

// Sets *problem and says that something failed, so that a check ends in one line.
bool Fail(std::string *problem, const std::string &text) {
    *problem = text;
    return false;
}

long ProcessId() {
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

}  // namespace

uint64_t Fnv1a64(std::string_view bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

std::string FormatState(Profile profile, uint64_t seed, const CalTable &table) {
    std::string text = HeaderLine(profile, seed) + "\n";
    for (double constant : table)
        text += FormatG17(constant) + "\n";
    return text + END_WORDS + HexDigits(Fnv1a64(text)) + "\n";
}

bool ParseState(std::string_view text, const std::string &path, Profile profile, uint64_t seed, CalTable *table,
                std::string *problem) {
    if (text.empty())
        return Fail(problem, Corrupt(path, "it is empty"));
    std::vector<std::string_view> lines = SplitLines(text);
    Profile fileProfile = Profile::Factory;
    uint64_t fileSeed = 0;
    if (!ParseHeader(lines[0], &fileProfile, &fileSeed))
        return Fail(problem, Corrupt(path, "the first line is not a state header"));
    CalTable parsed{};
    const size_t endLine = CAL_CONSTANT_COUNT + 1;
    for (size_t i = 1; i < endLine; i++) {
        if (i >= lines.size())
            return Fail(problem, Corrupt(path, "it ends after " + std::to_string(i - 1) + " of 128 constants"));
        if (!ParseDouble(lines[i], &parsed[i - 1]))
            return Fail(problem, Corrupt(path, "line " + std::to_string(i + 1) + " is not a number"));
    }
    if (lines.size() <= endLine || lines[endLine].substr(0, strlen(END_WORDS)) != END_WORDS)
        return Fail(problem, Corrupt(path, "the end line is missing"));
    if (text.back() != '\n')
        return Fail(problem, Corrupt(path, "the end line is cut short"));
    if (lines.size() > endLine + 1)
        return Fail(problem, Corrupt(path, "something follows the end line"));
    size_t checkedBytes = static_cast<size_t>(lines[endLine].data() - text.data());
    if (lines[endLine].substr(strlen(END_WORDS)) != HexDigits(Fnv1a64(text.substr(0, checkedBytes))))
        return Fail(problem, Corrupt(path, "the checksum does not match"));
    if (fileProfile != profile || (profile == Profile::Factory && fileSeed != seed)) {
        return Fail(problem, FileProblem(path, "belongs to another device (" + std::string(ProfileName(fileProfile)) +
                                                   " seed " + std::to_string(fileSeed) + "), not " +
                                                   ProfileName(profile) + " seed " + std::to_string(seed) + REMEDY));
    }
    *table = parsed;
    return true;
}

bool LoadOrCreateState(const std::string &path, Profile profile, uint64_t seed, const CalTable &initial,
                       CalTable *table, std::string *problem) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (errno != ENOENT)
            return Fail(problem, FileProblem(path, "cannot be read: " + ErrnoText()));
        if (!SaveState(path, profile, seed, initial, problem))
            return false;
        *table = initial;
        return true;
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    bool failed = ferror(file) != 0;
    std::string reason = failed ? ErrnoText() : "";
    fclose(file);
    if (failed)
        return Fail(problem, FileProblem(path, "cannot be read: " + reason));
    return ParseState(text, path, profile, seed, table, problem);
}

bool SaveState(const std::string &path, Profile profile, uint64_t seed, const CalTable &table,
               std::string *problem) {
    std::string text = FormatState(profile, seed, table);
    std::string temporary = path + ".tmp" + std::to_string(ProcessId());
    FILE *file = fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return Fail(problem, FileProblem(path, "cannot be saved: " + ErrnoText()));
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size() && fflush(file) == 0 &&
                   FlushToDisk(file) == 0;
    std::string reason = written ? "" : ErrnoText();
    if (fclose(file) != 0 && written) {
        written = false;
        reason = ErrnoText();
    }
    if (written)
        written = ReplaceFile(temporary, path, &reason);
    if (!written) {
        remove(temporary.c_str());
        return Fail(problem, FileProblem(path, "cannot be saved: " + reason));
    }
    return true;
}

}  // namespace vsim
