// The file through which a simulated device publishes what the bench's
// instruments see (VANTREL_SIM_OUTPUTS), so that the simulated meter
// (vantrel-sim meter-server), another process, reads the device that a
// program drives. Self-checking, so that a torn or foreign file is never
// taken for a reading:
//
//   vantrel-sim outputs 1
//   dac0 V          DAC0's true output in volts ("%.17g"; 0 while disabled)
//   celsius T       the device's true temperature in degrees C ("%.17g")
//   end fnv1a64 HHHHHHHHHHHHHHHH
//
// where HHHH... is the FNV-1a 64-bit hash of every byte before the end
// line. Lines end in a single '\n'.
#ifndef SIMULATOR_SIM_OUTPUTS_FILE_H
#define SIMULATOR_SIM_OUTPUTS_FILE_H

#include <stddef.h>

#include <string>
#include <string_view>

namespace vsim {

struct PublishedOutputs {
    double dac0Volts = 0.0;
    double celsius = 0.0;
};

// No valid file is longer; a longer one is refused before it is read whole.
const size_t OUTPUTS_FILE_MAX_BYTES = 512;

std::string FormatOutputs(const PublishedOutputs &outputs);
// False, with *problem (words after the file's name), for anything but a
// whole file of two finite numbers.
bool ParseOutputs(std::string_view text, PublishedOutputs *outputs, std::string *problem);

// Replaces the file atomically through the file layer (a temporary of ours
// beside it, synced and renamed over it), under the folder lock that the
// state files' saves take; a file there that does not begin as an outputs
// file does (the state file, a record) is refused, untouched. *problem
// names the file.
bool PublishOutputs(const std::string &path, const PublishedOutputs &outputs, std::string *problem);

// The file as it is now: *exists is false, and the call succeeds, when
// nothing is there. Anything but a regular file, or a file that does not
// parse, fails, with *problem naming the file.
bool ReadOutputs(const std::string &path, PublishedOutputs *outputs, bool *exists, std::string *problem);

}  // namespace vsim

#endif
