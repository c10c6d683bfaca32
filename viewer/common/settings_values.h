// The viewer's seven process-wide settings values. They are loaded from the
// settings store once at start, changed by the options dialog (and the byte
// order also by every XCP CONNECT response), and read by the capture worker
// and decoders on another thread: each is read and written whole, relaxed,
// and no reader needs two of them to agree.
#pragma once

#include <atomic>
#include <cstdint>

namespace pelorin {

struct SettingsValues {
    std::atomic<std::int32_t> historyDepth{0};
    std::atomic<std::int32_t> maxPayloadLength{0};
    std::atomic<std::uint8_t> captureCommands{0};
    std::atomic<std::uint8_t> captureDaq{0};
    std::atomic<std::uint8_t> captureStim{0};
    std::atomic<std::uint8_t> motorolaByteOrder{0};  // 1 Motorola, 0 Intel
    std::atomic<std::uint8_t> clearWithoutConfirmation{0};
};

inline constexpr std::int32_t kDefaultHistoryDepth = 1000;
inline constexpr std::int32_t kDefaultMaxPayloadLength = 8;

// A history depth or payload length below 1 can only come from a settings
// store edited by hand; the readers treat it as the default.
inline std::int32_t usableHistoryDepth(std::int32_t v) {
    return v < 1 ? kDefaultHistoryDepth : v;
}
inline std::int32_t usableMaxPayloadLength(std::int32_t v) {
    return v < 1 ? kDefaultMaxPayloadLength : v;
}

// The viewer's one instance.
SettingsValues& processSettings();

}  // namespace pelorin
