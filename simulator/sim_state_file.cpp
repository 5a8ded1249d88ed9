/*
 * Turns a simulated device's constants and age into checksummed text and back, and keeps that text
 * in one file that several programs may share. A change goes through Prepare, which finds the real
 * target and locks its folder; then the file is read and judged, by ParseState or by comparing its
 * bytes, and new text from FormatState goes to Save. The FolderLock object belongs to the public
 * function, so that it spans both the read and the save. ReadStateIfPresent takes no lock. Tables,
 * ages and held bytes are handed out only once the work behind them has succeeded.
 */
#include "simulator/sim_state_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "simulator/sim_files.h"
#include "simulator/sim_text.h"


namespace vsim {

namespace {

const char *const HEADER_WORDS = "vantrel-sim state ";
// A device of age 0 keeps the format it always had; an older one names its age.
const char *const AGELESS_FORMAT = "1";
const char *const AGED_FORMAT = "2";
const char *const END_WORDS = "end fnv1a64 ";
const char *const REMEDY = " (vantrel-sim reset starts over)";

// The driver's error text holds 255 characters: a long path is cut, never
// what is said of it.
const size_t ERROR_TEXT_ROOM = 255;

// Only the path gives way when the message is too long. If what has 60 characters, the 15 of the
// opening words and one space make 76, so the quoted path may take 179. Words that fill the limit
// by themselves give room 0, where a plain subtraction would wrap round to a huge size_t.
std::string FileProblem(const std::string &path, const std::string &what) {
    const std::string start = "the state file ";
    size_t said = start.size() + 1 + what.size();
    size_t room = said < ERROR_TEXT_ROOM ? ERROR_TEXT_ROOM - said : 0;
    return start + Quoted(path, room) + " " + what;
}

std::string Corrupt(const std::string &path, const std::string &detail) {
    return FileProblem(path, "is truncated or corrupt: " + detail + REMEDY);
}

// The age alone picks the format: factory with seed 7 ends in "1 factory 7" at age 0 and in "2
// factory 7 30" at age 30. ParseHeader has to accept whatever is built here.
std::string HeaderLine(Profile profile, uint64_t seed, uint32_t ageDays) {
    std::string line = std::string(HEADER_WORDS) + (ageDays == 0 ? AGELESS_FORMAT : AGED_FORMAT) + " " +
                       ProfileName(profile) + " " + std::to_string(seed);
    return ageDays == 0 ? line : line + " " + std::to_string(ageDays);
}

// The lines are views into text, not copies: text must outlive them, and ParseState uses their
// addresses to find byte offsets. A final '\n' adds no empty line, so "a\nb\n" gives two lines, as
// "a\nb" does; the caller has to look at the last byte to tell them apart.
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

// "1 PROFILE SEED" or "2 PROFILE SEED DAYS" after the header's words.
bool ParseHeader(std::string_view line, Profile *profile, uint64_t *seed, uint32_t *ageDays) {
    const std::string prefix = HEADER_WORDS;
    if (line.substr(0, prefix.size()) != prefix)
        return false;
    // The prefix matched, so line is at least that long and this substr cannot throw.
    std::string_view rest = line.substr(prefix.size());
    bool aged = rest.substr(0, 2) == std::string(AGED_FORMAT) + " ";
    if (!aged && rest.substr(0, 2) != std::string(AGELESS_FORMAT) + " ")
        return false;
    rest = rest.substr(2);
    *ageDays = 0;
    if (aged) {
        // DAYS comes off the end, which leaves PROFILE SEED to be read as in the first format. A
        // second-format line without its days, "2 factory 7", has the 7 taken as days and is then
        // refused, since no space is left to part a profile from a seed.
        size_t last = rest.rfind(' ');
        uint64_t days = 0;
        if (last == std::string_view::npos || !ParseUint64(rest.substr(last + 1), &days) ||
            days > DEVICE_AGE_MOST_DAYS)
            return false;
        *ageDays = static_cast<uint32_t>(days);
        rest = rest.substr(0, last);
    }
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

// Sets *problem and says that something failed, so that a check ends in one line.
bool Fail(std::string *problem, const std::string &text) {
    *problem = text;
    return false;
}

// The file, the lock on its folder, and the stale temporaries gone.
bool Prepare(const std::string &path, std::string *target, FolderLock *lock, std::string *problem) {
    // *problem carries the reason in and the whole message out: FileProblem builds a new string
    // from it before Fail overwrites it. The other file helpers below do the same.
    if (!PrepareReplace(path, target, lock, problem))
        return Fail(problem, FileProblem(path, *problem));
    return true;
}

bool Read(const std::string &path, const std::string &target, std::string *text, bool *exists,
          std::string *problem) {
    if (!ReadRegular(target, STATE_FILE_MAX_BYTES, text, exists, problem))
        return Fail(problem, FileProblem(path, *problem));
    if (*exists && text->size() > STATE_FILE_MAX_BYTES)
        return Fail(problem, Corrupt(path, "it is longer than " + std::to_string(STATE_FILE_MAX_BYTES) + " bytes"));
    return true;
}

// The file's folder locked and the file as it is now, to be changed.
bool ReadToChange(const std::string &path, std::string *target, FolderLock *lock, std::string *text, bool *exists,
                  std::string *problem) {
    // Locking comes first: text read before the lock was held could be out of date by the time the
    // caller saves.
    return Prepare(path, target, lock, problem) && Read(path, *target, text, exists, problem);
}

// Writes to target, the file that Prepare found behind path, while messages name path, as the
// caller gave it.
bool Save(const std::string &path, const std::string &target, const std::string &text, std::string *problem) {
    if (!ReplaceKeepingMode(target, text, problem))
        return Fail(problem, FileProblem(path, *problem));
    return true;
}

}  // namespace

uint64_t Fnv1a64(std::string_view bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : bytes) {
        // Where char is signed, a byte such as 0xC3 would widen to 0xFFFFFFFFFFFFFFC3 without the
        // cast and upset the upper bits, so the same file would get another hash on another
        // platform. The product below is meant to wrap at 64 bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

std::string Fnv1a64Hex(std::string_view bytes) {
    static const char DIGITS[] = "0123456789abcdef";
    uint64_t value = Fnv1a64(bytes);
    // Starts as all zeros and is filled from the last digit backwards, so the length is 16
    // whatever the value: 0xAB gives fourteen zeros and then "ab".
    std::string text(16, '0');
    for (int i = 15; i >= 0; i--, value >>= 4)
        text[static_cast<size_t>(i)] = DIGITS[value & 0xF];
    return text;
}

std::string FormatState(Profile profile, uint64_t seed, const CalTable &table, uint32_t ageDays) {
    std::string text = HeaderLine(profile, seed, ageDays) + "\n";
    // Seventeen significant digits bring each finite double back exactly, so a table survives any
    // number of saves and loads without drifting.
    for (double constant : table)
        text += FormatG17(constant) + "\n";
    // The hash covers the header and the constants with their newlines, but not the end line
    // itself; ParseState has to hash the same span.
    return text + END_WORDS + Fnv1a64Hex(text) + "\n";
}

// Checks the shape first, then the checksum, then whose device it is. A damaged header is thus
// reported as corruption and not as another device, and the outputs are touched only after the
// last check.
bool ParseState(std::string_view text, const std::string &path, Profile profile, uint64_t seed, CalTable *table,
                std::string *problem, uint32_t *ageDays) {
    if (text.empty())
        return Fail(problem, Corrupt(path, "it is empty"));
    std::vector<std::string_view> lines = SplitLines(text);
    Profile fileProfile = Profile::Factory;
    uint64_t fileSeed = 0;
    uint32_t fileAge = 0;
    if (!ParseHeader(lines[0], &fileProfile, &fileSeed, &fileAge))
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
    // SplitLines drops the difference between an ended and an unended last line, so the final
    // newline is checked on the text itself.
    if (text.back() != '\n')
        return Fail(problem, Corrupt(path, "the end line is cut short"));
    if (lines.size() > endLine + 1)
        return Fail(problem, Corrupt(path, "something follows the end line"));
    // The end line's offset in text, which is the number of bytes the hash was taken over. The
    // subtraction holds only because lines point into text.
    size_t checkedBytes = static_cast<size_t>(lines[endLine].data() - text.data());
    if (lines[endLine].substr(strlen(END_WORDS)) != Fnv1a64Hex(text.substr(0, checkedBytes)))
        return Fail(problem, Corrupt(path, "the checksum does not match"));
    // The seed counts only for the factory profile: an ideal file written under seed 5 opens under
    // seed 7, but never as a factory device.
    if (fileProfile != profile || (profile == Profile::Factory && fileSeed != seed)) {
        return Fail(problem, FileProblem(path, "belongs to another device (" + std::string(ProfileName(fileProfile)) +
                                                   " seed " + std::to_string(fileSeed) + "), not " +
                                                   ProfileName(profile) + " seed " + std::to_string(seed) + REMEDY));
    }
    *table = parsed;
    if (ageDays != nullptr)
        *ageDays = fileAge;
    return true;
}

bool LoadOrCreateState(const std::string &path, Profile profile, uint64_t seed, const CalTable &initial,
                       CalTable *table, std::string *held, std::string *problem, uint32_t *ageDays) {
    std::string target;
    FolderLock lock;
    std::string text;
    bool exists = false;
    if (!ReadToChange(path, &target, &lock, &text, &exists, problem))
        return false;
    if (exists) {
        if (!ParseState(text, path, profile, seed, table, problem, ageDays))
            return false;
    } else {
        // A new file is always of age 0; LoadOrCreateState has no parameter by which a caller
        // could ask for another age.
        text = FormatState(profile, seed, initial);
        if (!Save(path, target, text, problem))
            return false;
        *table = initial;
        if (ageDays != nullptr)
            *ageDays = 0;
    }
    // These exact bytes are what SaveStateIfUnchanged later compares with the file.
    if (held != nullptr)
        *held = text;
    return true;
}

bool ReadStateIfPresent(const std::string &path, Profile profile, uint64_t seed, CalTable *table, bool *exists,
                        std::string *problem, uint32_t *ageDays) {
    // No lock: a save renames a whole file into place, so the file read
    // is one save's or another's, never a mix.
    std::string target;
    if (!FollowLinks(path, &target, problem))
        return Fail(problem, FileProblem(path, *problem));
    std::string text;
    if (!Read(path, target, &text, exists, problem))
        return false;
    return !*exists || ParseState(text, path, profile, seed, table, problem, ageDays);
}

bool SaveState(const std::string &path, Profile profile, uint64_t seed, const CalTable &table,
               std::string *problem) {
    std::string target;
    FolderLock lock;
    if (!Prepare(path, &target, &lock, problem))
        return false;
    // The device's time is its own, not its memory's: the age stays. A file
    // that cannot be read, or is another device's, has none to keep.
    std::string text;
    bool exists = false;
    // Problems with the old file go here and are dropped, so a damaged file or another device's
    // does not stop a reset, the remedy the messages offer. The save itself still reports into
    // *problem.
    std::string ignored;
    CalTable read{};
    uint32_t ageDays = 0;
    if (!Read(path, target, &text, &exists, &ignored) || !exists ||
        !ParseState(text, path, profile, seed, &read, &ignored, &ageDays))
        ageDays = 0;
    return Save(path, target, FormatState(profile, seed, table, ageDays), problem);
}

bool AgeState(const std::string &path, Profile profile, uint64_t seed, const CalTable &initial, uint32_t days,
              uint32_t *ageDays, std::string *problem) {
    std::string target;
    FolderLock lock;
    std::string text;
    bool exists = false;
    if (!ReadToChange(path, &target, &lock, &text, &exists, problem))
        return false;
    // Stays initial when there is no file; otherwise ParseState replaces it, so the save below
    // changes the age and keeps the constants.
    CalTable table = initial;
    uint32_t now = 0;
    if (exists && !ParseState(text, path, profile, seed, &table, problem, &now))
        return false;
    // ParseHeader refuses ages above the limit, so the subtraction cannot wrap, and now + days
    // cannot overflow once this passes. At 65000 days, 536 more are allowed and 537 are refused.
    if (days > DEVICE_AGE_MOST_DAYS - now)
        return Fail(problem, "the device is " + std::to_string(now) + " days old: " + std::to_string(days) +
                                 " more would pass the oldest it may be, " + std::to_string(DEVICE_AGE_MOST_DAYS) +
                                 " days");
    if (!Save(path, target, FormatState(profile, seed, table, now + days), problem))
        return false;
    *ageDays = now + days;
    return true;
}

bool SaveStateIfUnchanged(const std::string &path, Profile profile, uint64_t seed, const CalTable &table,
                          uint32_t ageDays, std::string *held, bool *changed, std::string *problem) {
    *changed = false;
    std::string target;
    FolderLock lock;
    std::string now;
    bool exists = false;
    if (!ReadToChange(path, &target, &lock, &now, &exists, problem))
        return false;
    // Without its folder the file cannot be saved at all, whoever removed it.
    if (!exists && !IsFolder(FolderOf(target), problem))
        return Fail(problem, FileProblem(path, "cannot be saved: " + *problem));
    // Compares all the bytes, the header included, so a change of age by another program counts as
    // much as a change of constants. A rewrite that left identical bytes does not count.
    if (!exists || now != *held) {
        *changed = true;
        return Fail(problem, FileProblem(path, std::string(exists ? "was changed" : "was removed") +
                                                   " by another program since the device was opened, so nothing "
                                                   "was written (the next open reads it anew)"));
    }
    std::string text = FormatState(profile, seed, table, ageDays);
    // *held moves on only after the save succeeded; the caller's next save is then compared with
    // its own bytes.
    if (!Save(path, target, text, problem))
        return false;
    *held = text;
    return true;
}

}  // namespace vsim
