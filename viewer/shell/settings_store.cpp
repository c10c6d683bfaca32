#include "settings_store.h"

#include <QMetaType>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <limits>
#include <optional>

namespace pelorin {

namespace {

// Opens the store afresh for every call, so that each read sees what is on
// disk now. The fallbacks (the organisation-wide and the system-wide files)
// are off: a value lives in this one place or is missing.
class Store {
  public:
    Store() : settings_(QSettings::NativeFormat, QSettings::UserScope, "Ostrelle", "Veskora") {
        settings_.setFallbacksEnabled(false);
        settings_.beginGroup("Pelorin");
    }
    QSettings& operator*() { return settings_; }
    QSettings* operator->() { return &settings_; }

  private:
    QSettings settings_;
};

// A decimal whole number with an optional minus sign that fits in 32 bits,
// as a signed or an unsigned number; the result keeps its 32 bits.
std::optional<std::int32_t> parseInt32(const QString& text) {
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (negative) {
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    const std::int64_t limit = negative ? -std::int64_t{std::numeric_limits<std::int32_t>::min()}
                                        : std::int64_t{std::numeric_limits<std::uint32_t>::max()};
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch < u'0' || ch > u'9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (ch - u'0');
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Only 32-bit integers count; any other type of value gives nothing. The INI
// file of Linux holds text, which must then be such a number.
std::optional<std::int32_t> toInt32(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
            return value.toInt();
        case QMetaType::UInt:
            return static_cast<std::int32_t>(value.toUInt());
        case QMetaType::QString:
            return parseInt32(value.toString());
        default:
            return std::nullopt;
    }
}

std::int32_t readCount(const char* name, std::int32_t def) {
    const std::int32_t value = ReadSetting(name, def);
    return value < 1 ? def : value;
}

std::uint8_t readFlag(const char* name, std::int32_t def) {
    return ReadSetting(name, def) != 0 ? 1 : 0;
}

// A flag is written as 0 or 1.
std::int32_t flagValue(const std::atomic<std::uint8_t>& flag) {
    return flag.load(std::memory_order_relaxed) != 0 ? 1 : 0;
}

}  // namespace

std::int32_t ReadSetting(const char* name, std::int32_t def) {
    Store store;
    return toInt32(store->value(QString::fromLatin1(name))).value_or(def);
}

void WriteSetting(const char* name, std::int32_t value) {
    Store store;
    // Qt keeps a change that it could not save in its per-process cache of
    // the file, where later reads would see it and a later successful write
    // would save it too. A refused write must leave nothing behind: nothing
    // is set on a store that cannot be written, and a save that fails puts
    // back what the file holds.
    if (!store->isWritable()) {
        return;
    }
    const QString key = QString::fromLatin1(name);
    const QVariant old = store->value(key);
    store->setValue(key, QVariant(static_cast<int>(value)));
    store->sync();
    if (store->status() != QSettings::NoError) {
        if (old.isValid()) {
            store->setValue(key, old);
        } else {
            store->remove(key);
        }
    }
}

void LoadSettings(SettingsValues& values) {
    values.historyDepth.store(readCount(kHistoryDepthSetting, kDefaultHistoryDepth),
                              std::memory_order_relaxed);
    values.maxPayloadLength.store(readCount(kMaxPayloadLengthSetting, kDefaultMaxPayloadLength),
                                  std::memory_order_relaxed);
    values.captureCommands.store(readFlag(kCaptureCommandsSetting, 1), std::memory_order_relaxed);
    values.captureDaq.store(readFlag(kCaptureDaqSetting, 0), std::memory_order_relaxed);
    values.captureStim.store(readFlag(kCaptureStimSetting, 0), std::memory_order_relaxed);
    values.motorolaByteOrder.store(readFlag(kMotorolaByteOrderSetting, 0),
                                   std::memory_order_relaxed);
    values.clearWithoutConfirmation.store(readFlag(kClearWithoutConfirmationSetting, 0),
                                          std::memory_order_relaxed);
}

void StoreSettings(const SettingsValues& values) {
    WriteSetting(kHistoryDepthSetting, values.historyDepth.load(std::memory_order_relaxed));
    WriteSetting(kMaxPayloadLengthSetting, values.maxPayloadLength.load(std::memory_order_relaxed));
    WriteSetting(kCaptureCommandsSetting, flagValue(values.captureCommands));
    WriteSetting(kCaptureDaqSetting, flagValue(values.captureDaq));
    WriteSetting(kCaptureStimSetting, flagValue(values.captureStim));
    WriteSetting(kMotorolaByteOrderSetting, flagValue(values.motorolaByteOrder));
    WriteSetting(kClearWithoutConfirmationSetting, flagValue(values.clearWithoutConfirmation));
}

}  // namespace pelorin
