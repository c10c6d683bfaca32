// CCP messages of a master and an ECU: 8-byte command receive objects (CRO:
// command code, command counter, six parameter bytes), command return
// messages (CRM: 0xFF, return code, the command's counter, five data bytes)
// and data acquisition messages (DTO: PID and seven data bytes).
#pragma once

#include <cstdint>
#include <span>

#include "packet_builder.h"

namespace vantrel_sim::ccp {

// Command codes of the CRO.
enum Command : std::uint8_t {
    kConnect = 0x01,
    kSetMta = 0x02,
    kDnload = 0x03,
    kUpload = 0x04,
    kStartStop = 0x06,
    kDisconnect = 0x07,
    kStartStopAll = 0x08,
    kGetSeed = 0x12,
    kUnlock = 0x13,
    kGetDaqSize = 0x14,
    kSetDaqPtr = 0x15,
    kWriteDaq = 0x16,
    kExchangeId = 0x17,
    kGetCcpVersion = 0x1B,
};

inline constexpr std::uint8_t kReturnMessage = 0xFF;
inline constexpr std::uint8_t kEventMessage = 0xFE;
inline constexpr std::size_t kMessageLength = 8;

// Resource bits of EXCHANGE_ID, GET_SEED and UNLOCK.
inline constexpr std::uint8_t kResourceCal = 0x01;
inline constexpr std::uint8_t kResourceDaq = 0x02;
inline constexpr std::uint8_t kResourcePgm = 0x40;

// Modes of START_STOP, START_STOP_ALL and DISCONNECT.
inline constexpr std::uint8_t kDaqPrepare = 2;
inline constexpr std::uint8_t kStopAll = 0;
inline constexpr std::uint8_t kStartAll = 1;
inline constexpr std::uint8_t kEndOfSession = 1;

// Builds the messages of one CCP connection. Every command takes the next
// command counter (wrapping at 256) and a return message echoes the counter
// of the command sent last, as the ECU does.
class CcpPackets {
  public:
    explicit CcpPackets(ByteOrder order, std::uint8_t firstCounter = 0)
        : order_(order), next_(firstCounter) {}

    ByteOrder byteOrder() const { return order_; }
    std::uint8_t lastCounter() const { return last_; }

    // Master commands; the station address is always sent low byte first.
    Packet connect(std::uint16_t station);
    Packet getCcpVersion(std::uint8_t major, std::uint8_t minor);
    Packet exchangeId(std::span<const std::uint8_t, 6> masterId);
    Packet getSeed(std::uint8_t resource);
    Packet unlock(std::span<const std::uint8_t> key);
    Packet setMta(std::uint8_t mta, std::uint8_t extension, std::uint32_t address);
    Packet dnload(std::span<const std::uint8_t> data);
    Packet upload(std::uint8_t size);
    Packet getDaqSize(std::uint8_t daqList, std::uint32_t canId);
    Packet setDaqPtr(std::uint8_t daqList, std::uint8_t odt, std::uint8_t element);
    Packet writeDaq(std::uint8_t size, std::uint8_t extension, std::uint32_t address);
    Packet startStop(std::uint8_t mode, std::uint8_t daqList, std::uint8_t lastOdt,
                     std::uint8_t event, std::uint16_t prescaler);
    Packet startStopAll(std::uint8_t mode);
    Packet disconnect(std::uint8_t mode, std::uint16_t station);

    // ECU return messages to the command sent last.
    Packet ok() const;
    Packet okWith(std::span<const std::uint8_t> data) const;
    Packet exchangeIdReply(std::uint8_t idLength, std::uint8_t dataType, std::uint8_t available,
                           std::uint8_t protection) const;
    Packet seedReply(bool protectedResource, std::span<const std::uint8_t, 4> seed) const;
    Packet mtaReply(std::uint8_t extension, std::uint32_t address) const;
    Packet daqSizeReply(std::uint8_t odtCount, std::uint8_t firstPid) const;
    Packet errorReply(std::uint8_t code) const;

  private:
    PacketBuilder command(std::uint8_t code);
    PacketBuilder reply(std::uint8_t returnCode) const;

    ByteOrder order_;
    std::uint8_t next_;
    std::uint8_t last_ = 0;
};

}  // namespace vantrel_sim::ccp
