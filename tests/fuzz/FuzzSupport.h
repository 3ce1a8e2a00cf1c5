#pragma once

// Shared set-up of the fuzz targets: an offscreen QApplication, message boxes and help
// requests recorded instead of shown, class-library errors kept quiet. Call FuzzSetUp()
// at the start of every input; it makes the set-up once and clears what the last input
// recorded.

#include <cstddef>
#include <cstdint>
#include <string>

class RecordingUserInterface;

namespace calib3::fuzz {

RecordingUserInterface& FuzzSetUp();

// A scratch directory of the process, made once and emptied by each call.
std::string ScratchDir();

// Writes bytes to a file in the scratch directory and answers its path.
std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// The model objects alive in the class-wide lists, by kind ("" when none). None may
// outlive the file that made them: the sanitizers do not see a leak that a live list
// still reaches, and a later input's repair would find it.
std::string LiveModelObjects();

}  // namespace calib3::fuzz
