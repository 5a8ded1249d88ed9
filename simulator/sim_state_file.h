// The file that keeps a simulated device's calibration memory between
// program runs. It is self-checking, so that a truncated or damaged file is
// reported rather than taken for a device:
//
//   vantrel-sim state 1 PROFILE SEED
//   128 lines, one constant each, as "%.17g" (nan, inf, -inf if ever held)
//   end fnv1a64 HHHHHHHHHHHHHHHH
//
// or, for a device whose time has moved on, "vantrel-sim state 2 PROFILE
// SEED DAYS" with its age in whole days as the first line: a device of age
// 0 keeps the format it always had, and a file of either format reads.
// where HHHH... is the FNV-1a 64-bit hash, in 16 lower-case hex digits, of
// every byte before the end line. Lines end in a single '\n'.
#ifndef SIMULATOR_SIM_STATE_FILE_H
#define SIMULATOR_SIM_STATE_FILE_H

#include <stdint.h>

#include <string>
#include <string_view>

#include "simulator/sim_device.h"
#include "simulator/sim_settings.h"

namespace vsim {

// Each returns false, with *problem naming the file and what is wrong with
// it, when it fails; the table it fills is then left as it was.

uint64_t Fnv1a64(std::string_view bytes);
// Its 16 lower-case hex digits, as the end lines of the simulator's files give it.
std::string Fnv1a64Hex(std::string_view bytes);

std::string FormatState(Profile profile, uint64_t seed, const CalTable &table, uint32_t ageDays = 0);
// text as read from path; path only names the file in a problem. *ageDays,
// when not null, gets the device's age (0 in a file of the first format).
bool ParseState(std::string_view text, const std::string &path, Profile profile, uint64_t seed, CalTable *table,
                std::string *problem, uint32_t *ageDays = nullptr);

// The most bytes a valid file can hold (128 constants of at most 24
// characters, the header and the end line take about 3.4 KiB); anything
// longer is refused as corrupt before it is read whole.
const size_t STATE_FILE_MAX_BYTES = 8192;

// A path that is a symbolic link names its target, which is read and saved
// in its place; anything but a regular file is refused, untouched.

// Reads the file, or creates it holding initial (at age 0) when it does not
// exist. *held, when not null, gets the file's bytes as read or written;
// *ageDays, when not null, the device's age.
bool LoadOrCreateState(const std::string &path, Profile profile, uint64_t seed, const CalTable &initial,
                       CalTable *table, std::string *held, std::string *problem, uint32_t *ageDays = nullptr);

// Reads the file as it is now, without creating it: *exists is false, and
// *table and *ageDays as they were, when there is none.
bool ReadStateIfPresent(const std::string &path, Profile profile, uint64_t seed, CalTable *table, bool *exists,
                        std::string *problem, uint32_t *ageDays = nullptr);

// Replaces the table in the file atomically: a temporary file of ours
// beside it is written and flushed, then renamed over it, with the mode of
// the file it replaces. The device's age that the file holds stays (a
// reset restores the memory, not the device's time); a file that is absent
// or cannot be read gives age 0.
bool SaveState(const std::string &path, Profile profile, uint64_t seed, const CalTable &table,
               std::string *problem);

// Moves the device's time on by days, under the same lock as every save,
// so that no write of another program is lost between the read and the
// save: the file is read (or made from initial at age 0), its age raised
// and saved with its table. Refused when the age would pass
// DEVICE_AGE_MOST_DAYS. *ageDays gets the new age.
bool AgeState(const std::string &path, Profile profile, uint64_t seed, const CalTable &initial, uint32_t days,
              uint32_t *ageDays, std::string *problem);

// Saves table at ageDays, but only while the file still holds *held (what
// the caller read or wrote last); otherwise nothing is written and *changed
// is set, so that two programs on one file never lose an update silently.
// *held gets the bytes written.
bool SaveStateIfUnchanged(const std::string &path, Profile profile, uint64_t seed, const CalTable &table,
                          uint32_t ageDays, std::string *held, bool *changed, std::string *problem);

}  // namespace vsim

#endif
