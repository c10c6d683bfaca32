// XCP protocol-layer packets of a master and an ECU, as they travel without a
// transport-layer header: commands (PID 0xC8 to 0xFF) and the ECU's positive
// responses (0xFF), error packets (0xFE), event packets (0xFD) and DAQ packets.
#pragma once

#include <cstdint>
#include <span>

#include "packet_builder.h"

namespace vantrel_sim::xcp {

// Command PIDs sent by the master.
enum Command : std::uint8_t {
    kConnect = 0xFF,
    kDisconnect = 0xFE,
    kGetStatus = 0xFD,
    kGetCommModeInfo = 0xFB,
    kGetId = 0xFA,
    kSetRequest = 0xF9,
    kGetSeed = 0xF8,
    kUnlock = 0xF7,
    kSetMta = 0xF6,
    kUpload = 0xF5,
    kShortUpload = 0xF4,
    kDownload = 0xF0,
    kSetCalPage = 0xEB,
    kGetCalPage = 0xEA,
    kSetDaqPtr = 0xE2,
    kWriteDaq = 0xE1,
    kSetDaqListMode = 0xE0,
    kStartStopDaqList = 0xDE,
    kStartStopSynch = 0xDD,
    kGetDaqProcessorInfo = 0xDA,
    kFreeDaq = 0xD6,
    kAllocDaq = 0xD5,
    kAllocOdt = 0xD4,
    kAllocOdtEntry = 0xD3,
};

// PIDs of the ECU's packets that are not DAQ packets.
inline constexpr std::uint8_t kPositiveResponse = 0xFF;
inline constexpr std::uint8_t kErrorPacket = 0xFE;
inline constexpr std::uint8_t kEventPacket = 0xFD;

// Error codes (byte 1 of an error packet) and event codes (byte 1 of an event packet).
inline constexpr std::uint8_t kErrOutOfRange = 0x22;
inline constexpr std::uint8_t kErrAccessLocked = 0x25;
inline constexpr std::uint8_t kEvStoreCal = 0x03;

// Resource bits of CONNECT, GET_STATUS, GET_SEED and UNLOCK.
inline constexpr std::uint8_t kResourceCalPag = 0x01;
inline constexpr std::uint8_t kResourceDaq = 0x04;
inline constexpr std::uint8_t kResourceStim = 0x08;
inline constexpr std::uint8_t kResourcePgm = 0x10;

// Identification types of GET_ID.
inline constexpr std::uint8_t kIdA2lNameWithoutPath = 1;
inline constexpr std::uint8_t kIdA2lUrl = 3;

// Modes of START_STOP_DAQ_LIST and START_STOP_SYNCH.
inline constexpr std::uint8_t kDaqListSelect = 2;
inline constexpr std::uint8_t kSynchStopAll = 0;
inline constexpr std::uint8_t kSynchStartSelected = 1;

// Builds the packets of one XCP connection in the ECU's byte order.
class XcpPackets {
  public:
    explicit XcpPackets(ByteOrder order) : order_(order) {}

    ByteOrder byteOrder() const { return order_; }

    // Master commands, named after the XCP commands.
    Packet connect(std::uint8_t mode) const;
    Packet disconnect() const;
    Packet getStatus() const;
    Packet getCommModeInfo() const;
    Packet getId(std::uint8_t type) const;
    Packet setRequest(std::uint8_t mode, std::uint16_t sessionConfigId) const;
    Packet getSeed(std::uint8_t mode, std::uint8_t resource) const;
    Packet unlock(std::span<const std::uint8_t> key) const;
    Packet setMta(std::uint32_t address, std::uint8_t extension) const;
    Packet upload(std::uint8_t elements) const;
    Packet shortUpload(std::uint8_t elements, std::uint32_t address, std::uint8_t extension) const;
    Packet download(std::span<const std::uint8_t> data) const;
    Packet setCalPage(std::uint8_t mode, std::uint8_t segment, std::uint8_t page) const;
    Packet getCalPage(std::uint8_t mode, std::uint8_t segment) const;
    Packet getDaqProcessorInfo() const;
    Packet freeDaq() const;
    Packet allocDaq(std::uint16_t count) const;
    Packet allocOdt(std::uint16_t daqList, std::uint8_t count) const;
    Packet allocOdtEntry(std::uint16_t daqList, std::uint8_t odt, std::uint8_t count) const;
    Packet setDaqPtr(std::uint16_t daqList, std::uint8_t odt, std::uint8_t entry) const;
    Packet writeDaq(std::uint8_t bitOffset, std::uint8_t size, std::uint32_t address,
                    std::uint8_t extension) const;
    Packet setDaqListMode(std::uint8_t mode, std::uint16_t daqList, std::uint16_t event,
                          std::uint8_t prescaler, std::uint8_t priority) const;
    Packet startStopDaqList(std::uint8_t mode, std::uint16_t daqList) const;
    Packet startStopSynch(std::uint8_t mode) const;

    // ECU packets. The CONNECT response announces this builder's byte order
    // in bit 0 of COMM_MODE_BASIC.
    Packet ok() const;
    Packet connectResponse(std::uint8_t resources, std::uint8_t maxCto, std::uint16_t maxDto,
                           std::uint8_t protocolVersion, std::uint8_t transportVersion) const;
    Packet statusResponse(std::uint8_t sessionStatus, std::uint8_t protection,
                          std::uint16_t sessionConfigId) const;
    Packet commModeInfoResponse(std::uint8_t optional, std::uint8_t maxBs, std::uint8_t minSt,
                                std::uint8_t queueSize, std::uint8_t driverVersion) const;
    // The identification is not in the response (mode 0): an UPLOAD fetches it.
    Packet idResponse(std::uint32_t length) const;
    Packet seedResponse(std::span<const std::uint8_t> seed) const;
    Packet unlockResponse(std::uint8_t protection) const;
    Packet dataResponse(std::span<const std::uint8_t> data) const;
    Packet calPageResponse(std::uint8_t page) const;
    Packet daqProcessorInfoResponse(std::uint8_t properties, std::uint16_t maxDaq,
                                    std::uint16_t maxEvent, std::uint8_t minDaq,
                                    std::uint8_t keyByte) const;
    Packet startStopDaqListResponse(std::uint8_t firstPid) const;
    Packet error(std::uint8_t code) const;
    Packet event(std::uint8_t code) const;

  private:
    PacketBuilder build(std::uint8_t pid) const;

    ByteOrder order_;
};

}  // namespace vantrel_sim::xcp
