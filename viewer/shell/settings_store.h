// The viewer's seven preferences in the per-user settings store. The store is
// Qt's native per-user settings of organisation "Ostrelle" and application
// "Veskora", group "Pelorin" (on Linux the INI file
// $XDG_CONFIG_HOME/Ostrelle/Veskora.conf, section [Pelorin]). Every value is a
// 32-bit integer; failures are silent and fall back on the defaults.
#pragma once

#include <cstdint>

#include "settings_values.h"

namespace pelorin {

// The value names, in the order in which the settings are read and written.
inline constexpr const char kHistoryDepthSetting[] = "HistoryDepth";
inline constexpr const char kMaxPayloadLengthSetting[] = "MaxLogDisplayedPayloadLength";
inline constexpr const char kCaptureCommandsSetting[] = "Capture Commands";
inline constexpr const char kCaptureDaqSetting[] = "Capture DAQ";
inline constexpr const char kCaptureStimSetting[] = "Capture STIM";
inline constexpr const char kMotorolaByteOrderSetting[] = "Motorola Byte Order";
inline constexpr const char kClearWithoutConfirmationSetting[] =
    "Clear Logfile without Confirmation";

// The named value, or def when the store, the value or its reading is
// missing, or when the value is not a whole number that fits in 32 bits (text,
// a fraction, a list, a number of 8 bytes...). A number above the signed range
// is taken by its 32 bits. Never fails.
std::int32_t ReadSetting(const char* name, std::int32_t def);

// Stores value under the name, creating the store if needed. Nothing is
// written, and nothing is reported, when the store refuses writing.
void WriteSetting(const char* name, std::int32_t value);

// Reads the seven settings with their defaults: the two counts as stored
// (a count below 1 gives its default), the five flags as 1 when non-zero.
void LoadSettings(SettingsValues& values);

// Writes all seven values, changed or not.
void StoreSettings(const SettingsValues& values);

}  // namespace pelorin
